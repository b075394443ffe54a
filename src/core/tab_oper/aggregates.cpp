// Text aggregates, chart value conversion, stroke counts, maximum and
// minimum, the typed aggregates and the counts.
#include "core/tab_oper/aggregates.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith_detail.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/ftag.hpp"
#include "core/types/strint.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/segments.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/utf8_util.hpp"

namespace Tab_oper {

namespace {

// ------------------------------------------------------------ small pieces

using detail::el_of;
using detail::float_el;
using detail::is_text_like;
using detail::machine_float;

// The count is turned into a Velk_int big integer first, so counts and computed integers share one
// Int_v form.
Tabment int_el(int64_t n) { return Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(n))); }
Tabment text_el(std::string s) { return Types::El_tab(Types::String_v(std::move(s))); }
const Tabment& zahl0() {
  // Built on the first call and kept for the rest of the run, so the reference stays valid.
  // Functions that return a Tabment by value copy from it.
  static const Tabment t = int_el(0);
  return t;
}
const Tabment& zahl1() {
  static const Tabment t = int_el(1);
  return t;
}

bool is_empty(const Tabment& t) { return t.kind() == tbt_kind::Empty_t; }
bool is_el(const Tabment& t) { return t.kind() == tbt_kind::El_tab; }

bool is_int_or_float(value_kind k) { return k == value_kind::Int_v || k == value_kind::Float_v; }

// Expects a kind that is_int_or_float accepts. Integers go through machine_float; any other kind
// is read with as_float().
double as_float(const value& v) {
  return v.kind() == value_kind::Int_v ? machine_float(v.as_int()) : v.as_float();
}

// ------------------------------------------------------- text aggregates

