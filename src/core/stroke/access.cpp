// How the restructuring engine sees a source part through the target: which
// components the target takes over (at_comp_*), which of them carry aggregate
// values (at_agg_comp_*), which collections still have to be taken apart
// (non_at_coll_st), and the merge of a part into the running aggregate values
// of a target part (agg).
//
// Invariants: a view returns its argument itself when it keeps every part as
// it is, and shares every unchanged subtree; the walks count their depth and
// end with Stack_overflow on data nested too deep.
#include "core/stroke/access.hpp"
#include "core/stroke/schemes.hpp"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "core/stroke/access_ops.hpp"
#include "core/stroke/running_numbers.hpp"
#include "core/types/grow_in_place.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/depth_guard.hpp"

namespace Stroke {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tabc_kind;
using Types::tbt_kind;

bool agg_n(const par& p, const std::string& n) {
  for (Syntax_util::agg a : Syntax_util::list_kinds)
    for (const std::string& x : p.list(a))
      if (x == n) return true;
  return false;
}

namespace {

// The part's scheme is one of par.injs; tested without building the scheme.
bool injected(const par& p, const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return is_inj(p, Types::Empty_s);
    case tbt_kind::El_tab: return is_inj_name(p, Tab_tree::type_v(t.el()));
    case tbt_kind::Tag0: return is_inj_name(p, t.tag_name());
    case tbt_kind::Tuple_t: return is_inj(p, Tab_tree::type_t(t));
    case tbt_kind::Coll_t: return is_inj_coll(p, t.coll_sym(), t.coll_scheme());
    case tbt_kind::Alternate_t:
      for (const scheme& s : p.injs)
        if (s.kind() == scheme_kind::Alternate_s && same_schemes(s.schemes(), t.alt_schemes()))
          return true;
      return false;
  }
  return false;
}

bool is_s1(const Tabment& t) { return t.coll_sym() == Types::S1; }

// One view applied to the parts of a tuple, rebuilt; the tuple itself when
// every part is kept as it is and none needs splicing, and the one part left
// without building anything when only one remains.
template <class F>
Tabment view_tuple(const Tabment& t, F&& view) {
  const auto& l = t.tuple();
  // Short tuples are viewed without touching the heap.
  constexpr size_t small = 8;
  std::array<Tabment, small> buf;
  std::vector<Tabment> big;
  if (l.size() > small) big.resize(l.size());
  Tabment* out = l.size() > small ? big.data() : buf.data();
  bool same = l.size() >= 2;
  bool splice = false;
  size_t kept = 0;
  size_t last = 0;
  for (size_t i = 0; i < l.size(); ++i) {
    const Tabment& x = l[i];
    out[i] = view(x);
    const Tabment& r = out[i];
    if (r.node() != x.node() || x.kind() == tbt_kind::Tuple_t || x.kind() == tbt_kind::Empty_t)
      same = false;
    if (r.kind() == tbt_kind::Tuple_t) splice = true;
    if (r.kind() != tbt_kind::Empty_t) {
      ++kept;
      last = i;
    }
  }
  if (same) return t;
  if (!splice && kept == 0) return Types::Empty_t;
  if (!splice && kept == 1) return out[last];
  if (!splice) {
    // The parts kept, as rebuild_tuple keeps them where none is a tuple.
    std::vector<Tabment> parts;
    parts.reserve(kept);
    for (size_t i = 0; i < l.size(); ++i)
      if (out[i].kind() != tbt_kind::Empty_t) parts.push_back(std::move(out[i]));
    return Types::Tuple_t(std::move(parts));
  }
  return rebuild_tuple(std::vector<Tabment>(out, out + l.size()));
}

Tabment at_comp_tt_d(const par& p, const Tabment& t, int depth) {
  Types::check_depth(depth, "at_comp_tt");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Types::Empty_t;
    case tbt_kind::El_tab:
    case tbt_kind::Coll_t: return injected(p, t) ? t : Types::Empty_t;
    case tbt_kind::Tuple_t:
      return view_tuple(t, [&](const Tabment& x) { return at_comp_tt_d(p, x, depth + 1); });
    case tbt_kind::Alternate_t:
      return injected(p, t) ? t : at_comp_tt_d(p, t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      if (injected(p, t)) return t;
      if (mem_name(t.tag_name(), p.rulenames)) return at_comp_tt_d(p, t.tag_tbt(), depth + 1);
      return Types::Empty_t;
  }
  return Types::Empty_t;
}

// stand_ins (when given): each collection whose elements the view maps is
// viewed as an empty one of its symbol and scheme instead, kept there.
Tabment at_comp_st_d(const par& p, const Tabment& t, int depth, std::vector<Tabment>* stand_ins = nullptr) {
  Types::check_depth(depth, "at_comp_st");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Types::Empty_t;
    case tbt_kind::El_tab: return injected(p, t) ? t : Types::Empty_t;
    case tbt_kind::Tuple_t:
      return view_tuple(t, [&](const Tabment& x) { return at_comp_st_d(p, x, depth + 1, stand_ins); });
    case tbt_kind::Coll_t: {
      const auto& c = t.coll_contents();
      if (is_s1(t) && c.kind() == tabc_kind::Empty_c) return t;
      if (injected(p, t)) return t;
      if (is_s1(t) && c.kind() == tabc_kind::One_c) return at_comp_st_d(p, c.one(), depth + 1, stand_ins);
      if (stand_ins != nullptr) {
        Tabment empty = Types::Coll_t(t.coll_sym(), t.coll_scheme(), Types::Empty_c);
        stand_ins->push_back(empty);
        return empty;
      }
      return Types::Coll_t(
          t.coll_sym(), t.coll_scheme(),
          Types_util::tabc_map_cont(
              [&](const Tabment& x) { return at_comp_st_d(p, x, depth + 1); }, t.coll_sym(), c));
    }
    case tbt_kind::Alternate_t:
      return injected(p, t) ? t : at_comp_st_d(p, t.alt_tbt(), depth + 1, stand_ins);
    case tbt_kind::Tag0:
      if (injected(p, t)) return t;
      if (agg_n(p, t.tag_name())) return Types::Empty_t;
      return at_comp_st_d(p, t.tag_tbt(), depth + 1, stand_ins);
  }
  return Types::Empty_t;
}

