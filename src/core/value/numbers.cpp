// Number texts, ratio reduction, order numbers, the base type names and
// literal typing.
#include "core/value/numbers.hpp"

#include <gmp.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>

#include "core/types/cmp_tab.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/timed_func.hpp"
#include "core/util/run_limits.hpp"

namespace Value_util {

using Types::value;
using Types::value_kind;

namespace {

// Powers of ten beyond this are refused: a literal such as 1e999999999 must
// not make the process build a number of a billion digits.
constexpr int64_t max_power_of_ten = 100000;

Strint::t power_of_ten(int64_t k, const char* who) {
  if (k > max_power_of_ten) throw Velk::Failure(std::string(who) + ": exponent out of range");
  return Velk_int::power_int_positive_int(10, k);
}

bool has(const std::string& s, char c) { return s.find(c) != std::string::npos; }

// A ratio with its sign on the numerator: the value order and the ratio
// arithmetic take the denominator to be positive.
Types::ratio signed_ratio(Strint::t n, Strint::t d) {
  if (Strint::is_neg(d)) return {Strint::inv(n), Strint::inv(d)};
  return {std::move(n), std::move(d)};
}

// The parts of a text between the points, as the order of ONR numbers
// reads them.
std::vector<std::string> split_points(const std::string& s) { return Cmp_tab::split_str(s); }

bool int_reads(std::string_view s) { return int_of_text(s).has_value(); }

}  // namespace

// ------------------------------------------------------------- ratio texts

Types::ratio ratio_of_float(const std::string& s) {
  const size_t e = s.find('e');
  const std::string mant = e == std::string::npos ? s : s.substr(0, e);
  // The exponent: a sign character when there is one ("e-007", "e+020"),
  // otherwise the digits right after the "e" (as a user writes 1.5e3).
  bool negative_exp = false;
  int64_t k = 0;
  if (e != std::string::npos) {
    if (e + 1 >= s.size()) Raise::sub();
    const char c = s[e + 1];
    const bool signed_exp = c == '+' || c == '-';
    negative_exp = c == '-';
    k = Util::int_of_string(s.substr(signed_exp ? e + 2 : e + 1));
  } else if (!has(s, '.')) {
    throw Velk::Not_found();
  }
  const size_t point = mant.find('.');
  const std::string digits =
      point == std::string::npos ? mant : mant.substr(0, point) + mant.substr(point + 1);
  const int64_t f = point == std::string::npos ? 0 : static_cast<int64_t>(mant.size() - point - 1);
  const Strint::t n = Velk_int::big_int_of_string(digits);
  if (negative_exp) return {n, power_of_ten(k + f, "ratio_of_float")};
  return {Strint::mul(n, power_of_ten(k, "ratio_of_float")), power_of_ten(f, "ratio_of_float")};
}

Types::ratio ratio_of_string(const std::string& s) {
  const size_t slash = s.find('/');
  if (slash == std::string::npos) {
    if (has(s, '.')) return ratio_of_float(s);
    return {Velk_int::big_int_of_string(s), Strint::one()};
  }
  try {
    Strint::t d = Velk_int::big_int_of_string(s.substr(slash + 1));
    Strint::t n = Velk_int::big_int_of_string(s.substr(0, slash));
    return signed_ratio(std::move(n), std::move(d));
  } catch (const Velk::Invalid_argument&) {
    throw Velk::Failure("keine Ratio");
  }
}

namespace {

// An mpz holding the integer; a sign without digits counts as zero.
struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  explicit Mpz(const Strint::t& x) {
    mpz_init(z);
    std::string text = Strint::string_of_strint(x);
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    if (text.empty() || mpz_set_str(z, text.c_str(), 10) != 0) mpz_set_ui(z, 0);
    if (Strint::is_neg(x)) mpz_neg(z, z);
  }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  ~Mpz() { mpz_clear(z); }
};

// |a| / |b| rounded to the nearest double (ties to even), for b != 0 and
// a != 0: the quotient is scaled to at least 55 bits, cut to the precision
// the result has (fewer bits for subnormals), and rounded by the bits cut
// off and the remainder of the division.
double exact_quotient(const mpz_t a, const mpz_t b) {
  Mpz num, den, q, r, low, half;
  mpz_abs(num.z, a);
  mpz_abs(den.z, b);
  const auto bits_a = static_cast<int64_t>(mpz_sizeinbase(num.z, 2));
  const auto bits_b = static_cast<int64_t>(mpz_sizeinbase(den.z, 2));
  const int64_t scale = 55 - (bits_a - bits_b);  // value = q · 2^-scale
  if (scale >= 0) {
    mpz_mul_2exp(num.z, num.z, static_cast<mp_bitcnt_t>(scale));
  } else {
    mpz_mul_2exp(den.z, den.z, static_cast<mp_bitcnt_t>(-scale));
  }
  mpz_tdiv_qr(q.z, r.z, num.z, den.z);
  const auto qbits = static_cast<int64_t>(mpz_sizeinbase(q.z, 2));
  int64_t drop = qbits - 53;
  if (drop - scale < -1074) drop = scale - 1074;  // subnormal: fewer bits
  const auto d = static_cast<mp_bitcnt_t>(drop);
  Mpz m;
  mpz_tdiv_q_2exp(m.z, q.z, d);
  mpz_tdiv_r_2exp(low.z, q.z, d);
  mpz_set_ui(half.z, 0);
  mpz_setbit(half.z, d - 1);
  const int cmp = mpz_cmp(low.z, half.z);
  const bool up = cmp > 0 || (cmp == 0 && (mpz_sgn(r.z) != 0 || mpz_odd_p(m.z)));
  if (up) mpz_add_ui(m.z, m.z, 1);
  const auto mant = static_cast<double>(mpz_get_ui(m.z));  // at most 2^53: exact
  const int64_t e = std::clamp<int64_t>(drop - scale, -100000, 100000);
  return std::ldexp(mant, static_cast<int>(e));
}

}  // namespace

