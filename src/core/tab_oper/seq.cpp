// Conditional choice, repetition, conversion, number sequences, segment
// heads, the deepest level and the emptiness test.
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/norm_map.hpp"

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/seq_detail.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/tab_oper/text.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/segments.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/run_limits.hpp"

namespace Tab_oper {

using namespace Types;

// Keeps no state and reads any text it is given, whereas max_generated holds on to its first
// answer. A text that int_of_string rejects with an Exn ends up at the default just as "0" or "-5"
// does, so the result is positive in every case.
int64_t generated_limit_of(const char* setting) {
  if (setting == nullptr) return default_max_generated;
  try {
    const int64_t n = Util::int_of_string(setting);
    return n > 0 ? n : default_max_generated;
  } catch (const Exn&) {
    return default_max_generated;
  }
}

int64_t max_generated() {
  // A function-local static is initialised once even when several threads arrive together, so a
  // change to the environment after the first call has no effect.
  static const int64_t limit = generated_limit_of(std::getenv("VELK_MAX_GENERATED"));
  return limit;
}

void check_generated(__int128 n, const char* generator) {
  // The limit is widened to __int128 for the comparison, so n is never narrowed. Exactly the limit
  // is still allowed: with the default, 10000000 passes and 10000001 fails. The message names the
  // limit rather than n.
  if (n > max_generated())
    throw Fehler(std::string(generator) + ": mehr als " + std::to_string(max_generated()) +
                 " Elemente");
}

namespace {

const char* const zero_step = "Schrittweite 0 nicht zulaessig";

// The kinds are tested before el() and as_bool() are read, so this can be asked of any Tabment.
bool is_bool(const Tabment& t, bool b) {
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Bool_v &&
         t.el().as_bool() == b;
}

// Guards the operators that take their operands packed in a pair: they index tuple()[0] and
// tuple()[1] only after this holds.
bool is_pair(const Tabment& t) { return t.kind() == tbt_kind::Tuple_t && t.tuple().size() == 2; }

// ------------------------------------------------------------------ if

Tabment if_walk(const Tabment& a, const Tabment& b, const Tabment& c, int depth) {
  check_depth(depth, "if_t");
  switch (c.kind()) {
    case tbt_kind::Empty_t:
      return c;
    case tbt_kind::El_tab:
      // The boolean leaf is replaced by the whole of a or b, whatever its shape, while the
      // structure around it stays: in the condition (true, false) the first component becomes a
      // and the second b.
      if (is_bool(c, true)) return a;
      if (is_bool(c, false)) return b;
      Trace::out_text() << Types_print::pptbt(c) << "\n";
      throw Fehler("keine Bedingung");
    case tbt_kind::Tuple_t:
      return detail::map_tuple(c, [&](const Tabment& x) { return if_walk(a, b, x, depth + 1); });
    case tbt_kind::Coll_t: {
      const tabc& x = c.coll_contents();
      // Without an element there is no result to take a scheme from, so an empty collection keeps
      // its old one.
      if (x.kind() == tabc_kind::Empty_c) return c;
      const auto walk = [&](const Tabment& e) { return if_walk(a, b, e, depth + 1); };
      if (x.kind() == tabc_kind::One_c) {
        const Tabment r = walk(x.one());
        return Coll_t(c.coll_sym(), Tab_tree::type_t(r), One_c(r));
      }
      // The first element is walked once here for the element scheme and again inside
      // tabc_map_cont for the contents. The scheme comes from that first result alone: for a list
      // of true and false it is the scheme of a.
      const scheme s = Tab_tree::type_t(walk(Types_util::tabc_first(x)));
      return Coll_t(c.coll_sym(), s, Types_util::tabc_map_cont(walk, c.coll_sym(), x));
    }
    case tbt_kind::Alternate_t:
      return Alternate_t(c.alt_schemes(), if_walk(a, b, c.alt_tbt(), depth + 1));
    case tbt_kind::Tag0:
      // The tag around a condition is dropped, since what takes its place is a or b; toany below
      // puts the tag back instead.
      return if_walk(a, b, c.tag_tbt(), depth + 1);
  }
  return c;
}

// ---------------------------------------------------------------- toany

Tabment toany(const Tabment& t, int depth) {
  check_depth(depth, "toany_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t:
      return t;
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, [&](const Tabment& x) { return toany(x, depth + 1); });
    case tbt_kind::Coll_t:
      if (t.coll_sym() == Any)
        return Coll_t(
            Any, Inj("FLUSS"),
            Types_util::tabc_map_cont([depth](const Tabment& x) { return toany(x, depth + 1); },
                                      Any, t.coll_contents()));
      // Neither the element of an S1 nor the contents of other collection kinds are walked
      // further; only Any collections, tuples and tags are descended into.
      if (t.coll_sym() == S1) {
        if (t.coll_contents().kind() == tabc_kind::Empty_c) return Empty_t;
        if (t.coll_contents().kind() == tabc_kind::One_c) return t.coll_contents().one();
      }
      return t;
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), toany(t.tag_tbt(), depth + 1));
  }
  return t;
}