// The deepest level at which check_depth raises nothing.
constexpr int max_unchecked_depth = 256;

// Whether every part of the tuple t is a tag of a single value.
bool cells_only(const Tabment& t) {
  for (const Tabment& x : t.tuple())
    if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::El_tab) return false;
  return true;
}

// at_comp_st_d's walk without its results: the same parts visited with the
// same depth checks. False where the view would rebuild a set or bag of its
// own (that compares elements, which this walk does not mirror).
bool at_comp_st_walk(const par& p, const Tabment& t, int depth) {
  Types::check_depth(depth, "at_comp_st");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return true;
    case tbt_kind::Tuple_t:
      // A row of cells passes whatever its names: each tag is either kept
      // or walked into its one value, far below the depth limit.
      if (depth + 2 <= max_unchecked_depth && cells_only(t)) return true;
      for (const Tabment& x : t.tuple())
        if (!at_comp_st_walk(p, x, depth + 1)) return false;
      return true;
    case tbt_kind::Coll_t: {
      const auto& c = t.coll_contents();
      if (is_s1(t) && c.kind() == tabc_kind::Empty_c) return true;
      if (injected(p, t)) return true;
      // Rows of single values hold nothing the walk could refuse, and the
      // views of such rows (a few cells each) compare without a failure
      // where the view rebuilds a set of them.
      if (t.coll_knows(Types::coll_facts::value_rows)) return true;
      switch (c.kind()) {
        case tabc_kind::Empty_c: return true;
        case tabc_kind::One_c: return at_comp_st_walk(p, c.one(), depth + 1);
        case tabc_kind::Tree_c: return false;
        case tabc_kind::List_c: break;
      }
      if (t.coll_sym() == Types::Set || t.coll_sym() == Types::Bag) return false;
      const std::vector<Tabment>& l = c.list().elems;
      for (size_t i = 0; i < l.size(); ++i) {
        Types_util::detail::prefetch_rows_after(l, i);
        if (!at_comp_st_walk(p, l[i], depth + 1)) return false;
      }
      return true;
    }
    case tbt_kind::Alternate_t:
      return injected(p, t) || at_comp_st_walk(p, t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      if (injected(p, t) || agg_n(p, t.tag_name())) return true;
      return at_comp_st_walk(p, t.tag_tbt(), depth + 1);
  }
  return true;
}

Tabment non_at_coll_st_d(const par& p, const Tabment& t, int depth) {
  Types::check_depth(depth, "non_at_coll_st");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return Types::Empty_t;
    case tbt_kind::Tuple_t:
      return view_tuple(t, [&](const Tabment& x) { return non_at_coll_st_d(p, x, depth + 1); });
    case tbt_kind::Coll_t: {
      const auto& c = t.coll_contents();
      if (is_s1(t) && c.kind() == tabc_kind::Empty_c) return Types::Empty_t;
      if (injected(p, t)) return Types::Empty_t;
      if (is_s1(t) && c.kind() == tabc_kind::One_c)
        return non_at_coll_st_d(p, c.one(), depth + 1);
      return t;
    }
    case tbt_kind::Alternate_t:
      return injected(p, t) ? Types::Empty_t : non_at_coll_st_d(p, t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      if (agg_n(p, t.tag_name()) || injected(p, t)) return Types::Empty_t;
      return non_at_coll_st_d(p, t.tag_tbt(), depth + 1);
  }
  return Types::Empty_t;
}

bool agg_or_inj(const par& p, const Tabment& t) {
  if (t.kind() == tbt_kind::El_tab && agg_n(p, Tab_tree::type_v(t.el()))) return true;
  if (t.kind() == tbt_kind::Tag0 && agg_n(p, t.tag_name())) return true;
  return injected(p, t);
}

Tabment at_agg_comp_tt_d(const par& p, const Tabment& t, int depth) {
  Types::check_depth(depth, "at_agg_comp_tt");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Types::Empty_t;
    case tbt_kind::El_tab:
    case tbt_kind::Tag0: return agg_or_inj(p, t) ? t : Types::Empty_t;
    case tbt_kind::Tuple_t:
      return view_tuple(t, [&](const Tabment& x) { return at_agg_comp_tt_d(p, x, depth + 1); });
    case tbt_kind::Coll_t: return injected(p, t) ? t : Types::Empty_t;
    case tbt_kind::Alternate_t: {
      if (injected(p, t)) return t;
      Tabment inner = at_agg_comp_tt_d(p, t.alt_tbt(), depth + 1);
      if (inner.node() == t.alt_tbt().node()) return t;
      return Types::Alternate_t(t.alt_schemes(), inner);
    }
  }
  return Types::Empty_t;
}

