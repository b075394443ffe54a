// Value comparison, the comparison operators, result schemes and tallies.
#include "core/tab_oper/compare.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/arith_detail.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

namespace {

using detail::is_number;
using detail::untag;

// Compares single values across kinds, builds the comparison operators on that, and derives the
// schemes of arithmetic results and tallies of strokes. An operator sends its operands, normalised
// where needed, through cmp_simple_t to cmp_simple_v, and its condition turns the number that
// comes back into a BOOL element. Pairs without an order end in Found_entry_exception, which
// compare_op turns into Empty_t; direct callers of the two comparisons have to expect it. The
// result 2 stands for a value against Empty_t, so every condition must allow for it. The scheme
// derivation is a separate recursion over two schemes.
[[noreturn]] void not_comparable() { throw Types::Found_entry_exception(); }

int sign_of(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

bool is_zero_int(const Strint::t& n) { return Strint::compare(n, Strint::zero()) == 0; }

// A PZAHL against a ZAHL, PZAHL or RATIO, or the reverse, exactly (an
// integer of any size against a float); NaN before every number and equal
// to NaN.
int cmp_float(const value& a, const value& b) {
  // An integer n becomes the fraction n/1, so one routine serves ZAHL and RATIO and no large
  // integer is rounded to a double.
  const auto fraction = [](const value& v) {
    return v.kind() == value_kind::Ratio_v ? v.as_ratio() : Types::ratio{v.as_int(), Strint::one()};
  };
  if (a.kind() == value_kind::Float_v && b.kind() == value_kind::Float_v) {
    const double x = a.as_float(), y = b.as_float();
    const bool nx = std::isnan(x), ny = std::isnan(y);
    // NaN has to be settled first: both < and > are false for it, so the line below would call it
    // equal to every number.
    if (nx || ny) return nx && ny ? 0 : (nx ? -1 : 1);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a.kind() == value_kind::Float_v) {
    const Types::ratio r = fraction(b);
    return Cmp_tab::cmp_float_fraction(a.as_float(), r.num, r.den);
  }
  const Types::ratio r = fraction(a);
  // The float is the right operand but is passed first, hence the changed sign: for 1/2 against
  // 0.75 the call finds 0.75 greater, and the result is negative.
  return -Cmp_tab::cmp_float_fraction(b.as_float(), r.num, r.den);
}

// ZAHL against RATIO, RATIO against ZAHL and RATIO against RATIO by cross
// products; a zero denominator makes the pair not comparable.
int cmp_exact(const value& a, const value& b) {
  // At least one side must be a RATIO, because an integer pair would be asked for as_ratio.
  // cmp_simple_v compares two integers itself.
  const bool ra = a.kind() == value_kind::Ratio_v, rb = b.kind() == value_kind::Ratio_v;
  if (ra && is_zero_int(a.as_ratio().den)) not_comparable();
  if (rb && is_zero_int(b.as_ratio().den)) not_comparable();
  // Each side is multiplied by the denominator of the other, if that has one. 2/3 against 3/4
  // compares 2*4 = 8 with 3*3 = 9 and gives -1; 1/2 against the integer 3 compares 1 with 3*2 = 6.
  const Strint::t left = ra ? (rb ? Strint::mul_any(a.as_ratio().num, b.as_ratio().den)
                                  : a.as_ratio().num)
                            : Strint::mul_any(a.as_int(), b.as_ratio().den);
  const Strint::t right = rb ? (ra ? Strint::mul_any(b.as_ratio().num, a.as_ratio().den)
                                   : b.as_ratio().num)
                             : Strint::mul_any(b.as_int(), a.as_ratio().den);
  return sign_of(Strint::compare(left, right));
}

// The text of a number on its own side of a text or order comparison.
std::string number_text(const value& v) {
  // Callers pass only Int_v or Float_v; whatever is not Int_v is read as a float.
  if (v.kind() == value_kind::Int_v) return Strint::string_of_strint(v.as_int());
  return Util::str_of_f(v.as_float());
}

// The text a value takes in a text or order comparison.
std::string text_of(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v:
    case value_kind::Float_v: return number_text(v);
    default: return v.as_text();
  }
}

// std::string compares bytes as unsigned, so bytes from 128 up come after all ASCII. Its result
// may be any number, which sign_of brings to -1, 0 or 1.
int cmp_bytes(const std::string& x, const std::string& y) { return sign_of(x.compare(y)); }

// Works on its own copy and without the locale; the bytes of multi-byte characters stay as they
// are, so accented letters keep their case.
std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Folding to lower case also settles where the characters between Z and a go: "_" (95) comes
// before "B", which is compared as b (98).
int cmp_nocase(const std::string& x, const std::string& y) {
  return cmp_bytes(ascii_lower(x), ascii_lower(y));
}

int cmp_order(const value& a, const value& b) {
  return sign_of(Cmp_tab::cmp_onr(text_of(a), text_of(b)));
}

// A value or Empty_t under at most a few tags: normal as it stands.
bool tagged_leaf(const Tabment& t) {
  const Tabment* x = &t;
  // Takes off at most 16 tags. A value under 17 tags is not recognised as a leaf, and compare_op
  // then normalises it like any structured operand.
  for (int i = 0; i < 16 && x->kind() == tbt_kind::Tag0; ++i) x = &x->tag_tbt();
  return x->kind() == tbt_kind::El_tab || x->kind() == tbt_kind::Empty_t;
}

// cmp_simple_t of the operands (normalised when asked), turned into a BOOL
// element by the condition; Empty_t when they cannot be compared. Cells and
// constants, what a selection compares row by row, are normal already.
template <class Cond>
Tabment compare_op(const Tabment& a, const Tabment& b, bool normalise, Cond cond) {
  // The handler covers both normalising and comparing, but only for Found_entry_exception; other
  // exceptions go on to the caller.
  try {
    // Both operands must be leaves for the short way; a single structured one sends both through
    // norm_t.
    if (!normalise || (tagged_leaf(a) && tagged_leaf(b))) return Types::truth_el(cond(cmp_simple_t(a, b)));
    const Tabment na = norm_t(a);
    const Tabment nb = norm_t(b);
    return Types::truth_el(cond(cmp_simple_t(na, nb)));
  } catch (const Types::Found_entry_exception&) {
    return Types::Empty_t;
  }
}

}  // namespace

