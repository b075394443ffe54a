// Velk_int: integer operations over Strint values.
#include "core/types/velk_int.hpp"

#include <gmp.h>

#include <cmath>

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"

namespace Velk_int {

namespace {

// The text without apostrophes (digit grouping).
std::string remove_hochkomma(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (const char c : s)
    if (c != '\'') r += c;
  return r;
}

// Drops leading zeros, looking through minus signs; a final "0" stays.
std::string remove_nullenvorn(const std::string& s) {
  std::string r;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '-') {
      r += '-';
    } else if (s[i] == '0' && i + 1 < s.size()) {
      continue;
    } else {
      break;
    }
  }
  r.append(s, i, std::string::npos);
  return r;
}

// Whether remove_nullenvorn would drop a zero: a "0" after the leading
// minus signs that is not the last character.
bool has_leading_zero(std::string_view s) {
  const size_t i = s.find_first_not_of('-');
  return i != std::string_view::npos && s[i] == '0' && i + 1 < s.size();
}

[[noreturn]] void fail_int_of_string() { Raise::int_of_string(); }

const big_int& max_int_big() {
  static const big_int v = Strint::strint_of_string("4611686018427387903");
  return v;
}
const big_int& min_int_big() {
  static const big_int v = Strint::strint_of_string("-4611686018427387904");
  return v;
}

// Bisection keeping low^2 <= x < high^2.
big_int sqrt_bisect(const big_int& x, const big_int& two) {
  big_int low = Strint::zero();
  big_int high = Strint::add(x, Strint::one());
  while (Strint::compare(Strint::sub(high, Strint::one()), low) > 0) {
    big_int mid = Strint::div(Strint::add(low, high), two);
    if (Strint::compare(Strint::mul_any(mid, mid), x) <= 0)
      low = std::move(mid);
    else
      high = std::move(mid);
  }
  return low;
}

}  // namespace

const big_int& zero_big_int() { return Strint::zero(); }
const big_int& unit_big_int() { return Strint::one(); }

const big_int& greatest_big_int() {
  static const big_int v = Strint::strint_of_string(std::string(99, '9'));
  return v;
}

const big_int& least_big_int() {
  static const big_int v = Strint::inv(greatest_big_int());
  return v;
}

void init() {
  greatest_big_int();
  least_big_int();
  max_int_big();
  min_int_big();
}

std::string string_of_big_int(const big_int& x) { return Strint::string_of_strint(x); }

big_int big_int_of_string(std::string_view s) {
  // Most texts (a long number's millions of digits among them) need neither
  // cleaning step: they are read as they are, without copies.
  if (s.find('\'') == std::string_view::npos && !has_leading_zero(s)) return Strint::strint_of_string(s);
  return Strint::strint_of_string(remove_nullenvorn(remove_hochkomma(s)));
}

big_int big_int_of_int(int64_t n) { return Strint::of_int(n); }

// The decimal text read as a 63-bit machine integer.
int64_t int_of_big_int(const big_int& x) {
  // A value held inline lies within the machine range.
  static_assert(Strint::inline_min == min_int && Strint::inline_max == max_int);
  int64_t small = 0;
  if (Strint::inline_value(x, small)) return small;
  if (Strint::digits(x) == 0) fail_int_of_string();
  const big_int v = Strint::mul_any(x, Strint::one());  // its value, leading zeros dropped
  if (Strint::compare(v, max_int_big()) > 0 || Strint::compare(v, min_int_big()) < 0) fail_int_of_string();
  int64_t r = 0;
  const std::string text = Strint::string_of_strint(v);
  const bool neg = text[0] == '-';
  for (size_t i = neg ? 1 : 0; i < text.size(); ++i) r = r * 10 - (text[i] - '0');
  return neg ? r : -r;
}

double float_of_big_int(const big_int& x) { return static_cast<double>(int_of_big_int(x)); }

big_int big_int_of_float(double f) {
  // Truncation is defined only inside the machine range; outside it (and for
  // NaN) the truncated value never reads back as the argument.
  const bool in_range = f >= -4611686018427387904.0 && f < 4611686018427387904.0;
  if (!in_range || std::trunc(f) != f)
    throw Velk::Invalid_argument(
        "<big_int_of_float> Floating point numnber is not equal to an integer number.");
  return big_int_of_int(static_cast<int64_t>(f));
}