Tabment at_agg_comp_st_d(const par& p, const Tabment& t, int depth) {
  Types::check_depth(depth, "at_agg_comp_st");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Types::Empty_t;
    case tbt_kind::El_tab: return agg_or_inj(p, t) ? t : Types::Empty_t;
    case tbt_kind::Tuple_t:
      return view_tuple(t, [&](const Tabment& x) { return at_agg_comp_st_d(p, x, depth + 1); });
    case tbt_kind::Coll_t: {
      const auto& c = t.coll_contents();
      if (is_s1(t) && c.kind() == tabc_kind::Empty_c) return t;
      if (injected(p, t)) return t;
      if (is_s1(t) && c.kind() == tabc_kind::One_c)
        return at_agg_comp_st_d(p, c.one(), depth + 1);
      return Types::Empty_t;
    }
    case tbt_kind::Alternate_t:
      return injected(p, t) ? t : at_agg_comp_st_d(p, t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      return agg_or_inj(p, t) ? t : at_agg_comp_st_d(p, t.tag_tbt(), depth + 1);
  }
  return Types::Empty_t;
}

// The kinds in the order the merge asks them: a name in two lists merges
// by the first.
constexpr Syntax_util::agg merge_order[] = {
    Syntax_util::Sum, Syntax_util::All,    Syntax_util::Ex,    Syntax_util::Max,
    Syntax_util::Min, Syntax_util::Prod,   Syntax_util::Avg,   Syntax_util::Variance,
    Syntax_util::Mad, Syntax_util::Median, Syntax_util::Linreg};

// The new running value of an aggregate column of kind a: x1 so far, x2
// arriving. The statistics collect the numbers, the new ones in front.
Tabment merged(Syntax_util::agg a, const Tabment& x1, const Tabment& x2) {
  using enum Syntax_util::agg;
  switch (a) {
    case Sum:
    case Cnt:
    case Cntstrich: {
      // Two single values, the one arriving a number (its own sum): the
      // sum of the two, without the walk of the general sum.
      if (x1.kind() == tbt_kind::El_tab && x2.kind() == tbt_kind::El_tab) {
        const Types::value_kind k = x2.el().kind();
        // Two floats: their sum, as plus_el_tab_t makes it.
        if (k == Types::value_kind::Float_v && x1.el().kind() == k)
          return Types::El_tab(Types::Float_v(x1.el().as_float() + x2.el().as_float()));
        if (k == Types::value_kind::Int_v || k == Types::value_kind::Float_v || k == Types::value_kind::Ratio_v)
          return Tab_oper::plus_el_tab_t(x1, x2);
      }
      return ops::plus2_t(x1, ops::sum_t(x2));
    }
    case All: return ops::and_t(x1, ops::all_t(x2));
    case Ex: return ops::or_t(x1, ops::ex_t(x2));
    case Max:
    case Min: {
      // Two numbers of one kind, floats or integers: maxi_t's and mini_t's
      // own pick (the one arriving unless the first is beyond it, as where
      // either is NaN), without their walk.
      if (x1.kind() == tbt_kind::El_tab && x2.kind() == tbt_kind::El_tab) {
        const Types::value& u = x1.el();
        const Types::value& v = x2.el();
        if (u.kind() == Types::value_kind::Float_v && v.kind() == Types::value_kind::Float_v) {
          const double f = u.as_float();
          const double g = v.as_float();
          return (a == Max ? f > g : f < g) ? x1 : x2;
        }
        if (u.kind() == Types::value_kind::Int_v && v.kind() == Types::value_kind::Int_v) {
          const int c = Strint::compare(u.as_int(), v.as_int());
          return (a == Max ? c > 0 : c < 0) ? x1 : x2;
        }
      }
      return a == Max ? ops::maxi_t(x1, x2) : ops::mini_t(x1, x2);
    }
    case Prod: return ops::mul2_t(x1, ops::prod_t(x2));
    case Avg: return ops::avgagg2_t(x1, x2);
    case Variance:
    case Mad:
    case Median:
    case Linreg: break;
  }
  return numbers_merged(x1, x2);
}

// merged into the running value x1, which the caller alone holds (a slot
// of a group's own row of tags): the running numbers of a statistics
// column take the row's numbers in their own node where they can.
void merge_into(Syntax_util::agg a, Tabment& x1, const Tabment& x2) {
  using enum Syntax_util::agg;
  if ((a == Variance || a == Mad || a == Median || a == Linreg) && numbers_merge_in_place(x1, x2)) return;
  x1 = merged(a, x1, x2);
}

// The new running value of the aggregate column n; x1 itself when n is no
// aggregate column.
Tabment merge_value(const par& p, const std::string& n, const Tabment& x1, const Tabment& x2) {
  for (const Syntax_util::agg a : merge_order)
    if (mem_name(n, p.list(a))) return merged(a, x1, x2);
  return x1;
}

Tabment agg_d(const par& p, const Tabment& t1, const Tabment& t2, int depth) {
  Types::check_depth(depth, "agg");
  switch (t1.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Coll_t:
    case tbt_kind::Alternate_t: return t1;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> out;
      out.reserve(t1.tuple().size());
      bool same = true;
      for (const Tabment& x : t1.tuple()) {
        out.push_back(agg_d(p, x, t2, depth + 1));
        if (out.back().node() != x.node()) same = false;
      }
      return same ? t1 : Types::Tuple_t(std::move(out));
    }
    case tbt_kind::Tag0: break;
  }
  const std::string& n = t1.tag_name();
  // A tag that is no aggregate column never changes; the test comes first
  // because it is cheap and the outcome is the same.
  if (!agg_n(p, n)) return t1;
  if (t2.kind() == tbt_kind::Tag0) {
    if (t2.tag_name() != n) return agg_d(p, t1, t2.tag_tbt(), depth + 1);
    return Types::Tag0(n, merge_value(p, n, t1.tag_tbt(), t2.tag_tbt()));
  }
  if (!Scheme_util::is_inn_comp_single(n, t2)) return t1;
  switch (t2.kind()) {
    case tbt_kind::Tuple_t: {
      Tabment r = t1;
      for (const Tabment& x : t2.tuple()) r = agg_d(p, r, x, depth + 1);
      return r;
    }
    case tbt_kind::Coll_t:
      return Types_util::tabc_it_list(
          [&](Tabment acc, const Tabment& x) { return agg_d(p, acc, x, depth + 1); }, t1,
          t2.coll_contents());
    case tbt_kind::Alternate_t: return agg_d(p, t1, t2.alt_tbt(), depth + 1);
    case tbt_kind::El_tab: throw Types::Never("agg");
    default: return t1;
  }
}

