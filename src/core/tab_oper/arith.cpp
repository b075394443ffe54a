// Element-wise comparison, negation and powers, and the operators of two
// operands that run on the element-wise frame of add.cpp: subtraction,
// multiplication, division and the integer operators.
#include "core/tab_oper/arith.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith_detail.hpp"
#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/counts.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/stats.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

// ------------------------------------------------- size of exact integers

namespace detail {

// The callers rely on this not returning: right after the call they go on to the very
// multiplication or power that is to be avoided.
void too_many_digits(const char* what) {
  throw Types::Fehler(std::string(what) + ": Ergebnis zu gross (mehr als " + std::to_string(max_int_digits) +
                      " Ziffern)");
}

// Decides from the sizes alone wherever it can, so that a product far beyond the limit is refused
// before any work goes into it. Only products close to the limit are computed first and counted
// afterwards.
Strint::t checked_mul(const Strint::t& a, const Strint::t& b, const char* what) {
  int64_t m = 0;
  // Only the answer of inline_value matters here; the machine value it stores in m is not used.
  if (Strint::inline_value(a, m) || Strint::inline_value(b, m)) {
    // One factor of at most 19 digits: only the other can pass the limit.
    const Strint::t& other = Strint::inline_value(a, m) ? b : a;
    // A factor below 10^19 times one below 10^(limit-20) stays below 10^(limit-1). The bound is
    // itself a very large number, so it is built once and kept.
    static const Strint::t near_limit = Velk_int::power_int_positive_int(10, max_int_digits - 20);
    if (Strint::compare(Strint::abs(other), near_limit) < 0) return Strint::mul(a, b);
  } else {
    // Two factors below 10^(limit/2) give a product below 10^limit.
    static const Strint::t half_limit = Velk_int::power_int_positive_int(10, max_int_digits / 2);
    // Where the limit is odd the halved exponent is rounded down, which keeps the product of two
    // such factors below the limit all the same.
    if (Strint::compare(Strint::abs(a), half_limit) < 0 && Strint::compare(Strint::abs(b), half_limit) < 0)
      return Strint::mul(a, b);
  }
  // A product of factors of da and db digits has da + db - 1 or da + db.
  const int64_t digits = Strint::digits(Strint::abs(a)) + Strint::digits(Strint::abs(b));
  // Even the shorter of the two possible lengths is too long, so nothing needs multiplying.
  // Example of the two lengths: 100 * 100 has 3 + 3 - 1 = 5 digits, 999 * 999 = 998001 has 6.
  if (digits - 1 > max_int_digits) too_many_digits(what);
  Strint::t r = Strint::mul(a, b);
  // Digits are counted only if the longer possible length passes the limit; otherwise the result
  // fits without a look.
  if (digits > max_int_digits && Strint::digits(Strint::abs(r)) > max_int_digits) too_many_digits(what);
  return r;
}

// Expects y to be zero or more; value_power sends negative exponents elsewhere. Like checked_mul
// it tries to refuse by estimate before computing.
Strint::t checked_pot(const Strint::t& x, const Strint::t& y, const char* what) {
  const Strint::t mag = Strint::abs(x);
  // The powers of 0, 1 and -1 never have more than one digit, so they are answered before the
  // exponent is limited; a huge exponent is fine for them.
  if (Strint::compare(mag, Strint::one()) <= 0) return Strint::pot(x, y);
  // Every base of 2 or more gives more than 0.3 digits per unit of the power.
  if (Strint::compare(y, Velk_int::big_int_of_int(4 * max_int_digits)) > 0) too_many_digits(what);
  // The test above has bounded y by 4 * max_int_digits, so it fits a machine integer here.
  const double e = static_cast<double>(Velk_int::int_of_big_int(y));
  int64_t m = 0;
  if (Strint::inline_value(mag, m)) {
    // A power m^e has floor(e * log10 m) + 1 digits: 2^10 gives 3.01, hence 4 digits, as in 1024.
    // Reaching the limit in this product therefore means at least one digit too many.
    if (e * std::log10(static_cast<double>(m)) >= static_cast<double>(max_int_digits)) too_many_digits(what);
    return Strint::pot(x, y);
  }
  // A base of d digits lies in [10^(d-1), 10^d): the power has between
  // y (d - 1) + 1 and y d digits; in between, the result tells.
  const double d = static_cast<double>(Strint::digits(mag));
  // This is the smallest possible length less one: 1000^2 with d = 4 has 2 * 3 + 1 = 7 digits. If
  // that already passes the limit, the power is not computed.
  if (e * (d - 1) >= static_cast<double>(max_int_digits)) too_many_digits(what);
  Strint::t r = Strint::pot(x, y);
  // Between the two bounds only the finished power can tell; when even y d digits fit, counting is
  // skipped.
  if (e * d > static_cast<double>(max_int_digits) && Strint::digits(Strint::abs(r)) > max_int_digits)
    too_many_digits(what);
  return r;
}

}  // namespace detail

using Types::ratio;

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
using detail::is_zero_int;
using detail::lazy_dtd;
using detail::machine_float;
using detail::map_coll;
using detail::map_tuple;
using detail::ratio01;
using detail::ratio_el;
using detail::max_int_digits;
using detail::same;
using detail::scheme_with_value;
using detail::too_many_digits;
using detail::untag;
using detail::with_alt;
using detail::with_tag;

Tabment bool_el(bool b) { return Types::El_tab(Types::Bool_v(b)); }

// Structural equality with the integer 0, as the zero tests of the quotient
// rows make it.
bool is_int0(const Strint::t& n) { return n == Strint::zero(); }

bool is_text_or_word(value_kind k) { return k == value_kind::String_v || k == value_kind::Stringi_v; }

int64_t machine(const Strint::t& n) { return Velk_int::int_of_big_int(n); }

// A text that holds a blank stays a TEXT, any other becomes a WORT.
Tabment text_or_word(std::string s) {
  if (s.find(' ') != std::string::npos) return Types::El_tab(Types::String_v(std::move(s)));
  return Types::El_tab(Types::Stringi_v(std::move(s)));
}

// Counts the elements without asking what they are, so the callers test with is_tally or
// is_bar_coll first.
int64_t strokes(const Tabment& t) { return Cmp_tab::tabc_len(t.coll_contents()); }

// The integer a value converts to, as a machine integer.
int64_t machine_zahl(const Tabment& b) { return machine(zahl_t(b).el().as_int()); }

// --------------------------------------------------------- exact ratios

// n/d divided by the greatest common divisor of both; a zero numerator is
// RATIO 0/1. The denominator is not zero.
Tabment reduced(const Strint::t& n, const Strint::t& d) {
  if (is_zero_int(n)) return ratio01();
  // For 6/8 the divisor is 2 and the result 3/4.
  const Strint::t g = Velk_int::gcd_big_int(n, d);
  return ratio_el(Strint::div(n, g), Strint::div(d, g));
}

Tabment ratio_diff(const ratio& x, const ratio& y) {
  // A zero denominator on either side gives Empty_t and not a Fehler. This also keeps the zero out
  // of reduced, which needs a denominator other than zero.
  if (is_zero_int(x.den) || is_zero_int(y.den)) return Types::Empty_t;
  // Over the common denominator: 1/2 - 1/3 becomes (1*3 - 1*2) / (2*3) = 1/6. The second product
  // is negated by inv and added.
  const Strint::t n = Strint::add(checked_mul(x.num, y.den), Strint::inv(checked_mul(y.num, x.den)));
  return reduced(n, checked_mul(x.den, y.den));
}

// Product and quotient work on non-negative numerators: two negative ones
// cancel, a single one is put back on the result.
template <class Op>
Tabment signed_ratio(const ratio& x, const ratio& y, Op op, const char* wrong) {
  // For two negative operands the results of op stand as they are, Empty_t included.
  if (is_neg_int(x.num) && is_neg_int(y.num))
    return op({Strint::inv(x.num), x.den}, {Strint::inv(y.num), y.den});
  // For -1/2 * 3/4 op sees 1/2 and 3/4 and gives 3/8; the sign is put back afterwards, giving
  // -3/8.
  const Tabment r = op({Strint::abs(x.num), x.den}, {Strint::abs(y.num), y.den});
  // op can hand back Empty_t, which has no numerator to negate, so the text passed in by the
  // caller is thrown.
  if (!el_of(r, value_kind::Ratio_v)) throw Types::Fehler(wrong);
  return ratio_el(Strint::inv(r.el().as_ratio().num), r.el().as_ratio().den);
}

