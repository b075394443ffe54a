// Addition of values, the sum and product aggregates, the element-wise
// frame of the operators of two operands, and the addition operator.
#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith_detail.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/counts.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/ftag.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

namespace {

// ------------------------------------------------------------ small pieces

using detail::checked_mul;
using detail::cols;
using detail::cols_s;
using detail::el_of;
using detail::exact_double;
using detail::float_el;
using detail::int_el;
using detail::is_bar_coll;
using detail::is_neg_int;
using detail::is_number;
using detail::is_tally;
using detail::is_text_like;
using detail::is_zero_int;
using detail::lazy_dtd;
using detail::machine_float;
using detail::ratio01;
using detail::ratio_el;
using detail::same;
using detail::scheme_with_value;
using detail::zahl0;
using detail::zahl1;

// n/d divided by the greatest common divisor of both; a zero numerator is
// RATIO 0/1. The gcd fails for a zero denominator.
Tabment ratio_by_gcd(const Strint::t& n, const Strint::t& d) {
  // Example: 2/3 times 3/4 arrives from mul_numbers as 6 and 12, the divisor is 6, and the result
  // is 1/2.
  if (is_zero_int(n)) return ratio01();
  const Strint::t g = Velk_int::gcd_big_int(n, d);
  return ratio_el(Strint::div(n, g), Strint::div(d, g));
}

// n/d reduced, the sign on the numerator; a zero denominator gives Empty_t.
Tabment ratio_reduced(const Strint::t& n, const Strint::t& d) {
  // The denominator is tested first, so 0/0 gives Empty_t and not 0/1.
  if (is_zero_int(d)) return Types::Empty_t;
  if (is_zero_int(n)) return ratio01();
  return Types::El_tab(Value_util::reduce_fraction(Types::Ratio_v(n, d)));
}

// ------------------------------------------------ sums of single values

// The exact sum of two ratios. Two negative numerators add as positive ones
// and the sum is negated.
Tabment ratio_sum(const Types::ratio& x, const Types::ratio& y) {
  // Example: -1/2 and -1/3 are added as 1/2 and 1/3, giving 5/6, and the result is -5/6. The inner
  // call sees positive numerators, so it does not take this branch again.
  if (is_neg_int(x.num) && is_neg_int(y.num)) {
    const Tabment r =
        ratio_sum({Strint::inv(x.num), x.den}, {Strint::inv(y.num), y.den});
    // The inner call answers Empty_t for a zero denominator; that holds no ratio whose numerator
    // could be negated, so the sum fails here.
    if (!el_of(r, value_kind::Ratio_v)) throw Types::Fehler("falsches Ergebnis plus_el_tab");
    return ratio_el(Strint::inv(r.el().as_ratio().num), r.el().as_ratio().den);
  }
  if (is_zero_int(x.den) || is_zero_int(y.den)) return Types::Empty_t;
  // Cross multiplication: 1/2 + 1/3 becomes (1*3 + 1*2) / (2*3) = 5/6.
  const Strint::t n = Strint::add(checked_mul(x.num, y.den), checked_mul(y.num, x.den));
  const Strint::t d = checked_mul(x.den, y.den);
  // Opposite summands such as 1/2 and -1/2 leave a zero numerator, which is given the fixed form
  // 0/1 without going through the reduction.
  if (is_zero_int(n)) return ratio01();
  return Types::El_tab(Value_util::reduce_fraction(Types::Ratio_v(n, d)));
}

// The text of y as a word: blanks, tabs and line feeds become "_".
std::string word_text(const value& y) {
  return Value_util::string2value("WORT", Value_util::string_of_value(y)).as_text();
}

// ------------------------------------------------------------- aggregates

Tabment plus2_at(const Tabment& a, const Tabment& b, int depth);
Tabment mul2_at(const Tabment& a, const Tabment& b, int depth);

// Looks at the direct components only. An Empty_t further down takes effect when the aggregate
// reaches the tuple that holds it.
bool has_empty_component(const Tabment& t) {
  for (const Tabment& c : t.tuple()) {
    if (c.kind() == tbt_kind::Empty_t) return true;
  }
  return false;
}

// Works in turn with plus2_at: this function folds the parts of a structure onto a running sum,
// and plus2_at calls back here for a part that is itself a structure. For (2, (3, 4)) the sum goes
// from 0 to 2, the inner tuple yields 7, and the result is 9.
Tabment sum_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "sum_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Types::Empty_t;
    case tbt_kind::El_tab: {
      const value_kind k = t.el().kind();
      // A stroke on its own counts as one and a number as itself; any other value adds nothing.
      if (k == value_kind::Bar) return zahl1();
      return is_number(k) ? t : zahl0();
    }
    case tbt_kind::Tuple_t: {
      // One Empty_t component makes the whole sum Empty_t. A tuple without components passes this
      // test and gives zahl0(), unlike prod_at, which answers Empty_t for it.
      if (has_empty_component(t)) return Types::Empty_t;
      Tabment acc = zahl0();
      for (const Tabment& c : t.tuple()) acc = plus2_at(acc, c, depth + 1);
      return acc;
    }
    case tbt_kind::Coll_t:
      // The fold starts from zahl0(), so a collection without elements sums to that.
      return Types_util::tabc_it_list(
          [depth](const Tabment& acc, const Tabment& x) { return plus2_at(acc, x, depth + 1); },
          zahl0(), t.coll_contents());
    case tbt_kind::Alternate_t: return sum_at(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return sum_at(t.tag_tbt(), depth + 1);
  }
  return Types::Empty_t;
}