Tabment extract_d(const Tabment& t, const std::string& name, int depth) {
  Types::check_depth(depth, "extract_comp_n");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t: return Types::Empty_t;
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple()) {
        Tabment r = extract_d(x, name, depth + 1);
        if (r.kind() != tbt_kind::Empty_t) return r;
      }
      return Types::Empty_t;
    case tbt_kind::Coll_t: {
      const auto& c = t.coll_contents();
      switch (c.kind()) {
        case tabc_kind::Empty_c: return Types::Empty_t;
        case tabc_kind::One_c: return extract_d(c.one(), name, depth + 1);
        case tabc_kind::List_c: return extract_d(c.list().elems.front(), name, depth + 1);
        case tabc_kind::Tree_c: return extract_d(c.tree().tree->elem, name, depth + 1);
      }
      return Types::Empty_t;
    }
    case tbt_kind::Tag0:
      if (t.tag_name() == name) return t;
      return extract_d(t.tag_tbt(), name, depth + 1);
  }
  return Types::Empty_t;
}

scheme at_agg_comp_st_s_d(const par& p, const Tabment& t, const scheme& s, int depth) {
  Types::check_depth(depth, "at_agg_comp_st_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return Types::Empty_s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Types::Fehler("at_agg_comp_st_s");
    case scheme_kind::Inj: {
      const std::string& n = s.inj_name();
      if (agg_n(p, n) || is_inj(p, s)) return s;
      if (Value_util::is_value_name(n)) return Types::Empty_s;
      Tabment tag = extract_d(t, n, 0);
      scheme inner =
          tag.kind() == tbt_kind::Tag0 ? Tab_tree::type_t(tag.tag_tbt()) : Types::Empty_s;
      return at_agg_comp_st_s_d(p, t, inner, depth + 1);
    }
    case scheme_kind::Coll_s:
      if (is_inj(p, s)) return s;
      if (s.coll_sym() == Types::S1) return at_agg_comp_st_s_d(p, t, s.coll_elem(), depth + 1);
      return Types::Empty_s;
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(at_agg_comp_st_s_d(p, t, x, depth + 1));
      return Scheme_util::elim_Tuple_s(Types::Tuple_s(Scheme_util::elim_Empty_s(l)));
    }
    case scheme_kind::Alternate_s: return is_inj(p, s) ? s : Types::Empty_s;
  }
  return Types::Empty_s;
}

}  // namespace

// Parts that are no tuples, or tuples of parts that are none, are spliced
// in one round (two levels of the splice, whose checks raise nothing there
// while the stack has room); deeper tuples take the splice's own walk.
Tabment rebuild_tuple(const std::vector<Tabment>& l) {
  size_t n = 0;
  bool shallow = true;
  for (const Tabment& x : l) {
    if (x.kind() != tbt_kind::Tuple_t) {
      n += x.kind() != tbt_kind::Empty_t;
      continue;
    }
    for (const Tabment& c : x.tuple()) {
      if (c.kind() == tbt_kind::Tuple_t) shallow = false;
      n += c.kind() != tbt_kind::Empty_t;
    }
  }
  if (!shallow || ::Depth_guard::stack_nearly_full())
    return Scheme_util::elim_Tuple_t(Types::Tuple_t(Scheme_util::elim_Empty_t2(l)));
  std::vector<Tabment> out;
  out.reserve(n);
  for (const Tabment& x : l) {
    if (x.kind() != tbt_kind::Tuple_t) {
      if (x.kind() != tbt_kind::Empty_t) out.push_back(x);
      continue;
    }
    for (const Tabment& c : x.tuple())
      if (c.kind() != tbt_kind::Empty_t) out.push_back(c);
  }
  return Scheme_util::elim_Tuple_t(Types::Tuple_t(std::move(out)));
}

Tabment at_comp_tt(const par& p, const Tabment& t) { return at_comp_tt_d(p, t, 0); }
Tabment at_comp_st(const par& p, const Tabment& t) { return at_comp_st_d(p, t, 0); }
Tabment at_comp_st_standing_in(const par& p, const Tabment& t, std::vector<Tabment>& stand_ins) {
  return at_comp_st_d(p, t, 0, &stand_ins);
}
bool at_comp_st_checks(const par& p, const Tabment& t) { return at_comp_st_walk(p, t, 0); }
Tabment non_at_coll_st(const par& p, const Tabment& t) { return non_at_coll_st_d(p, t, 0); }
Tabment at_agg_comp_tt(const par& p, const Tabment& t) { return at_agg_comp_tt_d(p, t, 0); }
Tabment at_agg_comp_st(const par& p, const Tabment& t) { return at_agg_comp_st_d(p, t, 0); }
Tabment agg(const par& p, const Tabment& t1, const Tabment& t2) { return agg_d(p, t1, t2, 0); }
Tabment extract_comp_n(const Tabment& t, const std::string& name) {
  return extract_d(t, name, 0);
}
scheme at_agg_comp_st_s(const par& p, const Tabment& t, const scheme& s) {
  return at_agg_comp_st_s_d(p, t, s, 0);
}