Tabment ratio_prod(const ratio& x, const ratio& y) {
  // signed_ratio calls this function again, but with numerators that are zero or more, so the
  // second call passes this test and the recursion ends.
  if (is_neg_int(x.num) || is_neg_int(y.num)) return signed_ratio(x, y, ratio_prod, "falsches Ergebnis mul_t");
  if (is_zero_int(x.den) || is_zero_int(y.den)) return Types::Empty_t;
  return reduced(checked_mul(x.num, y.num), checked_mul(x.den, y.den));
}

Tabment ratio_quot(const ratio& x, const ratio& y) {
  if (is_neg_int(x.num) || is_neg_int(y.num)) return signed_ratio(x, y, ratio_quot, "falsches Ergebnis div_t");
  // A zero numerator in y makes the divisor zero, so it gives Empty_t just like a zero
  // denominator.
  if (is_zero_int(x.den) || is_zero_int(y.num) || is_zero_int(y.den)) return Types::Empty_t;
  // Multiplies by the reciprocal: 1/2 divided by 3/4 is (1*4) / (2*3) = 4/6, reduced to 2/3.
  return reduced(checked_mul(x.num, y.den), checked_mul(x.den, y.num));
}

}  // namespace

// =============================================== element-wise comparison

namespace {

[[noreturn]] void rel_undefined() { throw Types::Fehler("rel_t nicht definiert"); }

scheme rel_s_at(const scheme& sa, const scheme& sb, int depth);

// The value enters as the scheme of its base type, so one set of scheme rules covers values and
// structures on the right.
scheme rel_s_with_value(const scheme& s, const Tabment& b, int depth) {
  return rel_s_at(s, Types::Inj(Types_util::type_v(b.el())), depth);
}

std::vector<scheme> rel_s_each(const std::vector<scheme>& l, const scheme& sb, int depth) {
  std::vector<scheme> r;
  r.reserve(l.size());
  for (const scheme& s : l) r.push_back(rel_s_at(s, sb, depth + 1));
  return r;
}

std::vector<scheme> rel_s_pairs(const std::vector<scheme>& la, const std::vector<scheme>& lb,
                                int depth) {
  return Util::locmap2([depth](const scheme& x, const scheme& y) { return rel_s_at(x, y, depth + 1); },
                       la, lb);
}

// Works out the scheme that goes with the result of rel_walk and has to follow the same cases:
// BOOL where values are compared, the old scheme where they are left alone. The scheme (ZAHL,
// TEXT) against ZAHL gives (BOOL, TEXT).
scheme rel_s_at(const scheme& sa, const scheme& sb, int depth) {
  Types::check_depth(depth, "rel_s");
  const bool sb_inj = sb.kind() == scheme_kind::Inj;
  const bool sb_base = sb_inj && Value_util::is_value_name(sb.inj_name());
  switch (sa.kind()) {
    case scheme_kind::Empty_s: return sa;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: break;
    case scheme_kind::Inj:
      if (!sb_inj) break;
      // Names are compared by their coarse class from grob_n, just as similar_v does for the
      // values. If the two tests drifted apart, a collection could hold booleans under a scheme
      // that does not say BOOL.
      if (sb_base && grob_n(sa.inj_name()) == grob_n(sb.inj_name())) return Types::Inj("BOOL");
      return sa;
    case scheme_kind::Coll_s:
      if (sb.kind() == scheme_kind::Coll_s)
        return Types::Coll_s(sa.coll_sym(), rel_s_at(sa.coll_elem(), sb.coll_elem(), depth + 1));
      if (sb_base) return Types::Coll_s(sa.coll_sym(), rel_s_at(sa.coll_elem(), sb, depth + 1));
      // A name on the right that is no base type gives nothing to compare with, so the left scheme
      // stays as it is.
      if (sb_inj) return sa;
      break;
    case scheme_kind::Tuple_s:
      if (sb_base) return Types::Tuple_s(rel_s_each(sa.schemes(), sb, depth));
      if (sb.kind() == scheme_kind::Tuple_s) return Types::Tuple_s(rel_s_pairs(sa.schemes(), sb.schemes(), depth));
      if (sb_inj) return sa;
      break;
    case scheme_kind::Alternate_s:
      if (sb_base) return Types::Alternate_s(rel_s_each(sa.schemes(), sb, depth));
      if (sb.kind() == scheme_kind::Alternate_s)
        return Types::Alternate_s(rel_s_pairs(sa.schemes(), sb.schemes(), depth));
      if (sb_inj) return sa;
      break;
  }
  // Reached by each break above, that is for mixed schemes and for shapes that do not match.
  throw Types::Fehler("rel_s");
}

Tabment rel_walk(const relation& rel, const Tabment& a, const Tabment& b0, int depth) {
  Types::check_depth(depth, "rel_t");
  // The order of these tests counts. An empty a wins over anything in b, and a tag of a is put
  // around the result even where b is empty, because that test comes after the tag is handled.
  if (a.kind() == tbt_kind::Empty_t) return a;
  const Tabment& b = untag(b0);
  if (a.kind() == tbt_kind::Tag0) return with_tag(a, rel_walk(rel, a.tag_tbt(), b, depth + 1));
  if (b.kind() == tbt_kind::Empty_t) return b;
  const auto with_b = [&](const Tabment& x) { return rel_walk(rel, x, b, depth + 1); };
  const auto pair = [&](const Tabment& x, const Tabment& y) { return rel_walk(rel, x, y, depth + 1); };
  const tbt_kind kb = b.kind();
  switch (a.kind()) {
    case tbt_kind::El_tab:
      if (kb != tbt_kind::El_tab) rel_undefined();
      // A value that is not comparable with b stays in the result unchanged instead of becoming
      // false or raising a Fehler.
      return similar_v(a.el(), b.el()) ? rel(a, b) : a;
    case tbt_kind::Tuple_t:
      if (kb == tbt_kind::El_tab) return map_tuple(a, with_b);
      if (kb == tbt_kind::Tuple_t) return Types::Tuple_t(Util::locmap2(pair, a.tuple().vec(), b.tuple().vec()));
      rel_undefined();
    case tbt_kind::Coll_t:
      if (kb == tbt_kind::El_tab) {
        // No contents come back when the map changed nothing. If the scheme is unchanged too, a
        // itself is returned; otherwise the old contents are put under the new scheme.
        const std::optional<tabc> c = detail::map_contents(with_b, a.coll_sym(), a.coll_contents());
        const scheme s = rel_s_with_value(a.coll_scheme(), b, depth + 1);
        if (!c && same(s, a.coll_scheme())) return a;
        return Types::Coll_t(a.coll_sym(), s, c ? *c : a.coll_contents());
      }
      if (kb == tbt_kind::Coll_t) {
        // Contents are compared before the scheme is worked out, so a mismatch among the elements
        // is reported by the walk and not by rel_s.
        tabc c = Types_util::tabc_map2_cont(pair, a.coll_sym(), a.coll_contents(), b.coll_contents());
        return Types::Coll_t(a.coll_sym(), rel_s_at(a.coll_scheme(), b.coll_scheme(), depth + 1),
                             std::move(c));
      }
      rel_undefined();
    case tbt_kind::Alternate_t:
      if (kb == tbt_kind::El_tab) {
        // The value comes before the schemes here as well, so that Fehler raised inside the
        // contents come first.
        Tabment u = with_b(a.alt_tbt());
        return Types::Alternate_t(rel_s_each(a.alt_schemes(), Types::Inj(Types_util::type_v(b.el())), depth),
                                  std::move(u));
      }
      if (kb == tbt_kind::Alternate_t) {
        Tabment u = pair(a.alt_tbt(), b.alt_tbt());
        return Types::Alternate_t(rel_s_pairs(a.alt_schemes(), b.alt_schemes(), depth), std::move(u));
      }
      rel_undefined();
    default: break;
  }
  rel_undefined();
}

// Tells whether two schemes match place by place in their coarse types. It answers false only for
// base types of different classes; shapes that do not correspond raise a Fehler.
bool similar_dtd_at(const scheme& sa, const scheme& sb, const Types::dtd& d, int depth) {
  Types::check_depth(depth, "similar_dtd");
  const scheme_kind ka = sa.kind(), kb = sb.kind();
  if (ka == scheme_kind::Inj && kb == scheme_kind::Inj) {
    const bool base_a = Value_util::is_value_name(sa.inj_name());
    const bool base_b = Value_util::is_value_name(sb.inj_name());
    if (base_a && base_b) return similar_s(sa, sb);
    // A name that is no base type is looked up in the dtd once. If it does not lead to a base
    // type, similar_s throws. Two such names are not resolved against each other but refused
    // below.
    if (base_b) return similar_s(Scheme_util::type_n(sa.inj_name(), d), sb);
    if (base_a) return similar_s(sa, Scheme_util::type_n(sb.inj_name(), d));
    throw Types::Fehler("similar_dtd");
  }
  if (ka == scheme_kind::Coll_s && kb == scheme_kind::Coll_s)
    return similar_dtd_at(sa.coll_elem(), sb.coll_elem(), d, depth + 1);
  if ((ka == scheme_kind::Tuple_s && kb == scheme_kind::Tuple_s) ||
      (ka == scheme_kind::Alternate_s && kb == scheme_kind::Alternate_s)) {
    // All pairs are worked out before the first false is looked for, so a Fehler in a later pair
    // is thrown even where an earlier pair already differs.
    const std::vector<bool> r = Util::locmap2(
        [&](const scheme& x, const scheme& y) { return similar_dtd_at(x, y, d, depth + 1); },
        sa.schemes(), sb.schemes());
    for (const bool x : r) {
      if (!x) return false;
    }
    return true;
  }
  throw Types::Fehler("similar_dtd");
}

}  // namespace