// Adds two tables of whatever shape as two numbers: single values go straight to plus_el_tab_t,
// anything else is first summed up on each side.
Tabment plus2_at(const Tabment& a, const Tabment& b, int depth) {
  if (a.kind() == tbt_kind::Empty_t || b.kind() == tbt_kind::Empty_t) return Types::Empty_t;
  if (a.kind() == tbt_kind::El_tab && b.kind() == tbt_kind::El_tab) return plus_el_tab_t(a, b);
  if (a.kind() == tbt_kind::Tuple_t && b.kind() == tbt_kind::Tuple_t &&
      (has_empty_component(a) || has_empty_component(b)))
    return Types::Empty_t;
  // sum_at returns a single value or Empty_t, so the call below ends in one of the first two tests
  // and the recursion takes one extra step at most. The right side is summed first, which decides
  // whose failure is raised when both sides would fail.
  const Tabment sb = sum_at(b, depth + 1);
  const Tabment sa = sum_at(a, depth + 1);
  return plus2_at(sa, sb, depth + 1);
}

// The counterpart of sum_at, working in turn with mul2_at. What is not a number counts as zahl1(),
// the neutral factor, and that includes a stroke.
Tabment prod_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "prod_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Types::Empty_t;
    case tbt_kind::El_tab: return is_number(t.el().kind()) ? t : zahl1();
    case tbt_kind::Tuple_t: {
      // A tuple without components has no product here, while a collection without elements gives
      // the starting value zahl1().
      if (t.tuple().empty()) return Types::Empty_t;
      Tabment acc = zahl1();
      for (const Tabment& c : t.tuple()) acc = mul2_at(acc, c, depth + 1);
      return acc;
    }
    case tbt_kind::Coll_t:
      return Types_util::tabc_it_list(
          [depth](const Tabment& acc, const Tabment& x) { return mul2_at(acc, x, depth + 1); },
          zahl1(), t.coll_contents());
    case tbt_kind::Alternate_t: return prod_at(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return prod_at(t.tag_tbt(), depth + 1);
  }
  return Types::Empty_t;
}

// The product of two numbers; mixed kinds are brought together first.
Tabment mul_numbers(const Tabment& a, const Tabment& b) {
  const value& x = a.el();
  const value& y = b.el();
  // The left operand decides the kind when a ratio meets a float: Float_v times Ratio_v is
  // computed in floats, Ratio_v times Float_v in ratios. Integers give way to either kind.
  switch (x.kind()) {
    case value_kind::Int_v:
      if (y.kind() == value_kind::Int_v) return int_el(checked_mul(x.as_int(), y.as_int()));
      if (y.kind() == value_kind::Float_v) return float_el(machine_float(x.as_int()) * y.as_float());
      // Only a ratio is left on the right at this point. Example: 3 times 1/6 becomes 3/1 times
      // 1/6, that is 3/6, and comes out as 1/2.
      return mul_numbers(ratio_el(x.as_int(), Strint::one()), b);
    case value_kind::Float_v:
      if (y.kind() == value_kind::Int_v) return float_el(x.as_float() * machine_float(y.as_int()));
      if (y.kind() == value_kind::Float_v) return float_el(x.as_float() * y.as_float());
      {
        // The ratio is divided out in floating point, so 0.5 times 1/4 becomes 0.5 * 0.25 = 0.125.
        const double n = machine_float(y.as_ratio().num);
        const double d = machine_float(y.as_ratio().den);
        return mul_numbers(a, float_el(n / d));
      }
    default: break;
  }
  if (y.kind() == value_kind::Int_v) return mul_numbers(a, ratio_el(y.as_int(), Strint::one()));
  // The float is turned into a ratio and the call repeated, which then ends in the ratio product
  // below.
  if (y.kind() == value_kind::Float_v) return mul_numbers(a, to_new_type_t(b, "RATIO"));
  const Types::ratio& p = x.as_ratio();
  const Types::ratio& q = y.as_ratio();
  return ratio_by_gcd(checked_mul(p.num, q.num), checked_mul(p.den, q.den));
}

bool numeric_el(const Tabment& t) {
  return t.kind() == tbt_kind::El_tab && is_number(t.el().kind());
}

// Multiplies two numbers directly and reduces anything else to the product of its parts first. A
// text times 3 gives 3, because prod_at turns the text into the factor one.
Tabment mul2_at(const Tabment& a, const Tabment& b, int depth) {
  if (a.kind() == tbt_kind::Empty_t) return Types::Empty_t;
  if (numeric_el(a) && numeric_el(b)) return mul_numbers(a, b);
  if (b.kind() == tbt_kind::Empty_t) return Types::Empty_t;
  // prod_at gives a number or Empty_t, so the repeated call finishes without aggregating again.
  const Tabment pb = prod_at(b, depth + 1);
  const Tabment pa = prod_at(a, depth + 1);
  return mul2_at(pa, pb, depth + 1);
}