double float_of_ratio(const Strint::t& n, const Strint::t& d) {
  // Parts of very different lengths settle the decimal by their digits
  // alone: |n/d| lies between 10^(dn-dd-1) and 10^(dn-dd+1). Past the
  // doubles' range (10^308) it is infinite, below half the least one
  // (10^-324) zero; long parts are not converted for that.
  const int64_t dn = Strint::digits(Strint::abs(n)), dd = Strint::digits(Strint::abs(d));
  const bool zero_part = Strint::compare(n, Strint::zero()) == 0 || Strint::compare(d, Strint::zero()) == 0;
  if (!zero_part && (dn - dd > 310 || dd - dn > 330)) {
    const bool negative = Strint::is_neg(n) != Strint::is_neg(d);
    if (dn > dd) return negative ? -HUGE_VAL : HUGE_VAL;
    return negative ? -0.0 : 0.0;
  }
  Strint::check_work_digits(std::max(dn, dd));
  const Mpz a(n), b(d);
  const bool negative = (mpz_sgn(a.z) < 0) != (mpz_sgn(b.z) < 0);
  if (mpz_sgn(b.z) == 0) {
    if (mpz_sgn(a.z) == 0) return std::nan("");
    return mpz_sgn(a.z) < 0 ? -HUGE_VAL : HUGE_VAL;
  }
  if (mpz_sgn(a.z) == 0) return mpz_sgn(b.z) < 0 ? -0.0 : 0.0;
  const double x = exact_quotient(a.z, b.z);
  return negative ? -x : x;
}

double float_of_v(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v: return static_cast<double>(Velk_int::int_of_big_int(v.as_int()));
    case value_kind::Float_v: return v.as_float();
    case value_kind::Ratio_v: return float_of_ratio(v.as_ratio().num, v.as_ratio().den);
    default: throw Types::Fehler("float_of_v nicht definiert");
  }
}

Types::ratio ratio_of_v(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v: return Types::ratio{v.as_int(), Strint::one()};
    case value_kind::Ratio_v: return v.as_ratio();
    // The float's printed text, so that 0.1 is exactly one tenth.
    case value_kind::Float_v: return ratio_of_float(Cmp_tab::str_of_value(v));
    default: throw Types::Fehler("ratio_of_v nicht definiert");
  }
}

