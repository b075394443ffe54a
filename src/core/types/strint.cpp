// Strint: integers of any size with the results of pencil-and-paper decimal
// arithmetic.
//
// Canonical operands (no leading zeros, zero non-negative) take the fast
// path: 64-bit machine arithmetic with overflow checks, GMP beyond. Values
// kept as written ("-0042", "-0", a sign alone) are rare; they go through the
// digit algorithms themselves, so that leading zeros count in comparisons,
// survive in sums and shape long division exactly as those algorithms do.
//
// A canonical number of more than long_digits digits (read from a file, as a
// rule) keeps its digits: it is written, compared, added and subtracted by
// the digit algorithms in linear passes, divided by a shorter number in
// pieces, and converted for GMP only for the other work, which max_work_digits
// bounds. Every long step checks the run's limits between its pieces.
#include "core/types/strint.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"
#include "core/util/run_limits.hpp"

namespace Strint {

// Private access to the representation.
struct Access {
  // The value held in the word (x must not point to a record).
  static int64_t small(const t& x) { return static_cast<int64_t>(x.w_) >> 1; }
  static const Big* big(const t& x) { return (x.w_ & 1) ? nullptr : reinterpret_cast<const Big*>(x.w_); }
  // The value of a machine integer: held in the word within the inline
  // range, in a record beyond it.
  static t of_small(int64_t v) {
    if (v < inline_min || v > inline_max) return of_wide(v);
    t r;
    r.w_ = (static_cast<uintptr_t>(v) << 1) | 1;
    return r;
  }
  // Takes over a record of the caller's (not yet counted).
  static t of_big(const Big* b) {
    b->rc_.fetch_add(1, std::memory_order_relaxed);
    t r;
    r.w_ = reinterpret_cast<uintptr_t>(b);
    return r;
  }
  static t of_wide(int64_t v);
};

namespace {

using A = Access;

bool is_raw(const t& x) {
  const Big* b = A::big(x);
  return b && b->raw;
}

// A canonical value of more than long_digits digits, held as its text.
bool is_long(const t& x) {
  const Big* b = A::big(x);
  return b && b->long_text;
}

bool canonical(const t& x) { return !is_raw(x); }

bool all_zero(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), isvalid_digit_char);
}

// The passes over the digits of a long number check the run's limits every
// this many digits.
constexpr size_t kDigitsBetweenChecks = size_t{1} << 20;

void check_at(size_t i) {
  if ((i & (kDigitsBetweenChecks - 1)) == kDigitsBetweenChecks - 1) Run_limits::safe_point();
}

// GMP takes its memory through the run limits, so that a big number counts
// against the run's budget like every other block. GMP cannot unwind from
// its allocation functions: a run that passes its budget in there is marked
// as stopped and ends at its next safe point (every long step here ends with
// one), and the steps that take much memory check the room before.
void* gmp_take(size_t n) { return Run_limits::take_quietly(n); }
void* gmp_retake(void* p, size_t old_n, size_t n) { return Run_limits::retake_quietly(p, old_n, n); }
void gmp_give(void* p, size_t n) { Run_limits::give_quietly(p, n); }
[[maybe_unused]] const bool gmp_memory_counted = [] {
  mp_set_memory_functions(gmp_take, gmp_retake, gmp_give);
  return true;
}();

// A fresh record to compute a large canonical result into.
Big* new_big() { return new Big(); }

// The number of decimal digits of a non-zero magnitude. GMP's size in base
// ten is exact or one too many; the float value of the number tells which
// unless its logarithm lies next to a whole number, where the power of ten
// decides. No digit is written.
int64_t decimal_digits(mpz_srcptr z) {
  const int64_t s = static_cast<int64_t>(mpz_sizeinbase(z, 10));
  if (s <= 1) return s;
  long exp2 = 0;
  const double m = std::fabs(mpz_get_d_2exp(&exp2, z));
  const double lg = std::log10(m) + static_cast<double>(exp2) * 0.30102999566398119521;
  const double edge = static_cast<double>(s - 1);
  if (lg >= edge + 1e-5) return s;
  if (lg <= edge - 1e-5) return s - 1;
  mpz_t p;
  mpz_init(p);
  mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(s - 1));
  const bool reaches = mpz_cmpabs(z, p) >= 0;
  mpz_clear(p);
  return reaches ? s : s - 1;
}

// A number of at most this many bits has at most max_product_digits
// decimal digits (2^3321928 < 10^1000000).
constexpr size_t kBitsWithinDigitLimit = 3321928;
static_assert(long_digits == max_product_digits);

[[noreturn]] void too_many_product_digits() {
  throw Velk::Fehler("Multiplikation: Ergebnis zu gross (mehr als " + std::to_string(max_product_digits) +
                     " Ziffern)");
}