Tabment rel_t(const relation& rel, const Tabment& a, const Tabment& b) {
  return rel_walk(rel, a, b, 0);
}

namespace rel_t_ {
Tabment hilf(const relation& rel, const Tabment& a, const Tabment& b) { return rel_walk(rel, a, b, 0); }
scheme rel_s(const scheme& sa, const scheme& sb) { return rel_s_at(sa, sb, 0); }
}  // namespace rel_t_

Tabment eq_new2(const Tabment& a, const Tabment& b) { return rel_t(eq_new, a, b); }
Tabment lt_new2(const Tabment& a, const Tabment& b) { return rel_t(lt_new, a, b); }
Tabment le_new2(const Tabment& a, const Tabment& b) { return rel_t(le_new, a, b); }
Tabment gt_new2(const Tabment& a, const Tabment& b) { return rel_t(gt_new, a, b); }
Tabment ge_new2(const Tabment& a, const Tabment& b) { return rel_t(ge_new, a, b); }
Tabment ne_new2(const Tabment& a, const Tabment& b) { return rel_t(ne_new, a, b); }

// Order numbers belong to the texts here as they do in grob_n, so that the
// values a walk compares are the places its result scheme marks BOOL.
bool similar_v(const value& a, const value& b) {
  return grob_n(Types_util::type_v(a)) == grob_n(Types_util::type_v(b));
}

bool similar_s(const scheme& sa, const scheme& sb) {
  const auto base = [](const scheme& s) {
    return s.kind() == scheme_kind::Inj && Value_util::is_value_name(s.inj_name());
  };
  // The test comes first because the names can be compared only for base types; anything
  // structured or named otherwise is refused, not answered with false.
  if (!base(sa) || !base(sb)) throw Types::Fehler(" similar_s");
  return grob_n(sa.inj_name()) == grob_n(sb.inj_name());
}

bool similar_dtd(const scheme& sa, const scheme& sb, const Types::dtd& d) {
  return similar_dtd_at(sa, sb, d, 0);
}

// ===================================================== negation and power

