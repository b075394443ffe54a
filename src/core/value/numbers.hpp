// Number texts and literal typing: exact ratios from decimal and fraction
// texts and back to floats, number values as floats and ratios, ratio reduction, grouped (Swiss and Chinese)
// number texts, order numbers, the names of the base types, and the
// guessing of a value's type from a bare text, the power-of-ten literals
// ("norm10") included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/types.hpp"
#include "core/util/timed_func.hpp"

namespace Value_util {

// ------------------------------------------- number readers without failure
//
// Each gives what its namesake gives, or nothing where that one fails, so
// that a reader that only asks "is this a number?" raises no failure.

// Util::int_of_string: a 63-bit integer (apostrophes ignored; 0x/0o/0b/0u
// prefixes; '_' after the first digit).
std::optional<int64_t> int_of_text(std::string_view s);
// Util::float_of_string: the whole text a float (apostrophes and '_' ignored).
std::optional<double> float_of_text(std::string_view s);
// Util::f_of_str: a special float word ("inf", "nan", ...) or float_of_text.
std::optional<double> f_of_text(std::string_view s);
// Velk_int::big_int_of_string: an integer of any size (apostrophes and
// leading zeros dropped, one sign).
std::optional<Strint::t> big_int_of_text(std::string_view s);
// ratio_of_string of an "n/d" text whose two sides are integer texts: the
// unreduced ratio, the sign on the numerator; nothing else ("+/-180" and
// "1/2/3" are no fractions).
std::optional<Types::ratio> fraction_of_text(std::string_view s);
// A decimal integer written whole: an optional sign, then digits, an
// apostrophe only between two digits (1'000, 004, +2). Unlike the integer
// reader, which drops leading zeros up to a sign, it takes no "0-99".
bool integer_text(std::string_view s);

// The shape of a number written plainly, as the fast readers tell it from a
// cell's text: an optional minus and digits (an integer), the same with
// digits on both sides of one point (a decimal), or anything else.
enum class plain_shape : uint8_t { integer, decimal, other };
inline plain_shape plain_shape_of(std::string_view s) {
  size_t i = !s.empty() && s.front() == '-' ? 1 : 0;
  const size_t first = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == first) return plain_shape::other;
  if (i == s.size()) return plain_shape::integer;
  if (s[i] != '.') return plain_shape::other;
  const size_t point = ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > point && i == s.size() ? plain_shape::decimal : plain_shape::other;
}

// ------------------------------------------------------------ number texts

// A decimal text (as the float printer writes it, or with an unsigned
// exponent) as an unreduced ratio: 1.5 is 15/10, 1.5e-3 is 15/10^4.
Types::ratio ratio_of_float(const std::string& s);
// An integer, decimal or "n/d" text as an unreduced ratio; a negative
// denominator moves its sign to the numerator (3/-4 is -3/4).
Types::ratio ratio_of_string(const std::string& s);
// n / d as the nearest float (correctly rounded for parts of any size); a
// zero denominator gives an infinity or NaN.
double float_of_ratio(const Strint::t& n, const Strint::t& d);
// Int_v, Float_v, Ratio_v as a float; Fehler "float_of_v nicht definiert" else.
double float_of_v(const Types::value& v);
// Int_v n is n/1, Ratio_v as held, Float_v from its printed text;
// Fehler "ratio_of_v nicht definiert" else.
Types::ratio ratio_of_v(const Types::value& v);
// A Ratio_v in lowest terms with a positive denominator (0 is 0/1); every
// other value unchanged.
Types::value reduce_fraction(const Types::value& v);
// n/d in lowest terms with a positive denominator.
Types::ratio kuerzen_z(const Strint::t& n, const Strint::t& d);

// The float printer's text with apostrophes: integer digits grouped from the
// right, fraction digits from the left, w = 3 (Swiss) or 4 (Chinese); other
// widths leave the digits ungrouped.
std::string string_of_float_local(int64_t w, double x);
std::string string_of_float_swiss(double x);
std::string string_of_float_china(double x);
// The decimal text of i grouped by w from the right.
std::string string_of_int_local(int64_t w, const Strint::t& i);
std::string string_of_big_int_swiss(const Strint::t& i);
std::string string_of_big_int_china(const Strint::t& i);
// Grouped text of an Int_v, Float_v or Ratio_v; other values fail with Fehler.
std::string string_of_loc_val(int64_t w, const Types::value& v);

// True for a dotted text of at least two integer parts (1.2.10).
bool string_is_onr(const std::string& s);
// The value as an order number; refusals fail with Fehler.
Types::value to_onr_v(const Types::value& v);
// The value as a ratio where it has one; other values unchanged.
Types::value to_ratio_v(const Types::value& v);

// ------------------------------------------------------- base type names

bool is_value_name(const std::string& s);
// BAR 0, ZAHL 1, PZAHL 2, RATIO 3, BOOL 4, TEXT 5, WORT 6, ONR 7.
std::optional<int> value_name_to_value_type(const std::string& s);
// The base type name of a value.
std::string suggest2str(const Types::value& v);
template <class T>
void u(const T&) {}

// --------------------------------------------------------- literal typing

// The label under which the timing log sums the typing of literal texts.
inline constexpr std::string_view typing_label = "suggestType L286";
// Runs f as a timed typing step. Typing calls made inside it are not timed
// again, so a reader that types many cells wraps its whole pass in one.
template <class F>
auto timed_typing(F&& f) {
  return Util::timed_function(std::forward<F>(f), typing_label);
}

// False for a text that no number reader takes: no digit, and no "inf" or
// "nan" at its start (signs, apostrophes and '_' aside).
bool may_be_number(std::string_view s);
// The base type a bare text reads as (the kind of suggestBasicType).
Types::value_kind basic_kind(std::string_view s);
// The type a bare text reads as, as a value of that type with fixed contents.
Types::value suggestBasicType(const std::string& s);
// suggestBasicType, with the norm10 literals (2e3, 3m2, 1.5e3, 3m1.5).
Types::value suggestType(const std::string& s);
bool is_norm10e_zahl(const std::string& s);
bool is_norm10m_zahl(const std::string& s);
bool is_norm10e_pzahl(const std::string& s);
bool is_norm10m_pzahl(const std::string& s);
bool is_norm10_zahl(const std::string& s);
bool is_norm10_pzahl(const std::string& s);
// a to the power |n| in machine integers (wrapping).
int64_t pow(int64_t a, int64_t n);
// The Int_v of an integer norm10 literal (2e3 and 3m2 are 2000).
Types::value norm10_zahl2value(const std::string& s);
// The Float_v of a decimal norm10 literal (1.5e3 and 3m1.5 are 1500.0,
// 1.5e-2 is 0.015).
Types::value norm10_pzahl2value(const std::string& s);
// The value a literal text stands for, by its guessed type (suggestType),
// read in the same pass; not timed. A text is guessed to be a number only
// when the number's reader takes it whole, so only a norm10 literal whose
// power is out of range fails here.
Types::value suggested_value(std::string_view s);
// El_tab of suggested_value, timed as a typing step.
Types::Tabment suggest_El_tab(const std::string& s);

}  // namespace Value_util