// ------------------------------------------------------------ sequences


tabc int_value(int64_t n) { return One_c(El_tab(Int_v(Velk_int::big_int_of_int(n)))); }

tabc from_elems(std::vector<Tabment> l) {
  if (l.empty()) return Empty_c;
  if (l.size() == 1) return One_c(l.front());
  // The count is read before the vector is moved into the clist, because the moved-from vector no
  // longer tells it.
  const auto n = static_cast<int64_t>(l.size());
  return List_c(clist{n, std::move(l)});
}

bool is_zero(const Strint::t& x) { return Velk_int::sign_big_int(x) == 0; }

// -------------------------------------------------------------- segments

bool is_true_coll_comp(const Tabment& c) { return Scheme_util::is_true_coll(Tab_tree::type_t(c)); }

Tabment head(const Tabment& t, int depth) {
  check_depth(depth, "first_ele_comps_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& c : t.tuple()) {
        // The cut is at the first true collection, not around each one: with components X, Y, a
        // list and Z, head gives X and Y, and rest gives the list and Z, although Z is no
        // collection.
        if (is_true_coll_comp(c)) break;
        l.push_back(c);
      }
      return l.empty() ? Empty_t : Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      // head and rest divide a lone collection between them: an S1 belongs wholly to the head, any
      // other kind wholly to the rest, and the other side gets Empty_t.
      return t.coll_sym() == S1 ? t : Empty_t;
    case tbt_kind::Alternate_t:
      throw Fehler("first_ele_comps_t nicht definiert");
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), head(t.tag_tbt(), depth + 1));
  }
  return t;
}

Tabment rest(const Tabment& t, int depth) {
  check_depth(depth, "rest_comps_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return Empty_t;
    case tbt_kind::Tuple_t: {
      const auto& l = t.tuple();
      // Copies everything from the first true collection to the end, using the same test as head,
      // so that the two parts together give back all components in order. Without such a
      // collection the rest is Empty_t.
      for (std::size_t i = 0; i < l.size(); ++i)
        if (is_true_coll_comp(l[i]))
          return Tuple_t(std::vector<Tabment>(l.begin() + static_cast<std::ptrdiff_t>(i), l.end()));
      return Empty_t;
    }
    case tbt_kind::Coll_t:
      return t.coll_sym() == S1 ? Empty_t : t;
    case tbt_kind::Alternate_t:
      throw Fehler("rest_comps_t nicht definiert");
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), rest(t.tag_tbt(), depth + 1));
  }
  return t;
}

// ---------------------------------------------------------------- deepest

bool is_level(const scheme& s) { return generic_equal(Scheme_util::first_ele_comps_s(s), s); }

// Goes down through the element of a collection and the last component of a tuple until the scheme
// equals its own leading part. For a list of (X, list of Y) the path is the tuple, then the list
// of Y, then Y. Each step moves to a proper part of the scheme, so the loop ends. Deepest::walk
// follows the same path through the values.
scheme deepest_s(scheme s) {
  for (;;) {
    if (is_level(s)) return s;
    if (s.kind() == scheme_kind::Coll_s) {
      s = s.coll_elem();
    } else if (s.kind() == scheme_kind::Tuple_s) {
      // back() on an empty vector is undefined, so an empty tuple scheme is raised as an error
      // first.
      if (s.schemes().empty()) Raise::hd();
      s = s.schemes().back();
    } else {
      throw Fehler("deepest_s");
    }
  }
}

