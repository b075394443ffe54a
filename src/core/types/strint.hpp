// Strint: the integer of any size behind every ZAHL value and both halves of
// every RATIO value. It is a sign and decimal digits; texts read by
// strint_of_string are kept as written ("-0042", "-0", a sign alone).
//
// A value is one machine word. Canonical values (no leading zeros, zero
// non-negative) within the 63-bit machine range [inline_min, inline_max] are
// held in the word itself (its lowest bit set, the value in the 63 bits
// above), without allocation; otherwise the word points to a shared Big
// record: larger canonical magnitudes of up to long_digits digits in a GMP
// integer, longer ones as their digit text (converted only for the
// arithmetic that needs their value), and texts kept as written as their
// digit text too. Each canonical value has exactly one of these forms, so
// structural equality of canonical values is a compare of forms. Values are
// immutable; copies share the record.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/base/rc.hpp"

namespace Strint {

// A digit list: decimal digit characters, least significant first
// (123 is '3', '2', '1').
using dlist = std::vector<char>;

// Shared record behind a value that is not a small canonical integer.
struct Big : Velk::Rc_base {
  // Canonical value beyond the inline range (when neither raw nor
  // long_text).
  mpz_t z;
  // Raw: a value kept exactly as written, with its sign and its digits
  // (most significant first). Never canonical.
  bool raw = false;
  // A canonical value of more than long_digits digits: its sign and its
  // digits (most significant first, no leading zero).
  bool long_text = false;
  bool nonneg = true;
  std::string text;

  Big() { mpz_init(z); }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
  ~Big() { mpz_clear(z); }
};

// The range of the values held in the word: the machine integers of the
// system (Velk_int::min_int .. Velk_int::max_int).
inline constexpr int64_t inline_max = (int64_t{1} << 62) - 1;
inline constexpr int64_t inline_min = -inline_max - 1;

class t {
 public:
  // Zero.
  constexpr t() noexcept = default;
  t(const t& o) noexcept : w_(o.w_) { retain(); }
  // The source keeps a value held in the word and becomes zero otherwise.
  t(t&& o) noexcept : w_(o.w_) {
    if (!(o.w_ & 1)) o.w_ = kZero;
  }
  t& operator=(const t& o) noexcept {
    if (w_ != o.w_) {
      o.retain();
      const uintptr_t old = w_;
      w_ = o.w_;
      drop(old);
    }
    return *this;
  }
  t& operator=(t&& o) noexcept {
    if (this != &o) {
      const uintptr_t old = w_;
      w_ = o.w_;
      if (!(o.w_ & 1)) o.w_ = kZero;
      drop(old);
    }
    return *this;
  }
  ~t() { drop(w_); }

  // Structural equality: same sign and the same digit text.
  friend bool operator==(const t& a, const t& b) noexcept {
    return a.w_ == b.w_ || (!(a.w_ & 1) && !(b.w_ & 1) && same_big(a, b));
  }
  friend bool inline_value(const t& x, int64_t& v) noexcept;