// ---- agg over rows of one form ---------------------------------------------------

namespace {

// Plans that found no plan after which a memo stops asking (the rows are
// then of no form it takes, and planning each would only cost).
constexpr int max_refusals = 16;

// Whether the part of a row is a tag of a single value: agg looks no deeper.
bool cell_tag(const Tabment& x) {
  return x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab;
}

}  // namespace

bool row_form::take(const Tabment& x) {
  if (x.kind() != tbt_kind::Tuple_t) return false;
  for (const Tabment& c : x.tuple())
    if (!cell_tag(c)) return false;
  ++generation_;
  names_.clear();
  kinds_.clear();
  at_.clear();
  nos_.clear();
  numbered_ = true;
  for (const Tabment& c : x.tuple()) {
    names_.push_back(c.tag_name());
    nos_.push_back(c.tag_name_no());
    kinds_.push_back(c.tag_tbt().el().kind());
    at_.push_back(&c.tag_name());
    if (nos_.back() == 0) numbered_ = false;
  }
  row_ = x;
  fitted_ = x;
  taken_ = true;
  return true;
}

bool row_form::fits(const Tabment& x) const {
  if (!taken_ || x.kind() != tbt_kind::Tuple_t) return false;
  if (x.node() == fitted_.node()) return true;
  const auto& l = x.tuple();
  if (l.size() != names_.size()) return false;
  // A row of tags holds its names' numbers and its elements side by side:
  // where every name of the form has a number, the numbers tell the names.
  const Tabment* elems = nullptr;
  const uint16_t* nos = nullptr;
  if (numbered_ && x.tag_row_parts(elems, nos)) {
    if (std::memcmp(nos, nos_.data(), l.size() * sizeof(uint16_t)) != 0) return false;
    for (size_t j = 0; j < l.size(); ++j)
      if (elems[j].kind() != tbt_kind::El_tab || elems[j].el().kind() != kinds_[j]) return false;
    fitted_ = x;
    return true;
  }
  for (size_t j = 0; j < l.size(); ++j) {
    if (l[j].kind() != tbt_kind::Tag0) return false;
    const Tabment& v = l[j].tag_tbt();
    if (v.kind() != tbt_kind::El_tab || v.el().kind() != kinds_[j]) return false;
    // Two name numbers tell the names apart; a name without one is compared.
    const uint16_t no = l[j].tag_name_no();
    if (no != 0 && nos_[j] != 0) {
      if (no != nos_[j]) return false;
      continue;
    }
    const std::string& n = l[j].tag_name();
    if (&n != at_[j] && n != names_[j]) return false;
  }
  fitted_ = x;
  return true;
}

// The form of the pair is what agg_d's walk depends on: which parts of t1
// (a tuple's, or the one tag t1 is) are tags of which names (agg_d keeps
// every other part but a tuple as it is), and the names of the row's tags.
// Every row part is a tag of a single value, and no aggregate name is a
// type name: agg_d then merges into an aggregate tag exactly the row's tags
// of its name, in their order, and keeps the tag where there is none.
const agg_memo::form_plan* agg_memo::plan(const par& p, const Tabment& t1, const Tabment& t2) {
  if (!rows_.hold(t2)) return nullptr;
  form_plan f;
  f.rows = rows_.generation();
  const std::vector<std::string>& row_names = rows_.names();
  f.single = t1.kind() == tbt_kind::Tag0;
  f.whole = true;
  const auto add = [&](const Tabment& x) {
    part pt;
    if (x.kind() == tbt_kind::Tuple_t) return false;
    if (x.kind() == tbt_kind::Tag0) {
      pt.tag = true;
      pt.name = x.tag_name();
      pt.no = x.tag_name_no();
      pt.aggregate = agg_n(p, pt.name);
      if (!pt.aggregate && !is_inj_name(p, pt.name)) f.whole = false;
      if (pt.aggregate) {
        if (Value_util::is_value_name(pt.name)) return false;
        pt.kind = -1;
        for (size_t k = 0; k < std::size(merge_order); ++k)
          if (mem_name(pt.name, p.list(merge_order[k]))) {
            pt.kind = static_cast<int>(k);
            break;
          }
        for (size_t j = 0; j < row_names.size(); ++j)
          if (row_names[j] == pt.name) pt.from.push_back(static_cast<uint32_t>(j));
        if (!pt.from.empty()) {
          f.merges = true;
          pt.shared.emplace(pt.name);
        }
      }
    } else {
      f.whole = false;
    }
    f.parts.push_back(std::move(pt));
    return true;
  };
  if (f.single) {
    if (!add(t1)) return nullptr;
  } else {
    for (const Tabment& x : t1.tuple())
      if (!add(x)) return nullptr;
    if (t1.tuple().size() < 2) f.whole = false;
  }
  // A merged tag of a name that is neither injected nor a rule name is
  // dropped by at_comp_tt before and after the merge; every other part
  // stays the node it was.
  if (!f.single) {
    f.nos_known = true;
    for (const part& pt : f.parts) {
      if (!pt.tag) {
        f.nos.clear();
        f.nos_known = false;
        break;
      }
      f.nos.push_back(pt.no);
      if (pt.no == 0) f.nos_known = false;
    }
  }
  f.view_kept = true;
  for (const part& pt : f.parts)
    if (!pt.from.empty() && (is_inj_name(p, pt.name) || mem_name(pt.name, p.rulenames))) f.view_kept = false;
  // A few forms are kept; a new one beyond them takes the place of the
  // oldest. A row meets every level of its target in turn: an element,
  // its key, each of the key's tags alone, the rows listed under it; so
  // room for a dozen keeps the plans of one insertion from pushing each
  // other out at every row.
  constexpr size_t kept = 12;
  if (plans_.size() < kept) {
    plans_.push_back(std::move(f));
    last_ = plans_.size() - 1;
  } else {
    last_ = (last_ + 1) % kept;
    plans_[last_] = std::move(f);
  }
  return &plans_[last_];
}