namespace {

Tabment not_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "not_t");
  const auto below = [depth](const Tabment& x) { return not_at(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab:
      // Values that are not boolean pass through unchanged, so a table with mixed columns can be
      // negated as a whole.
      return t.el().kind() == value_kind::Bool_v ? bool_el(!t.el().as_bool()) : t;
    case tbt_kind::Tuple_t: return map_tuple(t, below);
    // Negation changes no types, so the scheme is handed on as it is.
    case tbt_kind::Coll_t: return map_coll(t, t.coll_scheme(), below);
    case tbt_kind::Alternate_t: return with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0: return with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

const char* const power_undefined = "Potenz (hoch) nicht definiert";

[[noreturn]] void power_fails(const Tabment& a, const Tabment& b) {
  // Writes the schemes of both operands to the trace output before throwing, since the Fehler
  // itself does not say which types met.
  Trace::out_text() << Scheme_util::string_of_scheme(Tab_tree::type_t(a)) << '\n'
            << Scheme_util::string_of_scheme(Tab_tree::type_t(b)) << std::endl;
  throw Types::Fehler(power_undefined);
}

const char* const power_name = "Potenz (hoch)";

// x to the power y >= 0, exactly (refused beyond max_int_digits digits).
Tabment exact_power(const Strint::t& x, const Strint::t& y) {
  return int_el(detail::checked_pot(x, y, power_name));
}

// Takes the operands by value because it converts them in place. Each turn either returns, throws,
// or changes the kinds so that a later turn meets a matching row.
Tabment value_power(Tabment a, Tabment b) {
  for (;;) {
    const value_kind ka = a.el().kind(), kb = b.el().kind();
    if (ka == value_kind::Int_v && kb == value_kind::Int_v) {
      const Strint::t& y = b.el().as_int();
      // Whole exponents from zero up stay exact. A negative one leaves the integers: 2 to the
      // power -2 is computed as a float and gives 0.25.
      if (!is_neg_int(y)) return exact_power(a.el().as_int(), y);
      const double e = machine_float(y);
      return float_el(std::pow(machine_float(a.el().as_int()), e));
    }
    if (ka == value_kind::Float_v && kb == value_kind::Float_v)
      return float_el(std::pow(a.el().as_float(), b.el().as_float()));
    if (ka == value_kind::Ratio_v && kb == value_kind::Ratio_v) {
      // A power of two ratios is in general no ratio, so both become PZAHL and the next turn takes
      // the float row.
      a = pzahl_t(a);
      b = Value_util::to_new_el_type(nullptr, b, "PZAHL");
      continue;
    }
    // Covers the remaining mixed pairs of numbers, such as ZAHL with PZAHL. Two integers never
    // come here, so their exactness is not lost.
    if (is_number(ka) && is_number(kb)) {
      a = pzahl_t(a);
      b = pzahl_t(b);
      continue;
    }
    // A text or other non-number on the left is kept when the exponent is a ZAHL or PZAHL, so one
    // exponent can be applied to a table with text columns.
    if (!is_number(ka) && (kb == value_kind::Int_v || kb == value_kind::Float_v)) return a;
    power_fails(a, b);
  }
}

Tabment power_at(const Tabment& a, const Tabment& b0, int depth) {
  Types::check_depth(depth, "be_t");
  if (a.kind() == tbt_kind::Empty_t) return a;
  // b0 is passed on with its tag still on, since it is stripped in the call below. The tag of a
  // stays around the result even if b turns out empty.
  if (a.kind() == tbt_kind::Tag0) return with_tag(a, power_at(a.tag_tbt(), b0, depth + 1));
  const Tabment& b = untag(b0);
  if (b.kind() == tbt_kind::Empty_t) return b;
  const auto with_b = [&](const Tabment& x) { return power_at(x, b, depth + 1); };
  const auto pair = [&](const Tabment& x, const Tabment& y) { return power_at(x, y, depth + 1); };
  const tbt_kind kb = b.kind();
  switch (a.kind()) {
    case tbt_kind::El_tab:
      if (kb == tbt_kind::El_tab) return value_power(a, b);
      break;
    case tbt_kind::Tuple_t:
      if (kb == tbt_kind::El_tab) return map_tuple(a, with_b);
      if (kb == tbt_kind::Tuple_t) return Types::Tuple_t(Util::locmap2(pair, a.tuple().vec(), b.tuple().vec()));
      break;
    case tbt_kind::Coll_t:
      if (kb == tbt_kind::El_tab) return map_coll(a, a.coll_scheme(), with_b);
      if (kb == tbt_kind::Coll_t)
        return Types::Coll_t(a.coll_sym(), a.coll_scheme(),
                             Types_util::tabc_map2_cont(pair, a.coll_sym(), a.coll_contents(),
                                                        b.coll_contents()));
      break;
    case tbt_kind::Alternate_t:
      if (kb == tbt_kind::El_tab) return with_alt(a, with_b(a.alt_tbt()));
      if (kb == tbt_kind::Alternate_t) return with_alt(a, pair(a.alt_tbt(), b.alt_tbt()));
      break;
    default: break;
  }
  // Each shape without a rule breaks out of the switch and ends here, so the trace shows the
  // operands of the level that failed, not those of the outer call.
  power_fails(a, b);
}

// The product of two machine integers; Fehler outside the machine range.
int64_t checked_mul(int64_t x, int64_t y) {
  const __int128 p = static_cast<__int128>(x) * y;
  if (p > Velk_int::max_int || p < Velk_int::min_int) throw Types::Fehler("pot: Ergebnis zu gross");
  return static_cast<int64_t>(p);
}

}  // namespace

Tabment not_t(const Tabment& t) { return not_at(t, 0); }

Tabment be_t(const Tabment& a, const Tabment& b) { return power_at(a, b, 0); }

// By squaring: one multiplication per binary digit of n, not one per unit.
int64_t pot(int64_t x, int64_t n) {
  // A negative exponent has to be refused before the loop, which would not run for it and leave
  // the result at 1.
  if (n < 0) throw Types::Fehler("pot: negativer Exponent");
  int64_t r = 1;
  int64_t base = x;
  // For 3 to the power 5 the binary digits are 101: r becomes 3, then the base goes to 9 and 81,
  // and the last digit makes r = 3 * 81 = 243.
  while (n > 0) {
    if (n & 1) r = checked_mul(r, base);
    n >>= 1;
    // No squaring after the last digit: that square would go unused, but could pass the range and
    // raise a Fehler although the result itself fits.
    if (n > 0) base = checked_mul(base, base);
  }
  return r;
}

// ============================================================= subtraction

namespace {

const char* const minus_undefined = "Subtraktion (-) nicht definiert";

// Strokes come off a tally; a tally on the right of a value counts as its
// number.
std::optional<Tabment> minus_own(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  // Once the tally has become a number, b is a single value and this rule cannot apply a second
  // time.
  if (a.kind() == tbt_kind::El_tab && is_bar_coll(b)) return arith_step(f, a, zahl_t(b), depth + 1);
  if (!is_tally(a)) return std::nullopt;
  // Five strokes minus the ZAHL 2 leave three strokes. The right side is reduced to a machine
  // integer first.
  if (b.kind() == tbt_kind::El_tab) return bar_t(strokes(a) - machine_zahl(b));
  if (is_bar_coll(b)) return bar_t(strokes(a) - strokes(b));
  // No answer means that strokes play no special part here and the general rules of the frame
  // decide.
  return std::nullopt;
}

// Holds only settings and functions without state of their own, so it is built once and shared by
// every subtraction. The result schemes come from the same plus_s that addition uses.
const arith_frame& minus_frame() {
  static const arith_frame f = [] {
    arith_frame r;
    r.undefined = minus_undefined;
    r.own = minus_own;
    r.value_rule = minus_el_tab_t;
    r.coll_value_scheme = scheme_with_value;
    r.coll_pair_scheme = plus_s;
    r.alt_pair_scheme = plus_s;
    return r;
  }();
  return f;
}

// ---------------------------------------------- the numbers of a Tabment

// The collectors of stats.hpp hand the numbers back last first; the
// operators here read them in order of appearance.
template <class T>
std::vector<T> in_order(std::vector<T> l) {
  std::reverse(l.begin(), l.end());
  return l;
}

bool has_float(const Tabment& t) { return contains_float(t); }
bool has_ratio(const Tabment& t) { return contains_ratio(t); }

// Every number as a float (a stroke as 1.0), in order of appearance.
std::vector<double> floats_of(const Tabment& t) { return in_order(numbers_t1(t)); }
// Every number as a RATIO element (a stroke as 1/1), in order of appearance.
std::vector<Tabment> ratios_of(const Tabment& t) { return in_order(ratios_t(t)); }
// Every integer (a stroke as 1), in order of appearance.
std::vector<Strint::t> ints_of(const Tabment& t) { return in_order(zahls_t(t)); }

// A List collection of RATIO holding the elements of l from position 1 on.
Tabment ratio_rest(const std::vector<Tabment>& l) {
  // Needs at least one element, since it starts behind the first. Its callers use it for three or
  // more.
  return Types::Coll_t(Types::List, Types::Inj("RATIO"),
                       Types_util::tablist_to_tabcontainer(std::vector<Tabment>(l.begin() + 1, l.end())));
}

// ------------------------------------------------------ text replacement

Tabment replace_at(const Tabment& a, const Tabment& b0, const Tabment& c0, int depth) {
  Types::check_depth(depth, "minusplus_t");
  // Any of the three being empty makes the result empty, even before the tag of a is looked at.
  if (a.kind() == tbt_kind::Empty_t || b0.kind() == tbt_kind::Empty_t || c0.kind() == tbt_kind::Empty_t)
    return Types::Empty_t;
  if (a.kind() == tbt_kind::Tag0) return with_tag(a, replace_at(a.tag_tbt(), b0, c0, depth + 1));
  const Tabment& b = untag(b0);
  const Tabment& c = untag(c0);
  // Tested a second time because a tag on b0 or c0 can hide an Empty_t that the first test does
  // not see.
  if (b.kind() == tbt_kind::Empty_t || c.kind() == tbt_kind::Empty_t) return Types::Empty_t;
  const auto below = [&](const Tabment& x) { return replace_at(x, b, c, depth + 1); };
  switch (a.kind()) {
    case tbt_kind::El_tab: {
      // Search text and replacement must be single values. The Fehler comes up only when the walk
      // reaches a value in a, so an empty collection in a does not raise it.
      if (b.kind() != tbt_kind::El_tab || c.kind() != tbt_kind::El_tab) throw Types::Fehler("minusplus_t");
      const bool texts = is_text_or_word(a.el().kind()) && is_text_or_word(b.el().kind()) &&
                         is_text_or_word(c.el().kind());
      // A number among the three turns the replacement off for this value and leaves it as it is.
      if (!texts) return a;
      // Whether the result is a TEXT or a WORT depends on the new text and not on the old kind:
      // once no blank is left, a TEXT comes back as a WORT.
      return text_or_word(Util::minusplus_str(a.el().as_text(), b.el().as_text(), c.el().as_text()));
    }
    case tbt_kind::Tuple_t: return map_tuple(a, below);
    case tbt_kind::Coll_t: return map_coll(a, a.coll_scheme(), below);
    case tbt_kind::Alternate_t: return with_alt(a, below(a.alt_tbt()));
    default: break;
  }
  return a;
}

}  // namespace

Tabment minus_t(const Tabment& a, const Tabment& b) {
  // arith_numbers answers the operands it has a rule for and returns nothing for the rest, which
  // then take the full element-wise walk.
  if (std::optional<Tabment> r = arith_numbers(minus_frame(), a, b)) return std::move(*r);
  return arith_step(minus_frame(), a, b, 0);
}

// A ladder of rules in which order matters: equal kinds first, then texts and order numbers, then
// mixed numbers, which are brought to equal kinds and sent through once more. What matches nothing
// returns a.
Tabment minus_el_tab_t(const Tabment& a, const Tabment& b) {
  if (a.kind() != tbt_kind::El_tab || b.kind() != tbt_kind::El_tab)
    throw Types::Fehler(" minus_el_tab nicht def. ");
  const value& x = a.el();
  const value& y = b.el();
  const value_kind kx = x.kind(), ky = y.kind();
  // Needs no digit limit as a product does, since a difference is at most one digit longer than
  // its longer operand.
  if (kx == value_kind::Int_v && ky == value_kind::Int_v) return int_el(Strint::sub(x.as_int(), y.as_int()));
  if (kx == value_kind::Float_v && ky == value_kind::Float_v) return float_el(x.as_float() - y.as_float());
  if (kx == value_kind::Ratio_v && ky == value_kind::Ratio_v) return ratio_diff(x.as_ratio(), y.as_ratio());
  // An order number counts as text only against a WORT; against a TEXT or anything else it takes
  // the rule below.
  const bool text_left = is_text_or_word(kx) || (kx == value_kind::Onr_v && ky == value_kind::Stringi_v);
  if (text_left && is_text_or_word(ky)) return text_or_word(Util::minus_str(x.as_text(), y.as_text()));
  if (kx == value_kind::Onr_v) {
    std::string r = Util::minus_str(x.as_text(), Cmp_tab::str_of_value(y));
    // The shortened text is accepted only if it still reads as an order number. Otherwise a comes
    // back unchanged, so the kind of the value does not change.
    return Value_util::string_is_onr(r) ? Types::El_tab(Types::Onr_v(std::move(r))) : a;
  }
  const bool frac_x = kx == value_kind::Float_v || kx == value_kind::Ratio_v;
  const bool frac_y = ky == value_kind::Float_v || ky == value_kind::Ratio_v;
  // When exact_double gives a value the subtraction is finished here. Otherwise the integer falls
  // through to the conversion below.
  if (kx == value_kind::Int_v && ky == value_kind::Float_v)
    if (const std::optional<double> d = exact_double(x)) return float_el(*d - y.as_float());
  if (ky == value_kind::Int_v && kx == value_kind::Float_v)
    if (const std::optional<double> d = exact_double(y)) return float_el(x.as_float() - *d);
  // The integer takes the type of the other operand and the function is called again, now with
  // equal kinds, so a ZAHL minus a RATIO stays an exact RATIO.
  if (kx == value_kind::Int_v && frac_y)
    return minus_el_tab_t(Value_util::to_new_el_type(nullptr, a, Types_util::type_v(y)), b);
  if (ky == value_kind::Int_v && frac_x)
    return minus_el_tab_t(a, Value_util::to_new_el_type(nullptr, b, Types_util::type_v(x)));
  // Between PZAHL and RATIO the left operand decides: PZAHL minus RATIO is computed in floats,
  // RATIO minus PZAHL in ratios.
  if (kx == value_kind::Float_v && ky == value_kind::Ratio_v) return minus_el_tab_t(a, pzahl_t(b));
  if (kx == value_kind::Ratio_v && ky == value_kind::Float_v)
    return minus_el_tab_t(a, to_new_type_t(b, "RATIO"));
  return a;
}

Tabment minusminus_t(const Tabment& t) {
  // One float anywhere in t makes the whole calculation a float one, and failing that one ratio
  // makes it a ratio one. Only integers and strokes stay integers.
  if (has_float(t)) {
    const std::vector<double> l = floats_of(t);
    if (l.empty()) return float_el(0.0);
    double rest = 0.0;
    // Computes the first number minus the sum of the others: 10, 2, 3 give 10 - (3 + 2) = 5. The
    // sum runs from the last to the second, and with floats that order affects the rounding.
    for (std::size_t i = l.size(); i-- > 1;) rest = l[i] + rest;
    return float_el(l.size() == 1 ? l[0] : l[0] - rest);
  }
  if (has_ratio(t)) return minusminusratio(ratios_of(t));
  const std::vector<Strint::t> l = ints_of(t);
  // Without any number the result is 0, of the same kind as the branch: 0.0 for floats and 0/1 for
  // ratios.
  if (l.empty()) return int_el(Strint::zero());
  Strint::t rest = Strint::zero();
  for (std::size_t i = l.size(); i-- > 1;) rest = Strint::add(l[i], rest);
  return int_el(l.size() == 1 ? l[0] : Strint::sub(l[0], rest));
}

// From three elements on, the rest is summed as one list and taken off once. With two the plain
// subtraction will do.
Tabment minusminusratio(const std::vector<Tabment>& l) {
  switch (l.size()) {
    case 0: return ratio01();
    case 1: return l[0];
    case 2: return minus_t(l[0], l[1]);
    default: return minus_t(l[0], sum_t(ratio_rest(l)));
  }
}

// Goes down the first component each time, in a loop and so without a depth check. An empty tuple
// or collection on the way gives Empty_t even if later parts hold values.
Tabment first_el_tab(const Tabment& t) {
  const Tabment* x = &t;
  for (;;) {
    switch (x->kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return *x;
      case tbt_kind::Tuple_t:
        if (x->tuple().empty()) return Types::Empty_t;
        x = &x->tuple().front();
        break;
      case tbt_kind::Coll_t:
        if (x->coll_contents().kind() == tabc_kind::Empty_c) return Types::Empty_t;
        // The first element is returned as it stands and not searched further, so the result can
        // itself be a tuple.
        return Types_util::tabc_first(x->coll_contents());
      case tbt_kind::Alternate_t: x = &x->alt_tbt(); break;
      case tbt_kind::Tag0: x = &x->tag_tbt(); break;
    }
  }
}

Tabment minusplus_t(const Tabment& a, const Tabment& b) {
  // The right operand carries both texts at once: the first component is what is searched for, the
  // second what replaces it.
  if (b.kind() != tbt_kind::Tuple_t || b.tuple().size() != 2) throw Types::Fehler("-+ nicht definiert");
  return minusplus_t_def1(a, b.tuple()[0], b.tuple()[1]);
}

Tabment minusplus_t_def1(const Tabment& a, const Tabment& b, const Tabment& c) {
  return replace_at(a, b, c, 0);
}

// ========================================================== multiplication

namespace {

const char* const mult_undefined = "Multiplikation (*) nicht definiert ";

// ---------------------------------------------------- vector extension

[[noreturn]] void vec_undefined(const Tabment& a, const Tabment& b) {
  throw Types::Fehler("<vec_multl>t nicht definiert für " + Types_print::pptbt(a) + " & " +
                      Types_print::pptbt(b));
}

// Matches the operands by number of columns and not by shape. Single wrappers and tags on b are
// peeled off while the widths agree, then a is taken apart and b is dealt out to its parts.
// Operands that cannot be matched end in vec_undefined.
Tabment vec_mult(const Tabment& a, const Tabment& b, int depth) {
  Types::check_depth(depth, "vec_mult1");
  if (a.kind() == tbt_kind::Empty_t) return a;
  // Both are handed to each cols call below, so that columns are counted under the right dtd;
  // their type keeps the work for when it is first needed.
  lazy_dtd da(a), db(b);
  const tbt_kind ka = a.kind(), kb = b.kind();
  // A one-component tuple b is unwrapped when its component is as wide as
  // a, counted under the dtd of b or else under that of a.
  const auto single_fits = [&] {
    if (kb != tbt_kind::Tuple_t || b.tuple().size() != 1) return false;
    const int64_t ca = cols(a, da);
    return cols(b.tuple()[0], db) == ca || cols(b.tuple()[0], da) == ca;
  };
  if (ka == tbt_kind::El_tab) {
    if (kb == tbt_kind::El_tab) return mult_el_tab_t(a, b);
    if (kb == tbt_kind::Tuple_t) {
      if (single_fits()) return vec_mult(a, b.tuple()[0], depth + 1);
      vec_undefined(a, b);
    }
    if (kb == tbt_kind::Tag0) {
      if (cols(b.tag_tbt(), db) == cols(a, da)) return vec_mult(a, b.tag_tbt(), depth + 1);
      vec_undefined(a, b);
    }
  }
  if (single_fits()) return vec_mult(a, b.tuple()[0], depth + 1);
  // An empty tuple against something without columns has its own message. It must come before the
  // switch, where any empty tuple is reported as undefined.
  if (ka == tbt_kind::Tuple_t && a.tuple().empty() && cols(b, db) == 0)
    throw Types::Fehler("<vec_multl> not of number type6: " + Types_print::pptbt(a) + " & " +
                        Types_print::pptbt(b));
  // The tag of b is dropped when its contents are as wide as a; the result then carries only the
  // tags of a.
  if (kb == tbt_kind::Tag0 && cols(b.tag_tbt(), db) == cols(a, da))
    return vec_mult(a, b.tag_tbt(), depth + 1);
  switch (ka) {
    case tbt_kind::Tuple_t: {
      const auto& l = a.tuple();
      if (l.empty()) vec_undefined(a, b);
      // A one-component a is replaced by its component when that is as wide as b. This is also how
      // the split below ends, once a single component is left.
      if (l.size() == 1 && cols(l[0], da) == cols(b, db)) return vec_mult(l[0], b, depth + 1);
      if (kb != tbt_kind::Tuple_t) vec_undefined(a, b);
      // k is the width in columns of the first component of a, and b is split at that number into
      // the part for this component and the part for the others.
      const int64_t k = cols(l[0], da);
      const std::vector<Tabment> rest(l.begin() + 1, l.end());
      // The remainder is worked out before the first component, so if both fail it is the Fehler
      // of the remainder that is thrown.
      Tabment second = vec_mult(Types::Tuple_t(rest), Types::Tuple_t(lasts(b.tuple().vec(), k)), depth + 1);
      Tabment first = vec_mult(l[0], Types::Tuple_t(firsts(b.tuple().vec(), k)), depth + 1);
      // The result nests to the right: three components give (r1, (r2, r3)). mult_t flattens this
      // by normalising afterwards.
      return Types::Tuple_t({std::move(first), std::move(second)});
    }
    case tbt_kind::Coll_t:
      // The scheme gives the width of one element, so the test works for an empty collection too.
      // Each element is then multiplied by the whole of b.
      if (cols_s(a.coll_scheme(), da) != cols(b, db)) vec_undefined(a, b);
      return map_coll(a, a.coll_scheme(), [&](const Tabment& x) { return vec_mult(x, b, depth + 1); });
    case tbt_kind::Alternate_t: return with_alt(a, vec_mult(a.alt_tbt(), b, depth + 1));
    case tbt_kind::Tag0:
      if (cols(a.tag_tbt(), da) != cols(b, db)) vec_undefined(a, b);
      return with_tag(a, vec_mult(a.tag_tbt(), b, depth + 1));
    default: break;
  }
  vec_undefined(a, b);
}

// ------------------------------------------------------- own rules

// Strokes times numbers make tallies, a number times strokes is the number
// times their count, and tallies multiply their counts.
std::optional<Tabment> mult_own(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  if (a.kind() == tbt_kind::El_tab) {
    const value_kind ka = a.el().kind();
    if (b.kind() == tbt_kind::El_tab) {
      const value_kind kb = b.el().kind();
      // A stroke times 3 makes a tally of three strokes, while 3 times a stroke stays the ZAHL 3:
      // the left operand decides what comes out.
      if (ka == value_kind::Bar && kb == value_kind::Int_v) return bar_t(machine(b.el().as_int()));
      if (ka == value_kind::Int_v && kb == value_kind::Bar) return a;
      return std::nullopt;
    }
    if (ka == value_kind::Int_v && is_bar_coll(b)) return arith_step(f, a, zahl_t(b), depth + 1);
    return std::nullopt;
  }
  if (!is_bar_coll(a)) return std::nullopt;
  const tabc_kind ca = a.coll_contents().kind();
  // A single stroke on the left leaves the other side unchanged, so b is returned without building
  // a new tally.
  if (is_tally(a) && ca == tabc_kind::One_c && is_bar_coll(b)) return b;
  if (is_tally(a) && ca == tabc_kind::List_c && is_tally(b)) {
    const tabc_kind cb = b.coll_contents().kind();
    if (cb == tabc_kind::One_c) return a;
    // Two strokes times three strokes make a tally of 6.
    if (cb == tabc_kind::List_c) return bar_t(strokes(a) * strokes(b));
  }
  if (b.kind() == tbt_kind::El_tab) {
    Tabment tally = barl_t(b);
    // Only integers and strokes become tallies; any other value would come
    // back unchanged and be multiplied again without end.
    if (tally.kind() != tbt_kind::Coll_t) throw Types::Fehler(mult_undefined);
    // b is now a collection of strokes, so the next pass uses the rules for two tallies and not
    // this branch again.
    return arith_step(f, a, tally, depth + 1);
  }
  return std::nullopt;
}

const arith_frame& mult_frame() {
  static const arith_frame f = [] {
    arith_frame r;
    r.undefined = mult_undefined;
    r.own = mult_own;
    r.value_rule = mult_el_tab_t;
    r.coll_value_scheme = scheme_with_value;
    r.coll_pair_scheme = plus_s;
    r.alt_pair_scheme = plus_s;
    // Of the frames in this group only multiplication sets a vector rule; it takes operands of
    // different shapes whose columns correspond.
    r.vector = vec_mult;
    return r;
  }();
  return f;
}

}  // namespace

namespace mult_t_ {
Tabment mul_t(const Tabment& a, const Tabment& b) { return arith_step(mult_frame(), a, b, 0); }
Tabment vec_mult1(const Tabment& a, const Tabment& b) { return vec_mult(a, b, 0); }
}  // namespace mult_t_

Tabment mult_t(const Tabment& a, const Tabment& b) {
  // Both routes end normalised: the direct one through norm_numbers, the general one through
  // norm_t. mul_t gives the same product without this last step.
  if (std::optional<Tabment> r = arith_numbers(mult_frame(), a, b)) return norm_numbers(std::move(*r));
  return norm_t(mult_t_::mul_t(a, b));
}

// The ladder of minus_el_tab_t with other arithmetic: equal kinds directly, mixed numbers after
// conversion, and for pairs without a rule the left operand unchanged.
Tabment mult_el_tab_t(const Tabment& a, const Tabment& b) {
  // Tested before the kinds, so an empty b gives Empty_t even where a is no single value.
  if (b.kind() == tbt_kind::Empty_t) return b;
  if (a.kind() != tbt_kind::El_tab || b.kind() != tbt_kind::El_tab)
    throw Types::Fehler(" mult_el_tab_t nicht def. ");
  const value& x = a.el();
  const value& y = b.el();
  const value_kind kx = x.kind(), ky = y.kind();
  if (kx == value_kind::Int_v && ky == value_kind::Int_v) return int_el(checked_mul(x.as_int(), y.as_int()));
  if (kx == value_kind::Float_v && ky == value_kind::Float_v) return float_el(x.as_float() * y.as_float());
  if (kx == value_kind::Ratio_v && ky == value_kind::Ratio_v) return ratio_prod(x.as_ratio(), y.as_ratio());
  const bool frac_x = kx == value_kind::Float_v || kx == value_kind::Ratio_v;
  const bool frac_y = ky == value_kind::Float_v || ky == value_kind::Ratio_v;
  if (kx == value_kind::Int_v && ky == value_kind::Float_v)
    if (const std::optional<double> d = exact_double(x)) return float_el(*d * y.as_float());
  if (ky == value_kind::Int_v && kx == value_kind::Float_v)
    if (const std::optional<double> d = exact_double(y)) return float_el(x.as_float() * *d);
  // ZAHL 2 times RATIO 1/3 is multiplied as two ratios and gives 2/3, without a detour through
  // floats.
  if (kx == value_kind::Int_v && frac_y)
    return mult_el_tab_t(Value_util::to_new_el_type(nullptr, a, Types_util::type_v(y)), b);
  if (ky == value_kind::Int_v && frac_x)
    return mult_el_tab_t(a, Value_util::to_new_el_type(nullptr, b, Types_util::type_v(x)));
  // As in subtraction the left operand decides between PZAHL and RATIO, so swapping the factors
  // can change the kind of the result.
  if (kx == value_kind::Float_v && ky == value_kind::Ratio_v) return mult_el_tab_t(a, pzahl_t(b));
  if (kx == value_kind::Ratio_v && ky == value_kind::Float_v)
    return mult_el_tab_t(a, to_new_type_t(b, "RATIO"));
  return a;
}

// ================================================================ division

namespace {

// A number divided by strokes is divided by their count; a tally divided by
// a number or by strokes keeps the whole part of the quotient of counts.
std::optional<Tabment> div_own(const arith_frame& f, const Tabment& a, const Tabment& b, int depth) {
  if (a.kind() == tbt_kind::El_tab && is_bar_coll(b)) return arith_step(f, a, zahl_t(b), depth + 1);
  if (!is_tally(a)) return std::nullopt;
  if (b.kind() == tbt_kind::El_tab) {
    const int64_t z = machine_zahl(b);
    // The quotient of counts is a machine division, which is undefined for zero, so zero has to be
    // caught here.
    if (z == 0) throw Velk::Division_by_zero();
    // The fraction is dropped: seven strokes divided by 2 leave three strokes.
    return bar_t(strokes(a) / z);
  }
  if (is_bar_coll(b)) {
    const int64_t m = strokes(b);
    if (m == 0) throw Velk::Division_by_zero();
    return bar_t(strokes(a) / m);
  }
  return std::nullopt;
}

// Whether n is an integer beyond the machine range: the rows that take
// their integers as machine integers (and so as floats) cannot take it.
bool beyond_machine(const Strint::t& n) {
  int64_t v = 0;
  // Numbers held inline are settled at once. Only the rest is compared with the two limits, which
  // are built once.
  if (Strint::inline_value(n, v) || Strint::digits(n) == 0) return false;
  static const Strint::t hi = Strint::of_int(Velk_int::max_int);
  static const Strint::t lo = Strint::of_int(Velk_int::min_int);
  return Strint::compare(n, hi) > 0 || Strint::compare(n, lo) < 0;
}

// The quotient p / q of two integers as the float nearest to it, worked
// out exactly, whatever their sizes: the integer quotient of about 21
// digits, one more digit when something remains (so that the text rounds
// as the exact quotient does), read as a float. Beyond the largest float it
// is an infinity and below the smallest a zero, as for floats.
double exact_quotient(const Strint::t& p, const Strint::t& q) {
  const bool neg = detail::is_neg_int(p) != detail::is_neg_int(q);
  const double sign = neg ? -1.0 : 1.0;
  // Follows float division: 0 by 0 is NaN, anything else by 0 an infinity with the sign of the
  // numerator.
  if (detail::is_zero_int(q)) return detail::is_zero_int(p) ? std::nan("") : sign * HUGE_VAL;
  if (detail::is_zero_int(p)) return sign * 0.0;
  // Their values, leading zeros of texts kept as written dropped.
  const Strint::t a = Strint::abs(Strint::mul_any(p, Strint::one()));
  const Strint::t b = Strint::abs(Strint::mul_any(q, Strint::one()));
  // a / b lies between 10^(e-1) and 10^(e+1).
  const int64_t e = Strint::digits(a) - Strint::digits(b);
  // The quotient is at least 10^309 here and the largest double is about 1.8 * 10^308, so the
  // answer is known without dividing.
  if (e >= 310) return sign * HUGE_VAL;
  // The quotient is below 10^-324, less than half the smallest positive double, so it rounds to
  // zero.
  if (e <= -325) return sign * 0.0;
  // Scaling by 10^k puts the integer quotient between 10^19 and 10^21, whatever the sizes of a and
  // b. That is more than the 17 digits that identify a double.
  const int64_t k = 20 - e;
  const Strint::t scale = Velk_int::power_int_positive_int(10, k >= 0 ? k : -k);
  // For a negative k the divisor is scaled up instead of the dividend down, so no digits are lost
  // and the remainder still shows exactly whether something is left.
  const auto [m, r] = k >= 0 ? Strint::div_mod(Strint::mul_any(a, scale), b)
                             : Strint::div_mod(a, Strint::mul_any(b, scale));
  std::string text = Strint::string_of_strint(m);
  int64_t exponent = -k;
  // For 1 / 3, k is 20 and m is twenty threes with a remainder. The added digit makes the text
  // 333333333333333333331e-21, slightly above the cut-off value, so a tie cannot be feigned when
  // the text is rounded.
  if (!detail::is_zero_int(r)) {
    text += '1';
    --exponent;
  }
  text += 'e' + std::to_string(exponent);
  // The text has no decimal point, so the locale has no influence on how strtod reads it.
  return sign * std::strtod(text.c_str(), nullptr);
}

// An integer as a float for the quotient rows: through the machine integer
// where it is one, as the nearest float beyond.
double quotient_float(const Strint::t& n) {
  return beyond_machine(n) ? Strint::float_of_strint(n) : machine_float(n);
}

Tabment div_values(const Tabment& a, const Tabment& b) {
  const value& x = a.el();
  const value& y = b.el();
  const value_kind kx = x.kind(), ky = y.kind();
  switch (kx) {
    case value_kind::Int_v:
      if (ky == value_kind::Int_v) {
        // Integers beyond the machine range are divided exactly.
        if (beyond_machine(x.as_int()) || beyond_machine(y.as_int()))
          return float_el(exact_quotient(x.as_int(), y.as_int()));
        // Two integers give a PZAHL even when the division leaves no remainder: 6 / 2 is 3.0 and 7
        // / 2 is 3.5.
        const double p = machine_float(x.as_int());
        return float_el(p / machine_float(y.as_int()));
      }
      if (ky == value_kind::Float_v) {
        if (beyond_machine(x.as_int())) return float_el(Strint::float_of_strint(x.as_int()) / y.as_float());
        return div_values(pzahl_t(a), b);
      }
      if (ky == value_kind::Ratio_v) {
        // A ratio with a zero denominator is caught before a is converted, and the result is
        // Empty_t.
        if (is_int0(y.as_ratio().den)) return Types::Empty_t;
        return div_values(to_new_type_t(a, "RATIO"), b);
      }
      break;
    case value_kind::Float_v:
      if (ky == value_kind::Int_v) return float_el(x.as_float() / quotient_float(y.as_int()));
      if (ky == value_kind::Float_v) return float_el(x.as_float() / y.as_float());
      if (ky == value_kind::Ratio_v) {
        // Here the numerator is the zero that matters: a ratio of 0 as divisor gives Empty_t and
        // not the infinity of float division.
        if (is_int0(y.as_ratio().num)) return Types::Empty_t;
        return div_values(a, pzahl_t(b));
      }
      break;
    case value_kind::Ratio_v:
      if (ky == value_kind::Int_v) {
        if (is_int0(x.as_ratio().den) || is_int0(y.as_int())) return Types::Empty_t;
        // The integer n joins in as the ratio n/1, so the quotient stays exact: 1/2 divided by 3
        // is 1/6.
        return ratio_quot(x.as_ratio(), {y.as_int(), Strint::one()});
      }
      if (ky == value_kind::Ratio_v) return ratio_quot(x.as_ratio(), y.as_ratio());
      break;
    default: break;
  }
  // What is left is RATIO by PZAHL, which div_el_tab_t handles, and the pairs with a non-number,
  // for which it returns a.
  return div_el_tab_t(a, b);
}

const arith_frame& div_frame() {
  static const arith_frame f = [] {
    arith_frame r;
    r.undefined = "Division : nicht definiert";
    r.zero_divisor = true;
    r.own = div_own;
    r.value_rule = div_values;
    r.coll_value_scheme = scheme_with_value;
    r.coll_pair_scheme = plus_s;
    r.alt_pair_scheme = plus_s;
    return r;
  }();
  return f;
}

}  // namespace

Tabment div_t(const Tabment& a, const Tabment& b) {
  if (std::optional<Tabment> r = arith_numbers(div_frame(), a, b)) return std::move(*r);
  return arith_step(div_frame(), a, b, 0);
}

Tabment div_el_tab_t(const Tabment& a, const Tabment& b) {
  if (a.kind() != tbt_kind::El_tab || b.kind() != tbt_kind::El_tab)
    throw Types::Fehler(" div_el_tab nicht def. ");
  if (!el_of(a, value_kind::Ratio_v) || !el_of(b, value_kind::Float_v)) return a;
  const Tabment r = to_new_type_t(b, "RATIO");
  // If the float does not become a ratio, the dividend is returned unchanged.
  if (!el_of(r, value_kind::Ratio_v)) return a;
  return ratio_quot(a.el().as_ratio(), r.el().as_ratio());
}

// ======================================================== integer division

namespace {

const char* const not_same_type = "Argumente nicht vom gleichen Typ";

bool ints(const Tabment& a, const Tabment& b) {
  return el_of(a, value_kind::Int_v) && el_of(b, value_kind::Int_v);
}

Tabment divrest_values(const Tabment& a, const Tabment& b) {
  if (!ints(a, b)) return a;
  // Quotient and remainder come from one division: 17 by 5 gives the pair (3, 2).
  auto [q, r] = Strint::div_mod(a.el().as_int(), b.el().as_int());
  return Types::Tuple_t({int_el(std::move(q)), int_el(std::move(r))});
}

Tabment mod_values(const Tabment& a, const Tabment& b) {
  if (!ints(a, b)) return a;
  return int_el(Strint::mod_(a.el().as_int(), b.el().as_int()));
}

Tabment div_big_int_values(const Tabment& a, const Tabment& b) {
  if (!el_of(b, value_kind::Int_v)) return a;
  const value_kind ka = a.el().kind();
  if (ka == value_kind::Int_v) return int_el(Strint::div(a.el().as_int(), b.el().as_int()));
  // A dividend that is another kind of number is turned into an integer by zahl_t first. The
  // divisor has to be a ZAHL already; otherwise a is returned.
  if (ka == value_kind::Ratio_v || ka == value_kind::Float_v || ka == value_kind::Bar)
    return int_el(Strint::div(zahl_t(a).el().as_int(), b.el().as_int()));
  return a;
}

// A tagged integer divided with remainder gives the bare pair.
std::optional<Tabment> divrest_own(const arith_frame&, const Tabment& a, const Tabment& b, int) {
  // Only a tag directly around an integer is meant, with an untagged integer as divisor. In every
  // other case the frame goes on by its general rules.
  if (a.kind() == tbt_kind::Tag0 && ints(a.tag_tbt(), b)) return divrest_values(a.tag_tbt(), b);
  return std::nullopt;
}

const arith_frame& mod_frame() {
  static const arith_frame f = [] {
    arith_frame r;
    r.undefined = not_same_type;
    r.zero_divisor = true;
    r.strict_tuples = false;
    r.value_rule = mod_values;
    return r;
  }();
  return f;
}

const arith_frame& div_big_int_frame() {
  static const arith_frame f = [] {
    arith_frame r;
    r.undefined = "div_big_int Argumente nicht vom gleichen Typ";
    r.strict_tuples = false;
    r.value_rule = div_big_int_values;
    return r;
  }();
  return f;
}

// Gives the scheme that belongs to the values of divrest_values: each integer place divided by a
// ZAHL becomes a pair of ZAHL, and other places keep their scheme.
scheme divrest_s_at(const scheme& s, const scheme& s2, const Types::dtd& d, int depth) {
  Types::check_depth(depth, "divrest_s");
  const bool s2_inj = s2.kind() == scheme_kind::Inj;
  switch (s.kind()) {
    case scheme_kind::Inj: {
      if (!s2_inj) break;
      // ZAHL is taken as it stands; any other name is looked up in the dtd, so a tag that stands
      // for an integer is recognised too.
      const scheme& n = s.inj_name() == "ZAHL" ? s : Scheme_util::type_n(s.inj_name(), d);
      const bool int_place = n.kind() == scheme_kind::Inj && n.inj_name() == "ZAHL";
      if (s2.inj_name() == "ZAHL" && int_place) return Types::Tuple_s({Types::Inj("ZAHL"), Types::Inj("ZAHL")});
      return s;
    }
    case scheme_kind::Coll_s: return Types::Coll_s(s.coll_sym(), divrest_s_at(s.coll_elem(), s2, d, depth + 1));
    case scheme_kind::Tuple_s: {
      if (!s2_inj) break;
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& m : s.schemes()) l.push_back(divrest_s_at(m, s2, d, depth + 1));
      return Types::Tuple_s(std::move(l));
    }
    default: break;
  }
  throw Types::Fehler(":rest_s nicht definiert");
}

bool proper_coll_s_at(const scheme& s, int depth) {
  Types::check_depth(depth, "proper_coll_s");
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      // An S1 collection does not count by itself, only for what its elements contain. Any other
      // symbol settles the question at once.
      return s.coll_sym() != Types::S1 || proper_coll_s_at(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& m : s.schemes()) {
        if (proper_coll_s_at(m, depth + 1)) return true;
      }
      return false;
    default: return false;
  }
}