Tabment value_to_text_at(const Tabment& t, int depth) {
  // Each recursive call passes depth + 1, so the check bounds nesting and not size: the components
  // of a flat tuple all run at depth 1, however many there are.
  Types::check_depth(depth, "value_to_text_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return text_el(Value_util::string_of_value(t.el()));
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      // An Empty_t component stays in its place as Empty_t, so the tuple keeps its width.
      for (const Tabment& c : t.tuple()) l.push_back(value_to_text_at(c, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      // Answered before the map, because an empty collection has no elements to convert and would
      // otherwise end as a tuple without components.
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return Types::El_tab(Types::Stringi_v(""));
      // The result is a tuple, so neither the collection symbol nor the element scheme survives
      // the conversion.
      return Types::Tuple_t(Types_util::tabc_map(
          [depth](const Tabment& x) { return value_to_text_at(x, depth + 1); }, t.coll_contents()));
    case tbt_kind::Alternate_t: return value_to_text_at(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return value_to_text_at(t.tag_tbt(), depth + 1);
  }
  return t;
}

// Declared ahead because the two functions call each other: textsep_at folds with this step, and
// the step calls textsep_at for structured operands. Both count their levels in the same depth.
Tabment plustextsep0_at(const Tabment& acc, const Tabment& part, const Tabment& sep, int depth);

// With the separator ", " the tuple ("a", "", "b") runs as follows: "" and "a" give "a", "a" and
// "" give "a", "a" and "b" give "a, b". The result is a TEXT even where a single WORT goes in.
Tabment textsep_at(const Tabment& t, const Tabment& sep, int depth) {
  Types::check_depth(depth, "textsep_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return text_el(Value_util::string_of_value(t.el()));
    case tbt_kind::Tuple_t: {
      // Starting from the empty TEXT lets the first text enter without a separator before it, and
      // gives the empty TEXT for a tuple without components.
      Tabment acc = text_el("");
      for (const Tabment& c : t.tuple()) acc = plustextsep0_at(acc, c, sep, depth + 1);
      return acc;
    }
    case tbt_kind::Coll_t:
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return Types::El_tab(Types::Stringi_v(""));
      return Types_util::tabc_fold_left(
          [&sep, depth](Tabment acc, const Tabment& x) { return plustextsep0_at(acc, x, sep, depth + 1); },
          text_el(""), t.coll_contents());
    case tbt_kind::Alternate_t: return textsep_at(t.alt_tbt(), sep, depth + 1);
    case tbt_kind::Tag0: return textsep_at(t.tag_tbt(), sep, depth + 1);
  }
  return t;
}

bool is_text_or_word(const Tabment& t) {
  return el_of(t, value_kind::String_v) || el_of(t, value_kind::Stringi_v);
}

Tabment plustextsep0_at(const Tabment& acc, const Tabment& part, const Tabment& sep, int depth) {
  // Tested before the operands, so an unusable separator is refused even when one of them is
  // Empty_t.
  if (!is_el(sep)) throw Types::Fehler("plustextsep0_t 0:");
  // Empty_t absorbs: once the accumulator is empty it stays so through the rest of the fold, and
  // one empty part empties the whole join.
  if (is_empty(acc) || is_empty(part)) return Types::Empty_t;
  const std::string s = Value_util::string_of_value(sep.el());
  if (is_text_or_word(acc) && is_text_or_word(part)) {
    const std::string& a = acc.el().as_text();
    const std::string& b = part.el().as_text();
    // Only here, between texts and words, does an empty operand suppress the separator. The
    // surviving text is wrapped anew, so a WORT comes back as a TEXT.
    if (a.empty()) return text_el(b);
    if (b.empty()) return text_el(a);
    return text_el(a + s + b);
  }
  // At least one operand is neither a text nor a word, so both are written out as value text and
  // the separator is put between them without an emptiness test.
  if (is_el(acc) && is_el(part))
    return text_el(Value_util::string_of_value(acc.el()) + s + Value_util::string_of_value(part.el()));
  // One operand is structured and is joined by itself first: "a" and ("b", "c") with "-" give "a"
  // and "b-c", then "a-b-c". In the folds the accumulator is a TEXT or Empty_t, so a structured
  // one can come only from a direct call of plustextsep0_t.
  const Tabment ta = textsep_at(acc, sep, depth + 1);
  if (!el_of(ta, value_kind::String_v)) throw Types::Fehler("plustextsep0_t 2:");
  const Tabment tb = textsep_at(part, sep, depth + 1);
  // An empty collection as the part ends here, because textsep_at makes a WORT of it and not a
  // TEXT. A part that joins to Empty_t is refused as well.
  if (!el_of(tb, value_kind::String_v)) throw Types::Fehler("plustextsep0_t 1:");
  return text_el(ta.el().as_text() + s + tb.el().as_text());
}

Tabment textratio_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "textratio_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: {
      const value& v = t.el();
      if (v.kind() == value_kind::String_v) return Types::El_tab(Value_util::to_wort(nullptr, v));
      // Both parts go through the machine integers to floats before dividing, so 1/4 becomes 0.25.
      if (v.kind() == value_kind::Ratio_v)
        return float_el(machine_float(v.as_ratio().num) / machine_float(v.as_ratio().den));
      return t;
    }
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& c : t.tuple()) l.push_back(textratio_at(c, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      // The old element scheme is reused, so it still names the types from before the conversion,
      // such as RATIO where the elements are now PZAHL.
      return Types::Coll_t(
          t.coll_sym(), t.coll_scheme(),
          Types_util::tabc_map_cont([depth](const Tabment& x) { return textratio_at(x, depth + 1); },
                                    t.coll_sym(), t.coll_contents()));
    case tbt_kind::Alternate_t: return Types::Alternate_t(t.alt_schemes(), textratio_at(t.alt_tbt(), depth + 1));
    case tbt_kind::Tag0: return Types::Tag0(t.tag_name(), textratio_at(t.tag_tbt(), depth + 1));
  }
  return t;
}

bool is_inj(const scheme& s, const char* name) {
  return s.kind() == Types::scheme_kind::Inj && s.inj_name() == name;
}

// ---------------------------------------------------- maximum and minimum

// Which of the twins runs: the maximum or the minimum.
enum class extreme : bool { Max, Min };

// The pairs that compare directly: numbers of one kind and ZAHL against
// PZAHL. Nothing for every other pair.
std::optional<Tabment> direct_pick(const Tabment& a, const Tabment& b, extreme e) {
  // Both arguments must be single values, since el() is read without a test. maxi_at and max2_at
  // make sure of this before they call.
  const value& x = a.el();
  const value& y = b.el();
  const value_kind kx = x.kind(), ky = y.kind();
  if (kx == value_kind::Int_v && ky == value_kind::Int_v) {
    const int c = Strint::compare(x.as_int(), y.as_int());
    // The comparison is strict, so equal integers give b for the maximum and for the minimum.
    return (e == extreme::Max ? c > 0 : c < 0) ? a : b;
  }
  if (is_int_or_float(kx) && is_int_or_float(ky)) {
    // The floats serve only the comparison; the winner keeps its own kind. The maximum of ZAHL 3
    // and PZAHL 2.5 is ZAHL 3, not 3.0. With a NaN on either side the comparison is false and b is
    // taken.
    const double fx = as_float(x);
    const double fy = as_float(y);
    return (e == extreme::Max ? fx > fy : fx < fy) ? a : b;
  }
  if (kx == value_kind::Ratio_v && ky == value_kind::Ratio_v) {
    const Types::ratio& p = x.as_ratio();
    const Types::ratio& q = y.as_ratio();
    // Compares by cross products, without rounding: for 1/2 and 2/3 it sets 1*3 = 3 against 2*2 =
    // 4, so the first is not greater, the maximum is 2/3 and the minimum 1/2. This holds for
    // positive denominators.
    const bool greater = Strint::compare(Strint::mul_any(p.num, q.den), Strint::mul_any(q.num, p.den)) > 0;
    if (e == extreme::Max) return greater ? a : b;
    return greater ? b : a;
  }
  return std::nullopt;
}

// The pairs without a direct rule, by the value order.
const Tabment& by_value_order(const Tabment& a, const Tabment& b, extreme e) {
  // The result refers to one of the two arguments and must not outlive them. Both callers copy it
  // at once by returning it as a Tabment.
  const bool le = Value_util::le_value(a.el(), b.el());
  if (e == extreme::Max) return le ? b : a;
  return le ? a : b;
}

// max_at folds with this step, and the step calls max_at to reduce structured operands, hence the
// early declaration.
Tabment maxi_at(const Tabment& a, const Tabment& b, extreme e, int depth);

// Reduces t to one number or to Empty_t. Since Empty_t means "nothing found yet", parts without a
// number drop out instead of emptying the result.
Tabment max_at(const Tabment& t, extreme e, int depth) {
  Types::check_depth(depth, "max_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab:
      switch (t.el().kind()) {
        case value_kind::Bar: return zahl1();
        case value_kind::Int_v:
        case value_kind::Float_v:
        case value_kind::Ratio_v: return t;
        default: return Types::Empty_t;
      }
    case tbt_kind::Tuple_t: {
      // The default Tabment has to be Empty_t here, so that the first component passes through
      // max_at alone. For (3, "x", 7) the maximum runs 3, then still 3 because a text is never
      // taken over a number, then 7.
      Tabment acc;
      for (const Tabment& c : t.tuple()) acc = maxi_at(acc, c, e, depth + 1);
      return acc;
    }
    case tbt_kind::Coll_t:
      return Types_util::tabc_it_list(
          [e, depth](Tabment acc, const Tabment& x) { return maxi_at(acc, x, e, depth + 1); }, Tabment{},
          t.coll_contents());
    case tbt_kind::Alternate_t: return max_at(t.alt_tbt(), e, depth + 1);
    case tbt_kind::Tag0: return max_at(t.tag_tbt(), e, depth + 1);
  }
  return t;
}

Tabment maxi_at(const Tabment& a, const Tabment& b, extreme e, int depth) {
  Types::check_depth(depth, "maxi_t");
  // An empty side is neutral, but the other one still goes through max_at, so that a stroke
  // becomes 1 and a lone text becomes Empty_t. Two empty sides give Empty_t.
  if (is_empty(a)) return max_at(b, e, depth + 1);
  if (is_empty(b)) return max_at(a, e, depth + 1);
  if (!is_el(a) || !is_el(b)) {
    // max_at gives a single value or Empty_t, so the call below meets no structure again and the
    // recursion ends.
    const Tabment rb = max_at(b, e, depth + 1);
    const Tabment ra = max_at(a, e, depth + 1);
    return maxi_at(ra, rb, e, depth + 1);
  }
  if (std::optional<Tabment> r = direct_pick(a, b, e)) return *r;
  // This comes after the direct rules and before le_value, which keeps texts out of the value
  // order. If both sides are text-like, b is returned.
  if (is_text_like(a.el().kind())) return b;
  if (is_text_like(b.el().kind())) return a;
  return by_value_order(a, b, e);
}

// The element-wise maximum (minimum) before normalisation.
Tabment max2_at(const Tabment& a, const Tabment& b, extreme e, int depth) {
  Types::check_depth(depth, "max2_t");
  // The declared return type lets each case write "return undefined()", although the call only
  // throws.
  const auto undefined = [e]() -> Tabment {
    throw Types::Fehler(e == extreme::Max ? " max2_t" : "min2_t **");
  };
  const auto step = [e, depth](const Tabment& x, const Tabment& y) { return max2_at(x, y, e, depth + 1); };
  // The tag of b is dropped before a is looked at, so every tag of the result comes from a.
  if (b.kind() == tbt_kind::Tag0) return step(a, b.tag_tbt());
  switch (a.kind()) {
    // Unlike in the aggregates, an empty operand is not neutral here. An Empty_t in b ends in the
    // same Fehler, because it is neither a value nor a matching structure.
    case tbt_kind::Empty_t: return undefined();
    case tbt_kind::Tag0:
      if (Types_util::is_format_tag_remove_on_change(a.tag_name())) return step(a.tag_tbt(), b);
      return Types::Tag0(a.tag_name(), step(a.tag_tbt(), b));
    case tbt_kind::El_tab:
      if (!is_el(b)) return undefined();
      if (std::optional<Tabment> r = direct_pick(a, b, e)) return *r;
      return by_value_order(a, b, e);
    case tbt_kind::Tuple_t: {
      const auto& la = a.tuple();
      std::vector<Tabment> l;
      l.reserve(la.size());
      if (is_el(b)) {
        // The single value meets each component: (1, 5) with 3 gives (3, 5) as the maximum and (1,
        // 3) as the minimum.
        for (const Tabment& c : la) l.push_back(step(c, b));
      } else if (b.kind() == tbt_kind::Tuple_t) {
        const auto& lb = b.tuple();
        // The loop reads lb at the positions of la, so both tuples must be equally wide.
        if (la.size() != lb.size()) Raise::list_map2();
        for (std::size_t i = 0; i < la.size(); ++i) l.push_back(step(la[i], lb[i]));
      } else {
        return undefined();
      }
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      // The symbol of a goes into the map because elements may coincide: the maximum of 1, 2, 5
      // with 3 is 3, 3, 5, and in a set equal results merge.
      if (is_el(b))
        return Types::Coll_t(a.coll_sym(), a.coll_scheme(),
                             Types_util::tabc_map_cont([&](const Tabment& x) { return step(x, b); },
                                                       a.coll_sym(), a.coll_contents()));
      if (b.kind() == tbt_kind::Coll_t)
        return Types::Coll_t(a.coll_sym(), a.coll_scheme(),
                             Types_util::tabc_map2_cont(step, a.coll_sym(), a.coll_contents(), b.coll_contents()));
      return undefined();
    case tbt_kind::Alternate_t:
      if (is_el(b)) return Types::Alternate_t(a.alt_schemes(), step(a.alt_tbt(), b));
      // The scheme lists are wrapped as tuple schemes only so that equal_s can compare them in one
      // call. Alternates with different choices are refused even when their present contents would
      // fit.
      if (b.kind() == tbt_kind::Alternate_t &&
          Types_util::equal_s(Types::Tuple_s(a.alt_schemes()), Types::Tuple_s(b.alt_schemes())))
        return Types::Alternate_t(a.alt_schemes(), step(a.alt_tbt(), b.alt_tbt()));
      return undefined();
  }
  return undefined();
}

// ------------------------------------------------------ typed aggregates

enum class agg { Sum, Prod, Max, Min };

// Applied to the contents of a tag that carries the wanted name: everything inside counts, with no
// further test of types.
Tabment untyped(agg k, const Tabment& t) {
  switch (k) {
    case agg::Sum: return sum_t(t);
    case agg::Prod: return prod_t(t);
    case agg::Max: return max_t(t);
    case agg::Min: return min_t(t);
  }
  return t;
}

// Joins two parts that have already been selected. The accumulator is passed first.
Tabment untyped_pair(agg k, const Tabment& a, const Tabment& b) {
  switch (k) {
    case agg::Sum: return plus2_t(a, b);
    case agg::Prod: return mul2_t(a, b);
    case agg::Max: return maxi_t(a, b);
    case agg::Min: return mini_t(a, b);
  }
  return a;
}

bool is_extreme(agg k) { return k == agg::Max || k == agg::Min; }

// What a single value stands for in the typed walk.
Tabment typed_value(agg k, const Tabment& t, const std::string& name) {
  // Values the name does not select turn into the neutral element of the operation, 0 for the sum,
  // 1 for the product and Empty_t for the maximum, so the fold can go on without a special case.
  const value& v = t.el();
  const bool bar = v.kind() == value_kind::Bar;
  switch (k) {
    case agg::Sum:
      // A stroke adds 1 only when strokes are asked for by the name "BAR"; under any other name it
      // adds nothing.
      if (bar) return name == "BAR" ? zahl1() : zahl0();
      if (v.kind() == value_kind::Bool_v || v.kind() == value_kind::String_v ||
          v.kind() == value_kind::Stringi_v)
        return zahl0();
      return Types_util::type_v(v) == name ? t : zahl0();
    case agg::Prod:
      if (bar || v.kind() == value_kind::Bool_v || v.kind() == value_kind::String_v ||
          v.kind() == value_kind::Stringi_v)
        return zahl1();
      return Types_util::type_v(v) == name ? t : zahl1();
    case agg::Max:
      if (bar) return name == "BAR" ? zahl1() : Types::Empty_t;
      return name == "ZAHL" || name == "PZAHL" ? t : Types::Empty_t;
    case agg::Min:
      if (bar) return zahl1();
      return name == "ZAHL" || name == "PZAHL" ? t : Types::Empty_t;
  }
  return t;
}

// A sum or product over a structure without parts thus still gives 0 or 1, once typed_entry has
// taken the tag off. An extreme has no such number and starts empty.
Tabment typed_start(agg k, const std::string& name) {
  switch (k) {
    case agg::Sum: return Types::Tag0(name, zahl0());
    case agg::Prod: return Types::Tag0(name, zahl1());
    default: return Types::Empty_t;
  }
}

// Rule for two numbers of the typed step: the sum, the product, or the
// larger (smaller) as a fresh value; ZAHL against PZAHL gives a PZAHL.
Tabment typed_direct(agg k, const value& x, const value& y) {
  const bool ints = x.kind() == value_kind::Int_v && y.kind() == value_kind::Int_v;
  if (ints) {
    switch (k) {
      case agg::Sum: return Types::El_tab(Types::Int_v(Strint::add(x.as_int(), y.as_int())));
      // Products grow fastest, so this one goes through the checked multiplication, which refuses
      // results beyond max_int_digits digits. The sum is added directly.
      case agg::Prod: return Types::El_tab(Types::Int_v(detail::checked_mul(x.as_int(), y.as_int())));
      case agg::Max: return Types::El_tab(Strint::compare(x.as_int(), y.as_int()) > 0 ? x : y);
      case agg::Min: return Types::El_tab(Strint::compare(x.as_int(), y.as_int()) < 0 ? x : y);
    }
  }
  const double fx = as_float(x);
  const double fy = as_float(y);
  switch (k) {
    case agg::Sum: return float_el(fx + fy);
    case agg::Prod: return float_el(fx * fy);
    // Builds a new PZAHL: ZAHL 3 against PZAHL 2.5 gives 3.0, where direct_pick would hand back
    // the ZAHL 3 itself.
    case agg::Max: return float_el(fx > fy ? fx : fy);
    case agg::Min: return float_el(fx < fy ? fx : fy);
  }
  return float_el(fx);
}

Tabment typed_step(agg k, const Tabment& a, const Tabment& b, const std::string& name, int depth);

Tabment typed_walk(agg k, const Tabment& t, const std::string& name, int depth) {
  Types::check_depth(depth, "typed aggregate");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return typed_value(k, t, name);
    case tbt_kind::Tuple_t: {
      Tabment acc = typed_start(k, name);
      for (const Tabment& c : t.tuple()) acc = typed_step(k, acc, c, name, depth + 1);
      return acc;
    }
    case tbt_kind::Coll_t:
      return Types_util::tabc_it_list(
          [k, &name, depth](Tabment acc, const Tabment& x) { return typed_step(k, acc, x, name, depth + 1); },
          typed_start(k, name), t.coll_contents());
    case tbt_kind::Alternate_t: return typed_walk(k, t.alt_tbt(), name, depth + 1);
    case tbt_kind::Tag0:
      // The contents are aggregated whole and the tag is put back. The tag tells typed_step that
      // this part is already selected and must not be filtered by type again.
      if (t.tag_name() == name) return Types::Tag0(name, untyped(k, t.tag_tbt()));
      return typed_walk(k, t.tag_tbt(), name, depth + 1);
  }
  return t;
}

Tabment typed_step(agg k, const Tabment& a, const Tabment& b, const std::string& name, int depth) {
  Types::check_depth(depth, "typed aggregate");
  // For an extreme an empty accumulator only means that nothing was found yet. For a sum or
  // product it means that a part was Empty_t, and it stays empty to the end.
  if (is_empty(a)) return is_extreme(k) ? typed_walk(k, b, name, depth + 1) : a;
  if (a.kind() == tbt_kind::Tag0 && b.kind() == tbt_kind::Tag0) {
    const bool g = a.tag_name() == name;
    const bool h = b.tag_name() == name;
    const Tabment& u = a.tag_tbt();
    const Tabment& w = b.tag_tbt();
    // Neither tag is the wanted one, so both are stripped, their contents combined and the result
    // put under the wanted name.
    if (!g && !h) return Types::Tag0(name, typed_step(k, u, w, name, depth + 1));
    // A side with the wanted tag is aggregated whole, a side with another tag is searched for
    // matching parts. Both results then meet under one tag.
    const Tabment left = g ? untyped(k, u) : typed_walk(k, u, name, depth + 1);
    const Tabment right = h ? untyped(k, w) : typed_walk(k, w, name, depth + 1);
    return Types::Tag0(name, untyped_pair(k, left, right));
  }
  // In the sum and product folds the accumulator is tagged or Empty_t, so this rule does not apply
  // there. It serves the extremes and direct calls with two plain numbers.
  if (is_el(a) && is_el(b) && is_int_or_float(a.el().kind()) && is_int_or_float(b.el().kind()))
    return typed_direct(k, a.el(), b.el());
  if (is_empty(b)) return is_extreme(k) ? typed_walk(k, a, name, depth + 1) : b;
  // Each side is reduced to its selected part first. An accumulator that already bears the wanted
  // tag passes the walk through its tag branch.
  const Tabment wb = typed_walk(k, b, name, depth + 1);
  const Tabment wa = typed_walk(k, a, name, depth + 1);
  return Types::Tag0(name, untyped_pair(k, wa, wb));
}

// For a sum over an empty tuple the walk gives the start value 0 under its tag, and 0 is returned.
// For an extreme it gives Empty_t, which has no tag to remove.
Tabment typed_entry(agg k, const Tabment& t, const std::string& name) {
  Tabment r = typed_walk(k, t, name, 0);
  if (r.kind() == tbt_kind::Tag0) return r.tag_tbt();
  return r;
}

// ----------------------------------------------------------------- counts

int64_t values_in(const Tabment& t, int depth) {
  Types::check_depth(depth, "valuecnt_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return 0;
    case tbt_kind::El_tab: return 1;
    case tbt_kind::Tuple_t: {
      int64_t n = 0;
      for (const Tabment& c : t.tuple()) n += values_in(c, depth + 1);
      return n;
    }
    case tbt_kind::Coll_t: {
      int64_t n = 0;
      // The count of a bag is right only as long as this list repeats an element as often as it
      // occurs.
      for (const Tabment& x : Scheme_util::tbt2list(t)) n += values_in(x, depth + 1);
      return n;
    }
    case tbt_kind::Alternate_t: return values_in(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return values_in(t.tag_tbt(), depth + 1);
  }
  return 0;
}

// The per-part counts of a tuple or collection handed to the sum. The
// counts of a collection's elements go into a list, so that equal counts
// of set elements are all summed instead of merging into one.
template <class F>
Tabment sum_of_counts(const Tabment& t, const F& count) {
  if (t.kind() == tbt_kind::Tuple_t) {
    std::vector<Tabment> l;
    l.reserve(t.tuple().size());
    for (const Tabment& c : t.tuple()) l.push_back(count(c));
    return sum_t(Types::Tuple_t(std::move(l)));
  }
  // The list keeps the element scheme of t although it now holds counts; it lives only until sum_t
  // has read it. For the set of 1 and 2 the counts 1 and 1 sum to 2, where a set would have kept a
  // single 1.
  return sum_t(Types::Coll_t(Types::List, t.coll_scheme(),
                             Types_util::tabc_map_cont(count, Types::List, t.coll_contents())));
}

Tabment cnt2_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "cnt2_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab:
      switch (t.el().kind()) {
        case value_kind::Bar:
        case value_kind::Int_v:
        case value_kind::Float_v:
        case value_kind::Ratio_v: return zahl1();
        // A value that is no number gives 0 and not Empty_t, so it leaves the sum intact: ("x", 3,
        // 2.5) counts 0 + 1 + 1 = 2.
        default: return zahl0();
      }
    case tbt_kind::Tuple_t:
    case tbt_kind::Coll_t:
      return sum_of_counts(t, [depth](const Tabment& x) { return cnt2_at(x, depth + 1); });
    case tbt_kind::Alternate_t: return cnt2_at(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return cnt2_at(t.tag_tbt(), depth + 1);
  }
  return t;
}

Tabment cnt3_at(const Tabment& t, const std::string& name, int depth) {
  Types::check_depth(depth, "cnt3_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return Types_util::type_v(t.el()) == name ? zahl1() : zahl0();
    case tbt_kind::Tuple_t:
    case tbt_kind::Coll_t:
      return sum_of_counts(t, [&name, depth](const Tabment& x) { return cnt3_at(x, name, depth + 1); });
    case tbt_kind::Alternate_t: return cnt3_at(t.alt_tbt(), name, depth + 1);
    case tbt_kind::Tag0:
      // A matching tag ends the descent, so tags of the same name nested inside it add nothing.
      if (t.tag_name() == name) return zahl1();
      return cnt3_at(t.tag_tbt(), name, depth + 1);
  }
  return t;
}

}  // namespace