// ------------------------------------------------------- value comparison

int cmp_simple_v(const value& a, const value& b) {
  // The left kind picks the case, and each case lists the right kinds it accepts, so a new pairing
  // has to be entered under both kinds to work in either order. not_comparable does not return, so
  // no case runs into the next.
  const value_kind ka = a.kind(), kb = b.kind();
  switch (ka) {
    case value_kind::Bar:
      if (kb == value_kind::Bar) return 0;
      not_comparable();
    case value_kind::Bool_v:
      if (kb == value_kind::Bool_v) return sign_of(int(a.as_bool()) - int(b.as_bool()));
      not_comparable();
    case value_kind::Int_v:
      if (kb == value_kind::Int_v) return sign_of(Strint::compare(a.as_int(), b.as_int()));
      if (kb == value_kind::Float_v) return cmp_float(a, b);
      if (kb == value_kind::Ratio_v) return cmp_exact(a, b);
      // Digits are compared as text, not by value: ZAHL 10 against the WORT 9 gives -1, because
      // the byte 1 sorts before 9.
      if (kb == value_kind::Stringi_v) return cmp_bytes(number_text(a), b.as_text());
      if (kb == value_kind::Onr_v) return cmp_order(a, b);
      not_comparable();
    case value_kind::Float_v:
      if (is_number(kb)) return cmp_float(a, b);
      if (kb == value_kind::Stringi_v) return cmp_bytes(number_text(a), b.as_text());
      if (kb == value_kind::Onr_v) return cmp_order(a, b);
      not_comparable();
    // A RATIO meets only the number kinds; it has no comparison through text, neither with WORT
    // nor with ONR.
    case value_kind::Ratio_v:
      if (kb == value_kind::Float_v) return cmp_float(a, b);
      if (kb == value_kind::Int_v || kb == value_kind::Ratio_v) return cmp_exact(a, b);
      not_comparable();
    case value_kind::String_v:
      if (kb == value_kind::String_v) return cmp_bytes(a.as_text(), b.as_text());
      if (kb == value_kind::Stringi_v) return cmp_nocase(a.as_text(), b.as_text());
      if (kb == value_kind::Onr_v) return cmp_order(a, b);
      not_comparable();
    case value_kind::Stringi_v:
      if (kb == value_kind::Int_v || kb == value_kind::Float_v)
        return cmp_bytes(a.as_text(), number_text(b));
      if (kb == value_kind::String_v || kb == value_kind::Stringi_v)
        return cmp_nocase(a.as_text(), b.as_text());
      if (kb == value_kind::Onr_v) return cmp_order(a, b);
      not_comparable();
    case value_kind::Onr_v:
      if (kb == value_kind::Int_v || kb == value_kind::Float_v || kb == value_kind::String_v ||
          kb == value_kind::Stringi_v || kb == value_kind::Onr_v)
        return cmp_order(a, b);
      not_comparable();
  }
  not_comparable();
}