 private:
  // Zero held in the word.
  static constexpr uintptr_t kZero = 1;
  void retain() const noexcept {
    if (!(w_ & 1)) reinterpret_cast<const Big*>(w_)->rc_.fetch_add(1, std::memory_order_relaxed);
  }
  static void drop(uintptr_t w) noexcept {
    if (w & 1) return;
    const Big* const b = reinterpret_cast<const Big*>(w);
    if (b->rc_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b;
  }
  static bool same_big(const t& a, const t& b) noexcept;

  // Lowest bit set: the value shifted up by one; clear: a const Big*.
  uintptr_t w_ = kZero;
  friend struct Access;
};
static_assert(sizeof(t) == 8 && sizeof(uintptr_t) == 8);

// ---- Constants --------------------------------------------------------------

const t& zero();
const t& one();
const t& minus_one();

// ---- Failures ---------------------------------------------------------------

// Raises Failure "{fn}[strint] msg"; fn defaults to "unknown function".
[[noreturn]] void failwith(const std::string& msg, const std::string& fn = "unknown function");

// ---- The pair behind a value ------------------------------------------------

// Builds the value with the given sign (true: not negative) and digits, kept
// as given.
t of_sign_digits(bool nonneg, const dlist& ds);
// The sign (true: not negative) and the digit list of a value.
bool sign(const t& x);
dlist digit_list(const t& x);

// ---- Reading and writing ----------------------------------------------------

t strint_of_string(std::string_view s);
std::string string_of_strint(const t& x);
dlist chars_of_string(std::string_view s);
std::string string_of_chars(const dlist& l);
bool sign_of_char(char c);
bool isvalid_digit_char(char c);
bool isvalid_number_seq(std::string_view s);
bool isvalid_number_seq(const dlist& l);
bool isvalid_sign_char(char c);
int doc(char c);
char cod(int d);
// The number of digit characters, without writing them.
int64_t digits(const t& x);
double float_of_strint(const t& x);
// The value as a machine integer when it is held inline (a canonical value
// within [inline_min, inline_max]): then add, sub and compare on it agree
// with the machine's own operations (short of overflow). False for every
// other value.
inline bool inline_value(const t& x, int64_t& v) noexcept {
  if (!(x.w_ & 1)) return false;
  v = static_cast<int64_t>(x.w_) >> 1;
  return true;
}
// The canonical value of a machine integer (held inline when it lies within
// [inline_min, inline_max]).
t of_int(int64_t v);

// ---- Sign and zero handling -------------------------------------------------

bool is_neg(const t& x);
t inv(const t& x);
t abs(const t& x);
t sanitize_zero(const t& x);
t cull0s(const t& x);
dlist collapsezeroes(const dlist& l, const dlist& replacement = dlist{'0'});
bool boolequal(bool a, bool b);

// ---- Arithmetic on signed numbers -------------------------------------------

int compare(const t& a, const t& b);
t add(const t& a, const t& b);
t sub(const t& a, const t& b);
// The most decimal digits a product may have: a longer one would take
// seconds in one step that no limit of the run can cut (the product, and
// writing its digits), so mul refuses it before it computes it.
inline constexpr int64_t max_product_digits = 1000000;
// Canonical values of more digits are held as their digit text: reading,
// writing, comparing, adding and subtracting them is linear in their
// digits, and a product with such a factor passes max_product_digits.
inline constexpr int64_t long_digits = max_product_digits;
// The most digits of an operand or a result of the steps that need the
// value of a long number (division by another long number, powers, the
// product that compares two ratios): each step of such work then stays
// within a fraction of a second, between checks of the run's limits.
// Fehler "Zahl zu gross fuer diese Rechnung (mehr als 10000000 Ziffern)"
// beyond it; a power beyond it fails with "Result too large.".
inline constexpr int64_t max_work_digits = 10000000;
// Refuses (with that Fehler) work on a number of the given digits beyond
// max_work_digits, and work for which the run has no room.
void check_work_digits(int64_t digits);
// a * b; Fehler "Multiplikation: Ergebnis zu gross (mehr als 1000000
// Ziffern)" for a product of more than max_product_digits digits.
t mul(const t& a, const t& b);
// a * b whatever its size, for a product that only a comparison needs and
// that is let go of at once (the cross products of two ratios).
t mul_any(const t& a, const t& b);
// Quotient (truncated toward zero) and remainder (sign of the dividend).
std::pair<t, t> div_mod(const t& a, const t& b);
t div(const t& a, const t& b);
t mod_(const t& a, const t& b);
t pot(const t& base, const t& e);

// ---- Arithmetic on digit lists ----------------------------------------------

dlist add_abs(const dlist& a, const dlist& b);
dlist sub_abs(const dlist& a, const dlist& b);
dlist mul_abs(const dlist& a, const dlist& b);
dlist mul_c_abs(const dlist& a, char d);
// Tens digit and units digit of the product of two digits.
std::pair<char, char> mul_cc_abs(char a, char b);
// Digit plus digit plus carry (0 or 1): new carry and digit.
std::pair<int, char> add_ch(char a, char b, int carry);
// Digit minus digit plus borrow (0 or -1): new borrow and digit.
std::pair<int, char> sub_ch(char a, char b, int borrow);
dlist push0(int64_t n, const dlist& l);
std::pair<dlist, dlist> div_mod_abs(const dlist& a, const dlist& b);
bool age(const dlist& a, const dlist& b);
int abs_compare(const dlist& a, const dlist& b);

}  // namespace Strint