bool proper_coll_t_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "proper_coll_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return false;
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple()) {
        if (proper_coll_t_at(x, depth + 1)) return true;
      }
      return false;
    case tbt_kind::Coll_t:
      // An S1 collection is looked through only while it holds exactly one element. An empty one
      // counts as a proper collection here, although proper_coll_s on the scheme alone would look
      // further inside.
      if (t.coll_sym() != Types::S1 || t.coll_contents().kind() != tabc_kind::One_c) return true;
      return proper_coll_t_at(t.coll_contents().one(), depth + 1);
    case tbt_kind::Alternate_t: return proper_coll_t_at(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return proper_coll_t_at(t.tag_tbt(), depth + 1);
  }
  return false;
}

}  // namespace

Tabment divrest_t(const Tabment& a, const Tabment& b) {
  lazy_dtd d(a);
  // Built anew for each call, unlike the shared frames, because the scheme rule refers to the dtd
  // of this very a. That reference stays valid, since the frame is used only until arith_step
  // returns.
  arith_frame f;
  f.undefined = not_same_type;
  f.zero_divisor = true;
  f.strict_tuples = false;
  f.own = divrest_own;
  f.value_rule = divrest_values;
  f.coll_value_scheme = [&d](const scheme& s, const Tabment& v) {
    // The dtd is asked for only when a collection meets a single value, so other operands never
    // need it.
    return divrest_s(s, Tab_tree::type_t(v), d.get());
  };
  return norm_t(arith_step(f, a, b, 0));
}

