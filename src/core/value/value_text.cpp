// Value texts, value conversions for a column type, the collection level
// count, and the truth-valued comparisons of values and Tabments.
#include "core/value/value_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/types/ftag.hpp"
#include "core/types/model_walk.hpp"
#include "core/types/scheme_equal.hpp"
#include "core/types/strint.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"

namespace Value_util {
using namespace Types_util;

// Writes x with as many digits as it needs to be read back. 0.5 needs one digit and goes to the
// twelve-digit text; 0.1 + 0.2 needs seventeen and comes out as 0.30000000000000004.
std::string str_of_f_shortest(double x) {
  if (!std::isfinite(x)) return Util::str_of_f(x);
  // The shortest digits that read back as x; their number decides.
  char buf[64];
  // The longest shortest form of a double, such as -1.7976931348623157e+308, has 24 characters, so
  // 64 bytes are enough and the error code need not be looked at.
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  // The exponent is cut off before counting, as its digits would be counted too: 1.5e+10 has two
  // digits that matter, not four.
  const std::string_view mant = sci.substr(0, sci.find('e'));
  int digits = 0;
  for (const char c : mant) digits += c >= '0' && c <= '9' ? 1 : 0;
  if (digits <= 12) return Ftag::twelve_digit_text(x);
  // "%.<digits>g" rounds x to exactly those digits, in the notation of
  // str_of_f; the exponent gets its three digits, a whole number its ".".
  // (std::to_chars of the general form with a precision is that printf
  // conversion.)
  char out[64];
  std::to_chars_result r = std::to_chars(out, out + sizeof out, x, std::chars_format::general, digits);
  double back = 0;
  std::from_chars(out, r.ptr, back);
  // Seventeen significant digits identify a double uniquely, so this is the fallback when the
  // shorter text does not read back as x.
  if (back != x) r = std::to_chars(out, out + sizeof out, x, std::chars_format::general, 17);
  std::string t(out, r.ptr);
  const size_t e = t.find('e');
  if (e != std::string::npos) {
    // The exponent digits start after the "e" and its sign. In 1.2345678901234e+20 there are two
    // of them, so one zero goes in front and the text ends in e+020.
    const size_t at = e + 2;
    const size_t n = t.size() - at;
    if (n < 3) t.insert(at, 3 - n, '0');
    return t;
  }
  // Nothing but digits and a minus means a whole number: 1234567890123 becomes "1234567890123.".
  // Infinities and NaN left at the top of the function, and texts with an exponent just above.
  if (t.find_first_not_of("-0123456789") == std::string::npos) t.push_back('.');
  return t;
}

using namespace Types;
using model_walk::Depth_guard;
using model_walk::fail;
using V = value_kind;
using TK = tbt_kind;

namespace {

using tabments = std::vector<Tabment>;

// ---- texts and numbers used by the comparisons

std::string itext(const Strint::t& n) { return Strint::string_of_strint(n); }
std::string ftext(double f) { return Util::str_of_f(f); }
// Comparisons use these English words, while string_of_value writes "si" and "no". Exchanging one
// for the other would change how booleans sort against texts.
std::string btext(bool b) { return b ? "true" : "false"; }

// Only the ASCII letters A-Z are folded.
std::string fold(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// An integer through its signed 63-bit machine value, as the float conversions need it.
double to_float(const Strint::t& n) { return static_cast<double>(Velk_int::int_of_big_int(n)); }

// The order of two numbers of which one at least is a float, exactly (an
// integer of any size against a float, no machine conversion); nothing
// where a NaN takes part, since no float comparison holds for it.
std::optional<int> float_order(const value& a, const value& b) {
  // An integer n is taken as n/1, so that one fraction comparison serves both kinds. It is applied
  // to the operand that is not a float.
  const auto fraction = [](const value& v) {
    return v.kind() == V::Ratio_v ? v.as_ratio() : ratio{v.as_int(), Strint::one()};
  };
  // The ratio 0/0 plays the part of a NaN among the fractions: it has no order to any float.
  const auto nan_fraction = [](const ratio& r) {
    return Strint::compare(r.num, Strint::zero()) == 0 && Strint::compare(r.den, Strint::zero()) == 0;
  };
  if (a.kind() == V::Float_v && b.kind() == V::Float_v) {
    const double x = a.as_float(), y = b.as_float();
    // Without this test a NaN would give 0 below, because both comparisons are false, and would
    // count as equal to every float.
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;
    return (x > y) - (x < y);
  }
  // The comparison exists in one direction, float against fraction, so the sign is turned when the
  // float stands second. For 3 against 2.5 it compares 2.5 with 3/1, gets a negative result and
  // returns a positive one.
  const bool float_first = a.kind() == V::Float_v;
  const double f = float_first ? a.as_float() : b.as_float();
  const ratio r = fraction(float_first ? b : a);
  if (std::isnan(f) || nan_fraction(r)) return std::nullopt;
  const int c = Cmp_tab::cmp_float_fraction(f, r.num, r.den);
  return float_first ? c : -c;
}
// No order means false, in both directions. So a NaN is not less or equal to itself, and eq_v,
// built from two such tests, finds it unequal to itself.
bool float_le(const value& a, const value& b) {
  const std::optional<int> c = float_order(a, b);
  return c && *c <= 0;
}

bool positive(const Strint::t& n) { return Strint::compare(n, Strint::zero()) > 0; }
bool int_le(const Strint::t& a, const Strint::t& b) { return Strint::compare(a, b) <= 0; }
bool int_lt(const Strint::t& a, const Strint::t& b) { return Strint::compare(a, b) < 0; }

bool onr_le(const std::string& a, const std::string& b) { return Cmp_tab::cmp_onr(a, b) <= 0; }

[[noreturn]] void mis_le() { throw Type_mis("kleiner gleich (Value)"); }
[[noreturn]] void mis_less() { throw Type_mis("kleiner (Value)"); }
[[noreturn]] void mis_tab() { throw Type_mis("kleiner gleich (tabment)"); }

bool is_number(const value& v) {
  return v.kind() == V::Int_v || v.kind() == V::Float_v || v.kind() == V::Ratio_v;
}
bool is_text(const value& v) { return v.kind() == V::String_v || v.kind() == V::Stringi_v; }

// The text of a number as it meets a text: the integer or the float text.
std::string number_text(const value& v) {
  // Meant for Int_v and Float_v: a Ratio_v would fall into the float branch, which is why the
  // ratio rows take string_of_value instead.
  return v.kind() == V::Int_v ? itext(v.as_int()) : ftext(v.as_float());
}

// ---- less-or-equal by the row of a

bool le_bar(const value& b) {
  switch (b.kind()) {
    case V::Bar: return true;
    // A Bar is worth 1 against numbers, so the number rows ask whether 1 <= b.
    case V::Int_v: return int_le(Strint::one(), b.as_int());
    case V::Float_v: return 1.0 <= b.as_float();
    case V::Ratio_v: {
      const ratio& r = b.as_ratio();
      // 1 <= num/den is multiplied out to den <= num, and the two sides change places when den is
      // not positive. 3/2 gives 2 <= 3, true; 1/2 gives 2 <= 1, false.
      return positive(r.den) ? int_le(r.den, r.num) : int_le(r.num, r.den);
    }
    // The byte of "|" lies above the small letters, so this is false for both booleans; le_bool
    // has the matching test and finds both of them below a Bar.
    case V::Bool_v: return std::string("|") <= btext(b.as_bool());
    case V::String_v:
    case V::Stringi_v: mis_le();
    case V::Onr_v: return onr_le("|", b.as_text());
  }
  mis_le();
}

// a is an Int_v or a Float_v.
bool le_int_float(const value& a, const value& b) {
  const bool is_int = a.kind() == V::Int_v;
  // The number's text is needed only against a boolean or a text.
  const auto at = [&a] { return number_text(a); };
  switch (b.kind()) {
    case V::Bar: mis_le();
    case V::Int_v:
      return is_int ? int_le(a.as_int(), b.as_int()) : float_le(a, b);
    case V::Float_v: return float_le(a, b);
    case V::Ratio_v: {
      const ratio& r = b.as_ratio();
      if (!is_int) return float_le(a, b);
      // a <= num/den becomes a * den <= num, with no rounding: 2 <= 7/3 is tested as 6 <= 7. A
      // denominator that is not positive turns the comparison round.
      const Strint::t ns = Strint::mul_any(a.as_int(), r.den);
      return positive(r.den) ? int_le(ns, r.num) : int_le(r.num, ns);
    }
    case V::Bool_v: return at() <= btext(b.as_bool());
    // Against a text the number is compared as text, byte by byte, not by its size: 10 <= "9"
    // holds because "1" sorts before "9".
    case V::String_v: return at() <= b.as_text();
    case V::Stringi_v: return at() <= fold(b.as_text());
    case V::Onr_v: return onr_le(at(), b.as_text());
  }
  mis_le();
}

bool le_ratio(const value& a, const value& b) {
  const ratio& p = a.as_ratio();
  switch (b.kind()) {
    case V::Bar:
    case V::String_v:
    case V::Stringi_v: mis_le();
    // The integer is multiplied by p's denominator, which is taken as positive: 7/2 <= 3 is tested
    // as 7 <= 6 and is false.
    case V::Int_v: return int_le(p.num, Strint::mul_any(b.as_int(), p.den));
    case V::Float_v: return float_le(a, b);
    case V::Ratio_v: {
      const ratio& r = b.as_ratio();
      const Strint::t ps = Strint::mul_any(p.num, r.den);
      const Strint::t rq = Strint::mul_any(r.num, p.den);
      // Multiplying both sides by the two denominators turns the order when their product is
      // negative. For 1/-2 <= 1/3, ps is 3 and rq is -2; the product is -6, so -2 <= 3 is asked,
      // which is true.
      return positive(Strint::mul_any(p.den, r.den)) ? int_le(ps, rq) : int_le(rq, ps);
    }
    case V::Bool_v: return string_of_value(a) <= btext(b.as_bool());
    case V::Onr_v: return onr_le(string_of_value(a), b.as_text());
  }
  mis_le();
}

bool le_bool(const value& a, const value& b) {
  const bool x = a.as_bool();
  const std::string ax = btext(x);
  switch (b.kind()) {
    case V::Bar: return ax <= "|";
    case V::Int_v:
    case V::Float_v:
    case V::Ratio_v: return ax <= string_of_value(b);
    // False only for true against false; false is less or equal to both.
    case V::Bool_v: return x == b.as_bool() || b.as_bool();
    case V::String_v:
    case V::Stringi_v:
    case V::Onr_v: return ax <= b.as_text();
  }
  mis_le();
}

// a is a String_v or a Stringi_v.
bool le_text(const value& a, const value& b) {
  const bool word = a.kind() == V::Stringi_v;
  const std::string& s = a.as_text();
  switch (b.kind()) {
    case V::Bar:
    case V::Ratio_v: mis_le();
    case V::Int_v:
    case V::Float_v: return (word ? fold(s) : s) <= number_text(b);
    case V::Bool_v: return s <= btext(b.as_bool());
    case V::String_v: return fold(s) <= fold(b.as_text());
    // Two words are compared with their case, while a pairing with a TEXT on either side is
    // folded. "B" <= "a" is therefore true between words and false between texts, and "ABC" equals
    // "abc" only where a TEXT takes part.
    case V::Stringi_v: return word ? s <= b.as_text() : fold(s) <= fold(b.as_text());
    case V::Onr_v: return onr_le(s, b.as_text());
  }
  mis_le();
}

bool le_onr(const value& a, const value& b) {
  const std::string& o = a.as_text();
  switch (b.kind()) {
    case V::Bar: return onr_le(o, "|");
    case V::Int_v:
    case V::Float_v: return onr_le(o, number_text(b));
    case V::Ratio_v: return onr_le(o, string_of_value(b));
    // The boolean is the one partner compared by plain bytes; the other kinds go through the ONR
    // order, numbers by way of their text.
    case V::Bool_v: return o <= btext(b.as_bool());
    case V::String_v:
    case V::Stringi_v:
    case V::Onr_v: return onr_le(o, b.as_text());
  }
  mis_le();
}

// ---- strictly less between numbers, ratios with positive denominators

bool less_numbers(const value& a, const value& b) {
  if (a.kind() == V::Float_v || b.kind() == V::Float_v) {
    // One float is enough to come here. With a NaN there is no order and the answer is false, so
    // "not less" must not be read as "greater or equal".
    const std::optional<int> c = float_order(a, b);
    return c && *c < 0;
  }
  // integers and ratios, exactly: n is n/1
  const Strint::t an = a.kind() == V::Int_v ? a.as_int() : a.as_ratio().num;
  const Strint::t ad = a.kind() == V::Int_v ? Strint::one() : a.as_ratio().den;
  const Strint::t bn = b.kind() == V::Int_v ? b.as_int() : b.as_ratio().num;
  const Strint::t bd = b.kind() == V::Int_v ? Strint::one() : b.as_ratio().den;
  // Cross-multiplied and exact: 2/3 < 3/4 is tested as 8 < 9. The signs of the denominators are
  // not looked at, so both have to be positive.
  return int_lt(Strint::mul_any(an, bd), Strint::mul_any(bn, ad));
}

// ---- contents walked for the Tabment comparisons

// The elements of a tree in ascending order.
void tree_elems(const tab_tree& t, tabments& out) {
  // Left subtree, node, right subtree: the tree's own order yields the ascending list. The
  // recursion goes as deep as the tree is high.
  if (!t) return;
  tree_elems(t->left, out);
  out.push_back(t->elem);
  tree_elems(t->right, out);
}

// The elements in their step order: lists as stored, trees ascending.
tabments ascending(const tabc& c) {
  // Returns a copy, so ordered may reverse it without touching the stored collection.
  tabments out;
  switch (c.kind()) {
    case tabc_kind::Empty_c: break;
    case tabc_kind::One_c: out.push_back(c.one()); break;
    case tabc_kind::List_c: out = c.list().elems; break;
    case tabc_kind::Tree_c: tree_elems(c.tree().tree, out); break;
  }
  return out;
}

// The elements as a list for the order: trees ascending under Set and Bag,
// descending under every other symbol.
tabments ordered(const tabc& c) {
  tabments out = ascending(c);
  // A tree with 1, 2, 3 under a symbol other than Set and Bag is compared as 3, 2, 1. eq_contents
  // can do without this step, since eq_tabment has already made sure that both symbols are the
  // same.
  if (c.kind() == tabc_kind::Tree_c && c.tree().cs != Set && c.tree().cs != Bag)
    std::reverse(out.begin(), out.end());
  return out;
}

// Two contents walked in step; contents of different forms, or one running
// out before the other, are unequal.
bool eq_contents(const tabc& a, const tabc& b) {
  const auto ka = a.kind();
  const auto kb = b.kind();
  // Empty_c and One_c match their own form only. A List_c and a Tree_c pass these two tests and
  // are compared by their elements, both in ascending order.
  if (ka == tabc_kind::Empty_c || kb == tabc_kind::Empty_c) return ka == kb;
  if (ka == tabc_kind::One_c || kb == tabc_kind::One_c)
    return ka == kb && eq_tabment(a.one(), b.one());
  const tabments x = ascending(a);
  const tabments y = ascending(b);
  // The common part is walked before the lengths are compared. A pair of elements that cannot be
  // compared thus raises Type_mis even when the lengths differ; an early length test would change
  // that.
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i)
    if (!eq_tabment(x[i], y[i])) return false;
  return x.size() == y.size();
}

bool equal_schemes(const std::vector<scheme>& a, const std::vector<scheme>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!equal_s(a[i], b[i])) return false;
  return true;
}

// Lexicographic: the first pair that is not equal decides with le; a list
// that runs out first is less or equal.
bool le_lists(std::span<const Tabment> a, std::span<const Tabment> b) {
  for (size_t i = 0;; ++i) {
    // The end of a is tested before the end of b, so equal lists give true. [1,2] against [1,2,5]
    // is true, and [1,3] against [1,2,5] is decided by 3 <= 2, false.
    if (i == a.size()) return true;
    if (i == b.size()) return false;
    if (!eq_tabment(a[i], b[i])) return le_tabment(a[i], b[i]);
  }
}

}  // namespace