value reduce_fraction(const value& v) {
  if (v.kind() != value_kind::Ratio_v) return v;
  const auto& [n, d] = v.as_ratio();
  if (Strint::compare(n, Strint::zero()) == 0) return Types::Ratio_v(Strint::zero(), Strint::one());
  const Strint::t g = Velk_int::gcd_big_int(n, d);
  auto [rn, rd] = signed_ratio(Strint::div(n, g), Strint::div(d, g));
  return Types::Ratio_v(std::move(rn), std::move(rd));
}

Types::ratio kuerzen_z(const Strint::t& n, const Strint::t& d) {
  const Strint::t g = Velk_int::gcd_big_int(n, d);
  return signed_ratio(Strint::div(n, g), Strint::div(d, g));
}

// ----------------------------------------------------------- grouped texts

namespace {

// Digits grouped by w from the right, a leading minus sign kept in front of
// the first group.
std::string group_integer(int64_t w, const std::string& text) {
  if (!text.empty() && text[0] == '-') return "-" + Util::insert_hochkomma_von_hinten(w, text.substr(1));
  return Util::insert_hochkomma_von_hinten(w, text);
}

}  // namespace

std::string string_of_float_local(int64_t w, double x) {
  const std::string text = Util::str_of_f(x);
  if (!std::isfinite(x)) return text;
  const size_t e = text.find('e');
  const std::string mant = e == std::string::npos ? text : text.substr(0, e);
  const std::string exp_part = e == std::string::npos ? "" : text.substr(e);
  const size_t point = mant.find('.');
  std::string int_digits = mant.substr(0, point);
  std::string frac_digits = point == std::string::npos ? "" : mant.substr(point + 1);
  if (w == 3 || w == 4) {
    int_digits = group_integer(w, int_digits);
    frac_digits = Util::insert_hochkomma_von_vorn(w, frac_digits);
  }
  const std::string point_text = point == std::string::npos ? "" : ".";
  return int_digits + point_text + frac_digits + exp_part;
}

std::string string_of_float_swiss(double x) { return string_of_float_local(3, x); }
std::string string_of_float_china(double x) { return string_of_float_local(4, x); }

std::string string_of_int_local(int64_t w, const Strint::t& i) {
  return group_integer(w, Strint::string_of_strint(i));
}

std::string string_of_big_int_swiss(const Strint::t& i) { return string_of_int_local(3, i); }
std::string string_of_big_int_china(const Strint::t& i) { return string_of_int_local(4, i); }

std::string string_of_loc_val(int64_t w, const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v:
      return string_of_int_local(w, v.as_int());
    case value_kind::Float_v:
      return string_of_float_local(w, v.as_float());
    case value_kind::Ratio_v:
      return string_of_int_local(w, v.as_ratio().num) + "/" + string_of_int_local(w, v.as_ratio().den);
    default:
      throw Velk::Fehler("string_of_loc_val:");
  }
}

// ------------------------------------------------------------ order numbers

bool string_is_onr(const std::string& s) {
  const auto parts = split_points(s);
  if (parts.size() < 2) return false;
  for (const auto& p : parts) {
    if (!int_reads(p)) return false;
  }
  return true;
}

value to_onr_v(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v:
      return Types::Onr_v(Strint::string_of_strint(v.as_int()));
    case value_kind::Float_v: {
      std::string text = Util::str_of_f(v.as_float());
      if (!text.empty() && text.back() == '.') text.pop_back();
      return Types::Onr_v(text);
    }
    case value_kind::Onr_v:
      return v;
    case value_kind::String_v:
    case value_kind::Stringi_v: {
      const std::string& s = v.as_text();
      for (const auto& p : split_points(s)) {
        if (!int_reads(p)) {
          Trace::out_text() << s << std::endl;
          throw Velk::Fehler("keine ONR");
        }
      }
      return Types::Onr_v(s);
    }
    default:
      throw Velk::Fehler("to_onr_v");
  }
}