// Every tag taken away, at every depth.
Tabment untagall(const Tabment& t, int depth) {
  check_depth(depth, "untagall_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return t;
    case tbt_kind::Tag0:
      return untagall(t.tag_tbt(), depth + 1);
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, [&](const Tabment& c) { return untagall(c, depth + 1); });
    case tbt_kind::Coll_t: {
      // tabc_first below needs an element, so an empty collection is returned with its scheme
      // untouched.
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      const tabc c =
          Types_util::tabc_map_cont([depth](const Tabment& x) { return untagall(x, depth + 1); },
                                    t.coll_sym(), t.coll_contents());
      // The scheme is derived from the first element after its walk, since the old one describes
      // the elements with their tags.
      return Coll_t(t.coll_sym(), Tab_tree::type_t(Types_util::tabc_first(c)), c);
    }
    case tbt_kind::Alternate_t:
      return Alternate_t({}, untagall(t.alt_tbt(), depth + 1));
  }
  return t;
}

// Collects the collections of the deepest level. ds is the scheme deepest_s found for the whole
// value; it is used only where no partial result exists that could supply one.
struct Deepest {
  scheme ds;

  Tabment walk(const Tabment& x, int depth) const {
    check_depth(depth, "deepest_t");
    switch (x.kind()) {
      case tbt_kind::Coll_t: {
        // When the elements hold no further collection level, this collection is the answer and
        // returns unchanged, with its own kind. Otherwise each element is walked and the partial
        // results are united.
        if (is_level(x.coll_scheme())) return x;
        std::vector<Tabment> rs;
        Types_util::tabc_iter([&](const Tabment& e) { rs.push_back(walk(e, depth + 1)); },
                              x.coll_contents());
        return union0(std::move(rs), depth);
      }
      case tbt_kind::Tuple_t:
        if (x.tuple().empty()) Raise::hd();
        // Only the last component is followed, as in deepest_s; collections in earlier components
        // do not contribute.
        return walk(x.tuple().back(), depth + 1);
      default:
        throw Fehler("deepest_t");
    }
  }

  // The partial results united into a set from the right, in one loop.
  Tabment union0(std::vector<Tabment> rs, int depth) const {
    // A collection with no elements on the way down still gives a typed result: an empty set with
    // the deepest scheme.
    if (rs.empty()) return Coll_t(Set, ds, Empty_c);
    // The last partial result seeds the fold and is then removed from rs, so it is not united with
    // itself. Passing it through walk again leaves a collection of the deepest level as it is.
    const Tabment last = walk(rs.back(), depth + 1);
    rs.pop_back();
    return union_fold_t(Set, rs, last);
  }
};

}  // namespace

// The qualified name is needed: inside this function a plain untagall would find seq_detail's own
// one-argument version, which hides the recursive walk.
Tabment seq_detail::untagall(const Tabment& t) { return Tab_oper::untagall(t, 0); }

Tabment seq_detail::untag_around(Tabment t) {
  while (t.kind() == tbt_kind::Tag0) t = t.tag_tbt();
  return t;
}

tabc seq_detail::list_contents(std::vector<Tabment> l) { return from_elems(std::move(l)); }

// ----------------------------------------------------------- operators

Tabment if_t(const Tabment& a, const Tabment& pair) {
  if (!is_pair(pair)) throw Fehler("if_t nicht definiert");
  // The pair holds the condition first and the value for false second, while if_walk takes the
  // condition last, hence the swapped indices.
  return if_walk(a, pair.tuple()[1], pair.tuple()[0], 0);
}

