// Texts to values and conversions between base types.
#include "core/value/value_convert.hpp"

#include <gmp.h>

#include <cmath>
#include <ostream>
#include <utility>

#include "core/value/numbers.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"

namespace Value_util {
using namespace Types_util;

using Types::value;
using Types::value_kind;

namespace {

// A ratio with its sign on the numerator (the denominator stays positive).
value ratio_value(Strint::t n, Strint::t d) {
  // Both parts are negated together, so the quotient stays the same: 3/-4 becomes -3/4 and -3/-4
  // becomes 3/4. less_numbers cross-multiplies without looking at the signs, so it relies on
  // denominators that are not negative.
  if (Strint::is_neg(d)) return Types::Ratio_v(Strint::inv(n), Strint::inv(d));
  return Types::Ratio_v(std::move(n), std::move(d));
}

// The numerator and denominator of an "n/d" text: the denominator is read
// first, then the numerator.
value read_fraction(const std::string& text, size_t slash) {
  // With "12/5" the slash is at 2, so the denominator text starts at 3 and the numerator is the
  // first two characters. When neither side can be read, the reading order decides which failure
  // the caller sees.
  Strint::t d = Velk_int::big_int_of_string(text.substr(slash + 1));
  Strint::t n = Velk_int::big_int_of_string(text.substr(0, slash));
  return ratio_value(std::move(n), std::move(d));
}

// Blanks are replaced one for one in a copy, so the length stays and a run is not merged: "a  b"
// becomes "a__b".
std::string underscored(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (Util::is_whitespace(c)) c = '_';
  }
  return out;
}

// An empty text gives true, since no character ends the loop early; text2value therefore refuses
// an empty WORT as well.
bool all_whitespace(const std::string& s) {
  for (const char c : s) {
    if (!Util::is_whitespace(c)) return false;
  }
  return true;
}

// Being noreturn, it can close a branch of text2value with no return value behind it. The ending
// brings its own leading space: "x" with " ist kein Strich" gives "Fehler: x ist kein Strich".
[[noreturn]] void refuse(const std::string& text, const char* ending) {
  throw Velk::Fehler("Fehler: " + text + ending);
}

// Reads the text with f; a Failure of the reader becomes the refusal.
template <class F>
value read_or_refuse(const std::string& text, const char* ending, F&& f) {
  // Only Velk::Failure is turned into the refusal; any other exception of f, a Fehler included,
  // reaches the caller as it was thrown.
  try {
    return f();
  } catch (const Velk::Failure&) {
    refuse(text, ending);
  }
}

// The integer part of a float, exactly; the infinities stand for the
// largest and smallest integer.
Strint::t truncated(double x) {
  // NaN and the infinities have to be gone before mpz_set_d, which needs a finite number. That
  // call drops the fraction towards zero, so 2.7 gives 2 and -2.7 gives -2.
  if (std::isnan(x)) throw Velk::Fehler("to_zahl");
  if (std::isinf(x)) return x > 0 ? Velk_int::greatest_big_int() : Velk_int::least_big_int();
  mpz_t z;
  mpz_init(z);
  mpz_set_d(z, x);
  // mpz_sizeinbase counts digits without the sign and may be one too high in base 10; the two
  // extra bytes are for a minus and the closing NUL that mpz_get_str writes.
  std::string buf(mpz_sizeinbase(z, 10) + 2, '\0');
  mpz_get_str(buf.data(), 10, z);
  mpz_clear(z);
  // Going through c_str() cuts the text at the first NUL, so unused bytes at the end of buf do not
  // reach the integer reader.
  const std::string digits(buf.c_str());
  return Velk_int::big_int_of_string(digits);
}

}  // namespace

// ---------------------------------------------------------- text to value