bool agg_memo::fits(const form_plan& f, const Tabment& t1, const Tabment& t2) const {
  if (f.rows != rows_.generation() || f.single != (t1.kind() == tbt_kind::Tag0)) return false;
  const auto fit = [&](const part& pt, const Tabment& x) {
    if (!pt.tag) return x.kind() != tbt_kind::Tag0 && x.kind() != tbt_kind::Tuple_t;
    if (x.kind() != tbt_kind::Tag0) return false;
    if (pt.no != 0) {
      const uint16_t no = x.tag_name_no();
      if (no != 0) return no == pt.no;
    }
    return x.tag_name() == pt.name;
  };
  const Tabment* elems = nullptr;
  const uint16_t* nos = nullptr;
  if (f.single) {
    if (!fit(f.parts.front(), t1)) return false;
  } else if (!f.nos.empty() && t1.tag_row_parts(elems, nos) && t1.tuple().size() == f.nos.size()) {
    // A row of tags: its names told by their numbers (a number stands for
    // one name), each learnt at the first row of tags that shows it.
    if (!f.nos_known || std::memcmp(nos, f.nos.data(), f.nos.size() * sizeof(uint16_t)) != 0) {
      const auto& l1 = t1.tuple();
      bool known = true;
      for (size_t i = 0; i < l1.size(); ++i) {
        if (nos[i] == 0) {
          if (!fit(f.parts[i], l1[i])) return false;
          known = false;
        } else if (f.nos[i] != nos[i]) {
          if (f.nos[i] != 0 || l1[i].tag_name() != f.parts[i].name) return false;
          f.nos[i] = nos[i];
        }
      }
      f.nos_known = known;
    }
  } else {
    const auto& l1 = t1.tuple();
    if (l1.size() != f.parts.size()) return false;
    for (size_t i = 0; i < l1.size(); ++i)
      if (!fit(f.parts[i], l1[i])) return false;
  }
  return rows_.fits(t2);
}

// The plan of the pair's form: one made before, or a new one; nullptr
// where the pair is of no form a plan takes.
const agg_memo::form_plan* agg_memo::find(const par& p, const Tabment& t1, const Tabment& t2) {
  if (!plans_.empty() && fits(plans_[last_], t1, t2)) return &plans_[last_];
  for (size_t i = 0; i < plans_.size(); ++i)
    if (i != last_ && fits(plans_[i], t1, t2)) {
      last_ = i;
      return &plans_[i];
    }
  if (refused_ >= max_refusals) return nullptr;
  const form_plan* f = plan(p, t1, t2);
  // A row that is no row of cells is no refusal: the rows of cells that
  // come between such rows (a lengthened row's parts) are still planned.
  if (!f && rows_.fits(t2)) ++refused_;
  return f;
}

// The merge of a row of the planned form: the merged tag of a part, or
// the part itself where nothing of the row merges into it.
Tabment agg_memo::merge(const part& pt, const Tabment& x, const Tabment& row) const {
  if (pt.from.empty()) return x;
  Tabment v = x.tag_tbt();
  if (pt.kind >= 0)
    for (const uint32_t j : pt.from) v = merged(merge_order[pt.kind], v, row.tuple()[j].tag_tbt());
  return Types::Tag0(*pt.shared, std::move(v));
}

// agg_d of a pair of the form f.
Tabment agg_memo::apply(const form_plan& f, const Tabment& t1, const Tabment& t2) const {
  if (!f.merges) return t1;
  if (f.single) return merge(f.parts.front(), t1, t2);
  const auto& l1 = t1.tuple();
  // The parts go into a buffer kept from row to row (a merge makes no
  // tuple of its own, so the buffer is free again when one is made).
  std::vector<Tabment>& out = parts_;
  out.clear();
  bool same = true;
  for (size_t i = 0; i < l1.size(); ++i) {
    const part& pt = f.parts[i];
    if (pt.from.empty()) {
      if (!same) out.push_back(l1[i]);
      continue;
    }
    if (same) {
      out.assign(l1.begin(), l1.begin() + static_cast<std::ptrdiff_t>(i));
      same = false;
    }
    out.push_back(merge(pt, l1[i], t2));
  }
  return same ? t1 : Types::Tuple_t_moved(out);
}