// ------------------------------------------------------- text aggregates

Tabment plusplustext2_t(const Tabment& t, const Tabment& separator) {
  // The conversion has to come first. It makes every value a TEXT and an empty collection a WORT
  // value, and only between texts and words does the join drop the separator next to an empty
  // operand.
  return textsep_t(norm_t(value_to_text_t(t)), separator);
}

Tabment plusplustext_t(const Tabment& t) { return plusplustext2_t(t, text_el("")); }

Tabment value_to_text_t(const Tabment& t) { return value_to_text_at(t, 0); }

Tabment textsep_t(const Tabment& t, const Tabment& separator) { return textsep_at(t, separator, 0); }

Tabment plustextsep0_t(const Tabment& acc, const Tabment& part, const Tabment& separator) {
  return plustextsep0_at(acc, part, separator, 0);
}

Tabment textratio_t(const Tabment& t) { return textratio_at(t, 0); }

Tabment nat_of_bars_t(const Tabment& t) {
  if (el_of(t, value_kind::Bar)) return zahl1();
  if (t.kind() == tbt_kind::Tag0 && el_of(t.tag_tbt(), value_kind::Bar)) return zahl1();
  if (t.kind() != tbt_kind::Coll_t) throw Types::Fehler("Falsches Argument fuer nat_of_bars 2");
  const tabc& c = t.coll_contents();
  // Any empty collection counts as 0 strokes, whatever its symbol or scheme. The test also ensures
  // that the tabc_first call below has an element.
  if (c.kind() == tabc_kind::Empty_c) return zahl0();
  const scheme& s = t.coll_scheme();
  if (t.coll_sym() != Types::List || s.kind() != Types::scheme_kind::Inj)
    throw Types::Fehler("Falsches Argument fuer nat_of_bars 2");
  // The element scheme may be BAR itself or another name that stands for it. In the second case
  // the name is looked up in the dtd taken from the first element.
  const bool strokes =
      s.inj_name() == "BAR" ||
      is_inj(Scheme_util::type_n(s.inj_name(), Scheme_util::dtd_t(Types_util::tabc_first(c))), "BAR");
  if (!strokes) throw Types::Fehler("Falsches Argument fuer nat_of_bars 1");
  return int_el(Cmp_tab::tabc_len(c));
}