// Refuses work on a long number whose steps would hold the run up for
// seconds (more than max_work_digits digits), and work for which the run
// has no room (about `bytes_per_digit` bytes a digit).
void check_work(int64_t digits, int64_t bytes_per_digit) {
  if (digits > max_work_digits)
    throw Velk::Fehler("Zahl zu gross fuer diese Rechnung (mehr als " + std::to_string(max_work_digits) +
                       " Ziffern)");
  Run_limits::check_room(digits * bytes_per_digit);
}

// Digit texts up to this long are read or written in one step; a longer
// one in halves, so that the run's limits are checked between the steps of
// a number of millions of digits.
constexpr size_t kDigitsInOneStep = size_t{1} << 20;

// The powers of ten that join the halves: p[k] = 10^(kDigitsInOneStep *
// 2^k), made as they are first needed.
struct Joining_powers {
  Joining_powers() = default;
  Joining_powers(const Joining_powers&) = delete;
  Joining_powers& operator=(const Joining_powers&) = delete;
  ~Joining_powers() {
    for (int i = 0; i < made; ++i) mpz_clear(p[i]);
  }
  mpz_srcptr get(int k) {
    while (made <= k) {
      mpz_init(p[made]);
      if (made == 0)
        mpz_ui_pow_ui(p[0], 10, kDigitsInOneStep);
      else
        mpz_mul(p[made], p[made - 1], p[made - 1]);
      ++made;
      Run_limits::safe_point();
    }
    return p[k];
  }
  mpz_t p[64];
  int made = 0;
};

// A GMP integer of one's own.
struct Own_mpz {
  Own_mpz() { mpz_init(z); }
  Own_mpz(const Own_mpz&) = delete;
  Own_mpz& operator=(const Own_mpz&) = delete;
  ~Own_mpz() { mpz_clear(z); }
  mpz_t z;
};

// z = the digits ds (leading zeros allowed), the halves of a long text read
// one after the other.
void read_digits(mpz_ptr z, std::string_view ds, Joining_powers& ten) {
  if (ds.size() <= kDigitsInOneStep) {
    const std::string s(ds);
    mpz_set_str(z, s.c_str(), 10);
    Run_limits::safe_point();
    return;
  }
  // The low half: the largest kDigitsInOneStep * 2^k digits below the size.
  int k = 0;
  while ((kDigitsInOneStep << (k + 1)) < ds.size()) ++k;
  const size_t low = kDigitsInOneStep << k;
  Own_mpz lo;
  read_digits(z, ds.substr(0, ds.size() - low), ten);
  read_digits(lo.z, ds.substr(ds.size() - low), ten);
  mpz_mul(z, z, ten.get(k));
  mpz_add(z, z, lo.z);
  Run_limits::safe_point();
}

// Appends the digits of the non-negative z to out, with zeros in front up
// to `width` digits; a long number in halves, the run's limits checked
// between the steps.
void write_digits(mpz_srcptr z, size_t width, Joining_powers& ten, std::string& out) {
  const size_t size = mpz_sizeinbase(z, 10);
  if (size <= kDigitsInOneStep) {
    const size_t at = out.size();
    out.resize(at + size + 2);
    mpz_get_str(out.data() + at, 10, z);
    const size_t n = std::char_traits<char>::length(out.data() + at);
    out.resize(at + n);
    if (width > n) out.insert(at, width - n, '0');
    Run_limits::safe_point();
    return;
  }
  int k = 0;
  while ((kDigitsInOneStep << (k + 1)) < size) ++k;
  const size_t low = kDigitsInOneStep << k;
  Own_mpz hi, lo;
  mpz_tdiv_qr(hi.z, lo.z, z, ten.get(k));
  Run_limits::safe_point();
  // GMP's size may be one too many: then the high part can be zero, and the
  // number starts with the low part.
  if (mpz_sgn(hi.z) != 0 || width > low) write_digits(hi.z, width > low ? width - low : 0, ten, out);
  write_digits(lo.z, mpz_sgn(hi.z) != 0 || width > 0 ? low : 0, ten, out);
}

// The value of a long number as a GMP integer, for the work that needs it.
void value_of_long(mpz_ptr z, const Big* b) {
  check_work(static_cast<int64_t>(b->text.size()), 2);
  Joining_powers ten;
  read_digits(z, b->text, ten);
  if (!b->nonneg) mpz_neg(z, z);
}

// A long number from its sign and canonical digits.
t long_of_text(bool nonneg, std::string ds) {
  Big* b = new_big();
  b->long_text = true;
  b->nonneg = nonneg;
  b->text = std::move(ds);
  return A::of_big(b);
}