// ---------------------------------------------------------------- texts

std::string string_of_value(const value& v) {
  // The plain text of a value without a number format: a ratio as "3/4", a boolean as "si" or
  // "no". val_zahls2pzahls aside, the list conversions below build on it.
  switch (v.kind()) {
    case V::Bar: return "|";
    case V::Int_v: return itext(v.as_int());
    case V::Float_v: return ftext(v.as_float());
    case V::Ratio_v: return itext(v.as_ratio().num) + "/" + itext(v.as_ratio().den);
    case V::Bool_v: return v.as_bool() ? "si" : "no";
    case V::String_v:
    case V::Stringi_v:
    case V::Onr_v: return v.as_text();
  }
  return "";
}

std::string string_of_val(const Tabment& t) {
  if (t.kind() != TK::El_tab) fail("string_of_val nicht definiert");
  return string_of_value(t.el());
}

// Integers go through the machine integer here, unlike in to_pzahl. A ratio is refused, as are the
// kinds that are not numbers.
double float_of_value(const value& v) {
  if (v.kind() == V::Float_v) return v.as_float();
  if (v.kind() == V::Int_v) return to_float(v.as_int());
  fail("float_of_value nicht definiert");
}

// TEXT accepts every kind, PZAHL fails for what float_of_value does not take, and for other type
// names the value stays as it is.
value normals(const std::string& typ, const value& v) {
  if (typ == "TEXT") return String_v(string_of_value(v));
  if (typ == "PZAHL") return Float_v(float_of_value(v));
  return v;
}