// Two Empty_t are not comparable, so eq_new on them answers Empty_t and not true. The 2 is the
// same for either order and does not tell which side was empty.
int cmp_simple_t(const Tabment& a, const Tabment& b) {
  const Tabment& x = untag(a);
  const Tabment& y = untag(b);
  const tbt_kind kx = x.kind(), ky = y.kind();
  if (kx == tbt_kind::El_tab && ky == tbt_kind::El_tab) return cmp_simple_v(x.el(), y.el());
  if ((kx == tbt_kind::El_tab && ky == tbt_kind::Empty_t) ||
      (kx == tbt_kind::Empty_t && ky == tbt_kind::El_tab))
    return 2;
  not_comparable();
}

// ------------------------------------------------- comparison operators

Tabment lt_new(const Tabment& a, const Tabment& b) {
  return compare_op(a, b, true, [](int r) { return r < 0; });
}
Tabment le_new(const Tabment& a, const Tabment& b) {
  return compare_op(a, b, true, [](int r) { return r <= 0; });
}
Tabment eq_new(const Tabment& a, const Tabment& b) {
  return compare_op(a, b, true, [](int r) { return r == 0; });
}
Tabment gt_new(const Tabment& a, const Tabment& b) {
  // The 2 must be excluded by name here and in ge_new, since it is greater than 0. In the other
  // operators the plain test against 0 already gives the wanted answer.
  return compare_op(a, b, true, [](int r) { return r > 0 && r != 2; });
}
Tabment ge_new(const Tabment& a, const Tabment& b) {
  return compare_op(a, b, true, [](int r) { return r >= 0 && r != 2; });
}
Tabment ne_new(const Tabment& a, const Tabment& b) {
  // The operands go in as they are, so a tuple on either side makes the answer Empty_t, even where
  // norm_t would reduce it to a value.
  return compare_op(a, b, false, [](int r) { return r != 0; });
}

Tabment lege_new(const Tabment& c, const Tabment& p) {
  if (p.kind() != tbt_kind::Tuple_t || p.tuple().size() != 2)
    throw Types::Fehler("lege_new nicht definiert");
  // c is neither untagged nor normalised: a false under a tag, like Empty_t, selects le_new.
  const bool is_false = c.kind() == tbt_kind::El_tab && c.el().kind() == value_kind::Bool_v &&
                        !c.el().as_bool();
  const Tabment& x = p.tuple()[0];
  const Tabment& y = p.tuple()[1];
  return is_false ? ge_new(x, y) : le_new(x, y);
}

// Unlike le_new this takes its order from le_value, normalises nothing and has no handler for
// exceptions.
Tabment le_t(const Tabment& a, const Tabment& b) {
  const Tabment& x = untag(a);
  const Tabment& y = untag(b);
  if (x.kind() != tbt_kind::El_tab || y.kind() != tbt_kind::El_tab) return Types::Empty_t;
  return Types::truth_el(Value_util::le_value(x.el(), y.el()));
}

// ------------------------------------------ schemes of arithmetic results

std::string grob_n(const std::string& n) {
  if (n == "TEXT" || n == "WORT" || n == "ONR") return "Text";
  if (n == "ZAHL" || n == "PZAHL" || n == "RATIO") return "Zahl";
  if (n == "BOOL") return "Bool";
  if (n == "BAR") return "Bar";
  return "";
}

