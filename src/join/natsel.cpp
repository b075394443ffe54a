// Natural selection ("natsel") and the join core operator ("joincore").
//
// natsel computes the join core of a tuple of collections once and then
// keeps, in every collection and recursively in the collections nested in
// the surviving elements, the elements whose values of the join names occur
// together in the join core: an element survives a name group when its
// projection on the group meets the core's projection on it (the natural
// intersection is not empty), and it must survive every group of its
// collection's narrow parts.
//
// Within one call the core's projection on a name list, and the set of the
// atomic values of that projection, are made once and shared by every
// collection and element that asks for them; an element then costs its own
// projection and one lookup per value of it. The results are those of
// intersecting the element's projection with the core's projection each
// time, failures included.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/sets.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_list.hpp"
#include "join/gibplus.hpp"
#include "join/gibplus_detail.hpp"

namespace Gibplus {

using Types::collsym;
using Types::tabc_kind;
using Types::tbt_kind;
using namespace detail;

namespace {

// The core's projection on one name list, with the atomic values of its
// elements made on first use.
struct core_part {
  Tabment proj;
  std::optional<Types::tab_tree> atoms;
};

// The tuple x with f applied to its components; x itself when every
// component comes back as it was.
template <class F>
Tabment rebuilt_tuple(const Tabment& x, F&& f) {
  const auto& l = x.tuple();
  std::vector<Tabment> out;
  for (std::size_t i = 0; i < l.size(); ++i) {
    Tabment y = f(l[i]);
    if (out.empty() && y.node() == l[i].node()) continue;
    if (out.empty()) {
      out.reserve(l.size());
      out.insert(out.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(i));
    }
    out.push_back(std::move(y));
  }
  return out.empty() ? x : Types::Tuple_t(std::move(out));
}

Tabment rebuilt_tag(const Tabment& x, Tabment inner) {
  if (inner.node() == x.tag_tbt().node()) return x;
  return Types::Tag0(x.tag_name(), std::move(inner));
}

// What intersecting a projection with a core projection gives.
enum class meeting { no_collection, empty, not_empty };

class selection {
 public:
  explicit selection(const Tabment& j) : j_(j) {}

  Tabment nsel2(const Tabment& x, const names& g, int depth) {
    Types::check_depth(depth, "nsel2");
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return x;
      case tbt_kind::Tuple_t:
        return rebuilt_tuple(x, [&](const Tabment& y) {
          return nsel2(y, Util::intersect_l(g, names_of(y)), depth + 1);
        });
      case tbt_kind::Tag0: return rebuilt_tag(x, nsel2(x.tag_tbt(), g, depth + 1));
      case tbt_kind::Alternate_t:
        Trace::out(Scheme_util::string_of_scheme(Tab_tree::type_t(x)));
        throw Types::Fehler("nsel2:");
      case tbt_kind::Coll_t: {
        const names common = Util::intersect_l(g, names_of(x.coll_scheme()));
        Tabment r = x;
        for (const scheme& p : narrows_s(x.coll_scheme()))
          r = nsel(r, Util::intersect_l(names_of(p), common), depth + 1);
        return r;
      }
    }
    return x;
  }

  Tabment nsel(const Tabment& x, const names& g, int depth) {
    Types::check_depth(depth, "nsel");
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return x;
      case tbt_kind::Tuple_t:
        return rebuilt_tuple(x, [&](const Tabment& y) {
          return nsel(y, Util::intersect_l(g, names_of(y)), depth + 1);
        });
      case tbt_kind::Tag0: return rebuilt_tag(x, nsel(x.tag_tbt(), g, depth + 1));
      case tbt_kind::Alternate_t:
        Trace::out(Scheme_util::string_of_scheme(Tab_tree::type_t(x)));
        throw Types::Fehler("nsel");
      case tbt_kind::Coll_t: return nsel_coll(x, g, depth);
    }
    return x;
  }

 private:
  Tabment nsel_coll(const Tabment& x, const names& g, int depth) {
    const collsym c = x.coll_sym();
    const scheme& s = x.coll_scheme();
    const Types::tabc& contents = x.coll_contents();
    if (contents.kind() == tabc_kind::Empty_c || c == Types::S1) return x;
    if (contents.kind() == tabc_kind::One_c) return one_element(x, g, depth);

    std::vector<names> groups;
    for (const scheme& p : narrows_s(s)) {
      names q = Util::intersect_l(g, names_of(p));
      if (!q.empty()) groups.push_back(std::move(q));
    }
    std::vector<core_part*> cores;
    cores.reserve(groups.size());
    for (const names& q : groups) cores.push_back(&core_on(q));
    if (Util::intersect_l(names_of(s), g).empty()) return x;

    // Rows of names only are projected one by one without the
    // restructuring: the projection of such a row is the set of its key
    // components.
    std::vector<bool> direct(groups.size(), false);
    if (flat_scheme(s))
      for (std::size_t i = 0; i < groups.size(); ++i) direct[i] = distinct_names(groups[i]);
    const auto survives = [&](const Tabment& e) {
      bool dropped = false;
      for (std::size_t i = 0; i < groups.size(); ++i) {
        std::optional<Tabment> row;
        if (direct[i]) row = key_row(e, groups[i], nullptr);
        const meeting m = row ? meet_row(*row, *cores[i])
                              : meet(projection(Types::Coll_t(c, s, Types::One_c(e)), groups[i]),
                                     *cores[i]);
        if (m != meeting::not_empty) dropped = true;
      }
      return !dropped;
    };
    const auto enter = [&](const Tabment& y) { return nsel(y, g, depth + 1); };

    if (contents.kind() == tabc_kind::List_c) {
      std::vector<Tabment> kept;
      for (const Tabment& e : contents.list().elems)
        if (survives(e)) kept.push_back(e);
      if (kept.empty()) return Types::Coll_t(c, s, Types::Empty_c);
      if (kept.size() == 1) return Types::Coll_t(c, s, Types::One_c(enter(kept.front())));
      std::vector<Tabment> entered;
      entered.reserve(kept.size());
      for (const Tabment& y : kept) entered.push_back(enter(y));
      const int64_t n = static_cast<int64_t>(entered.size());
      return Types::Coll_t(c, s, Types::List_c(Types::clist{n, std::move(entered)}));
    }
    const Types::ctree& old = contents.tree();
    const Types::tab_tree kept = Tab_tree::filter(survives, old.tree);
    const int64_t n = Tab_tree::count(kept);
    if (n == 0) return Types::Coll_t(c, s, Types::Empty_c);
    if (n == 1) return nsel(Types::Coll_t(c, s, Types::One_c(Tab_tree::min_elt(kept))), g, depth + 1);
    return Types::Coll_t(c, s, Types::Tree_c(Tab_tree::cmap(enter, Types::ctree{n, old.cs, kept}, c)));
  }