// Brings two numbers of which one is a RATIO to one kind, as subtraction
// and division do: an integer becomes n/1, a float on the right becomes a
// ratio, a ratio on the right of a float becomes a float.
std::pair<Tabment, Tabment> ratio_pair(const Tabment& a, const Tabment& b) {
  // Expects two numbers of different kinds, one of them a ratio; the callers have dealt with the
  // other pairs before. The returned pair is of one kind, so minus_numbers and div_numbers call
  // themselves just once more.
  const value_kind ka = a.el().kind(), kb = b.el().kind();
  if (ka == value_kind::Int_v) return {ratio_el(a.el().as_int(), Strint::one()), b};
  if (kb == value_kind::Int_v) return {a, ratio_el(b.el().as_int(), Strint::one())};
  // A float on the left keeps the calculation in floats; the next line does the reverse for a
  // ratio on the left.
  if (ka == value_kind::Float_v) return {a, pzahl_t(b)};
  if (kb == value_kind::Float_v) return {a, to_new_type_t(b, "RATIO")};
  return {a, b};
}

// a - b for two numbers.
Tabment minus_numbers(const Tabment& a, const Tabment& b) {
  const value& x = a.el();
  const value& y = b.el();
  const value_kind kx = x.kind(), ky = y.kind();
  if (kx == value_kind::Int_v && ky == value_kind::Int_v)
    return int_el(Strint::sub(x.as_int(), y.as_int()));
  if (kx == value_kind::Int_v && ky == value_kind::Float_v)
    return float_el(machine_float(x.as_int()) - y.as_float());
  if (kx == value_kind::Float_v && ky == value_kind::Int_v)
    return float_el(x.as_float() - machine_float(y.as_int()));
  if (kx == value_kind::Float_v && ky == value_kind::Float_v)
    return float_el(x.as_float() - y.as_float());
  if (kx == value_kind::Ratio_v && ky == value_kind::Ratio_v) {
    const Types::ratio& p = x.as_ratio();
    const Types::ratio& q = y.as_ratio();
    // Tested before the gcd is taken, which would fail for a zero denominator.
    if (is_zero_int(p.den) || is_zero_int(q.den)) return Types::Empty_t;
    // Example: 3/4 - 1/4 becomes (12 - 4) / 16 = 8/16 and is reduced to 1/2.
    return ratio_by_gcd(Strint::sub(checked_mul(p.num, q.den), checked_mul(q.num, p.den)),
                        checked_mul(p.den, q.den));
  }
  // Reached when exactly one side is a ratio, or when a ratio meets an integer or float; after the
  // conversion one of the branches above applies.
  const auto [ra, rb] = ratio_pair(a, b);
  return minus_numbers(ra, rb);
}

// a / b for two numbers: integers by the integer quotient, floats by the
// machine's division, ratios exactly (a zero part gives Empty_t).
Tabment div_numbers(const Tabment& a, const Tabment& b) {
  const value& x = a.el();
  const value& y = b.el();
  const value_kind kx = x.kind(), ky = y.kind();
  // Two integers stay an integer: 7 divided by 2 gives 3, not the ratio 7/2. To get an exact
  // quotient one side has to be a ratio already.
  if (kx == value_kind::Int_v && ky == value_kind::Int_v)
    return int_el(Strint::div(x.as_int(), y.as_int()));
  if (kx == value_kind::Int_v && ky == value_kind::Float_v)
    return float_el(machine_float(x.as_int()) / y.as_float());
  if (kx == value_kind::Float_v && ky == value_kind::Int_v)
    return float_el(x.as_float() / machine_float(y.as_int()));
  if (kx == value_kind::Float_v && ky == value_kind::Float_v)
    return float_el(x.as_float() / y.as_float());
  if (kx == value_kind::Ratio_v && ky == value_kind::Ratio_v) {
    const Types::ratio& p = x.as_ratio();
    const Types::ratio& q = y.as_ratio();
    // The numerator of the dividend is not among the tests: 0/5 divided by 1/2 goes on to
    // ratio_reduced with 0 and 5 and gives 0/1.
    if (is_zero_int(p.den) || is_zero_int(q.num) || is_zero_int(q.den)) return Types::Empty_t;
    // Multiplies by the reciprocal: 1/2 divided by 3/4 is 4/6, reduced to 2/3. A negative q.num
    // ends up in the denominator, and ratio_reduced moves the sign to the numerator, which is why
    // ratio_by_gcd is not used here.
    return ratio_reduced(checked_mul(p.num, q.den), checked_mul(p.den, q.num));
  }
  const auto [ra, rb] = ratio_pair(a, b);
  return div_numbers(ra, rb);
}

