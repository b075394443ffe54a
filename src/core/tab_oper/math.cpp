// Sign, ratio and mathematical functions, and the number-format operators.
#include "core/tab_oper/math.hpp"

#include <cmath>
#include <string>

#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/text_walk.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/value/rounding.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

namespace {

using value_rule = std::function<Tabment(const Tabment&)>;

// The number walk: rule on every atom, element schemes as elem says (kept
// when unset), tags kept also around Empty_t.
Tabment number_walk(const Tabment& t, value_rule rule, text_walk::scheme_fn elem, const char* who) {
  const text_walk::rules r{std::move(rule), std::move(elem), text_walk::empty_tag::keep, who};
  return text_walk::walk(r, t);
}

Tabment pzahl(double x) { return El_tab(Types::Float_v(x)); }
Tabment zahl(Strint::t n) { return El_tab(Types::Int_v(std::move(n))); }

// Numeric element schemes become PZAHL.
Types::scheme num_to_pzahl(const Types::scheme& s) {
  // The test covers whatever is_num_s accepts, so a ZAHL collection passed through float_fun1 is
  // relabelled PZAHL and its scheme matches the floats that float_rule puts inside. Other schemes
  // come back as they are.
  return Scheme_util::is_num_s(s) ? Types::Inj("PZAHL") : s;
}

// Two conversions happen here, big integer to machine integer and then to double, so a large value
// that still fits the machine integer can lose its low digits in the second step.
double float_of_int(const Strint::t& n) { return static_cast<double>(Velk_int::int_of_big_int(n)); }

// The float reading of a ZAHL, PZAHL or RATIO.
double reading(const value& v) {
  // The default branch reads a float without checking, so callers test is_number first. A ratio
  // converts both parts and then divides: 3/4 gives 3.0 / 4.0 = 0.75. Each part must therefore fit
  // the machine integer, even when the quotient is small.
  switch (v.kind()) {
    case value_kind::Int_v: return float_of_int(v.as_int());
    case value_kind::Ratio_v: return float_of_int(v.as_ratio().num) / float_of_int(v.as_ratio().den);
    default: return v.as_float();
  }
}

// A BAR is not counted as a number here. Callers that want it read as 1.0 have to test for it
// before calling this, as float_rule does.
bool is_number(const value& v) {
  return v.kind() == value_kind::Int_v || v.kind() == value_kind::Float_v || v.kind() == value_kind::Ratio_v;
}

// The sign of a number: -1, 0 or 1 (a ratio by the signs of both parts;
// NaN counts as 0).
int sign_of(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v: return Velk_int::sign_big_int(v.as_int());
    case value_kind::Ratio_v:
      // The product of the two signs makes -3/4 negative and -3/-4 positive, and gives 0 for a
      // zero numerator, without any division.
      return Velk_int::sign_big_int(v.as_ratio().num) * Velk_int::sign_big_int(v.as_ratio().den);
    default: return v.as_float() < 0 ? -1 : (v.as_float() > 0 ? 1 : 0);
  }
}

// f on the float reading of numbers; a BAR reads as 1.0; negative numbers
// give Empty_t when `negative_empty`.
Tabment float_rule(const float_fun& f, const Tabment& a, bool negative_empty) {
  const value& v = a.el();
  // This test has to come before is_number, which is false for a BAR and would send it back
  // unchanged.
  if (v.kind() == value_kind::Bar) return pzahl(f(1.0));
  if (!is_number(v)) return a;
  const double x = reading(v);
  // The comparison is strict, so zero still reaches f. With `negative_empty` unset, negative
  // numbers are handed to f as well.
  if (negative_empty && x < 0) return Empty_t;
  return pzahl(f(x));
}

}  // namespace

// ================================================================ sign

Tabment abs_t(const Tabment& t) {
  // Each number keeps its own kind (ZAHL stays ZAHL, RATIO stays RATIO), which is why no element
  // scheme function is passed and collection schemes stay valid.
  return number_walk(t, [](const Tabment& a) {
    const value& v = a.el();
    switch (v.kind()) {
      case value_kind::Int_v: return zahl(Velk_int::abs_big_int(v.as_int()));
      case value_kind::Float_v: return pzahl(v.as_float() > 0 ? v.as_float() : -v.as_float());
      case value_kind::Ratio_v:
        return El_tab(Types::Ratio_v(Velk_int::abs_big_int(v.as_ratio().num), Velk_int::abs_big_int(v.as_ratio().den)));
      default: return a;
    }
  }, {}, "abs_t");
}