std::string type_of_val(const Tabment& t) {
  if (t.kind() != TK::El_tab) fail("type_of_val nicht definiert");
  return type_v(t.el());
}

// The names are joined from the end of the list, the rest before the head.
std::string type_of_vals(const tabments& l) {
  // The last element gives the starting type, so an empty list has no answer and fails.
  if (l.empty() || l.back().kind() != TK::El_tab) fail("type_of_vals nicht definiert");
  std::string acc = type_v(l.back().el());
  // The index is lowered before the body runs, so the walk begins at the last element but one and
  // ends at 0; a list of one skips it.
  for (size_t i = l.size() - 1; i-- > 0;) {
    const std::string x = type_of_val(l[i]);
    if (x == acc) continue;
    // ZAHL and PZAHL meet in PZAHL, TEXT wins over whatever else it meets, and other unequal pairs
    // give WORT. From the end, ZAHL, PZAHL, WORT goes WORT, WORT, WORT, while ZAHL, PZAHL alone
    // gives PZAHL.
    const bool nums = (x == "ZAHL" || x == "PZAHL") && (acc == "ZAHL" || acc == "PZAHL");
    if (nums)
      acc = "PZAHL";
    else if (x == "TEXT" || acc == "TEXT")
      acc = "TEXT";
    else
      acc = "WORT";
  }
  return acc;
}