namespace {

[[noreturn]] void plus_s_undefined() { throw Types::Fehler("plus_s"); }

scheme plus_s_at(const scheme& sa, const scheme& sb, int depth);

// Each scheme of l combined with sb.
std::vector<scheme> each_with(const std::vector<scheme>& l, const scheme& sb, int depth) {
  std::vector<scheme> r;
  r.reserve(l.size());
  // The level is added here and in pairwise, so plus_s_at hands both its own depth and not depth +
  // 1.
  for (const scheme& s : l) r.push_back(plus_s_at(s, sb, depth + 1));
  return r;
}

// The schemes of la and lb pairwise, as far as the shorter list goes.
std::vector<scheme> pairwise(const std::vector<scheme>& la, const std::vector<scheme>& lb,
                             int depth) {
  // (ZAHL, ZAHL, TEXT) with (PZAHL, ZAHL) gives (PZAHL, ZAHL); the third member has no partner and
  // drops out.
  return Util::locmap2([depth](const scheme& x, const scheme& y) { return plus_s_at(x, y, depth + 1); },
                       la, lb);
}

scheme plus_inj(const scheme& sa, const scheme& sb) {
  const std::string& na = sa.inj_name();
  const std::string& nb = sb.inj_name();
  // A tag name on the right leaves sa as it is. A tag name on the left has the empty class from
  // grob_n and so reaches the last return, as does a mixed pair: TEXT with ZAHL stays TEXT.
  if (!Value_util::is_value_name(nb)) return sa;
  if (na == nb) return sa;
  const std::string ga = grob_n(na), gb = grob_n(nb);
  if (ga == "Zahl" && gb == "Zahl") return Types::Inj("PZAHL");
  if (ga == "Text" && gb == "Text") return Types::Inj("TEXT");
  return sa;
}

scheme plus_s_at(const scheme& sa, const scheme& sb, int depth) {
  Types::check_depth(depth, "plus_s");
  const scheme_kind ka = sa.kind(), kb = sb.kind();
  // These left forms are settled before sb is looked at, so Empty_s and MIXE stand against any
  // right operand, even MIX.
  switch (ka) {
    case scheme_kind::Empty_s: return Types::Empty_s;
    case scheme_kind::Mixe_s: return Types::Mixe_s;
    case scheme_kind::Mix_s: plus_s_undefined();
    default: break;
  }
  const bool b_inj = kb == scheme_kind::Inj;
  // A base type name on the right is spread over the parts of the left: a list of ZAHL with PZAHL
  // becomes a list of PZAHL. A tag name is not spread; it leaves a composite left side whole near
  // the end.
  const bool b_base = b_inj && Value_util::is_value_name(sb.inj_name());
  if (ka == scheme_kind::Inj) {
    if (b_inj) return plus_inj(sa, sb);
    plus_s_undefined();
  }
  if (ka == scheme_kind::Coll_s) {
    if (kb == scheme_kind::Coll_s)
      return Types::Coll_s(sa.coll_sym(), plus_s_at(sa.coll_elem(), sb.coll_elem(), depth + 1));
    if (b_base) return Types::Coll_s(sa.coll_sym(), plus_s_at(sa.coll_elem(), sb, depth + 1));
  }
  if (ka == scheme_kind::Tuple_s) {
    if (b_base) return Types::Tuple_s(each_with(sa.schemes(), sb, depth));
    if (kb == scheme_kind::Tuple_s) return Types::Tuple_s(pairwise(sa.schemes(), sb.schemes(), depth));
  }
  if (ka == scheme_kind::Alternate_s) {
    if (b_base) return Types::Alternate_s(each_with(sa.schemes(), sb, depth));
    if (kb == scheme_kind::Alternate_s)
      return Types::Alternate_s(pairwise(sa.schemes(), sb.schemes(), depth));
  }
  if (b_inj && !b_base) return sa;
  // Reached by composite left forms whose partner does not match, such as a collection with a
  // tuple or with Empty_s.
  plus_s_undefined();
}

}  // namespace

scheme plus_s(const scheme& sa, const scheme& sb) { return plus_s_at(sa, sb, 0); }

bool is_eletup_t(const Tabment& t) {
  // Tuples are walked with an explicit stack, so deep nesting costs no
  // native stack.
  std::vector<const Tabment*> todo{&t};
  // The stack holds pointers into t, so untag must give a reference into it and not a copy. The
  // order of the visits does not matter, as one unfit component decides. An empty tuple adds
  // nothing and passes, while Empty_t and collections fail.
  while (!todo.empty()) {
    const Tabment& x = untag(*todo.back());
    todo.pop_back();
    switch (x.kind()) {
      case tbt_kind::El_tab: break;
      case tbt_kind::Tuple_t:
        for (const Tabment& c : x.tuple()) todo.push_back(&c);
        break;
      default: return false;
    }
  }
  return true;
}

// ------------------------------------------------------------ tallies

namespace {

// max(n, 0) strokes, n already checked against the generators' limit.
std::vector<Tabment> strokes(int64_t n) {
  // One stroke is kept for the whole run, and the vectors are filled with copies of it.
  static const Tabment stroke = Types::El_tab(Types::Bar);
  if (n <= 0) return {};
  return std::vector<Tabment>(static_cast<std::size_t>(n), stroke);
}

}  // namespace

std::vector<Tabment> bar_l(int64_t n) {
  // The check must come before strokes, which allocates whatever count it is given.
  check_generated(n, "bar_t");
  return strokes(n);
}

// The scheme BAR is given outright, because an empty tally has no element to take it from.
Tabment bar_t(int64_t n) {
  static const scheme bar_s = Types::Inj("BAR");
  return Types::Coll_t(Types::List, bar_s, Types_util::tablist_to_tabcontainer(bar_l(n)));
}

std::vector<Tabment> mult_bars(const std::vector<Tabment>& l1, const std::vector<Tabment>& l2) {
  // Only the lengths count, not the elements: 3 and 4 give 12 strokes, and an empty list gives
  // none. The product is formed in 128 bits because two lengths can multiply beyond 64; the
  // narrowing below relies on the check before it.
  const __int128 n = static_cast<__int128>(l1.size()) * static_cast<__int128>(l2.size());
  check_generated(n, "mult_bars");
  return strokes(static_cast<int64_t>(n));
}

}  // namespace Tab_oper