value to_ratio_v(const value& v) {
  switch (v.kind()) {
    case value_kind::Bar:
      return Types::Ratio_v(Strint::one(), Strint::one());
    case value_kind::Int_v:
      return Types::Ratio_v(v.as_int(), Strint::one());
    case value_kind::Float_v: {
      auto [n, d] = ratio_of_float(Util::str_of_f(v.as_float()));
      return Types::Ratio_v(std::move(n), std::move(d));
    }
    case value_kind::Ratio_v:
      return reduce_fraction(v);
    case value_kind::Bool_v:
      return v;
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      try {
        auto [n, d] = ratio_of_string(v.as_text());
        return Types::Ratio_v(std::move(n), std::move(d));
      } catch (const Velk::Failure&) {
        return v;
      }
  }
  return v;
}

// ------------------------------------------------------- base type names

namespace {

const char* const base_type_names[] = {"BAR", "ZAHL", "PZAHL", "RATIO", "BOOL", "TEXT", "WORT", "ONR"};

}  // namespace

bool is_value_name(const std::string& s) { return value_name_to_value_type(s).has_value(); }

std::optional<int> value_name_to_value_type(const std::string& s) {
  for (int i = 0; i < 8; ++i) {
    if (s == base_type_names[i]) return i;
  }
  return std::nullopt;
}

std::string suggest2str(const value& v) { return base_type_names[static_cast<size_t>(v.kind())]; }

// ---------------------------------------------------------- literal typing

namespace {

value guess_zahl() { return Types::Int_v(Strint::zero()); }
value guess_pzahl() { return Types::Float_v(0.0); }

bool has_char(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// The two parts of s around the only occurrence of the letter, or nothing.
std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view s, char letter) {
  if (has_char(s, ' ')) return std::nullopt;
  const size_t p = s.find(letter);
  if (p == std::string_view::npos || s.find(letter, p + 1) != std::string_view::npos) return std::nullopt;
  return std::make_pair(s.substr(0, p), s.substr(p + 1));
}

bool norm10_shape(std::string_view s, char letter, value_kind before, value_kind after) {
  const auto parts = split_once(s, letter);
  return parts && basic_kind(parts->first) == before && basic_kind(parts->second) == after;
}

// The parts of a norm10 literal: mantissa and exponent texts.
std::pair<std::string, std::string> norm10_parts(const std::string& s, bool m_form) {
  const char letter = m_form ? 'm' : 'e';
  const size_t p = s.find(letter);
  if (p == std::string::npos) Raise::nth();
  const std::string first = s.substr(0, p);
  std::string second = s.substr(p + 1);
  const size_t q = second.find(letter);
  if (q != std::string::npos) second = second.substr(0, q);
  return m_form ? std::make_pair(second, first) : std::make_pair(first, second);
}

// m · 10^k as the float nearest to the decimal number the literal writes:
// the mantissa's shortest decimal text with the exponent raised by k.
double scale_by_ten(double m, int64_t k) {
  if (!std::isfinite(m) || m == 0.0) return m;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::scientific);
  const std::string text(buf, res.ptr);
  const size_t e = text.find('e');
  const int64_t e10 = std::stoll(text.substr(e + 1));
  const int64_t total = std::clamp<int64_t>(k, -1000000, 1000000) + e10;
  const std::string scaled = text.substr(0, e) + "e" + std::to_string(total);
  return std::strtod(scaled.c_str(), nullptr);
}

// The decimal that the mantissa text writes, times 10^k, read as one
// decimal text (its own exponent raised by k): the float nearest to the
// number the literal writes, as the float reader gives it for the same
// number written out (4.0029999999191546e-06 reads alike both ways). m is
// the mantissa read alone; nothing where it is no finite number other than
// zero, or where the text is no plain decimal (scale_by_ten then scales it).
std::optional<double> decimal_times_ten(const std::string& mant, int64_t k, double m) {
  if (!std::isfinite(m) || m == 0.0) return std::nullopt;
  std::string digits;
  digits.reserve(mant.size() + 24);
  for (const char c : mant)
    if (c != '\'' && c != '_') digits += c;
  int64_t own = 0;
  const size_t e = digits.find_first_of("eE");
  if (e != std::string::npos) {
    const char* first = digits.data() + e + 1;
    if (first != digits.data() + digits.size() && *first == '+') ++first;
    const auto r = std::from_chars(first, digits.data() + digits.size(), own);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
    digits.erase(e);
  }
  const auto bounded = [](int64_t x) { return std::clamp<int64_t>(x, -1000000, 1000000); };
  digits += 'e';
  digits += std::to_string(bounded(own) + bounded(k));
  return float_of_text(digits);
}