tabments val_zahls2pzahls(const tabments& l) {
  tabments out;
  out.reserve(l.size());
  for (const auto& t : l) {
    // A single element that is not an integer fails the whole list, one that is already a float
    // included.
    if (t.kind() != TK::El_tab || t.el().kind() != V::Int_v) fail("valzahl2pzahls");
    out.push_back(El_tab(Float_v(to_float(t.el().as_int()))));
  }
  return out;
}

tabments strings_of_vals(const tabments& l) {
  tabments out;
  out.reserve(l.size());
  for (const auto& t : l) out.push_back(El_tab(String_v(string_of_val(t))));
  return out;
}

tabments stringis_of_vals(const tabments& l) {
  tabments out;
  out.reserve(l.size());
  for (const auto& t : l) out.push_back(El_tab(Stringi_v(string_of_val(t))));
  return out;
}

// ----------------------------------------------------- value comparisons

bool le_value(const value& a, const value& b) {
  // The kind of a picks the row and the row looks at b. A pair without an order raises Type_mis
  // instead of giving false, so callers must be ready for the exception.
  switch (a.kind()) {
    case V::Bar: return le_bar(b);
    case V::Int_v:
    case V::Float_v: return le_int_float(a, b);
    case V::Ratio_v: return le_ratio(a, b);
    case V::Bool_v: return le_bool(a, b);
    case V::String_v:
    case V::Stringi_v: return le_text(a, b);
    case V::Onr_v: return le_onr(a, b);
  }
  mis_le();
}