Tabment uminus_t(const Tabment& t) {
  return number_walk(t, [](const Tabment& a) {
    const value& v = a.el();
    switch (v.kind()) {
      case value_kind::Int_v: return zahl(Velk_int::minus_big_int(v.as_int()));
      case value_kind::Float_v: return pzahl(-v.as_float());
      case value_kind::Ratio_v:
        // Only the numerator changes sign: 3/4 becomes -3/4. The denominator is reused, and a
        // ratio in lowest terms stays in lowest terms.
        return El_tab(Types::Ratio_v(Velk_int::minus_big_int(v.as_ratio().num), v.as_ratio().den));
      default: return a;
    }
  }, {}, "uminus_t");
}

// ================================================================ ratios

Tabment rat_t(const Tabment& a, const Tabment& b) {
  const Tabment& x = text_walk::untag_all(a);
  const Tabment& y = text_walk::untag_all(b);
  const auto is_zahl = [](const Tabment& z) {
    return z.kind() == tbt_kind::El_tab && z.el().kind() == value_kind::Int_v;
  };
  // The order of the tests decides mixed cases. Two integers are reduced at once, for example 6
  // and 4 to 3/2; after that a single Empty_t is enough for an empty result, even beside an
  // operand that would otherwise raise the error.
  if (is_zahl(x) && is_zahl(y)) {
    return El_tab(Value_util::reduce_fraction(Types::Ratio_v(x.el().as_int(), y.el().as_int())));
  }
  if (y.kind() == tbt_kind::Empty_t || x.kind() == tbt_kind::Empty_t) return Empty_t;
  throw Fehler("rat nicht definiert");
}

namespace {

// The integer part (toward zero, but never negative with a fraction added
// to it) and the fraction of a ratio.
Tabment split_ratio(const Types::ratio& r) {
  auto [q, m] = Velk_int::quomod_big_int(r.num, r.den);
  // Adding one to q and taking one denominator off m leaves the sum q + m/den unchanged. With q =
  // -4, m = 1 and den = 2 (the value -7/2) this gives -3 and -1/2, so both parts carry the same
  // sign.
  if (Velk_int::sign_big_int(q) < 0) {
    q = Velk_int::succ_big_int(q);
    m = Velk_int::sub_big_int(m, r.den);
  }
  return Types::Tuple_t({zahl(q), El_tab(Value_util::reduce_fraction(Types::Ratio_v(m, r.den)))});
}

Tabment zahlratio_walk(const Tabment& t, int depth) {
  Types::check_depth(depth, "zahlratio_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: {
      const value& v = t.el();
      if (v.kind() == value_kind::Ratio_v) return split_ratio(v.as_ratio());
      // These atoms are not split: the number itself becomes the first part and the second is the
      // ratio 0/1, so the result has the same two-part shape as a split ratio.
      if (v.kind() == value_kind::Int_v || v.kind() == value_kind::Float_v) {
        return Types::Tuple_t({t, El_tab(Types::Ratio_v(Strint::zero(), Strint::one()))});
      }
      // Any other atom is first converted to RATIO. If the conversion yields something else, that
      // result is returned without being split, so the caller does not get a tuple for it.
      const Tabment r = to_new_type_t(t, "RATIO");
      if (r.kind() != tbt_kind::El_tab || r.el().kind() != value_kind::Ratio_v) return r;
      return split_ratio(r.el().as_ratio());
    }
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> out;
      out.reserve(t.tuple().size());
      for (const Tabment& c : t.tuple()) out.push_back(zahlratio_walk(c, depth + 1));
      return Types::Tuple_t(std::move(out));
    }
    case tbt_kind::Coll_t: {
      const Types_util::Tfun f = [depth](const Tabment& x) { return zahlratio_walk(x, depth + 1); };
      return Types::Coll_t(t.coll_sym(), t.coll_scheme(),
                           Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
    }
    // The converted content is returned without its Alternate_t wrapper, whereas the Tag0 case
    // below rebuilds the tag around its result.
    case tbt_kind::Alternate_t: return zahlratio_walk(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return Types::Tag0(t.tag_name(), zahlratio_walk(t.tag_tbt(), depth + 1));
  }
  return t;
}

}  // namespace

Tabment zahlratio_t(const Tabment& t) { return zahlratio_walk(t, 0); }

// ================================================================ float functions