// The shared shape of minus2_t and div2_t: two numbers directly, otherwise
// the aggregate (sum or product) of both sides, b first.
template <class Num, class Agg>
Tabment pairwise_at(const Tabment& a, const Tabment& b, Num num, Agg agg, int depth) {
  // Example for minus2_t: (5, 1) minus 2 is no pair of numbers, so both sides are summed to 6 and
  // 2, and the second call gives 4. With prod_at as agg the same steps serve div2_t. The aggregate
  // is a number or Empty_t, so there is no third call.
  Types::check_depth(depth, "minus2_t/div2_t");
  if (a.kind() == tbt_kind::Empty_t) return Types::Empty_t;
  if (numeric_el(a) && numeric_el(b)) return num(a, b);
  if (b.kind() == tbt_kind::Empty_t) return Types::Empty_t;
  const Tabment gb = agg(b, depth + 1);
  const Tabment ga = agg(a, depth + 1);
  return pairwise_at(ga, gb, num, agg, depth + 1);
}

// ------------------------------------------------- the element-wise frame

// op on every component of the tuple a with b; a itself when nothing changes.
Tabment tuple_with_value(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  return detail::map_tuple(a, [&](const Tabment& x) { return arith_step(f, x, b, depth + 1); });
}

Tabment tuple_with_tuple(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  const auto& la = a.tuple();
  const auto& lb = b.tuple();
  // With strict_tuples one bad component or a difference in length spoils the whole result.
  // Without it, an Empty_t component reaches arith_step like any other and only its own place in
  // the result becomes Empty_t.
  if (f.strict_tuples) {
    if (la.size() != lb.size() || has_empty_component(a) || has_empty_component(b))
      return Types::Empty_t;
  }
  return Types::Tuple_t(Util::locmap2(
      [&](const Tabment& x, const Tabment& y) { return arith_step(f, x, y, depth + 1); }, la.vec(), lb.vec()));
}

Tabment coll_with_value(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  // No value in c means that the elements came back unchanged and the old contents can be shared.
  const std::optional<tabc> c = detail::map_contents(
      [&](const Tabment& x) { return arith_step(f, x, b, depth + 1); }, a.coll_sym(),
      a.coll_contents());
  const scheme& s = a.coll_scheme();
  const scheme s2 = f.coll_value_scheme ? f.coll_value_scheme(s, b) : s;
  // Unchanged elements are not enough to return a: the scheme may still change with b, and then
  // the old contents are put under the new scheme.
  if (!c && same(s, s2)) return a;
  return Types::Coll_t(a.coll_sym(), s2, c ? *c : a.coll_contents());
}

Tabment coll_with_coll(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  tabc c = Types_util::tabc_map2_cont(
      [&](const Tabment& x, const Tabment& y) { return arith_step(f, x, y, depth + 1); },
      a.coll_sym(), a.coll_contents(), b.coll_contents());
  // Without a scheme rule the left collection's scheme is kept; the kind of collection is taken
  // from the left in either case.
  const scheme s = f.coll_pair_scheme ? f.coll_pair_scheme(a.coll_scheme(), b.coll_scheme())
                                      : a.coll_scheme();
  return Types::Coll_t(a.coll_sym(), s, std::move(c));
}

Tabment alt_with_value(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  Tabment u = arith_step(f, a.alt_tbt(), b, depth + 1);
  // Without a scheme rule the list of schemes cannot change, so an unchanged value means that a
  // itself can be returned.
  if (!f.alt_value_scheme) {
    return same(u, a.alt_tbt()) ? a : Types::Alternate_t(a.alt_schemes(), std::move(u));
  }
  std::vector<scheme> sl;
  sl.reserve(a.alt_schemes().size());
  // The scheme of each alternative is adapted, not just the one the present value belongs to,
  // because the list describes all the alternatives the table may hold.
  for (const scheme& s : a.alt_schemes()) sl.push_back(f.alt_value_scheme(s, b));
  return Types::Alternate_t(std::move(sl), std::move(u));
}

Tabment alt_with_alt(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  Tabment u = arith_step(f, a.alt_tbt(), b.alt_tbt(), depth + 1);
  if (!f.alt_pair_scheme) return Types::Alternate_t(a.alt_schemes(), std::move(u));
  const std::vector<scheme>& la = a.alt_schemes();
  const std::vector<scheme>& lb = b.alt_schemes();
  // The lists are matched position by position, and the index into lb below relies on equal
  // lengths; a difference is raised as a failure instead of being cut to the shorter list.
  if (la.size() != lb.size()) Raise::list_map2();
  std::vector<scheme> sl;
  sl.reserve(la.size());
  for (std::size_t i = 0; i < la.size(); ++i) sl.push_back(f.alt_pair_scheme(la[i], lb[i]));
  return Types::Alternate_t(std::move(sl), std::move(u));
}

// The shapes that match: values, a structure with a value, two structures
// of one kind. nullopt for every other pair.
std::optional<Tabment> matching_shapes(const arith_frame& f, const Tabment& a, const Tabment& b,
                                       int depth) {
  // The table is not symmetric: a structure takes a value on the right, but a value on the left
  // with a structure on the right gives nullopt. Tags match nothing here either; arith_step takes
  // them off and tries again.
  const tbt_kind ka = a.kind(), kb = b.kind();
  const bool b_value = kb == tbt_kind::El_tab;
  switch (ka) {
    case tbt_kind::El_tab:
      if (b_value) return f.value_rule(a, b);
      break;
    case tbt_kind::Tuple_t:
      if (b_value) return tuple_with_value(f, a, b, depth);
      if (kb == tbt_kind::Tuple_t) return tuple_with_tuple(f, a, b, depth);
      break;
    case tbt_kind::Coll_t:
      if (b_value) return coll_with_value(f, a, b, depth);
      if (kb == tbt_kind::Coll_t) return coll_with_coll(f, a, b, depth);
      break;
    case tbt_kind::Alternate_t:
      if (b_value) return alt_with_value(f, a, b, depth);
      if (kb == tbt_kind::Alternate_t) return alt_with_alt(f, a, b, depth);
      break;
    default: break;
  }
  return std::nullopt;
}

}  // namespace

