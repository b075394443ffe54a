// Total tables: the aggregate rows of the cross tables without their
// aggregate columns; the minus variants that keep only the aggregate rows;
// and the hierarchical totals built with gibagg.
#include "core/stroke/total.hpp"

#include "core/stroke/cross.hpp"
#include "core/stroke/cross_detail.hpp"
#include "core/stroke/gibagg.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util_list.hpp"

namespace Stroke {

using namespace Types;

namespace {

bool single_name(const scheme& s) { return s.kind() == scheme_kind::Inj; }

// A tuple scheme none of whose components is a collection other than S1.
bool flat_tuple(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return false;
  for (const scheme& x : s.schemes())
    if (!Types_util::equal_s(x, Scheme_util::red(x))) return false;
  return true;
}

// The cut length: the number of leaf names of the aggregation scheme.
int64_t cut_length(const Tabment& spec) {
  return static_cast<int64_t>(Scheme_util::names_s(spec.coll_scheme()).size());
}

Tabment with_elements(const Tabment& x, const std::function<Tabment(const Tabment&)>& f) {
  return Coll_t(x.coll_sym(), x.coll_scheme(), Types_util::tabc_map_cont0(f, x.coll_sym())(x.coll_contents()));
}

bool has_no_elements(const Tabment& x) { return x.coll_contents().kind() == tabc_kind::Empty_c; }

// A collection as a List of the same element scheme and elements.
Tabment as_list(const Tabment& x) {
  if (x.kind() != tbt_kind::Coll_t || x.coll_sym() == List) return x;
  return Coll_t(List, x.coll_scheme(), Types_util::tablist_to_tabcontainer(Scheme_util::tbt2list(x)));
}

// The walk the minus variants share: tuples and alternates are rebuilt
// around their walked parts, atoms and tags stay, and each collection goes
// to coll (which may walk on into its elements).
template <class Coll>
Tabment through_structure(const Tabment& x, int depth, const char* name, const Coll& coll) {
  check_depth(depth, name);
  switch (x.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Tag0: return x;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(x.tuple().size());
      for (const Tabment& c : x.tuple()) l.push_back(through_structure(c, depth + 1, name, coll));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Alternate_t:
      return Alternate_t(x.alt_schemes(), through_structure(x.alt_tbt(), depth + 1, name, coll));
    case tbt_kind::Coll_t: break;
  }
  return coll(x, depth);
}

struct crossminus_walk {
  int64_t n;
  Tabment walk(const Tabment& x, int depth) const {
    return through_structure(x, depth, "crossminus_t.hilf", [this](const Tabment& c, int d) {
      if (has_no_elements(c)) return c;
      const bool single = single_name(c.coll_scheme());
      const auto f = [&](const Tabment& e) { return walk(e, d + 1); };
      if (c.coll_sym() == S1) return single ? c : with_elements(c, f);
      return single ? letzten(c, n) : with_elements(c, f);
    });
  }
};

struct totalminus_walk {
  int64_t n;
  Tabment walk(const Tabment& x, int depth) const {
    return through_structure(x, depth, "totalminus_t.hilf", [this](const Tabment& c, int d) {
      const scheme& s = c.coll_scheme();
      if (single_name(s) || flat_tuple(s)) return letzten(c, n);
      if (has_no_elements(c)) return c;
      // A collection of collections (or of nothing) keeps, like every other
      // cut collection, only its last n elements: the aggregate rows that
      // total appended after the inner collections.
      if (s.kind() == scheme_kind::Coll_s || s.kind() == scheme_kind::Empty_s) return as_list(letzten(c, n));
      return with_elements(c, [&](const Tabment& e) { return walk(e, d + 1); });
    });
  }
};

Tabment letzten_walk(const Tabment& t, int64_t n, int depth) {
  return through_structure(t, depth, "letzten", [n](const Tabment& c, int) {
    const tabc_kind k = c.coll_contents().kind();
    if (k == tabc_kind::Empty_c || k == tabc_kind::One_c) return c;
    return Coll_t(List, c.coll_scheme(),
                  Types_util::tablist_to_tabcontainer(letzten_n(Scheme_util::tbt2list(c), n)));
  });
}

void normalnames_walk(const scheme& s, std::vector<std::string>& hits, int depth) {
  check_depth(depth, "normalnames_n");
  switch (s.kind()) {
    case scheme_kind::Inj:
      if (!cross_detail::is_agg_name(s.inj_name())) hits.push_back(s.inj_name());
      return;
    case scheme_kind::Coll_s: normalnames_walk(s.coll_elem(), hits, depth + 1); return;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& x : s.schemes()) normalnames_walk(x, hits, depth + 1);
      return;
    default: return;
  }
}

}  // namespace

Tabment total_t(const Tabment& t, const Tabment& spec) {
  const cross_detail::prepared p = cross_detail::prepare(t);
  const dtd d = Scheme_util::dtd_t(p.t);
  const cross_detail::aggregates a = cross_detail::aggregates_of(spec);
  return cross_detail::finish(p, cross_detail::agg_rows(p.t, a, d, "total hilf2 **"));
}

Tabment crossminus_t(const Tabment& t, const Tabment& spec) {
  const Tabment r = cross_t(t, spec);
  return crossminus_walk{cut_length(spec)}.walk(r, 0);
}

Tabment totalminus_t(const Tabment& t, const Tabment& spec) {
  const Tabment r = total_t(t, spec);
  return totalminus_walk{cut_length(spec)}.walk(r, 0);
}

Tabment totalhierar_t(const Tabment& t, const Tabment& spec) {
  if (spec.kind() != tbt_kind::Coll_t || spec.coll_sym() != S1 || spec.coll_contents().kind() != tabc_kind::Empty_c)
    assert_failure("core/stroke/total");
  const Tabment t1 = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  const dtd d = Scheme_util::dtd_t(t1);
  const scheme x = extagg_s(Tab_tree::type_t(t1), spec.coll_scheme(), d);
  return Tab_oper::norm_t(gibagg_t(t1, Coll_t(S1, x, Empty_c)));
}

Tabment letzten(const Tabment& t, int64_t n) { return letzten_walk(t, n, 0); }

std::vector<Tabment> letzten_n(const std::vector<Tabment>& l, int64_t n) {
  const int64_t len = static_cast<int64_t>(l.size());
  if (n > len) Raise::list_nth();
  if (n <= 0) return {};
  return std::vector<Tabment>(l.end() - n, l.end());
}

std::vector<std::string> normalnames_n(const scheme& s) {
  std::vector<std::string> hits;
  normalnames_walk(s, hits, 0);
  return Util::elim_dup(std::vector<std::string>(hits.rbegin(), hits.rend()));
}

bool eq_beg(const std::string& a, const std::string& b) {
  return b.size() > a.size() && b.compare(0, a.size(), a) == 0;
}

}  // namespace Stroke