// Wraps a computed GMP result: inline within the inline range, as its
// digit text when it has more than long_digits digits.
t take_mpz(Big* b) {
  if (mpz_fits_slong_p(b->z)) {
    const int64_t v = mpz_get_si(b->z);
    if (v >= inline_min && v <= inline_max) {
      delete b;
      return A::of_small(v);
    }
  }
  if (mpz_sizeinbase(b->z, 2) <= kBitsWithinDigitLimit || decimal_digits(b->z) <= long_digits) return A::of_big(b);
  try {
    std::string ds;
    const bool nonneg = mpz_sgn(b->z) > 0;
    mpz_abs(b->z, b->z);
    Joining_powers ten;
    write_digits(b->z, 0, ten, ds);
    mpz_set_ui(b->z, 0);
    mpz_realloc2(b->z, 64);
    b->long_text = true;
    b->nonneg = nonneg;
    b->text = std::move(ds);
  } catch (...) {
    delete b;
    throw;
  }
  return A::of_big(b);
}

// GMP view of a canonical value, without allocation for inline values; a
// long number is converted (check_work).
class Mpz_view {
 public:
  explicit Mpz_view(const t& x) {
    if (const Big* b = A::big(x)) {
      if (b->long_text) {
        own_.emplace();
        value_of_long(own_->z, b);
        ptr_ = own_->z;
        return;
      }
      ptr_ = b->z;
      return;
    }
    const int64_t v = A::small(x);
    limb_ = v < 0 ? static_cast<mp_limb_t>(0) - static_cast<mp_limb_t>(v) : static_cast<mp_limb_t>(v);
    const mp_size_t size = v == 0 ? 0 : (v < 0 ? -1 : 1);
    ptr_ = mpz_roinit_n(tmp_, &limb_, size);
  }
  Mpz_view(const Mpz_view&) = delete;
  Mpz_view& operator=(const Mpz_view&) = delete;
  mpz_srcptr get() const { return ptr_; }

 private:
  mp_limb_t limb_ = 0;
  mpz_t tmp_;
  mpz_srcptr ptr_;
  std::optional<Own_mpz> own_;
};

// The canonical value of a canonical digit text (most significant first).
t canon_of_text(bool nonneg, std::string ds) {
  if (ds.size() <= 18) {
    int64_t v = 0;
    for (const char c : ds) v = v * 10 + (c - '0');
    return A::of_small(nonneg ? v : -v);
  }
  if (ds.size() > static_cast<size_t>(long_digits)) return long_of_text(nonneg, std::move(ds));
  Big* b = new_big();
  mpz_set_str(b->z, ds.c_str(), 10);
  if (!nonneg) mpz_neg(b->z, b->z);
  return take_mpz(b);
}

bool canonical_text(bool nonneg, std::string_view ds) {
  if (ds.empty()) return false;
  if (ds[0] != '0') return true;
  return ds.size() == 1 && nonneg;
}

// The value with the given sign and digit text, kept as given.
t of_text(bool nonneg, std::string ds) {
  if (canonical_text(nonneg, ds)) return canon_of_text(nonneg, std::move(ds));
  Big* b = new_big();
  b->raw = true;
  b->nonneg = nonneg;
  b->text = std::move(ds);
  return A::of_big(b);
}

// Digit text without sign, most significant first.
std::string text_of(const t& x) {
  const Big* b = A::big(x);
  if (!b) {
    const int64_t v = A::small(x);
    const uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, m);
    return std::string(buf, res.ptr);
  }
  if (b->raw || b->long_text) return b->text;
  std::string s(mpz_sizeinbase(b->z, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, b->z);
  s.resize(std::char_traits<char>::length(s.c_str()));
  if (!s.empty() && s[0] == '-') s.erase(0, 1);
  return s;
}

bool nonneg_of(const t& x) {
  const Big* b = A::big(x);
  if (!b) return A::small(x) >= 0;
  if (b->raw || b->long_text) return b->nonneg;
  return mpz_sgn(b->z) >= 0;
}

std::string strip_zeros(std::string_view s) {
  const size_t i = s.find_first_not_of('0');
  return i == std::string_view::npos ? std::string() : std::string(s.substr(i));
}

// The canonical value a digit text stands for.
t numeric(const t& x) {
  if (canonical(x)) return x;
  const Big* b = A::big(x);
  std::string ds = strip_zeros(b->text);
  if (ds.empty()) return t();
  return canon_of_text(b->nonneg, std::move(ds));
}

// Zero in the sense of a zero test: compares equal to zero.
bool is_zero_cmp(const t& x) {
  if (const Big* b = A::big(x)) return b->raw && b->nonneg && all_zero(b->text);
  return A::small(x) == 0;
}

// Zero in value, whatever the sign and leading zeros.
bool numeric_zero(const t& x) {
  if (const Big* b = A::big(x)) return b->raw && all_zero(b->text);
  return A::small(x) == 0;
}

std::string reversed(const dlist& l) { return std::string(l.rbegin(), l.rend()); }
dlist to_dlist(std::string_view s) { return dlist(s.rbegin(), s.rend()); }

// ---- Digit algorithms on texts (most significant first) -----------------------