// ------------------------------------------------ sums of single values

Tabment plus_el_tab_t(const Tabment& a, const Tabment& b) {
  // Tries the rules in a fixed order: equal number kinds, then texts, then mixed numbers, which
  // are converted and added by a second call.
  if (a.kind() != tbt_kind::El_tab || b.kind() != tbt_kind::El_tab)
    throw Types::Fehler(" plus_el_tab nicht def. ");
  const value& x = a.el();
  const value& y = b.el();
  const value_kind kx = x.kind(), ky = y.kind();
  if (kx == value_kind::Int_v && ky == value_kind::Int_v)
    return int_el(Strint::add(x.as_int(), y.as_int()));
  if (kx == value_kind::Float_v && ky == value_kind::Float_v)
    return float_el(x.as_float() + y.as_float());
  if (kx == value_kind::Ratio_v && ky == value_kind::Ratio_v)
    return ratio_sum(x.as_ratio(), y.as_ratio());
  // A text takes up only another text; with a non-text on the right it comes back unchanged.
  if (is_text_like(kx) && !is_text_like(ky)) return a;
  // The left text fixes the kind of the result. A String_v takes the right text as it is, while
  // the other text kinds give a Stringi_v, for which the right part is made a word first: "ab" and
  // "c d" give "abc d" in the first case and "abc_d" in the second.
  if (kx == value_kind::String_v)
    return Types::El_tab(Types::String_v(x.as_text() + Value_util::string_of_value(y)));
  if (is_text_like(kx)) return Types::El_tab(Types::Stringi_v(x.as_text() + word_text(y)));
  const bool x_frac = kx == value_kind::Float_v || kx == value_kind::Ratio_v;
  const bool y_frac = ky == value_kind::Float_v || ky == value_kind::Ratio_v;
  // A short way for integers that a double can hold exactly. When exact_double gives nothing, the
  // general conversion below takes over.
  if (kx == value_kind::Int_v && ky == value_kind::Float_v)
    if (const std::optional<double> d = exact_double(x)) return float_el(*d + y.as_float());
  if (ky == value_kind::Int_v && kx == value_kind::Float_v)
    if (const std::optional<double> d = exact_double(y)) return float_el(x.as_float() + *d);
  // The integer takes on the kind of the other operand, and the second call finds equal kinds.
  // Example: 2 + 1/3 becomes 2/1 + 1/3 and gives 7/3.
  if (kx == value_kind::Int_v && y_frac)
    return plus_el_tab_t(Value_util::to_new_el_type(nullptr, a, Types_util::type_v(y)), b);
  if (ky == value_kind::Int_v && x_frac)
    return plus_el_tab_t(a, Value_util::to_new_el_type(nullptr, b, Types_util::type_v(x)));
  // As in multiplication, the left operand decides: a float plus a ratio is a float, a ratio plus
  // a float is a ratio.
  if (kx == value_kind::Float_v && ky == value_kind::Ratio_v) return plus_el_tab_t(a, pzahl_t(b));
  if (kx == value_kind::Ratio_v && ky == value_kind::Float_v)
    return plus_el_tab_t(a, to_new_type_t(b, "RATIO"));
  // What is left over, such as a number plus a text, returns the left operand. sum_at relies on
  // this: a text among the parts leaves the running sum as it was.
  return a;
}

// ------------------------------------------------------------- aggregates

Tabment sum_t(const Tabment& t) { return sum_at(t, 0); }
// Like the other entry functions of this group, starts the depth count at 0; the recursion hands
// it on increased by one.
Tabment plus2_t(const Tabment& a, const Tabment& b) { return plus2_at(a, b, 0); }
Tabment prod_t(const Tabment& t) { return prod_at(t, 0); }
Tabment mul2_t(const Tabment& a, const Tabment& b) { return mul2_at(a, b, 0); }

// The difference of two totals, not an element-wise subtraction: both sides are reduced by sum_at
// before minus_numbers is applied.
Tabment minus2_t(const Tabment& a, const Tabment& b) {
  return pairwise_at(a, b, minus_numbers, sum_at, 0);
}

// Here both sides are reduced by prod_at, so dividing by the tuple (2, 3) divides by 6.
Tabment div2_t(const Tabment& a, const Tabment& b) {
  return pairwise_at(a, b, div_numbers, prod_at, 0);
}

// ------------------------------------------------- the element-wise frame