bool less_value(const value& a, const value& b) {
  const V ka = a.kind();
  const V kb = b.kind();
  if (ka == V::Bar && kb == V::Bar) return false;
  // Pairs of numbers are settled here, ratios included; the mixed rows below then deal only with
  // integers and floats against texts.
  if (is_number(a) && is_number(b)) return less_numbers(a, b);
  const bool int_or_float_a = ka == V::Int_v || ka == V::Float_v;
  const bool int_or_float_b = kb == V::Int_v || kb == V::Float_v;
  if (int_or_float_a && kb == V::String_v) return number_text(a) < b.as_text();
  if (int_or_float_a && kb == V::Stringi_v) return number_text(a) < fold(b.as_text());
  if (ka == V::String_v && int_or_float_b) return a.as_text() < number_text(b);
  if (ka == V::Stringi_v && kb == V::Int_v) return fold(a.as_text()) < number_text(b);
  if (ka == V::Stringi_v && kb == V::Float_v) return a.as_text() < number_text(b);
  // Must stay before the general text row, which folds both sides; two words keep their case, as
  // in le_text.
  if (ka == V::Stringi_v && kb == V::Stringi_v) return a.as_text() < b.as_text();
  if (is_text(a) && is_text(b)) return fold(a.as_text()) < fold(b.as_text());
  if (ka == V::Bool_v && kb == V::Bool_v) return !a.as_bool() && b.as_bool();
  if (ka == V::Onr_v && kb == V::Onr_v) return Cmp_tab::cmp_onr(a.as_text(), b.as_text()) == -1;
  // Fewer pairs are accepted than in le_value: a Bar against a number or a boolean against a text
  // ends here with Type_mis.
  mis_less();
}