std::string_view collapse_view(std::string_view s) { return all_zero(s) ? std::string_view("0") : s; }

bool age_text(std::string_view a, std::string_view b) {
  a = collapse_view(a);
  b = collapse_view(b);
  if (a.size() != b.size()) return a.size() > b.size();
  return a >= b;
}

int abs_compare_text(std::string_view a, std::string_view b) {
  if (!age_text(a, b)) return -1;
  return age_text(b, a) ? 0 : 1;
}

// Digit-wise sum with carry; leading zeros of the operands are kept.
std::string add_text(std::string_view a, std::string_view b) {
  const size_t n = std::max(a.size(), b.size());
  std::string r(n, '0');
  int carry = 0;
  for (size_t i = 0; i < n; ++i) {
    const int da = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    const int db = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    const int s = da + db + carry;
    carry = s >= 10 ? 1 : 0;
    r[n - 1 - i] = static_cast<char>('0' + s - 10 * carry);
    check_at(i);
  }
  return carry ? "1" + r : r;
}

// One digit-wise subtraction over n positions; returns the final borrow.
int sub_pass(std::string_view a, std::string_view b, size_t n, std::string& r) {
  r.assign(n, '0');
  int borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    const int da = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    const int db = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    int d = da - db + borrow;
    borrow = d < 0 ? -1 : 0;
    if (d < 0) d += 10;
    r[n - 1 - i] = static_cast<char>('0' + d);
    check_at(i);
  }
  return borrow;
}

std::string drop_leading_zeros(std::string s) {
  const size_t i = s.find_first_not_of('0');
  if (i == std::string::npos) return s.empty() ? s : std::string("0");
  return s.substr(i);
}

// Absolute difference, without leading zeros (empty only for two empty operands).
std::string sub_text(std::string_view a, std::string_view b) {
  const size_t n = std::max(a.size(), b.size());
  std::string r;
  if (sub_pass(a, b, n, r) == 0) return drop_leading_zeros(std::move(r));
  const std::string pow10 = "1" + std::string(n, '0');
  std::string r2;
  sub_pass(pow10, r, n + 1, r2);
  return drop_leading_zeros(std::move(r2));
}

// A divisor of the long division: its digit text as written and its value.
struct Divisor {
  explicit Divisor(const std::string& b)
      : text(b), value(canon_of_text(true, strip_zeros(b))), plain(b[0] != '0') {
    if (plain) return;
    Big* tb = new_big();
    mpz_ui_pow_ui(tb->z, 10, b.size() - 1);
    ten_pow = take_mpz(tb);
  }
  std::string text;
  t value;
  bool plain;   // no leading zeros
  t ten_pow;    // 10^(digits - 1), for a divisor with leading zeros
};

// Repeated subtraction of the divisor from a dividend with at most one digit
// more. The subtractions are counted in closed form: after the first one the
// remainder is plain, and each further one lowers it by the divisor's value.
std::pair<t, std::string> rep_sub(const std::string& r0, const Divisor& d) {
  if (!age_text(r0, d.text)) return {t(), r0};
  const t r1 = canon_of_text(true, sub_text(r0, d.text));
  t k;
  t r = r1;
  if (d.plain) {
    auto [q, rem] = div_mod(r1, d.value);
    k = q;
    r = rem;
  } else if (compare(r1, d.ten_pow) >= 0) {
    // Leading zeros make every remainder with as many digits as the divisor
    // count as larger: the subtraction goes on while it reaches 10^(digits-1).
    k = add(div(sub(r1, d.ten_pow), d.value), one());
    r = sub(r1, mul_any(k, d.value));
  }
  return {add(k, one()), text_of(r)};
}

// Long division of magnitudes: splits off digits until the dividend has at
// most one digit more than the divisor, then brings down one digit at a time,
// putting each partial quotient at the end of the quotient.
std::pair<std::string, std::string> div_mod_text(const std::string& a, const std::string& b) {
  if (all_zero(b)) failwith("Division by 0 is not defined.", "div_mod");
  const Divisor d(b);
  const size_t n = a.size();
  const size_t z = std::min(n, a.find_first_not_of('0'));
  const size_t k = std::min(n, std::max(z, b.size() + 1));
  const std::string prefix = k <= z ? std::string("0") : a.substr(0, k);
  auto [q0, r] = rep_sub(prefix, d);
  std::string q = text_of(q0);
  if (k == n) return {q, r};
  if (d.plain) {
    // Against a divisor without leading zeros every remainder is below it, so
    // each digit brought down gives one quotient digit: ordinary division of
    // the rest, its quotient written with one digit per digit brought down.
    std::string rest = strip_zeros(strip_zeros(r) + a.substr(k));
    if (rest.empty()) rest = "0";
    auto [qq, rr] = div_mod(canon_of_text(true, rest), d.value);
    const std::string qs = text_of(qq);
    q += std::string(n - k - qs.size(), '0') + qs;
    return {q, text_of(rr)};
  }
  for (size_t i = k; i < n; ++i) {
    auto [q2, r2] = rep_sub(strip_zeros(r) + a[i], d);
    q += text_of(q2);
    r = std::move(r2);
  }
  return {q, r};
}