// The value of a guess that stands for its type only.
value representative(value_kind k) {
  switch (k) {
    case value_kind::Bar: return Types::Bar;
    case value_kind::Int_v: return guess_zahl();
    case value_kind::Float_v: return guess_pzahl();
    case value_kind::Ratio_v: return Types::Ratio_v(Strint::zero(), Strint::one());
    case value_kind::Bool_v: return Types::Bool_v(true);
    case value_kind::String_v: return Types::String_v("");
    case value_kind::Stringi_v: return Types::Stringi_v("");
    case value_kind::Onr_v: return Types::Onr_v("1");
  }
  return Types::Stringi_v("");
}

// Whether the power of an integer norm10 literal (2e3, 3m2) is one its
// conversion computes: not negative and not beyond the largest power of
// ten. Any other such text is no integer literal (2e-3 is a decimal).
bool zahl_power_in_range(std::string_view s) {
  const bool m_form = norm10_shape(s, 'm', value_kind::Int_v, value_kind::Int_v);
  const std::string exp = norm10_parts(std::string(s), m_form).second;
  const std::optional<Strint::t> k = big_int_of_text(exp);
  if (!k || exp.find('-') != std::string::npos) return false;
  return Strint::compare(*k, Velk_int::big_int_of_int(max_power_of_ten)) <= 0;
}

// The forms of the power-of-ten literals, in the order the guess tries them.
enum class norm10 : uint8_t { None, Zahl, Pzahl };

norm10 norm10_form(std::string_view s) {
  // Every form has exactly one 'e' or 'm'; most texts have neither.
  if (!has_char(s, 'e') && !has_char(s, 'm')) return norm10::None;
  if ((norm10_shape(s, 'm', value_kind::Int_v, value_kind::Int_v) ||
       norm10_shape(s, 'e', value_kind::Int_v, value_kind::Int_v)) &&
      zahl_power_in_range(s))
    return norm10::Zahl;
  if (norm10_shape(s, 'm', value_kind::Int_v, value_kind::Float_v) ||
      norm10_shape(s, 'e', value_kind::Float_v, value_kind::Int_v))
    return norm10::Pzahl;
  return norm10::None;
}

value_kind guessed_kind(std::string_view s, norm10 form) {
  if (form == norm10::Zahl) return value_kind::Int_v;
  if (form == norm10::Pzahl) return value_kind::Float_v;
  return basic_kind(s);
}

// A sign (optional) and one to eighteen digits without a leading zero, or
// the single digit 0: the common integer cell. Such a text reads as the
// integer it writes under every reader the guess asks, and holds neither
// 'e' nor 'm'.
bool plain_integer(std::string_view s) {
  size_t i = s.empty() || (s[0] != '-' && s[0] != '+') ? 0 : 1;
  const size_t n = s.size() - i;
  if (n == 0 || n > 18) return false;
  if (s[i] == '0' && n > 1) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

// ----------------------------------------------- number readers, no failure

namespace {

locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Value of a digit in bases up to 36, or -1.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

bool is_hex_digit(char c) {
  const int d = digit_value(c);
  return d >= 0 && d < 16;
}

// The hexadecimal float form after "0x": hex digits with at most one point,
// then an optional "p" exponent with an optional sign and decimal digits.
bool valid_hex_float_body(std::string_view s, size_t i, bool& has_digits) {
  if (i >= s.size()) return false;
  bool point = false;
  has_digits = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (is_hex_digit(c)) {
      has_digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == 'p' || c == 'P') {
      ++i;
      if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
      if (i >= s.size()) return false;
      for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
      return true;
    } else {
      return false;
    }
  }
  return true;
}

// s without the characters a and b; the view itself when it holds neither.
std::string_view without(std::string_view s, char a, char b, std::string& buf) {
  if (!has_char(s, a) && !has_char(s, b)) return s;
  buf.clear();
  for (const char c : s)
    if (c != a && c != b) buf.push_back(c);
  return buf;
}

// strtod in the C locale over the whole text.
std::optional<double> strtod_whole(std::string_view s) {
  char small[64];
  std::string big;
  const char* text = nullptr;
  if (s.size() < sizeof small) {
    std::memcpy(small, s.data(), s.size());
    small[s.size()] = '\0';
    text = small;
  } else {
    big.assign(s);
    text = big.c_str();
  }
  char* end = nullptr;
  const double d = strtod_l(text, &end, c_locale());
  if (end != text + s.size()) return std::nullopt;
  return d;
}

}  // namespace