// Equal means less or equal in both directions, so the rules of le_value carry over: texts that
// differ only in case are equal, and kinds without an order raise Type_mis.
bool eq_v(const value& a, const value& b) { return le_value(a, b) && le_value(b, a); }

// --------------------------------------------------- Tabment comparisons

bool eq_tabment(const Tabment& a, const Tabment& b) {
  // Different forms are simply unequal, with no exception. Two elements are another matter: their
  // values go through le_value, which raises Type_mis for kinds it cannot compare.
  if (a.kind() != b.kind()) return false;
  Depth_guard g;
  switch (a.kind()) {
    case TK::Empty_t: return true;
    case TK::El_tab: {
      const value& x = a.el();
      const value& y = b.el();
      // Two integers need one comparison instead of the two that the general way takes.
      if (x.kind() == V::Int_v && y.kind() == V::Int_v) return Strint::compare(x.as_int(), y.as_int()) == 0;
      return le_value(x, y) && le_value(y, x);
    }
    case TK::Tuple_t: {
      const auto& x = a.tuple();
      const auto& y = b.tuple();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!eq_tabment(x[i], y[i])) return false;
      return true;
    }
    case TK::Coll_t:
      return a.coll_sym() == b.coll_sym() && eq_contents(a.coll_contents(), b.coll_contents());
    case TK::Alternate_t:
      return equal_schemes(a.alt_schemes(), b.alt_schemes()) && eq_tabment(a.alt_tbt(), b.alt_tbt());
    case TK::Tag0: return a.tag_name() == b.tag_name() && eq_tabment(a.tag_tbt(), b.tag_tbt());
  }
  return false;
}