// ---------------------------------------------------- maximum and minimum

Tabment max_t(const Tabment& t) { return max_at(t, extreme::Max, 0); }
Tabment min_t(const Tabment& t) { return max_at(t, extreme::Min, 0); }
Tabment maxi_t(const Tabment& a, const Tabment& b) { return maxi_at(a, b, extreme::Max, 0); }
Tabment mini_t(const Tabment& a, const Tabment& b) { return maxi_at(a, b, extreme::Min, 0); }
// max2_at leaves its results as they are at every level; normalising once here covers the whole
// structure.
Tabment max2_t(const Tabment& a, const Tabment& b) { return norm_t(max2_at(a, b, extreme::Max, 0)); }
Tabment min2_t(const Tabment& a, const Tabment& b) { return norm_t(max2_at(a, b, extreme::Min, 0)); }

// ------------------------------------------------------ typed aggregates

Tabment sum3_t(const Tabment& t, const std::string& name) { return typed_entry(agg::Sum, t, name); }
Tabment prod3_t(const Tabment& t, const std::string& name) { return typed_entry(agg::Prod, t, name); }
Tabment max3_t(const Tabment& t, const std::string& name) { return typed_entry(agg::Max, t, name); }
Tabment min3_t(const Tabment& t, const std::string& name) { return typed_entry(agg::Min, t, name); }