big_int minus_big_int(const big_int& x) { return Strint::inv(x); }
big_int abs_big_int(const big_int& x) { return Strint::abs(x); }
big_int succ_big_int(const big_int& x) { return Strint::add(x, Strint::one()); }
big_int pred_big_int(const big_int& x) { return Strint::add(x, Strint::minus_one()); }

int compare_big_int(const big_int& a, const big_int& b) { return Strint::compare(a, b); }
int sign_big_int(const big_int& x) { return Strint::compare(x, Strint::zero()); }
bool lt_big_int(const big_int& a, const big_int& b) { return compare_big_int(a, b) == -1; }
bool le_big_int(const big_int& a, const big_int& b) { return compare_big_int(a, b) <= 0; }
bool eq_big_int(const big_int& a, const big_int& b) { return compare_big_int(a, b) == 0; }
bool ge_big_int(const big_int& a, const big_int& b) { return compare_big_int(a, b) >= 0; }
bool gt_big_int(const big_int& a, const big_int& b) { return compare_big_int(a, b) == 1; }
big_int max_big_int(const big_int& a, const big_int& b) { return lt_big_int(a, b) ? b : a; }
big_int min_big_int(const big_int& a, const big_int& b) { return lt_big_int(a, b) ? a : b; }

big_int add_big_int(const big_int& a, const big_int& b) { return Strint::add(a, b); }
big_int sub_big_int(const big_int& a, const big_int& b) { return Strint::sub(a, b); }
big_int mult_big_int(const big_int& a, const big_int& b) { return Strint::mul(a, b); }
big_int div_big_int(const big_int& a, const big_int& b) { return Strint::div(a, b); }
big_int mod_big_int(const big_int& a, const big_int& b) { return Strint::mod_(a, b); }
std::pair<big_int, big_int> quomod_big_int(const big_int& a, const big_int& b) { return Strint::div_mod(a, b); }

// Euclid on the absolute values.
big_int gcd_big_int(const big_int& a, const big_int& b) {
  if (eq_big_int(a, zero_big_int()) || eq_big_int(b, zero_big_int()))
    throw Velk::Failure("<velk_int>{gcd_big_int} 0 is not a valid input.");
  big_int x = Strint::abs(Strint::mul_any(a, Strint::one()));
  big_int y = Strint::abs(Strint::mul_any(b, Strint::one()));
  while (Strint::compare(y, Strint::zero()) != 0) {
    big_int r = Strint::mod_(x, y);
    x = std::move(y);
    y = std::move(r);
  }
  return x;
}

big_int power_int_positive_int(int64_t base, int64_t e) {
  return Strint::pot(big_int_of_int(base), big_int_of_int(e));
}
big_int power_big_int_positive_int(const big_int& base, int64_t e) {
  return Strint::pot(base, big_int_of_int(e));
}
big_int power_int_positive_big_int(int64_t base, const big_int& e) {
  return Strint::pot(big_int_of_int(base), e);
}
big_int power_big_int_positive_big_int(const big_int& base, const big_int& e) { return Strint::pot(base, e); }

// The largest integer whose square does not exceed the argument. Canonical
// arguments take Newton's iteration from above; a text kept as written goes
// through the bisection, whose digit comparisons decide for such texts.
big_int sqrt_big_int(const big_int& x) {
  if (Strint::compare(x, Strint::zero()) < 0)
    throw Velk::Invalid_argument("sqrt_big_int: argument must be non-negative");
  const big_int two = big_int_of_int(2);
  if (!(Strint::mul_any(x, Strint::one()) == x)) return sqrt_bisect(x, two);
  if (Strint::compare(x, Strint::one()) <= 0) return x;
  // 10^ceil(d/2) is at least the root; Newton's steps fall to it from above.
  big_int r = Strint::pot(big_int_of_int(10), big_int_of_int((Strint::digits(x) + 1) / 2));
  while (true) {
    big_int next = Strint::div(Strint::add(r, Strint::div(x, r)), two);
    if (Strint::compare(next, r) >= 0) return r;
    r = std::move(next);
  }
}

}  // namespace Velk_int