scheme divrest_s(const scheme& s, const scheme& s2, const Types::dtd& d) { return divrest_s_at(s, s2, d, 0); }

Tabment mod_t(const Tabment& a, const Tabment& b) {
  if (std::optional<Tabment> r = arith_numbers(mod_frame(), a, b)) return std::move(*r);
  return arith_step(mod_frame(), a, b, 0);
}

Tabment div_big_int_t(const Tabment& a, const Tabment& b) {
  if (std::optional<Tabment> r = arith_numbers(div_big_int_frame(), a, b)) return std::move(*r);
  return arith_step(div_big_int_frame(), a, b, 0);
}

Tabment divdiv_t(const Tabment& t) {
  // Only the first part decides whether floats are used; a float further back does not. In
  // minusminus_t a float anywhere is enough.
  if (has_float(first_el_tab(t))) {
    const std::vector<double> l = floats_of(t);
    if (l.empty()) return Types::Empty_t;
    double rest = 1.0;
    // Computes the first number divided by the product of the others: 60, 3, 4 give 60 / (4 * 3) =
    // 5. A zero among the others gives an infinity or NaN, as floats do.
    for (std::size_t i = l.size(); i-- > 1;) rest = l[i] * rest;
    return float_el(l.size() == 1 ? l[0] : l[0] / rest);
  }
  const std::vector<Tabment> l = ratios_of(t);
  switch (l.size()) {
    // Without numbers there is no quotient, so the result is Empty_t, where minusminus_t gives a
    // zero.
    case 0: return Types::Empty_t;
    case 1: return l[0];
    case 2: return div_t(l[0], l[1]);
    // Integers arrive here as ratios as well, so the division is exact: 60, 3, 4 give 60/1 by
    // 12/1, which is 5/1.
    default: return div_t(l[0], prod_t(ratio_rest(l)));
  }
}

// Returns references to frames that live for the whole run. Division with remainder has no entry,
// because its frame exists only during a call.
const arith_frame& frame_of(arith_op op) {
  switch (op) {
    case arith_op::Plus: return plus_t_::frame();
    case arith_op::Minus: return minus_frame();
    case arith_op::Mult: return mult_frame();
    case arith_op::Div: return div_frame();
    case arith_op::Mod: return mod_frame();
    case arith_op::Div_big_int: return div_big_int_frame();
  }
  // No default in the switch lets a compiler warn about an operator without a case; a value
  // outside the enumeration ends here.
  throw Velk::Never("frame_of: no such operator");
}

bool proper_coll_s(const scheme& s) { return proper_coll_s_at(s, 0); }
bool proper_coll_t(const Tabment& t) { return proper_coll_t_at(t, 0); }

}  // namespace Tab_oper