t sanitized_of(bool nonneg, std::string ds) {
  if (ds.empty() || (!nonneg && ds == "0")) return t();
  return of_text(nonneg, std::move(ds));
}

// Signed sum by the digit algorithms.
t add_signed(bool na, const std::string& ta, bool nb, const std::string& tb) {
  if (na == nb) return of_text(na, add_text(ta, tb));
  const bool nonneg = na ? age_text(ta, tb) : age_text(tb, ta);
  return of_text(nonneg, sub_text(ta, tb));
}

t small_or_big_add(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return A::of_small(r);
  Big* big = new_big();
  mpz_set_si(big->z, a);
  if (b >= 0)
    mpz_add_ui(big->z, big->z, static_cast<unsigned long>(b));
  else
    mpz_sub_ui(big->z, big->z, 0UL - static_cast<unsigned long>(b));
  return take_mpz(big);
}

t gmp_binary(const t& a, const t& b, void (*op)(mpz_ptr, mpz_srcptr, mpz_srcptr)) {
  const Mpz_view va(a), vb(b);
  Big* r = new_big();
  op(r->z, va.get(), vb.get());
  return take_mpz(r);
}

// Whether a canonical value is odd.
bool odd(const t& n) {
  if (const Big* b = A::big(n)) return b->long_text ? ((b->text.back() - '0') & 1) != 0 : mpz_odd_p(b->z) != 0;
  return (A::small(n) & 1) != 0;
}

constexpr double kBitsPerDigit = 3.32192809488736234787;
// A power of more bits has more than max_work_digits digits.
constexpr double kMaxPowerBits = static_cast<double>(max_work_digits) * kBitsPerDigit;