  // A collection of one element: it stays (its element selected in turn)
  // unless its projection on all of g misses the core's.
  Tabment one_element(const Tabment& x, const names& g, int depth) {
    const scheme& s = x.coll_scheme();
    if (Util::intersect_l(names_of(s), g).empty()) return x;
    core_part& core = core_on(g);
    const Tabment px = projection(x, g);
    if (misses_as_empty_projection(px, core, g)) return Types::Coll_t(x.coll_sym(), s, Types::Empty_c);
    return Types::Coll_t(x.coll_sym(), s, Types::One_c(nsel(x.coll_contents().one(), g, depth + 1)));
  }

  core_part& core_on(const names& q) {
    auto it = cores_.find(q);
    if (it != cores_.end()) return it->second;
    core_part part{key_projection(j_, q), std::nullopt};
    return cores_.emplace(q, std::move(part)).first->second;
  }

  // The collection under the tags of a projection, as the intersection
  // takes its first operand.
  static const Tabment& intersected(const Tabment& px) {
    const Tabment* a = &px;
    while (a->kind() == tbt_kind::Tag0) a = &a->tag_tbt();
    if (a->kind() != tbt_kind::Coll_t || a->coll_sym() == Types::S1)
      throw Types::Fehler("unzulaessiges Argument fuer intersect_t");
    return *a;
  }

  // Whether the natural intersection of px and the core part has elements;
  // no_collection when either side is Empty_t (the intersection is then no
  // collection at all).
  meeting intersect(const Tabment& px, core_part& core) {
    if (px.kind() == tbt_kind::Empty_t || core.proj.kind() == tbt_kind::Empty_t)
      return meeting::no_collection;
    const Tabment& a = intersected(px);
    if (!core.atoms) core.atoms = Tab_oper::get_atomic_value_tree(core.proj);
    const Types::tab_tree& atoms = *core.atoms;
    const bool any = Types_util::tabc_exists(
        [&](const Tabment& e) { return Tab_tree::mem(Tab_oper::atomic_value(e), atoms); },
        a.coll_contents());
    return any ? meeting::not_empty : meeting::empty;
  }

  // The survival test of a group whose projection is the set of one row.
  meeting meet_row(const Tabment& row, core_part& core) {
    if (core.proj.kind() == tbt_kind::Empty_t) throw Types::Fehler("is_not_empty_coll_t not defined ");
    if (!core.atoms) core.atoms = Tab_oper::get_atomic_value_tree(core.proj);
    return Tab_tree::mem(Tab_oper::atomic_value(row), *core.atoms) ? meeting::not_empty
                                                                    : meeting::empty;
  }

  // The survival test of one group: the intersection must be a collection
  // (else the emptiness test fails) with elements.
  meeting meet(const Tabment& px, core_part& core) {
    const meeting m = intersect(px, core);
    if (m == meeting::no_collection) throw Types::Fehler("is_not_empty_coll_t not defined ");
    return m;
  }

  // The one-element rule: the intersection equals the empty projection of
  // g (a set of g's key scheme without elements).
  bool misses_as_empty_projection(const Tabment& px, core_part& core, const names& g) {
    const meeting m = intersect(px, core);
    if (m != meeting::empty) return false;
    const Tabment& a = intersected(px);
    return a.coll_sym() == Types::Set && Types::generic_equal(a.coll_scheme(), Stroke::inj2(g));
  }

  const Tabment& j_;
  std::map<names, core_part> cores_;
};

}  // namespace

Tabment natsel(const Tabment& u, const Tabment& j) {
  selection sel(j);
  return sel.nsel2(u, names_of(j), 0);
}

Tabment natsel_t(const Tabment& t) {
  const Tabment u = untagtop_t(t);
  if (!Scheme_util::el_comps_l(Tab_tree::type_t(u)).empty())
    throw Types::Fehler("Jede Komponente muss eine Kollektion sein ");
  const Tabment j = merge_natjoin_t(u);
  return natsel(u, j);
}

Tabment joincore_t(const Tabment& t) { return merge_natjoin_t(untagtop_t(t)); }

}  // namespace Gibplus