// A group's running tuple is made a row of tags where every part is a tag
// of a numbered name: its values then sit in its own node, and the next
// rows of its group merge into them there while the insertion alone holds
// it, with no tag or tuple made per row.
Tabment agg_memo::apply_whole(const form_plan& f, const Tabment& t1, const Tabment& t2, bool own) const {
  if (!f.merges || f.single) return apply(f, t1, t2);
  const size_t n = t1.tuple().size();
  if (own) {
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    if (t1.tag_row_parts(elems, nos)) {
      auto* const node = Types::grow_in_place(static_cast<const Types::Tuple_node*>(t1.node()));
      if (node != nullptr) {
        Tabment* const vals = const_cast<Tabment*>(node->tag_elems());
        const auto& row = t2.tuple();
        for (size_t i = 0; i < n; ++i) {
          const part& pt = f.parts[i];
          if (pt.kind < 0) continue;
          for (const uint32_t j : pt.from) merge_into(merge_order[pt.kind], vals[i], row[j].tag_tbt());
        }
        return t1;
      }
    }
  }
  if (n < 2 || n > Types::max_tag_row) return apply(f, t1, t2);
  const auto& l1 = t1.tuple();
  std::vector<Tabment>& vals = parts_;
  vals.clear();
  row_nos_.clear();
  for (size_t i = 0; i < n; ++i) {
    const uint16_t no = l1[i].tag_name_no();
    if (no == 0) return apply(f, t1, t2);
    row_nos_.push_back(no);
  }
  for (size_t i = 0; i < n; ++i) {
    const part& pt = f.parts[i];
    Tabment v = l1[i].tag_tbt();
    if (pt.kind >= 0)
      for (const uint32_t j : pt.from) v = merged(merge_order[pt.kind], v, t2.tuple()[j].tag_tbt());
    vals.push_back(std::move(v));
  }
  return Types::Tag_row_moved(row_nos_.data(), vals);
}

// The plan skips agg_d's depth checks of the row's few levels: far below
// the limit they raise nothing.
constexpr int unchecked_depth = 250;

namespace {

// The deepest row a shape plan takes (agg_d's walk of it stays far below
// its depth limit).
constexpr int max_shape_depth = 32;

// Whether b has the shape of a as agg_d, is_inn_comp_single and occu see
// it: the same kinds, tag names and tuple lengths at the same places,
// values of the same kinds (their type names), no collection and no
// alternative.
// a is a part of a row whose shape was taken (no_collections): the walk
// goes no deeper than a does, and where b is a's very node it has a's shape.
bool same_agg_shape(const Tabment& a, const Tabment& b) {
  if (a.node() == b.node()) return true;
  const tbt_kind k = a.kind();
  if (k != b.kind()) return false;
  switch (k) {
    case tbt_kind::Empty_t: return true;
    case tbt_kind::El_tab: return a.el().kind() == b.el().kind();
    case tbt_kind::Tag0: {
      const uint16_t na = a.tag_name_no();
      const uint16_t nb = b.tag_name_no();
      if (na != 0 && nb != 0 ? na != nb : a.tag_name() != b.tag_name()) return false;
      return same_agg_shape(a.tag_tbt(), b.tag_tbt());
    }
    case tbt_kind::Tuple_t: {
      const auto& x = a.tuple();
      const auto& y = b.tuple();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!same_agg_shape(x[i], y[i])) return false;
      return true;
    }
    case tbt_kind::Alternate_t:
    case tbt_kind::Coll_t: return false;
  }
  return false;
}

// Whether t holds no collection and no alternative (within the depth a
// plan takes).
bool no_collections(const Tabment& t, int depth = 0) {
  if (depth > max_shape_depth) return false;
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return true;
    case tbt_kind::Tag0: return no_collections(t.tag_tbt(), depth + 1);
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (!no_collections(c, depth + 1)) return false;
      return true;
    case tbt_kind::Alternate_t:
    case tbt_kind::Coll_t: return false;
  }
  return false;
}

// agg_d's walk of t2 for a running tag of the aggregate name n, without
// its merges: the ways to the tags that merge, in its order, appended to
// out. False where the walk would fail (a bare value of the type n).
bool agg_walk(const std::string& n, const Tabment& t2, std::vector<int32_t>& path, std::vector<int32_t>& out,
              size_t& merges) {
  if (t2.kind() == tbt_kind::Tag0) {
    if (t2.tag_name() != n) {
      path.push_back(-1);
      const bool ok = agg_walk(n, t2.tag_tbt(), path, out, merges);
      path.pop_back();
      return ok;
    }
    out.insert(out.end(), path.begin(), path.end());
    out.push_back(-3);
    ++merges;
    return true;
  }
  if (!Scheme_util::is_inn_comp_single(n, t2)) return true;
  switch (t2.kind()) {
    case tbt_kind::Tuple_t: {
      const auto& l = t2.tuple();
      for (size_t i = 0; i < l.size(); ++i) {
        path.push_back(static_cast<int32_t>(i));
        const bool ok = agg_walk(n, l[i], path, out, merges);
        path.pop_back();
        if (!ok) return false;
      }
      return true;
    }
    case tbt_kind::Alternate_t: {
      path.push_back(-2);
      const bool ok = agg_walk(n, t2.alt_tbt(), path, out, merges);
      path.pop_back();
      return ok;
    }
    case tbt_kind::El_tab:
    case tbt_kind::Coll_t: return false;
    default: return true;
  }
}

}  // namespace

bool row_form::take_shape(const Tabment& x) {
  if (!no_collections(x)) return false;
  ++shape_generation_;
  shape_row_ = x;
  shape_fitted_ = x;
  shape_taken_ = true;
  return true;
}

bool row_form::fits_shape(const Tabment& x) const {
  if (!shape_taken_) return false;
  if (x.node() == shape_fitted_.node()) return true;
  if (!same_agg_shape(shape_row_, x)) return false;
  shape_fitted_ = x;
  return true;
}