Tabment mal_t(const Tabment& a, const Tabment& n) {
  if (n.kind() == tbt_kind::Empty_t) return Empty_t;
  // One tag is removed at most; a count under two tags is still a Tag0 here and takes the branch
  // for counts that are no integer.
  const Tabment k = n.kind() == tbt_kind::Tag0 ? n.tag_tbt() : n;
  if (k.kind() != tbt_kind::El_tab || k.el().kind() != value_kind::Int_v) {
    if (a.kind() == tbt_kind::Empty_t) return Empty_t;
    throw Fehler("*l nicht definiert");
  }
  const int64_t count = Velk_int::int_of_big_int(k.el().as_int());
  if (count < 0) Raise::array_make();
  // Must come before the vector is built, which would otherwise allocate count elements at once. A
  // count of 0 passes and gives an empty list that still has the scheme of a, because the scheme
  // is not read from the elements.
  check_generated(count, "*l");
  return Coll_t(List, Tab_tree::type_t(a),
                from_elems(std::vector<Tabment>(static_cast<std::size_t>(count), a)));
}

// norm_t runs once over the finished result, after unwrapped S1 collections may have left Empty_t
// or bare elements inside tuples.
Tabment toany_t(const Tabment& t) { return norm_t(toany(t, 0)); }

Tabment subtext_t(const Tabment& t, const Tabment& pair) {
  if (!is_pair(pair)) throw Fehler("subtext_t nicht definiert");
  return subtext_t_def1(t, pair.tuple()[0], pair.tuple()[1]);
}

Tabment subtext2_t(const Tabment& t, const Tabment& pair) {
  if (!is_pair(pair)) throw Fehler("subtext2_t nicht definiert");
  return subtext2_t_def1(t, pair.tuple()[0], pair.tuple()[1]);
}

Tabment fill_polygon_t(const Tabment&) { throw Fehler("fill_polygon not implemented"); }

// ------------------------------------------------------- number sequences

std::string list_n(const scheme& s1, const scheme& s2, const scheme& s3) {
  const std::string t1 = Types_util::ohne_inj(s1);
  // A PZAHL or RATIO start settles the type alone; the end and then the step are consulted only
  // for a ZAHL start. ZAHL, ZAHL, PZAHL gives PZAHL, and ZAHL, RATIO, PZAHL gives RATIO. The end
  // and step are not checked to be numbers here; do_list rejects any other type name.
  if (t1 == "PZAHL" || t1 == "RATIO") return t1;
  if (t1 != "ZAHL") throw Fehler("list_n nicht definiert");
  const std::string t2 = Types_util::ohne_inj(s2);
  return t2 != "ZAHL" ? t2 : Types_util::ohne_inj(s3);
}

tabc do_list(const value& a, const value& b, const value& c) {
  const std::string ty =
      list_n(Inj(Types_util::type_v(a)), Inj(Types_util::type_v(b)), Inj(Types_util::type_v(c)));
  if (ty == "PZAHL") {
    const double fa = Value_util::float_of_v(a), fb = Value_util::float_of_v(b),
                 fc = Value_util::float_of_v(c);
    return do_list_float(fa, fb, fc);
  }
  if (ty == "RATIO") {
    const ratio ra = Value_util::ratio_of_v(a), rb = Value_util::ratio_of_v(b),
                rc = Value_util::ratio_of_v(c);
    return do_list_ratio(Ratio_v(ra.num, ra.den), Ratio_v(rb.num, rb.den), Ratio_v(rc.num, rc.den));
  }
  if (ty == "ZAHL") {
    const int64_t ia = Types_util::int_of_v(a), ib = Types_util::int_of_v(b),
                  ic = Types_util::int_of_v(c);
    return do_list_int(ia, ib, ic);
  }
  throw Fehler("do_list: nur Zahlen erlaubt");
}