value text2value(const std::string& text, const std::string& name) {
  // An integer (and each side of a fraction) is taken only when the whole
  // text writes it: the integer reader alone would read "0-99" as -99.
  if (name == "ZAHL") {
    if (!integer_text(text)) refuse(text, " ist keine ganze Zahl");
    return Types::Int_v(Velk_int::big_int_of_string(text));
  }
  if (name == "PZAHL") {
    return read_or_refuse(text, " ist keine Dezimalzahl mit Punkt",
                          [&] { return Types::Float_v(Util::float_of_string(text)); });
  }
  if (name == "RATIO") {
    const size_t slash = text.find('/');
    // The missing slash has to be tested first: npos + 1 wraps to 0, and the test of the right
    // side would then look at the whole text. Splitting is at the first slash, so a second one
    // belongs to the denominator text.
    if (slash == std::string::npos || !integer_text(std::string_view(text).substr(0, slash)) ||
        !integer_text(std::string_view(text).substr(slash + 1)))
      refuse(text, " ist kein Bruch");
    return read_or_refuse(text, " ist kein Bruch", [&] { return read_fraction(text, slash); });
  }
  // Exactly these two spellings count here, case included; to_bool is the converter that also
  // takes forms such as "true" or "1".
  if (name == "BOOL") {
    if (text == "si") return Types::Bool_v(true);
    if (text == "no") return Types::Bool_v(false);
    refuse(text, " ist weder si noch no");
  }
  if (name == "WORT") {
    if (all_whitespace(text)) refuse(text, " enthält Leerzeichen");
    return Types::Stringi_v(text);
  }
  if (name == "TEXT") return Types::String_v(text);
  if (name == "BAR") {
    if (text == "|") return Types::Bar;
    refuse(text, " ist kein Strich");
  }
  // to_onr_v decides whether the text is a number of this kind. Its own Fehler is replaced, so the
  // user sees the refused text in the same form as for the other types.
  if (name == "ONR") {
    try {
      return to_onr_v(Types::Stringi_v(text));
    } catch (const Velk::Fehler&) {
      refuse(text, " ist keine velk Nummer");
    }
  }
  // The type is not given but suggested from the text itself; the result must be a single element,
  // because a bare value is returned.
  if (name == "MIXE") {
    const Types::Tabment t = suggest_El_tab(text);
    if (t.kind() != Types::tbt_kind::El_tab) throw Velk::Fehler("problematisch");
    return t.el();
  }
  throw Velk::Fehler("text2value");
}

// The type name comes first here and second in text2value. Both parameters are strings, so swapped
// arguments still compile.
value string2value(const std::string& name, const std::string& text) {
  if (name == "TEXT") return Types::String_v(text);
  if (name == "WORT") return Types::Stringi_v(underscored(text));
  // Without the integer_text check of text2value, the reader's own leniency applies: "0-99" comes
  // out as -99 instead of being refused.
  if (name == "ZAHL") return Types::Int_v(Velk_int::big_int_of_string(text));
  if (name == "PZAHL") return Types::Float_v(Util::f_of_str(text));
  if (name == "RATIO") {
    const size_t slash = text.find('/');
    // A RATIO without a slash raises Not_found and not a Fehler, so a caller that catches only
    // Fehler does not catch this case.
    if (slash == std::string::npos) throw Velk::Not_found();
    return read_fraction(text, slash);
  }
  // Whatever is not exactly "si" becomes false, the empty text included; no error is raised.
  if (name == "BOOL") return Types::Bool_v(text == "si");
  if (name == "ONR") return Types::Onr_v(text);
  if (name == "MIXE") return Types::Stringi_v(text);
  return Types::Bar;
}

// ------------------------------------------------------------- converters

value to_text(const Ftag::format_config* fmt, const value& v) {
  // The three number kinds leave the switch and are the only ones written under fmt; the others
  // have one fixed text whatever the format is.
  switch (v.kind()) {
    case value_kind::Bar:
      return Types::String_v("|");
    case value_kind::Bool_v:
      return Types::String_v(v.as_bool() ? "si" : "no");
    case value_kind::String_v:
      return v;
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      return Types::String_v(v.as_text());
    case value_kind::Int_v:
    case value_kind::Float_v:
    case value_kind::Ratio_v:
      break;
  }
  return Types::String_v(get_string_by_fmt_opt(fmt, v));
}

// Underscores are put in only for a String_v, the kind whose blanks are turned into a word here. A
// Stringi_v comes back as it is, and a formatted number is taken over without a change.
value to_wort(const Ftag::format_config* fmt, const value& v) {
  switch (v.kind()) {
    case value_kind::Bar:
      return Types::Stringi_v("|");
    case value_kind::Bool_v:
      return Types::Stringi_v(v.as_bool() ? "si" : "no");
    case value_kind::String_v:
      return Types::Stringi_v(underscored(v.as_text()));
    case value_kind::Stringi_v:
      return v;
    case value_kind::Onr_v:
      return Types::Stringi_v(v.as_text());
    case value_kind::Int_v:
    case value_kind::Float_v:
    case value_kind::Ratio_v:
      break;
  }
  return Types::Stringi_v(get_string_by_fmt_opt(fmt, v));
}

value to_zahl(const value& v) {
  switch (v.kind()) {
    case value_kind::Bar:
      // A Bar counts as 1, the same value le_bar gives it in comparisons.
      return Types::Int_v(Strint::one());
    case value_kind::Float_v:
      return Types::Int_v(truncated(v.as_float()));
    case value_kind::Ratio_v:
      return Types::Int_v(Strint::div(v.as_ratio().num, v.as_ratio().den));
    // Integers are already done, but booleans, texts and ONR values also come back unchanged, so
    // the result is not certain to be an Int_v.
    default:
      return v;
  }
}