std::optional<Tabment> agg_memo::by_shape(const par& p, const Tabment& t1, const Tabment& t2) {
  shape_plan& s = shape_;
  if (!s.planned || s.shape != rows_.shape_generation() || t1.tag_name() != s.name || !rows_.fits_shape(t2)) {
    if (shape_refused_ >= max_refusals) return std::nullopt;
    s.planned = false;
    const std::string& n = t1.tag_name();
    // A tag that is no aggregate column never changes.
    if (!agg_n(p, n)) return t1;
    if (Value_util::is_value_name(n) || !rows_.hold_shape(t2)) {
      ++shape_refused_;
      return std::nullopt;
    }
    std::vector<int32_t> path;
    s.steps.clear();
    s.merges = 0;
    if (!agg_walk(n, t2, path, s.steps, s.merges)) {
      ++shape_refused_;
      return std::nullopt;
    }
    s.kind = -1;
    for (size_t k = 0; k < std::size(merge_order); ++k)
      if (mem_name(n, p.list(merge_order[k]))) {
        s.kind = static_cast<int>(k);
        break;
      }
    s.shape = rows_.shape_generation();
    s.name = n;
    s.planned = true;
  }
  if (s.merges == 0) return t1;
  // agg_d merges each tag of the name into the running value in turn.
  Tabment v = t1.tag_tbt();
  const Tabment* at = &t2;
  for (const int32_t step : s.steps) {
    if (step >= 0) {
      at = &at->tuple()[static_cast<size_t>(step)];
    } else if (step == tag_in) {
      at = &at->tag_tbt();
    } else if (step == alt_in) {
      at = &at->alt_tbt();
    } else {
      if (s.kind >= 0) v = merged(merge_order[s.kind], v, at->tag_tbt());
      at = &t2;
    }
  }
  return Types::Tag0(s.name, std::move(v));
}

// agg_d of t1 and t2 at depth, through the plan where the pair fits it.
Tabment agg_memo::step(const par& p, const Tabment& t1, const Tabment& t2, int depth) {
  const bool pair = (t1.kind() == tbt_kind::Tuple_t || t1.kind() == tbt_kind::Tag0) &&
                    t2.kind() == tbt_kind::Tuple_t && depth < unchecked_depth;
  const form_plan* f = pair ? find(p, t1, t2) : nullptr;
  if (f) return apply(*f, t1, t2);
  if (pair && t1.kind() == tbt_kind::Tag0)
    if (std::optional<Tabment> r = by_shape(p, t1, t2)) return std::move(*r);
  return agg_d(p, t1, t2, depth);
}

std::optional<Tabment> agg_memo::agg_viewed_whole(const par& p, const Tabment& t1, const Tabment& t2,
                                                  bool* view_kept, bool own) {
  if ((t1.kind() != tbt_kind::Tuple_t && t1.kind() != tbt_kind::Tag0) || t2.kind() != tbt_kind::Tuple_t)
    return std::nullopt;
  const form_plan* f = find(p, t1, t2);
  if (!f || !f->whole) return std::nullopt;
  if (view_kept) *view_kept = f->view_kept;
  // The view is t1 itself (of depth checks far below the limit), so it
  // compares equal to t1, and agg of a row merges it through the plan.
  return apply_whole(*f, t1, t2, own);
}

// An aggregate tag merged with a collection of rows (under tags of other
// names) folds the rows into it one by one, as agg_d does: each row
// through the plan.
Tabment agg_memo::agg(const par& p, const Tabment& t1, const Tabment& t2) {
  if (t1.kind() != tbt_kind::Tag0 || t2.kind() == tbt_kind::Tuple_t) return step(p, t1, t2, 0);
  const std::string& n = t1.tag_name();
  if (!agg_n(p, n)) return t1;
  const Tabment* c = &t2;
  int depth = 0;
  while (c->kind() == tbt_kind::Tag0 && c->tag_name() != n) {
    Types::check_depth(depth, "agg");
    c = &c->tag_tbt();
    ++depth;
  }
  if (c->kind() != tbt_kind::Coll_t) return agg_d(p, t1, *c, depth);
  Types::check_depth(depth, "agg");
  if (!Scheme_util::is_inn_comp_single(n, *c)) return t1;
  // While the rows are of a form whose plan merges cells into the tag, the
  // running value is held bare and the rows' cells merge into it one after
  // the other: the tag around it is made once, when a row of another form
  // comes or the rows end, as the last of those rows would have made it.
  struct bare_run {
    bool open = false;
    Tabment v;
    std::vector<uint32_t> from;
    std::optional<Types::shared_name> name;
    Syntax_util::agg kind = Syntax_util::Sum;
    uint64_t rows = 0;
  } run;
  const auto close = [&run] {
    run.open = false;
    return Types::Tag0(*run.name, std::move(run.v));
  };
  const auto take = [&](const Tabment& x) {
    for (const uint32_t j : run.from) run.v = merged(run.kind, run.v, x.tuple()[j].tag_tbt());
  };
  Tabment acc = Types_util::tabc_it_list(
      [&](Tabment acc, const Tabment& x) {
        if (run.open) {
          if (x.kind() == tbt_kind::Tuple_t && run.rows == rows_.generation() && rows_.fits(x)) {
            take(x);
            return acc;
          }
          acc = close();
        }
        if (acc.kind() != tbt_kind::Tag0 || x.kind() != tbt_kind::Tuple_t || depth + 1 >= unchecked_depth)
          return step(p, acc, x, depth + 1);
        const form_plan* f = find(p, acc, x);
        if (!f) return agg_d(p, acc, x, depth + 1);
        if (!f->single || !f->merges || f->parts.front().kind < 0) return apply(*f, acc, x);
        const part& pt = f->parts.front();
        run.open = true;
        run.v = acc.tag_tbt();
        run.from = pt.from;
        run.name = pt.shared;
        run.kind = merge_order[pt.kind];
        run.rows = f->rows;
        take(x);
        return acc;
      },
      t1, c->coll_contents());
  return run.open ? close() : acc;
}

}  // namespace Stroke