Tabment arith_step(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  // Takes one step of an element-wise operator and calls itself, through the shape helpers, for
  // the parts. The order of the rules matters: Empty_t cases, the operator's own rules, matching
  // shapes, the right tag, the left tag, and last the vector rule.
  Types::check_depth(depth, "arith_step");
  if (f.zero_divisor && Scheme_util::is_zero(b)) return Types::Empty_t;
  if (a.kind() == tbt_kind::Empty_t || b.kind() == tbt_kind::Empty_t) return Types::Empty_t;
  // Asked before the shapes so that an operator can claim pairs the general rules would treat
  // otherwise; plus_own does so for two tallies, which would be added element by element below.
  // nullopt means that the rule does not apply.
  if (f.own) {
    if (std::optional<Tabment> r = f.own(f, a, b, depth)) return std::move(*r);
  }
  if (std::optional<Tabment> r = matching_shapes(f, a, b, depth)) return std::move(*r);
  // The right tag is taken off before the left one and does not come back. With tags X and Y that
  // no own rule claims and X not dropped, X(3) + Y(4) becomes X(3) + 4 and then X(7).
  if (b.kind() == tbt_kind::Tag0) return arith_step(f, a, b.tag_tbt(), depth + 1);
  if (a.kind() == tbt_kind::Tag0) {
    // The operator may declare certain left tags as lost; the result then stands without the tag,
    // even if the value is unchanged.
    if (f.drops_left_tag && f.drops_left_tag(a.tag_name()))
      return arith_step(f, a.tag_tbt(), b, depth + 1);
    Tabment u = arith_step(f, a.tag_tbt(), b, depth + 1);
    return same(u, a.tag_tbt()) ? a : Types::Tag0(a.tag_name(), std::move(u));
  }
  // The last resort, for shapes that do not fit together, such as a collection plus a tuple of
  // values; it pairs the operands by columns.
  if (f.vector && is_eletup_t(b)) return f.vector(a, b, depth + 1);
  throw Types::Fehler(f.undefined);
}

namespace {

// The single number t holds, alone or under one tag; null for anything else.
const Tabment* single_number(const Tabment& t) {
  // Looks below one tag only; two nested tags give null and leave the pair to the full walk. The
  // pointer leads into t, so it is valid no longer than t, and it equals &t just when there is no
  // tag.
  const Tabment* v = t.kind() == tbt_kind::Tag0 ? &t.tag_tbt() : &t;
  return v->kind() == tbt_kind::El_tab && is_number(v->el().kind()) ? v : nullptr;
}

}  // namespace

// Whichever way the left tag goes, what lies below it is the value rule's
// result (the tagged operand's own value where that is the result).
std::optional<Tabment> arith_numbers_value(const arith_frame& f, const Tabment& a, const Tabment& b) {
  // nullopt says that the pair does not belong on this short way, which is different from an
  // Empty_t result.
  const Tabment* x = single_number(a);
  if (x == nullptr) return std::nullopt;
  const Tabment* y = single_number(b);
  if (y == nullptr) return std::nullopt;
  if (f.zero_divisor && Scheme_util::is_zero(*y)) return Types::Empty_t;
  return f.value_rule(*x, *y);
}

// The frame's walk for two such numbers: a zero divisor gives Empty_t first;
// no own rule applies; a tag on the right is passed over; a tag on the left
// is dropped or kept over the value rule's result (the tagged operand itself
// where that result is its value).
std::optional<Tabment> arith_numbers(const arith_frame& f, const Tabment& a, const Tabment& b) {
  std::optional<Tabment> u = arith_numbers_value(f, a, b);
  // For a zero divisor the Empty_t goes out without the left tag, as in arith_step, where that
  // test comes before any tag is taken off.
  if (!u || (f.zero_divisor && Scheme_util::is_zero(*single_number(b)))) return u;
  const Tabment* x = single_number(a);
  // x points at a itself when a has no tag, so there is nothing to put back.
  if (x == &a || (f.drops_left_tag && f.drops_left_tag(a.tag_name()))) return u;
  // Returns the tagged operand itself instead of building an equal Tag0 around the same value.
  if (same(*u, *x)) return a;
  return Types::Tag0(a.tag_name(), std::move(*u));
}

// A single value or Empty_t, bare or under one tag, is returned at once and spared the call of
// norm_t; everything else goes through it.
Tabment norm_numbers(Tabment t) {
  const Tabment& v = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (v.kind() == tbt_kind::El_tab || v.kind() == tbt_kind::Empty_t) return t;
  return norm_t(t);
}

// --------------------------------------------------------------- addition