value to_pzahl(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v: {
      // Integers a double holds exactly are that double.
      int64_t n = 0;
      // Up to 2^53 = 9007199254740992 every integer has its own double, so the cast is exact.
      // Beyond that neighbouring doubles are 2 apart, and 9007199254740993 takes the way through
      // float_of_ratio as n/1.
      constexpr int64_t exact = int64_t{1} << 53;
      if (Strint::inline_value(v.as_int(), n) && n >= -exact && n <= exact)
        return Types::Float_v(static_cast<double>(n));
      return Types::Float_v(float_of_ratio(v.as_int(), Strint::one()));
    }
    case value_kind::Ratio_v:
      return Types::Float_v(float_of_ratio(v.as_ratio().num, v.as_ratio().den));
    default:
      return v;
  }
}

// An integer n becomes n/1, and texts are read by ratio_of_string. Bar, booleans and ONR values
// have no ratio and end in the Fehler.
value to_ratio(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v:
      return Types::Ratio_v(v.as_int(), Strint::one());
    case value_kind::Float_v:
      return to_ratio_v(v);
    case value_kind::Ratio_v:
      return v;
    case value_kind::String_v:
    case value_kind::Stringi_v: {
      auto [n, d] = ratio_of_string(v.as_text());
      return Types::Ratio_v(std::move(n), std::move(d));
    }
    default:
      throw Velk::Fehler("to_ratio");
  }
}

// Words are compared exactly, so a spelling outside the two lists, such as "WAHR", is an error and
// not false. Numbers must be exactly 1 or 0.
value to_bool(const value& v) {
  static const char* const yes[] = {"true", "TRUE", "True", "Wahr", "wahr", "si", "1"};
  static const char* const no[] = {"false", "FALSE", "False", "falsch", "Falsch", "no", "0"};
  switch (v.kind()) {
    case value_kind::Int_v:
      if (Strint::compare(v.as_int(), Strint::one()) == 0) return Types::Bool_v(true);
      if (Strint::compare(v.as_int(), Strint::zero()) == 0) return Types::Bool_v(false);
      throw Velk::Fehler(Strint::string_of_strint(v.as_int()) + " ist kein Boolwert");
    case value_kind::Float_v:
      if (v.as_float() == 1.0) return Types::Bool_v(true);
      // Negative zero equals 0.0 and gives false as well; a NaN equals neither number and is
      // refused.
      if (v.as_float() == 0.0) return Types::Bool_v(false);
      throw Velk::Fehler(Util::str_of_f(v.as_float()) + " ist kein Boolwert");
    case value_kind::Bool_v:
      return v;
    case value_kind::String_v:
    case value_kind::Stringi_v: {
      const std::string& s = v.as_text();
      for (const char* w : yes) {
        if (s == w) return Types::Bool_v(true);
      }
      for (const char* w : no) {
        if (s == w) return Types::Bool_v(false);
      }
      throw Velk::Fehler(s + "ist kein Wahrheitswert");
    }
    default:
      throw Velk::Fehler("ist kein Boolwert");
  }
}

value to_bar(const value& v) { return v; }

// ----------------------------------------------------------- Tabment level

Types::Tabment to_new_el_type(const Ftag::format_config* fmt, const Types::Tabment& t,
                              const std::string& name) {
  if (t.kind() != Types::tbt_kind::El_tab) {
    Trace::out_text() << name << std::endl;
    throw Velk::Fehler("to_new_el_type");
  }
  const value& v = t.el();
  // fmt matters for TEXT and WORT alone, the two targets that write numbers as text.
  if (name == "TEXT") return Types::El_tab(to_text(fmt, v));
  if (name == "WORT") return Types::El_tab(to_wort(fmt, v));
  if (name == "ZAHL") return Types::El_tab(to_zahl(v));
  if (name == "PZAHL") return Types::El_tab(to_pzahl(v));
  if (name == "RATIO") return Types::El_tab(to_ratio(v));
  if (name == "BOOL") return Types::El_tab(to_bool(v));
  if (name == "ONR") return Types::El_tab(to_onr_v(v));
  return t;
}

Types::Tabment to_new_type(const Types::Tabment& t, const std::string& name) {
  if (t.kind() != Types::tbt_kind::Tag0) throw Velk::Fehler("to_new_type");
  const Types::Tabment& inner = t.tag_tbt();
  if (inner.kind() == Types::tbt_kind::El_tab) {
    // The null format selects the default number format, and the tag name is put back around the
    // converted element.
    return Types::Tag0(t.tag_name(), to_new_el_type(nullptr, inner, name));
  }
  const bool bar_list = inner.kind() == Types::tbt_kind::Coll_t &&
                        inner.coll_sym() == Types::List &&
                        inner.coll_scheme().kind() == Types::scheme_kind::Inj &&
                        inner.coll_scheme().inj_name() == "BAR";
  if (!bar_list) throw Velk::Fehler("to_new_type");
  if (name != "ZAHL") throw Velk::Fehler("to_new_type0");
  return Types::Tag0(t.tag_name(), to_new_el_type(nullptr, inner, name));
}

}  // namespace Value_util