std::optional<int64_t> int_of_text(std::string_view text) {
  std::string buf;
  const std::string_view s = without(text, '\'', '\'', buf);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  int base = 10;
  bool prefixed = false;
  if (i + 1 < s.size() && s[i] == '0') {
    switch (s[i + 1]) {
      case 'x': case 'X': base = 16; prefixed = true; break;
      case 'o': case 'O': base = 8; prefixed = true; break;
      case 'b': case 'B': base = 2; prefixed = true; break;
      case 'u': case 'U': base = 10; prefixed = true; break;
      default: break;
    }
    if (prefixed) i += 2;
  }
  if (i >= s.size()) return std::nullopt;
  int d = digit_value(s[i]);
  if (d < 0 || d >= base) return std::nullopt;
  uint64_t res = static_cast<uint64_t>(d);
  for (++i; i < s.size(); ++i) {
    if (s[i] == '_') continue;
    d = digit_value(s[i]);
    if (d < 0 || d >= base) return std::nullopt;
    const auto b = static_cast<uint64_t>(base);
    if (res > UINT64_MAX / b) return std::nullopt;
    const uint64_t next = res * b + static_cast<uint64_t>(d);
    if (next < static_cast<uint64_t>(d)) return std::nullopt;
    res = next;
  }
  constexpr uint64_t two_62 = uint64_t{1} << 62;
  if (prefixed) {
    if (res >= (uint64_t{1} << 63)) return std::nullopt;
  } else if (negative ? res > two_62 : res >= two_62) {
    return std::nullopt;
  }
  const uint64_t u = negative ? (~res + 1) : res;
  return static_cast<int64_t>(u << 1) >> 1;
}

std::optional<double> float_of_text(std::string_view text) {
  std::string buf;
  const std::string_view s = without(text, '\'', '_', buf);
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') i = 1;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    bool has_digits = false;
    if (!valid_hex_float_body(s, i + 2, has_digits)) return std::nullopt;
    if (!has_digits) return negative ? -0.0 : 0.0;
  }
  return strtod_whole(s);
}

std::optional<double> f_of_text(std::string_view text) {
  std::string buf;
  const std::string_view s = without(text, '\'', '\'', buf);
  if (s.size() <= 9) {
    const Util::Sm<double>& words = Util::s2f();
    const auto it = words.find(std::string(s));
    if (it != words.end()) return it->second;
  }
  return float_of_text(s);
}

std::optional<Strint::t> big_int_of_text(std::string_view text) {
  // Apostrophes dropped, then the leading zeros (looking through minus
  // signs; a final 0 stays), then a sign and digits.
  std::string buf;
  const std::string_view a = without(text, '\'', '\'', buf);
  std::string r;
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (a[i] == '-') r += '-';
    else if (a[i] == '0' && i + 1 < a.size()) continue;
    else break;
  }
  r.append(a.substr(i));
  if (r.empty()) return std::nullopt;
  const size_t body = r[0] == '+' || r[0] == '-' ? 1 : 0;
  for (size_t k = body; k < r.size(); ++k)
    if (r[k] < '0' || r[k] > '9') return std::nullopt;
  return Strint::strint_of_string(r);
}