namespace {

const char* const plus_undefined = "<Tab_oper.plus_t> Addition (+) nicht definiert";

// The test for an empty name comes before the first character is read.
bool underscore_tag(const Tabment& t) {
  return t.kind() == tbt_kind::Tag0 && !t.tag_name().empty() && t.tag_name()[0] == '_';
}

// The rules of addition that come before the shapes: strokes and tallies,
// and the number-format tags below a text.
std::optional<Tabment> plus_own(const arith_frame& f, const Tabment& a, const Tabment& b,
                                int depth) {
  // Returns nullopt for whatever is no special case, and arith_step goes on with the shapes. Where
  // a rule applies, the right operand is converted to fit the left one and the pair is sent
  // through arith_step again.
  const tbt_kind kb = b.kind();
  if (a.kind() == tbt_kind::El_tab) {
    const value_kind ka = a.el().kind();
    if (kb == tbt_kind::El_tab) {
      // The stroke on the left counts as one and the result is a tally: a stroke plus 4 gives
      // bar_t(5).
      if (ka == value_kind::Bar && b.el().kind() == value_kind::Int_v)
        return bar_t(Velk_int::int_of_big_int(b.el().as_int()) + 1);
      // With the integer on the left the result is an integer, so the stroke is converted. Left to
      // the value rule, this pair would return the integer unchanged.
      if (ka == value_kind::Int_v && b.el().kind() == value_kind::Bar)
        return arith_step(f, a, zahl_t(b), depth + 1);
      return std::nullopt;
    }
    if (kb == tbt_kind::Coll_t) {
      // A tally on the right is turned into its number first, since no shape rule takes a value
      // with a collection.
      if (ka == value_kind::Int_v && is_bar_coll(b)) return arith_step(f, a, zahl_t(b), depth + 1);
      return std::nullopt;
    }
    if (kb == tbt_kind::Tag0 && (ka == value_kind::String_v || ka == value_kind::Stringi_v) &&
        underscore_tag(b)) {
      // The tagged value is turned into a word so that it can be appended to the text. Otherwise
      // arith_step would pass over the tag and add the bare value, and a number below it would
      // leave the text unchanged.
      Tabment w = wort_t(b);
      // A tag that begins with "_" but is no format tag stays in place, and
      // adding it again would never end.
      if (underscore_tag(w)) throw Types::Fehler(plus_undefined);
      return arith_step(f, a, w, depth + 1);
    }
    return std::nullopt;
  }
  if (!is_bar_coll(a)) return std::nullopt;
  if (kb == tbt_kind::El_tab) {
    // The left side is made of strokes here, so the value is turned into strokes as well, and the
    // next call meets two collections.
    Tabment strokes = barl_t(b);
    // Only integers and strokes become tallies; any other value would come
    // back unchanged and be added again without end.
    if (strokes.kind() != tbt_kind::Coll_t) throw Types::Fehler(plus_undefined);
    return arith_step(f, a, strokes, depth + 1);
  }
  // Two tallies add their lengths: 3 strokes and 2 strokes give bar_t(5). Without this rule
  // coll_with_coll would pair the strokes one with another.
  if (kb == tbt_kind::Coll_t && is_tally(a) && is_bar_coll(b))
    return bar_t(Cmp_tab::tabc_len(a.coll_contents()) + Cmp_tab::tabc_len(b.coll_contents()));
  return std::nullopt;
}

// Declared ahead because vec_plus needs the frame for its single values and the frame in turn
// holds vec_plus.
const arith_frame& plus_frame();

// Adds by position, matching the operands by their number of columns instead of their nesting.
// Wrappers around an operand are opened as long as the column counts agree; where they do not, the
// answer is Empty_t rather than a failure.
Tabment vec_plus(const Tabment& a, const Tabment& b, int depth) {
  Types::check_depth(depth, "vec_plus1");
  // One for each operand: the columns of a part are counted with the one belonging to the operand
  // it came from, so da goes with parts of a and db with parts of b.
  lazy_dtd da(a), db(b);
  const tbt_kind ka = a.kind(), kb = b.kind();
  const bool b_single = kb == tbt_kind::Tuple_t && b.tuple().size() == 1;
  if (ka == tbt_kind::El_tab) {
    // Two single values end the recursion and are added by the ordinary rules, strokes and texts
    // included.
    if (kb == tbt_kind::El_tab) return arith_step(plus_frame(), a, b, depth + 1);
    if (kb == tbt_kind::Tuple_t) {
      if (b_single && cols(b.tuple()[0], db) == cols(a, da))
        return vec_plus(a, b.tuple()[0], depth + 1);
      return Types::Empty_t;
    }
    if (kb == tbt_kind::Tag0) {
      if (cols(b.tag_tbt(), db) == cols(a, da)) return vec_plus(a, b.tag_tbt(), depth + 1);
      return Types::Empty_t;
    }
  }
  // A tuple with one component is opened on the right for structured left operands too. This has
  // to come before the split by columns below, which passes on such tuples.
  if (b_single && cols(b.tuple()[0], db) == cols(a, da)) return vec_plus(a, b.tuple()[0], depth + 1);
  if (ka == tbt_kind::Empty_t) return Types::Empty_t;
  const bool a_unit = ka == tbt_kind::Tuple_t && a.tuple().empty();
  // An empty tuple on the left fails if b has no columns either; with columns in b it gives
  // Empty_t in the Tuple_t case below.
  if (a_unit && cols(b, db) == 0) throw Types::Fehler("not of number type6");
  if (kb == tbt_kind::Tag0 && cols(b.tag_tbt(), db) == cols(a, da))
    return vec_plus(a, b.tag_tbt(), depth + 1);
  switch (ka) {
    case tbt_kind::Tuple_t: {
      const auto& l = a.tuple();
      if (l.empty()) return Types::Empty_t;
      // A left tuple with one component is opened, and the result is the bare sum without the
      // tuple around it.
      if (l.size() == 1 && cols(l[0], da) == cols(b, da)) return vec_plus(l[0], b, depth + 1);
      if (kb != tbt_kind::Tuple_t) return Types::Empty_t;
      // The first component takes as many values of b as it has columns, the remaining components
      // share the rest. For (1, 2, 3) and (10, 20, 30), k is 1: 1 meets (10) and gives 11, (2, 3)
      // meets (20, 30) and gives (22, 33), and the result is the pair of both.
      const int64_t k = cols(l[0], da);
      const std::vector<Tabment> rest(l.begin() + 1, l.end());
      // The rest is added before the first component, which decides whose failure is raised when
      // both would fail.
      Tabment second = vec_plus(Types::Tuple_t(rest), Types::Tuple_t(lasts(b.tuple().vec(), k)), depth + 1);
      Tabment first = vec_plus(l[0], Types::Tuple_t(firsts(b.tuple().vec(), k)), depth + 1);
      return Types::Tuple_t({std::move(first), std::move(second)});
    }
    case tbt_kind::Coll_t: {
      // Compared by the scheme and not by an element, so the answer is the same for a collection
      // without elements. Each element is then added to the whole of b.
      if (cols_s(a.coll_scheme(), da) != cols(b, db)) return Types::Empty_t;
      const std::optional<tabc> c = detail::map_contents(
          [&](const Tabment& x) { return vec_plus(x, b, depth + 1); }, a.coll_sym(),
          a.coll_contents());
      return c ? Types::Coll_t(a.coll_sym(), a.coll_scheme(), *c) : a;
    }
    case tbt_kind::Alternate_t: {
      // No column test here; the call on the inner value makes its own.
      Tabment u = vec_plus(a.alt_tbt(), b, depth + 1);
      return same(u, a.alt_tbt()) ? a : Types::Alternate_t(a.alt_schemes(), std::move(u));
    }
    case tbt_kind::Tag0: {
      // Unlike arith_step, this keeps the left tag whatever its name, since drops_left_tag is not
      // asked.
      if (cols(a.tag_tbt(), da) != cols(b, db)) return Types::Empty_t;
      Tabment u = vec_plus(a.tag_tbt(), b, depth + 1);
      return same(u, a.tag_tbt()) ? a : Types::Tag0(a.tag_name(), std::move(u));
    }
    default: return Types::Empty_t;
  }
}

const arith_frame& plus_frame() {
  // Built on the first call and shared from then on. strict_tuples and zero_divisor are not set,
  // so addition runs with the defaults of arith_frame for them.
  static const arith_frame f = [] {
    arith_frame r;
    r.undefined = plus_undefined;
    r.own = plus_own;
    r.value_rule = plus_el_tab_t;
    r.coll_value_scheme = scheme_with_value;
    r.coll_pair_scheme = plus_s;
    r.alt_value_scheme = scheme_with_value;
    r.alt_pair_scheme = plus_s;
    r.drops_left_tag = Types_util::is_format_tag_remove_on_change;
    r.vector = vec_plus;
    return r;
  }();
  return f;
}

}  // namespace