Tabment eq_tabment_t(const Tabment& a, const Tabment& b) { return El_tab(Bool_v(eq_tabment(a, b))); }

bool le_tabment(const Tabment& a, const Tabment& b) {
  Depth_guard g;
  // Tags are taken off one per call, first from a, then from b, and their names play no part in
  // the order; eq_tabment does compare the names.
  if (a.kind() == TK::Tag0) return le_tabment(a.tag_tbt(), b);
  if (b.kind() == TK::Tag0) return le_tabment(a, b.tag_tbt());
  const TK ka = a.kind();
  const TK kb = b.kind();
  if (ka == TK::Empty_t && kb == TK::Empty_t) return true;
  if (ka == TK::El_tab && kb == TK::El_tab) return le_value(a.el(), b.el());
  // An element is measured against the first component alone: 3 against (3,1) is decided by 3 <=
  // 3. An empty tuple has no such component and raises Type_mis.
  if (ka == TK::El_tab && kb == TK::Tuple_t) {
    if (b.tuple().empty()) mis_tab();
    return le_tabment(a, b.tuple().front());
  }
  if (ka == TK::Tuple_t && kb == TK::El_tab) {
    if (a.tuple().empty()) mis_tab();
    return le_tabment(a.tuple().front(), b);
  }
  if (ka == TK::Tuple_t && kb == TK::Tuple_t) return le_lists(a.tuple(), b.tuple());
  // The collection symbols are not compared here; each one only decides in which direction its own
  // tree is listed.
  if (ka == TK::Coll_t && kb == TK::Coll_t)
    return le_lists(ordered(a.coll_contents()), ordered(b.coll_contents()));
  if (ka == TK::Alternate_t && kb == TK::Alternate_t) return le_tabment(a.alt_tbt(), b.alt_tbt());
  mis_tab();
}

// le_tabment runs first, so its Type_mis comes through for forms that eq_tabment alone would call
// unequal.
bool less_tabment(const Tabment& a, const Tabment& b) { return le_tabment(a, b) && !eq_tabment(a, b); }

// Membership under the order of Cmp_tab, whereas in_tabment uses eq_tabment with its folded texts
// and its Type_mis; the two should not be exchanged without checking the callers.
bool mem_t(const Tabment& x, const tabments& l) {
  for (const auto& e : l)
    if (Cmp_tab::cmp_tabment(x, e) == 0) return true;
  return false;
}

// The search stops at the first match. An element that cannot be compared with x raises Type_mis
// if it stands before that match and goes unnoticed behind it.
bool in_tabment(const tabments& l, const Tabment& x) {
  for (const auto& e : l)
    if (eq_tabment(e, x)) return true;
  return false;
}

// Order and repetitions of l1 are kept, and one entry in l2 removes all its equals: [1,2,1,3]
// minus [1] is [2,3]. The work grows with the product of the two lengths.
tabments minus_tabment(const tabments& l1, const tabments& l2) {
  tabments out;
  for (const auto& x : l1)
    if (!in_tabment(l2, x)) out.push_back(x);
  return out;
}

bool eq_tabmentlist(const tabments& l1, const tabments& l2) {
  // Unlike in eq_contents the lengths are compared first, so lists of different length give false
  // before a pair of elements could raise Type_mis.
  if (l1.size() != l2.size()) return false;
  for (size_t i = 0; i < l1.size(); ++i)
    if (!eq_tabment(l1[i], l2[i])) return false;
  return true;
}

}  // namespace Value_util