std::optional<Types::ratio> fraction_of_text(std::string_view s) {
  const size_t slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view num = s.substr(0, slash), den = s.substr(slash + 1);
  if (!integer_text(num) || !integer_text(den)) return std::nullopt;
  return signed_ratio(*big_int_of_text(num), *big_int_of_text(den));
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool integer_text(std::string_view s) {
  const size_t start = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (start == s.size() || !is_digit(s[start]) || !is_digit(s.back())) return false;
  for (size_t i = start + 1; i < s.size(); ++i) {
    if (is_digit(s[i])) continue;
    if (s[i] != '\'' || !is_digit(s[i - 1]) || !is_digit(s[i + 1])) return false;
  }
  return true;
}

namespace {

// A text that may write a number as a whole: no blank after its sign (the
// float reader would skip it), and every apostrophe or underscore between
// two digits (1'000.5, not '5').
bool number_shaped(std::string_view s) {
  const size_t start = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  // The float reader skips every blank before the number, not only spaces.
  if (start == s.size() || std::string_view(" \t\n\v\f\r").find(s[start]) != std::string_view::npos)
    return false;
  for (size_t i = start; i < s.size(); ++i) {
    if (s[i] != '\'' && s[i] != '_') continue;
    if (i == start || i + 1 == s.size() || !is_digit(s[i - 1]) || !is_digit(s[i + 1])) return false;
  }
  return true;
}

// A number written in another base than ten: "0x", "0X" after an optional
// sign (the float reader takes hexadecimal floats, the guess does not).
bool other_base(std::string_view s) {
  const size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  return i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
}

}  // namespace

// False for a text that no number reader can take: it holds no digit and
// does not name infinity or NaN (signs, apostrophes and underscores aside).
// Most cells of a table are such words.
bool may_be_number(std::string_view s) {
  char head[3];
  size_t kept = 0;
  for (const char c : s) {
    if (c >= '0' && c <= '9') return true;
    if (c == '\'' || c == '_' || c == '+' || c == '-') continue;
    if (kept < 3) head[kept++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return kept == 3 && ((head[0] == 'i' && head[1] == 'n' && head[2] == 'f') ||
                       (head[0] == 'n' && head[1] == 'a' && head[2] == 'n'));
}

value_kind basic_kind(std::string_view s) {
  if (has_char(s, ' ')) return value_kind::String_v;
  if (!may_be_number(s)) {
    if (s == "|") return value_kind::Bar;
    if (s == "si" || s == "no") return value_kind::Bool_v;
    return value_kind::Stringi_v;
  }
  const bool signed_text = !s.empty() && (s[0] == '+' || s[0] == '-');
  const auto fallback = [&] {
    if (signed_text) return value_kind::Stringi_v;
    std::string no_points;
    const std::string_view digits = without(s, '.', '.', no_points);
    return integer_text(digits) ? value_kind::Onr_v : value_kind::Stringi_v;
  };
  if (has_char(s, '/')) return fraction_of_text(s) ? value_kind::Ratio_v : fallback();
  // A text is a number only when the whole of it writes that number: an
  // integer of any size is ZAHL ("0-99" and "0+5" are words, though the
  // integer reader, dropping leading zeros, would take them); a text in
  // another base ("0x9501", a key or a code in many files) is no decimal
  // number and stays a word, and so does a text the float reader takes only
  // by skipping what is not a number ("\t5", "'5'").
  if (integer_text(s)) return value_kind::Int_v;
  if (number_shaped(s) && !other_base(s) && f_of_text(s)) return value_kind::Float_v;
  if (s == "|") return value_kind::Bar;
  if (s == "si" || s == "no") return value_kind::Bool_v;
  return fallback();
}

value suggestBasicType(const std::string& s) { return representative(basic_kind(s)); }

value suggestType(const std::string& s) { return representative(guessed_kind(s, norm10_form(s))); }

bool is_norm10e_zahl(const std::string& s) {
  return norm10_shape(s, 'e', value_kind::Int_v, value_kind::Int_v);
}
bool is_norm10m_zahl(const std::string& s) {
  return norm10_shape(s, 'm', value_kind::Int_v, value_kind::Int_v);
}
bool is_norm10e_pzahl(const std::string& s) {
  return norm10_shape(s, 'e', value_kind::Float_v, value_kind::Int_v);
}
bool is_norm10m_pzahl(const std::string& s) {
  return norm10_shape(s, 'm', value_kind::Int_v, value_kind::Float_v);
}
bool is_norm10_zahl(const std::string& s) { return is_norm10e_zahl(s) || is_norm10m_zahl(s); }
bool is_norm10_pzahl(const std::string& s) { return is_norm10e_pzahl(s) || is_norm10m_pzahl(s); }

int64_t pow(int64_t a, int64_t n) {
  if (n == 0) return 1;
  if (n == 1) return a;
  const int64_t b = pow(a, n / 2);
  // Machine integers are 63 bits wide and wrap around.
  uint64_t r = static_cast<uint64_t>(b) * static_cast<uint64_t>(b);
  if (n % 2 != 0) r *= static_cast<uint64_t>(a);
  return static_cast<int64_t>(r << 1) >> 1;
}

value norm10_zahl2value(const std::string& s) {
  const auto [mant, exp] = norm10_parts(s, is_norm10m_zahl(s));
  const Strint::t m = Velk_int::big_int_of_string(mant);
  const Strint::t k = Velk_int::big_int_of_string(exp);
  if (Strint::compare(k, Velk_int::big_int_of_int(max_power_of_ten)) > 0) {
    throw Velk::Failure("norm10_zahl2value: exponent out of range");
  }
  return Types::Int_v(Strint::mul_any(m, Strint::pot(Velk_int::big_int_of_int(10), k)));
}

value norm10_pzahl2value(const std::string& s) {
  const auto [mant, exp] = norm10_parts(s, is_norm10m_pzahl(s));
  const int64_t k = Util::int_of_string(exp);
  const double m = Util::float_of_string(mant);
  if (const std::optional<double> x = decimal_times_ten(mant, k, m)) return Types::Float_v(*x);
  return Types::Float_v(scale_by_ten(m, k));
}

value suggested_value(std::string_view s) {
  // The common cells first: one scan tells a word, a text or a plain integer.
  if (s.empty()) return Types::Stringi_v("");
  if (has_char(s, ' ')) return Types::String_v(std::string(s));
  if (plain_integer(s)) return Types::Int_v(Strint::strint_of_string(s));
  if (!may_be_number(s)) {
    if (s == "|") return Types::Bar;
    if (s == "si" || s == "no") return Types::Bool_v(s == "si");
    return Types::Stringi_v(std::string(s));
  }
  const norm10 form = norm10_form(s);
  switch (guessed_kind(s, form)) {
    case value_kind::Bar:
      return Types::Bar;
    case value_kind::Int_v:
      // A power-of-ten literal (2e3, 3m2) is read as the number it writes.
      if (form == norm10::Zahl) return norm10_zahl2value(std::string(s));
      return Types::Int_v(Velk_int::big_int_of_string(s));
    case value_kind::Float_v: {
      if (form == norm10::Pzahl) return norm10_pzahl2value(std::string(s));
      const std::optional<double> x = float_of_text(s);
      return Types::Float_v(x ? *x : Util::float_of_string(std::string(s)));
    }
    case value_kind::Ratio_v: {
      auto [n, d] = *fraction_of_text(s);
      return Types::Ratio_v(std::move(n), std::move(d));
    }
    case value_kind::Bool_v:
      return Types::Bool_v(s == "si");
    case value_kind::String_v:
      return Types::String_v(std::string(s));
    case value_kind::Stringi_v:
      return Types::Stringi_v(std::string(s));
    case value_kind::Onr_v:
      return Types::Onr_v(std::string(s));
  }
  return Types::Stringi_v(std::string(s));
}

Types::Tabment suggest_El_tab(const std::string& s) {
  return Types::El_tab(timed_typing([&] { return suggested_value(s); }));
}

}  // namespace Value_util