namespace {

Tabment sin_value(const Tabment& a) {
  const value& v = a.el();
  // Integers and ratios also come out as PZAHL. A BAR is not a number to is_number, so it passes
  // unchanged here, while float_rule would read it as 1.0.
  return is_number(v) ? pzahl(std::sin(reading(v))) : a;
}

// This walk is separate from number_walk because of its collection case. Collections keep their
// element scheme here, where float_fun1 turns numeric ones into PZAHL, and list-form PZAHL
// contents take a path of their own.
Tabment sin_walk(const Tabment& t, int depth) {
  Types::check_depth(depth, "sin_t");
  switch (t.kind()) {
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> out;
      out.reserve(t.tuple().size());
      for (const Tabment& c : t.tuple()) out.push_back(sin_walk(c, depth + 1));
      return Types::Tuple_t(std::move(out));
    }
    case tbt_kind::Coll_t: {
      const Types_util::Tfun f = [depth](const Tabment& x) { return sin_walk(x, depth + 1); };
      const Types::tabc& c = t.coll_contents();
      // Both conditions matter: the scheme must be exactly PZAHL and the contents must already be
      // in one-element or list form. Sine is not monotone and can map different numbers to the
      // same value, so treating the results by the collection's symbol could affect their order or
      // count.
      const bool pzahl_list = t.coll_scheme().kind() == Types::scheme_kind::Inj &&
                              t.coll_scheme().inj_name() == "PZAHL" &&
                              (c.kind() == Types::tabc_kind::One_c || c.kind() == Types::tabc_kind::List_c);
      if (pzahl_list) {
        // A list-form PZAHL collection keeps its order and count whatever its symbol.
        return Types::Coll_t(t.coll_sym(), t.coll_scheme(),
                             Types_util::tablist_to_tabcontainer(Types_util::tabc_map(f, c)));
      }
      return Types::Coll_t(t.coll_sym(), t.coll_scheme(), Types_util::tabc_map_cont(f, t.coll_sym(), c));
    }
    case tbt_kind::Alternate_t: return Types::Alternate_t(t.alt_schemes(), sin_walk(t.alt_tbt(), depth + 1));
    case tbt_kind::Tag0: return Types::Tag0(t.tag_name(), sin_walk(t.tag_tbt(), depth + 1));
    case tbt_kind::El_tab: return sin_value(t);
    default: return t;
  }
}

}  // namespace

Tabment sin_t(const Tabment& t) { return sin_walk(t, 0); }

Tabment float_fun1(const float_fun& f, const Tabment& t) {
  // The lambda holds f by reference, which is enough because the walk has finished before this
  // function returns.
  return number_walk(t, [&f](const Tabment& a) { return float_rule(f, a, false); }, num_to_pzahl, "float_fun1");
}

Tabment float_fun2(const float_fun& f, const Tabment& t) {
  return number_walk(t, [&f](const Tabment& a) { return float_rule(f, a, true); }, num_to_pzahl, "float_fun2");
}

// The lambdas select the double version of each function; std::cos and its relatives are
// overloaded, so the bare name could not be turned into a float_fun.
Tabment cos_t(const Tabment& t) { return float_fun1([](double x) { return std::cos(x); }, t); }
Tabment tan_t(const Tabment& t) { return float_fun1([](double x) { return std::tan(x); }, t); }
Tabment exp_t(const Tabment& t) { return float_fun1([](double x) { return std::exp(x); }, t); }
Tabment arctan_t(const Tabment& t) { return float_fun1([](double x) { return std::atan(x); }, t); }

bool is_neg(const Tabment& t) {
  const Tabment& x = text_walk::untag_all(t);
  // Only a single atom can be negative. A tuple or collection gives false even if it holds
  // negative numbers, so callers need another rule for the elements inside.
  return x.kind() == tbt_kind::El_tab && is_number(x.el()) && sign_of(x.el()) < 0;
}

bool is_neg_or_null(const Tabment& t) {
  const Tabment& x = text_walk::untag_all(t);
  if (x.kind() != tbt_kind::El_tab || !is_number(x.el())) return false;
  // Floats are compared directly because sign_of returns 0 for NaN, which would make NaN count as
  // null; NaN <= 0 is false.
  if (x.el().kind() == value_kind::Float_v) return x.el().as_float() <= 0;
  return sign_of(x.el()) <= 0;
}

Tabment ln_t(const Tabment& t) {
  // This check handles a single number, tagged or not, and returns a bare Empty_t. Negative
  // numbers inside tuples and collections get past it and become Empty_t one by one in float_fun2.
  if (is_neg_or_null(t)) return Empty_t;
  return float_fun2([](double x) { return std::log(x); }, t);
}

// Change of base, with b as the base: for 8 and 2 it computes ln 8 / ln 2, about 3. If either
// logarithm is Empty_t, div_t receives that Empty_t.
Tabment log_t(const Tabment& a, const Tabment& b) { return div_t(ln_t(a), ln_t(b)); }