tabc do_list_int(int64_t a, int64_t b, int64_t c) {
  // Tested before the step, so equal ends give one element even with step 0.
  if (a == b) return int_value(a);
  if (c == 0) throw Fehler(zero_step);
  // The count is computed beforehand in a wider type, so neither the count
  // nor the last step can overflow.
  const __int128 span = static_cast<__int128>(b) - a;
  if ((span > 0) != (c > 0)) return Empty_c;
  // The division truncates, so a step that does not hit b stops short of it: 1 to 10 by 4 has span
  // 9, 9 / 4 is 2, and the 3 elements are 1, 5, 9. Downwards, 10 to 1 by -4 gives 10, 6, 2 in the
  // same way.
  const __int128 n = span / c + 1;
  check_generated(n, "list_t");
  std::vector<Tabment> l;
  l.reserve(static_cast<std::size_t>(n));
  for (__int128 i = 0; i < n; ++i) {
    if ((i & 0xFFFF) == 0xFFFF) Run_limits::safe_point();
    // Each value is computed from a in the wide type. It lies between a and b, so the cast back to
    // int64_t loses nothing.
    l.push_back(El_tab(Int_v(Velk_int::big_int_of_int(static_cast<int64_t>(a + i * c)))));
  }
  return from_elems(std::move(l));
}

tabc do_list_ratio(const value& a, const value& b, const value& c) {
  using namespace Velk_int;
  if (Cmp_tab::cmp_value(a, b) == 0) return One_c(El_tab(a));
  const ratio& ra = a.as_ratio();
  const ratio& rb = b.as_ratio();
  const ratio& rc = c.as_ratio();
  if (is_zero(rc.num)) throw Fehler(zero_step);
  // (b - a) / c as one fraction; its whole part plus one is the count.
  const big_int num =
      mult_big_int(sub_big_int(mult_big_int(rb.num, ra.den), mult_big_int(ra.num, rb.den)), rc.den);
  // For 1/2 to 2 by 1/2, num is (2*2 - 1*1) * 2 = 6 and den is 2*1*1 = 2, so whole is 3 and the 4
  // elements are 1/2, 1, 3/2 and 2.
  const big_int den = mult_big_int(mult_big_int(ra.den, rb.den), rc.num);
  // The numerator of the step is already known to be nonzero, so a zero here comes from a zero
  // denominator in a or b.
  if (is_zero(den)) throw Fehler("ratio_of_v nicht definiert");
  if (sign_big_int(num) * sign_big_int(den) < 0) return Empty_c;
  const big_int whole = div_big_int(abs_big_int(num), abs_big_int(den));
  // whole is compared as a big integer before int_of_big_int narrows it, and limit + 1 stands in
  // for the true count to make check_generated throw. A whole equal to the limit gets past this
  // test and fails in the next check, as n is one more.
  if (gt_big_int(whole, big_int_of_int(max_generated())))
    check_generated(static_cast<__int128>(max_generated()) + 1, "list_t");
  const int64_t n = int_of_big_int(whole) + 1;
  check_generated(n, "list_t");
  std::vector<Tabment> l;
  l.reserve(static_cast<std::size_t>(n));
  value x = a;
  for (int64_t i = 0; i < n; ++i) {
    if ((i & 0xFFF) == 0xFFF) Run_limits::safe_point();
    l.push_back(El_tab(x));
    // Sums are exact, so adding up step by step does not drift; the sum after the last element is
    // not computed.
    if (i + 1 < n) x = plus_ratio_v(x, c);
  }
  return from_elems(std::move(l));
}

tabc do_list_float(double a, double b, double c) {
  if (a == b) return One_c(El_tab(Float_v(a)));
  if (c == 0.0) throw Fehler(zero_step);
  if ((b > a && c < 0) || (b < a && c > 0)) return Empty_c;
  // A NaN operand makes the comparisons above false and arrives here as a q that is not finite.
  // Such a q, or one at or above the limit, must fail before the cast below, because converting a
  // double outside the range of int64_t is undefined.
  const double q = (b - a) / c;
  if (!std::isfinite(q) || q >= static_cast<double>(max_generated()))
    check_generated(static_cast<__int128>(max_generated()) + 1, "list_t");
  int64_t n = static_cast<int64_t>(q) + 1;
  // Rounding can leave q just under a whole number, and truncation would then lose the end point.
  // One more element is counted only if it equals b exactly: 1 to 2 by 0.25 has q = 4 and n = 5,
  // and the next value 2.25 is not b.
  if (a + static_cast<double>(n) * c == b) ++n;
  // q below the limit bounds n by the limit, but the extra element can exceed it by one.
  check_generated(n, "list_t");
  std::vector<Tabment> l;
  l.reserve(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    if ((i & 0xFFFF) == 0xFFFF) Run_limits::safe_point();
    // Multiplying from the start keeps rounding errors from piling up as they would with repeated
    // addition.
    l.push_back(El_tab(Float_v(a + static_cast<double>(i) * c)));
  }
  return Types_util::tabarray_to_tabcontainer(std::move(l));
}