namespace plus_t_ {
const arith_frame& frame() { return plus_frame(); }
// The bare walk without normalisation; Tab_oper::plus_t below puts norm_t on top of it.
Tabment plus_t(const Tabment& a, const Tabment& b) { return arith_step(plus_frame(), a, b, 0); }
Tabment vec_plus1(const Tabment& a, const Tabment& b) { return vec_plus(a, b, 0); }
}  // namespace plus_t_

Tabment plus_t(const Tabment& a, const Tabment& b) {
  // Two numbers, each bare or under one tag, take the short way, which avoids the walk and in the
  // usual case norm_t as well. Everything else goes through the full frame.
  if (std::optional<Tabment> r = arith_numbers(plus_frame(), a, b)) return norm_numbers(std::move(*r));
  return norm_t(plus_t_::plus_t(a, b));
}

// Both integers reach the value rule through the frame (a tag that is no
// format tag is kept on the left and passed over on the right), which adds
// them; plus_t then holds the sum under the left operand's tag, if any.
bool plus_int_cells_sum(const Tabment& a, const Tabment& b, Strint::t& sum) {
  const auto integer = [](const Tabment& t) -> const value* {
    // A format tag is not opened, unlike in single_number, because such a tag may be dropped from
    // the result. The pair is then refused and has to be added by plus_t.
    const Tabment& v = t.kind() == tbt_kind::Tag0 && !Types_util::is_format_tag(t.tag_name()) ? t.tag_tbt() : t;
    return v.kind() == tbt_kind::El_tab && v.el().kind() == value_kind::Int_v ? &v.el() : nullptr;
  };
  const value* x = integer(a);
  const value* y = integer(b);
  // On false, sum has not been touched.
  if (x == nullptr || y == nullptr) return false;
  sum = Strint::add(x->as_int(), y->as_int());
  return true;
}

// The sum comes back without the left operand's tag, so a caller that wants the result of plus_t
// has to put that tag back. nullopt means that the pair needs plus_t itself.
std::optional<Tabment> plus_int_cells(const Tabment& a, const Tabment& b) {
  Strint::t sum;
  if (!plus_int_cells_sum(a, b, sum)) return std::nullopt;
  return int_el(std::move(sum));
}

}  // namespace Tab_oper