Tabment plus3_t(const Tabment& a, const Tabment& b, const std::string& name) {
  // Unlike sum3_t this leaves an outer tag on the result, so that it can be passed on as the
  // accumulator of the next step.
  return typed_step(agg::Sum, a, b, name, 0);
}
Tabment mult3_t(const Tabment& a, const Tabment& b, const std::string& name) {
  return typed_step(agg::Prod, a, b, name, 0);
}
Tabment maxi3_t(const Tabment& a, const Tabment& b, const std::string& name) {
  return typed_step(agg::Max, a, b, name, 0);
}
Tabment mini3_t(const Tabment& a, const Tabment& b, const std::string& name) {
  return typed_step(agg::Min, a, b, name, 0);
}

// ----------------------------------------------------------------- counts

Tabment valuecnt_t(const Tabment& t) {
  // Only an outermost Empty_t gives Empty_t. Deeper ones count as 0 in values_in and leave the
  // other values countable.
  if (is_empty(t)) return t;
  return int_el(values_in(t, 0));
}

Tabment cnt_t(const Tabment& t) {
  // Tags and alternates are passed by moving a pointer down inside t, without copying and without
  // recursion, so no depth check is needed.
  const Tabment* x = &t;
  while (true) {
    switch (x->kind()) {
      case tbt_kind::Empty_t: return *x;
      // The length is that of the written value, so the ZAHL 123 gives 3.
      case tbt_kind::El_tab: return int_el(Utf8_util::length_unicode(Value_util::string_of_value(x->el())));
      case tbt_kind::Tuple_t: return int_el(static_cast<int64_t>(x->tuple().size()));
      case tbt_kind::Coll_t: return int_el(Cmp_tab::tabc_len(x->coll_contents()));
      case tbt_kind::Alternate_t: x = &x->alt_tbt(); break;
      case tbt_kind::Tag0: x = &x->tag_tbt(); break;
    }
  }
}

Tabment cnt1_t(const Tabment& t) {
  if (is_empty(t)) return t;
  return zahl1();
}

Tabment cnt2_t(const Tabment& t) { return cnt2_at(t, 0); }

Tabment cnt3_t(const Tabment& t, const std::string& name) { return cnt3_at(t, name, 0); }

}  // namespace Tab_oper