// Compares the magnitudes of two canonical values, one of them long: by the
// number of digits first, then digit by digit.
int compare_long_magnitudes(const t& a, const t& b) {
  const int64_t da = digits(a), db = digits(b);
  if (da != db) return da < db ? -1 : 1;
  const int c = A::big(a)->text.compare(A::big(b)->text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The dividend's digits are taken this many at a time (at least) when a
// long number is divided by a shorter one.
constexpr size_t kDividendPiece = size_t{1} << 16;

// Quotient and remainder of a long dividend by a non-zero divisor of at
// most long_digits digits: long division in pieces of as many digits as the
// divisor (kDividendPiece at least), each piece one step of GMP's; linear in
// the dividend's digits, and the run's limits are checked between steps.
std::pair<t, t> div_mod_long_by_short(const t& a, const t& b) {
  const Big* ba = A::big(a);
  const std::string& ds = ba->text;
  const Mpz_view vb(b);
  Own_mpz d;
  mpz_abs(d.z, vb.get());
  const size_t piece = std::max(kDividendPiece, static_cast<size_t>(digits(b)));
  Run_limits::check_room(static_cast<int64_t>(ds.size() + 8 * piece));
  Own_mpz scale, r, part, q;
  mpz_ui_pow_ui(scale.z, 10, piece);
  Joining_powers ten;
  std::string qs;
  qs.reserve(ds.size());
  std::string text;
  size_t at = ds.size() % piece;
  if (at == 0) at = piece;
  text.assign(ds, 0, at);
  mpz_set_str(r.z, text.c_str(), 10);
  mpz_tdiv_qr(q.z, r.z, r.z, d.z);
  write_digits(q.z, 0, ten, qs);
  while (at < ds.size()) {
    text.assign(ds, at, piece);
    mpz_set_str(part.z, text.c_str(), 10);
    mpz_mul(r.z, r.z, scale.z);
    mpz_add(r.z, r.z, part.z);
    mpz_tdiv_qr(q.z, r.z, r.z, d.z);
    write_digits(q.z, piece, ten, qs);
    at += piece;
  }
  const bool nonneg_a = ba->nonneg;
  std::string qd = strip_zeros(qs);
  t quotient = qd.empty() ? t() : canon_of_text(nonneg_a == nonneg_of(b), std::move(qd));
  Big* rem = new_big();
  if (nonneg_a)
    mpz_set(rem->z, r.z);
  else
    mpz_neg(rem->z, r.z);
  return {std::move(quotient), take_mpz(rem)};
}

}  // namespace

// ---- Structural equality ------------------------------------------------------

bool t::same_big(const t& a, const t& b) noexcept {
  const Big* ba = A::big(a);
  const Big* bb = A::big(b);
  if (ba->raw != bb->raw || ba->long_text != bb->long_text) return false;
  if (ba->raw || ba->long_text) return ba->nonneg == bb->nonneg && ba->text == bb->text;
  return mpz_cmp(ba->z, bb->z) == 0;
}

t Access::of_wide(int64_t v) {
  Big* b = new_big();
  mpz_set_si(b->z, v);
  return of_big(b);
}

t of_int(int64_t v) { return A::of_small(v); }

// ---- Constants ---------------------------------------------------------------

const t& zero() {
  static const t v;
  return v;
}
const t& one() {
  static const t v = A::of_small(1);
  return v;
}
const t& minus_one() {
  static const t v = A::of_small(-1);
  return v;
}

void failwith(const std::string& msg, const std::string& fn) {
  throw Velk::Failure("{" + fn + "}[strint] " + msg);
}

// ---- The pair ---------------------------------------------------------------

t of_sign_digits(bool nonneg, const dlist& ds) { return of_text(nonneg, reversed(ds)); }
bool sign(const t& x) { return nonneg_of(x); }
dlist digit_list(const t& x) { return to_dlist(text_of(x)); }

// ---- Reading and writing ------------------------------------------------------

t strint_of_string(std::string_view s) {
  if (s.empty()) failwith("Invalid string: ", "strint_of_string");
  bool nonneg = true;
  std::string_view body = s;
  if (isvalid_sign_char(s[0])) {
    nonneg = sign_of_char(s[0]);
    body = s.substr(1);
  }
  if (!all_digits(body)) {
    try {
      chars_of_string(body);
    } catch (const Velk::Failure& e) {
      failwith(e.text(), "strint_of_string");
    }
  }
  return of_text(nonneg, std::string(body));
}

std::string string_of_strint(const t& x) {
  std::string ds = text_of(x);
  return nonneg_of(x) ? ds : "-" + ds;
}

dlist chars_of_string(std::string_view s) {
  if (!all_digits(s)) failwith(std::string(s), "chars_of_string");
  return to_dlist(s);
}

std::string string_of_chars(const dlist& l) { return reversed(l); }

bool sign_of_char(char c) {
  if (c == '+') return true;
  if (c == '-') return false;
  failwith("Sign can only be '+' or '-'.", "sign_of_char");
}

bool isvalid_digit_char(char c) { return c >= '0' && c <= '9'; }
bool isvalid_number_seq(std::string_view s) { return all_digits(s); }
bool isvalid_number_seq(const dlist& l) { return std::all_of(l.begin(), l.end(), isvalid_digit_char); }
bool isvalid_sign_char(char c) { return c == '+' || c == '-'; }
int doc(char c) { return c - 48; }
char cod(int d) { return static_cast<char>(d + 48); }

int64_t digits(const t& x) {
  const Big* b = A::big(x);
  if (b == nullptr) {
    const int64_t v = A::small(x);
    uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    int64_t n = 1;
    while (m >= 10) {
      m /= 10;
      ++n;
    }
    return n;
  }
  if (b->raw || b->long_text) return static_cast<int64_t>(b->text.size());
  return decimal_digits(b->z);
}

// The float nearest to the number's full decimal value.
double float_of_strint(const t& x) {
  const Big* b = A::big(x);
  if (b == nullptr) return static_cast<double>(A::small(x));
  if (b->raw && b->text.empty()) Raise::float_of_string();
  if (b->long_text) return b->nonneg ? HUGE_VAL : -HUGE_VAL;
  // From 2^1024 on the decimal text reads as an infinity; such a number is
  // not written out for that.
  if (!b->raw && mpz_sizeinbase(b->z, 2) > 1024) return mpz_sgn(b->z) < 0 ? -HUGE_VAL : HUGE_VAL;
  return std::strtod(string_of_strint(x).c_str(), nullptr);
}

// ---- Sign and zero handling ---------------------------------------------------

bool is_neg(const t& x) { return !nonneg_of(x); }

t inv(const t& x) {
  const Big* b = A::big(x);
  if (!b) {
    const int64_t v = A::small(x);
    if (v != INT64_MIN) return A::of_small(-v);
  } else if (b->raw || b->long_text) {
    return of_text(!b->nonneg, b->text);
  }
  const Mpz_view vx(x);
  Big* r = new_big();
  mpz_neg(r->z, vx.get());
  return take_mpz(r);
}

t abs(const t& x) { return is_neg(x) ? inv(x) : x; }

t sanitize_zero(const t& x) {
  if (canonical(x)) return x;
  const Big* b = A::big(x);
  if (b->text.empty() || (!b->nonneg && b->text == "0")) return t();
  return x;
}

t cull0s(const t& x) {
  if (canonical(x) && !numeric_zero(x)) return x;
  return of_text(nonneg_of(x), strip_zeros(text_of(x)));
}

dlist collapsezeroes(const dlist& l, const dlist& replacement) {
  const bool zeros = std::all_of(l.begin(), l.end(), [](char c) { return c == '0'; });
  return zeros ? replacement : l;
}

bool boolequal(bool a, bool b) { return a == b; }

// ---- Signed arithmetic ------------------------------------------------------------

int compare(const t& a, const t& b) {
  if (canonical(a) && canonical(b)) {
    if (!A::big(a) && !A::big(b)) {
      const int64_t x = A::small(a), y = A::small(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (is_long(a) || is_long(b)) {
      const bool na = nonneg_of(a), nb = nonneg_of(b);
      if (na != nb) return na ? 1 : -1;
      const int c = compare_long_magnitudes(a, b);
      return na ? c : -c;
    }
    const Mpz_view va(a), vb(b);
    const int c = mpz_cmp(va.get(), vb.get());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const bool na = nonneg_of(a), nb = nonneg_of(b);
  if (na != nb) return na ? 1 : -1;
  const int c = abs_compare_text(text_of(a), text_of(b));
  return na ? c : -c;
}

t add(const t& a, const t& b) {
  if (canonical(a) && canonical(b)) {
    if (!A::big(a) && !A::big(b)) return small_or_big_add(A::small(a), A::small(b));
    // A long number is added digit by digit: linear in its digits.
    if (!is_long(a) && !is_long(b)) return gmp_binary(a, b, mpz_add);
  }
  return add_signed(nonneg_of(a), text_of(a), nonneg_of(b), text_of(b));
}

t sub(const t& a, const t& b) {
  if (canonical(a) && canonical(b)) {
    if (!A::big(a) && !A::big(b)) {
      int64_t r;
      if (!__builtin_sub_overflow(A::small(a), A::small(b), &r)) return A::of_small(r);
    }
    if (!is_long(a) && !is_long(b)) return gmp_binary(a, b, mpz_sub);
  }
  // The subtrahend with its sign flipped as it stands (a zero becomes "-0").
  return add_signed(nonneg_of(a), text_of(a), !nonneg_of(b), text_of(b));
}

t mul_any(const t& a, const t& b) {
  if (canonical(a) && canonical(b)) {
    if (!A::big(a) && !A::big(b)) {
      int64_t r;
      if (!__builtin_mul_overflow(A::small(a), A::small(b), &r)) return A::of_small(r);
    }
    if (is_long(a) || is_long(b)) {
      const t& other = is_long(a) ? b : a;
      const t& longer = is_long(a) ? a : b;
      int64_t v = 0;
      if (inline_value(other, v) && (v == 0 || v == 1 || v == -1))
        return v == 0 ? zero() : (v == 1 ? longer : inv(longer));
      check_work(digits(a) + digits(b), 2);
    }
    return gmp_binary(a, b, mpz_mul);
  }
  // Products drop leading zeros and never give a negative zero.
  return mul_any(numeric(a), numeric(b));
}

t mul(const t& a, const t& b) {
  if (canonical(a) && canonical(b)) {
    if (!A::big(a) && !A::big(b)) return mul_any(a, b);
    if (is_long(a) || is_long(b)) {
      // The long factor alone has more digits than a product may have.
      if (compare(a, zero()) == 0 || compare(b, zero()) == 0) return zero();
      too_many_product_digits();
    }
    const Mpz_view va(a), vb(b);
    if (mpz_sizeinbase(va.get(), 2) + mpz_sizeinbase(vb.get(), 2) <= kBitsWithinDigitLimit) return mul_any(a, b);
    if (mpz_sgn(va.get()) == 0 || mpz_sgn(vb.get()) == 0) return zero();
    // Factors of da and db digits give a product of da + db - 1 or da + db.
    const int64_t sum = decimal_digits(va.get()) + decimal_digits(vb.get());
    if (sum - 1 > max_product_digits) too_many_product_digits();
    t r = mul_any(a, b);
    if (sum > max_product_digits && digits(r) > max_product_digits) too_many_product_digits();
    return r;
  }
  return mul(numeric(a), numeric(b));
}

std::pair<t, t> div_mod(const t& a, const t& b) {
  if (numeric_zero(b)) failwith("Division by 0 is not defined.", "div_mod");
  if (canonical(a) && canonical(b)) {
    if (!A::big(a) && !A::big(b)) {
      const int64_t x = A::small(a), y = A::small(b);
      // Both from one division, before the quotient's range is checked.
      const int64_t q = x / y, r = x % y;
      return {A::of_small(q), A::of_small(r)};
    }
    if (is_long(a) || is_long(b)) {
      const int c = compare_long_magnitudes(a, b);
      if (c < 0) return {zero(), a};
      if (c == 0) return {nonneg_of(a) == nonneg_of(b) ? one() : minus_one(), zero()};
      if (!is_long(b)) return div_mod_long_by_short(a, b);
      check_work(digits(a), 3);
    }
    const Mpz_view va(a), vb(b);
    Big* q = new_big();
    Big* r = new_big();
    mpz_tdiv_qr(q->z, r->z, va.get(), vb.get());
    return {take_mpz(q), take_mpz(r)};
  }
  const bool na = nonneg_of(a), nb = nonneg_of(b);
  auto [q, r] = div_mod_text(text_of(a), text_of(b));
  return {sanitized_of(na == nb, std::move(q)), sanitized_of(na, std::move(r))};
}

t div(const t& a, const t& b) {
  if (numeric_zero(b)) failwith("Division by 0 is not defined.", "div");
  if (is_zero_cmp(a)) return t();
  return div_mod(a, b).first;
}

t mod_(const t& a, const t& b) {
  if (numeric_zero(b)) failwith("Modulo 0 is not defined.", "mod");
  return div_mod(a, b).second;
}

// Power by repeated squaring; refuses results too large to hold.
t pot(const t& base, const t& e) {
  const bool bz = is_zero_cmp(base), ez = is_zero_cmp(e);
  if (bz && ez) failwith("0^0 is not defined.", "pot");
  if (ez) return one();
  if (is_neg(e)) failwith("Negative power is not defined for big_int.", "pot");
  if (bz) return zero();
  if (compare(base, one()) == 0) return one();
  const t b = numeric(base);
  const t n = numeric(e);
  if (compare(b, zero()) == 0) return zero();
  int64_t small_base = 0;
  if (inline_value(b, small_base) && (small_base == 1 || small_base == -1))
    return small_base < 0 && odd(n) ? minus_one() : one();
  // From here |b| >= 2: the power has about e * log2 |b| bits.
  if (is_long(n)) failwith("Result too large.", "pot");
  double log2_base = 0;
  if (is_long(b)) {
    log2_base = static_cast<double>(digits(b) - 1) * kBitsPerDigit;
  } else {
    const Mpz_view vb(b);
    long exp2 = 0;
    const double m = std::fabs(mpz_get_d_2exp(&exp2, vb.get()));
    log2_base = static_cast<double>(exp2) + std::log2(m);
  }
  const Mpz_view vn(n);
  if (!mpz_fits_ulong_p(vn.get())) failwith("Result too large.", "pot");
  const unsigned long ne = mpz_get_ui(vn.get());
  const double bits = log2_base * static_cast<double>(ne);
  if (bits > kMaxPowerBits) failwith("Result too large.", "pot");
  Run_limits::check_room(static_cast<int64_t>(bits / 2));
  const Mpz_view vb(b);
  Big* r = new_big();
  mpz_pow_ui(r->z, vb.get(), ne);
  Run_limits::safe_point();
  return take_mpz(r);
}

// ---- Digit lists --------------------------------------------------------------------

dlist add_abs(const dlist& a, const dlist& b) { return to_dlist(add_text(reversed(a), reversed(b))); }

dlist sub_abs(const dlist& a, const dlist& b) { return to_dlist(sub_text(reversed(a), reversed(b))); }

std::pair<char, char> mul_cc_abs(char a, char b) {
  const int p = doc(a) * doc(b);
  return {cod(p / 10), cod(p % 10)};
}

std::pair<int, char> add_ch(char a, char b, int carry) {
  const int s = doc(a) + doc(b) + carry;
  return s < 10 ? std::pair{0, cod(s)} : std::pair{1, cod(s - 10)};
}

std::pair<int, char> sub_ch(char a, char b, int borrow) {
  const int d = doc(a) - doc(b) + borrow;
  return d < 0 ? std::pair{-1, cod(d + 10)} : std::pair{0, cod(d)};
}

dlist push0(int64_t n, const dlist& l) {
  if (l == dlist{'0'} || n <= 0) return l;
  dlist r(static_cast<size_t>(n), '0');
  r.insert(r.end(), l.begin(), l.end());
  return r;
}

dlist mul_c_abs(const dlist& a, char d) {
  dlist tens, units;
  for (const char c : a) {
    const auto [hi, lo] = mul_cc_abs(c, d);
    tens.push_back(hi);
    units.push_back(lo);
  }
  if (tens != dlist{'0'}) tens.insert(tens.begin(), '0');
  return add_abs(tens, units);
}

dlist mul_abs(const dlist& a, const dlist& b) {
  std::string acc = "0";
  for (size_t i = 0; i < b.size(); ++i) {
    const dlist p = push0(static_cast<int64_t>(i), mul_c_abs(a, b[i]));
    acc = add_text(acc, reversed(p));
  }
  return to_dlist(acc);
}

std::pair<dlist, dlist> div_mod_abs(const dlist& a, const dlist& b) {
  auto [q, r] = div_mod_text(reversed(a), reversed(b));
  return {to_dlist(q), to_dlist(r)};
}

bool age(const dlist& a, const dlist& b) { return age_text(reversed(a), reversed(b)); }

int abs_compare(const dlist& a, const dlist& b) { return abs_compare_text(reversed(a), reversed(b)); }

void check_work_digits(int64_t digits) { check_work(digits, 2); }

}  // namespace Strint