Tabment sqrt_t(const Tabment& t) {
  if (t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Int_v) {
    const Strint::t& n = t.el().as_int();
    static const Strint::t big = Velk_int::power_int_positive_int(10, 13);
    // Untagged integers below 10^13 take the floating-point root and give a PZAHL, so 2 gives
    // about 1.414. From 10^13 on the integer root is taken and stays a ZAHL: 10^14 gives 10000000.
    // Negative integers are all below the limit, so their sign is tested only in this branch.
    if (Velk_int::lt_big_int(n, big)) {
      if (Velk_int::sign_big_int(n) < 0) return Empty_t;
      return pzahl(std::sqrt(float_of_int(n)));
    }
    return zahl(Velk_int::sqrt_big_int(n));
  }
  // Reached by floats, ratios and anything tagged or nested, including tagged integers, which
  // therefore always take the floating-point root whatever their size.
  if (is_neg(t)) return Empty_t;
  return float_fun2([](double x) { return std::sqrt(x); }, t);
}

// ================================================================ format tags

namespace {

Tabment round_value(const Tabment& a, const Tabment& p) {
  const value& v = a.el();
  const bool places = p.kind() == tbt_kind::El_tab && p.el().kind() == value_kind::Int_v;
  if (!places) return a;
  const Strint::t& k = p.el().as_int();
  // The tag name carries the number of places: k = 2 gives "_ROUND2". Both number kinds below use
  // the same tag.
  const std::string tag = "_ROUND" + Velk_int::string_of_big_int(k);
  if (v.kind() == value_kind::Int_v) {
    // With zero or more places an integer has nothing to round, so it is only tagged. A negative k
    // rounds left of the decimal point and needs round_bibi.
    const bool whole = Velk_int::sign_big_int(k) >= 0;
    return Types::Tag0(tag, whole ? a : zahl(Value_util::round_bibi(v.as_int(), k)));
  }
  if (v.kind() == value_kind::Float_v) return Types::Tag0(tag, pzahl(Value_util::round_fbi(v.as_float(), k)));
  // Ratios and atoms that are not numbers come back unrounded and without a tag.
  return a;
}

Tabment mant_digits(const Tabment& t, const std::string& digits) {
  // The order is fixed: "_NORM10M" is applied first and "_MANT" to its result.
  return addftag_t("_MANT" + digits, addftag_t("_NORM10M", t));
}

}  // namespace

Tabment round_t(const Tabment& t, const Tabment& p) {
  const Tabment& places = text_walk::untag_all(p);
  return number_walk(t, [&places](const Tabment& a) { return round_value(a, places); }, {}, "round_t");
}

Tabment mant_t(const Tabment& t, const Tabment& d) {
  const Tabment& x = text_walk::untag_all(d);
  // A digit count that is not a single integer leaves t untouched instead of raising an error.
  if (x.kind() != tbt_kind::El_tab || x.el().kind() != value_kind::Int_v) return t;
  return mant_digits(t, Velk_int::string_of_big_int(x.el().as_int()));
}

Tabment standard_t(const Tabment& t) {
  return number_walk(t, [](const Tabment& a) {
    const value& v = a.el();
    bool long_number = false;
    switch (v.kind()) {
      case value_kind::Int_v:
        // The limit is inclusive: 99999 counts as short and 100000 as long. Floats are judged by
        // the length of their text instead, so every character that str_of_f writes counts towards
        // the seven.
        long_number = Velk_int::ge_big_int(v.as_int(), Velk_int::big_int_of_int(100000));
        break;
      case value_kind::Float_v: long_number = Util::str_of_f(v.as_float()).size() >= 7; break;
      case value_kind::Ratio_v: break;
      default: return a;
    }
    // For 250000 the order is "_NORM10M", then "_MANT5", then "_APO3"; a short number gets "_APO3"
    // alone. Ratios are never long.
    return addftag_t("_APO3", long_number ? mant_digits(a, "5") : a);
  }, {}, "standard_t");
}

namespace {

Types::scheme pzahl2wort(const Types::scheme& s, int depth) {
  using Types::scheme_kind;
  Types::check_depth(depth, "pzahl2wort_s");
  switch (s.kind()) {
    case scheme_kind::Inj: return s.inj_name() == "PZAHL" ? Types::Inj("WORT") : s;
    // Only the element scheme is rewritten; the collection symbol stays. Tuples and alternatives
    // below are rebuilt component by component in the same order, and the remaining schemes pass
    // unchanged.
    case scheme_kind::Coll_s: return Types::Coll_s(s.coll_sym(), pzahl2wort(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<Types::scheme> out;
      out.reserve(s.schemes().size());
      for (const Types::scheme& c : s.schemes()) out.push_back(pzahl2wort(c, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(out)) : Types::Alternate_s(std::move(out));
    }
    default: return s;
  }
}

}  // namespace

Types::scheme pzahl2wort_s(const Types::scheme& s) { return pzahl2wort(s, 0); }

}  // namespace Tab_oper