value plus_ratio_v(const value& x, const value& y) {
  using namespace Velk_int;
  if (x.kind() != value_kind::Ratio_v || y.kind() != value_kind::Ratio_v)
    throw Fehler("plus_ratio_v nicht definiert");
  const ratio& p = x.as_ratio();
  const ratio& r = y.as_ratio();
  big_int num = add_big_int(mult_big_int(p.num, r.den), mult_big_int(r.num, p.den));
  big_int den = mult_big_int(p.den, r.den);
  // Zero gets the single form 0/1, whatever the denominators were.
  if (is_zero(num)) return Ratio_v(big_int_of_int(0), big_int_of_int(1));
  // For 1/6 + 1/3 num is 9 and den 18; g = 9 reduces them to 1/2. The sign is moved to the
  // numerator afterwards, so the denominator ends up positive.
  const big_int g = gcd_big_int(abs_big_int(num), abs_big_int(den));
  num = div_big_int(num, g);
  den = div_big_int(den, g);
  if (sign_big_int(den) < 0) {
    num = minus_big_int(num);
    den = minus_big_int(den);
  }
  return Ratio_v(num, den);
}

namespace dot3_list_t_ {
Tabment to_list(const Tabment& start, const Tabment& end, const Tabment& step) {
  using seq_detail::untag_around;
  const Tabment a = untag_around(start), b = untag_around(end), c = untag_around(step);
  if (a.kind() != tbt_kind::El_tab || b.kind() != tbt_kind::El_tab ||
      c.kind() != tbt_kind::El_tab) {
    // One Empty_t operand decides the result even if another operand is no single value; the error
    // is left for the remaining cases.
    if (a.kind() == tbt_kind::Empty_t || b.kind() == tbt_kind::Empty_t ||
        c.kind() == tbt_kind::Empty_t)
      return Empty_t;
    throw Fehler("Falscher Inputwert fuer list_t: nur Zahlen erlaubt");
  }
  const std::string ty = list_n(Inj(Types_util::type_v(a.el())), Inj(Types_util::type_v(b.el())),
                                Inj(Types_util::type_v(c.el())));
  return Coll_t(List, Inj(ty), do_list(a.el(), b.el(), c.el()));
}
}  // namespace dot3_list_t_

Tabment dot3_list_t(const std::string& name, const Tabment& start, const Tabment& end,
                    const Tabment& step) {
  const Tabment l = dot3_list_t_::to_list(start, end, step);
  if (name.empty()) return l;
  // An Empty_t from to_list gets this far only with a non-empty name, and then fails instead of
  // being passed on.
  if (l.kind() != tbt_kind::Coll_t) throw Fehler("dot3_list_t ::");
  // The tag around each element and the element scheme carry the same name, and an empty sequence
  // takes that scheme too.
  return Coll_t(List, Inj(name),
                Types_util::tabc_map_cont([&name](const Tabment& e) { return Tag0(name, e); }, List,
                                          l.coll_contents()));
}

// ---------------------------------------------- segments, levels, emptiness

Tabment first_ele_comps_t(const Tabment& t) { return norm_t(head(t, 0)); }

Tabment rest_comps_t(const Tabment& t) { return norm_t(rest(t, 0)); }

Tabment deepest_t(const Tabment& t) {
  const Tabment x = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  // The scheme and the walk must start from the same x, with its outer tag removed, so that ds
  // matches the path the walk takes.
  const Deepest d{deepest_s(Tab_tree::type_t(x))};
  return d.walk(x, 0);
}

Tabment isempty_t(const Tabment& t) {
  // No tag is looked through, so a tagged collection gives Empty_t as well.
  if (t.kind() != tbt_kind::Coll_t) return Empty_t;
  return El_tab(Bool_v(t.coll_contents().kind() == tabc_kind::Empty_c));
}

}  // namespace Tab_oper
