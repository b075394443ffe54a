// Ordering and lengthening of an insertion's result: the collections sorted
// (or reversed) as their symbols demand, rebuilt only where something
// changed, and outer values pushed down into the elements.
#include "core/stroke/insert.hpp"

#include <optional>
#include <vector>

#include "core/stroke/access.hpp"
#include "core/stroke/insert_grouping.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/cmp_rows.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/value/value_text.hpp"
#include "core/util/base/prefetch.hpp"
#include "core/util/fast_ways.hpp"

namespace Stroke {

using namespace insert_detail;

// ---- ordering and lengthening ------------------------------------------------------

int le_tabment2(const Tabment& a, const Tabment& b) {
  if (Value_util::eq_tabment(a, b)) return 0;
  if (Value_util::le_tabment(b, a)) return 1;
  return -1;
}

namespace {

bool tree_symbol(collsym c) {
  return c == collsym::Set || c == collsym::Bag || c == collsym::AnySet ||
         c == collsym::Set_minus || c == collsym::Bag_minus;
}

// Whether the images ascend (1) or descend (-1) strictly by their leading
// cells, else 0: every image a cell, or every image a tuple of the first
// one's size whose leading places (those where the first holds a cell)
// hold cells; a cell is a value or a value under a tag, with the first
// image's tag at its place, the values at each place of one kind among
// inline integers, decimals (no NaN), texts and words. Among such images
// the Tabment order is decided by those values place by place (a tuple's
// first unequal part decides), a total order, so neighbours that rise
// (fall) stand for the whole run: each insertion would go right (left) at
// every node.
int strict_direction(const std::vector<Tabment>& xs) {
  if (xs.size() < 2) return 0;
  const Tabment& first = xs.front();
  const bool tuple = first.kind() == tbt_kind::Tuple_t;
  const size_t size = tuple ? first.tuple().size() : 0;
  const auto at = [tuple](const Tabment& x, size_t k) -> const Tabment& { return tuple ? x.tuple()[k] : x; };
  std::vector<const std::string*> names;
  std::vector<Types::value_kind> vkinds;
  std::vector<Cmp_rows::cell_kind> ckinds;
  for (size_t k = 0; k < (tuple ? size : 1); ++k) {
    const std::string* name = nullptr;
    const Types::value* v = Cmp_rows::cell_value(at(first, k), &name);
    if (v == nullptr) break;
    const std::optional<Cmp_rows::cell_kind> ck = Cmp_rows::kind_of(*v);
    if (!ck) break;
    names.push_back(name);
    vkinds.push_back(v->kind());
    ckinds.push_back(*ck);
  }
  const size_t width = names.size();
  if (width == 0) return 0;
  std::vector<Cmp_rows::cell> prev(width), cur(width);
  int dir = 0;
  for (size_t i = 0; i < xs.size(); ++i) {
    const Tabment& x = xs[i];
    if (tuple ? x.kind() != tbt_kind::Tuple_t || x.tuple().size() != size : false) return 0;
    for (size_t k = 0; k < width; ++k) {
      const std::string* name = nullptr;
      const Types::value* v = Cmp_rows::cell_value(at(x, k), &name);
      if (v == nullptr || v->kind() != vkinds[k] || !Cmp_rows::cell_of(*v, ckinds[k], cur[k])) return 0;
      if ((name == nullptr) != (names[k] == nullptr) || (name != names[k] && *name != *names[k])) return 0;
      if (ckinds[k] == Cmp_rows::cell_kind::decimal && cur[k].f != cur[k].f) return 0;
    }
    if (i > 0) {
      const int r = Cmp_rows::cmp_cells(ckinds.data(), prev.data(), cur.data(), width);
      if (r == 0) return 0;
      const int d = r < 0 ? 1 : -1;
      if (dir != 0 && d != dir) return 0;
      dir = d;
    }
    std::swap(prev, cur);
  }
  return dir;
}

// Tree-held contents of the symbol c with every element mapped by f, the
// images inserted in ascending order of the elements into a fresh tree, set
// insertion for Set and Set_minus, bag insertion for the others: the
// contents that tabc_map_cont makes. A set whose elements f all keeps is
// the same elements in the shape of their ascending insertion; images that
// rise or fall strictly by their cells (an any-set's groups come from its
// tree largest first) make the tree of that insertion at once; other
// images are inserted one by one into the fresh tree, in place (it has no
// other holder).
template <class F>
tabc remap_tree(F& f, collsym c, const Types::ctree& r) {
  const bool set_like = c == collsym::Set || c == collsym::Set_minus;
  std::vector<Tabment> images;
  images.reserve(static_cast<size_t>(r.count > 0 ? r.count : 0));
  bool same = true;
  Tab_tree::iter(
      [&](const Tabment& x) {
        Tabment y = f(x);
        same = same && y.node() == x.node();
        images.push_back(std::move(y));
      },
      r.tree);
  const size_t n = images.size();
  if (set_like && same) {
    // A set that has the shape already (one built from ascending rows) is
    // given back as it is, its nodes shared.
    if (c == r.cs && Tab_tree::ascending_shape(r))
      return Types_util::ctree_to_tabcont(Types::ctree{static_cast<int64_t>(n), c, r.tree});
    return Types_util::ctree_to_tabcont(Types::ctree{static_cast<int64_t>(n), c, Tab_tree::ascending_tree(images)});
  }
  if (Fast_ways::on(Fast_ways::way::flat_row_sort)) {
    if (const int dir = strict_direction(images); dir > 0) {
      return Types_util::ctree_to_tabcont(Types::ctree{static_cast<int64_t>(n), c, Tab_tree::ascending_tree(images)});
    } else if (dir < 0) {
      Tab_tree::t tree = Tab_tree::descending_tree_at(n, [&](size_t i) { return std::move(images[n - 1 - i]); });
      return Types_util::ctree_to_tabcont(Types::ctree{static_cast<int64_t>(n), c, std::move(tree)});
    }
  }
  Types::ctree acc{0, set_like ? collsym::Set : collsym::Bag, Tab_tree::empty};
  for (const Tabment& y : images) acc = Tab_tree::cadd(y, std::move(acc));
  acc.cs = c;
  return Types_util::ctree_to_tabcont(acc);
}

// Whether the stable sort of the list contents m by le_tabment2 (or its
// reverse, descending) would leave every element where it is: the rows are
// of single values of one form, each place of one kind among inline
// integers, decimals (no NaN), texts and words, and each row is at most
// (descending: at least) the next. Among such rows le_tabment2 orders as
// their cells do place by place (numbers by value, -0.0 as 0.0, texts by
// their bytes with A-Z folded, words by their bytes), a total order up to
// ties, so one pass over neighbours stands for the sort.
bool sorted_already(const Types::tabc& m, bool descending) {
  if (m.kind() != tabc_kind::List_c || !Fast_ways::on(Fast_ways::way::flat_row_sort)) return false;
  const std::vector<Tabment>& l = m.list().elems;
  if (l.size() < 2 || m.list().count != static_cast<int64_t>(l.size())) return false;
  const std::optional<Cmp_rows::row_keys> keys = Cmp_rows::row_keys::of(l);
  if (!keys || keys->any_nan()) return false;
  for (size_t i = 1; i < l.size(); ++i) {
    const int c = keys->cmp(i - 1, i);
    if (descending ? c < 0 : c > 0) return false;
  }
  return true;
}

// The levels below a row of cells (a tuple of values and tags over values,
// as most rows are), which sort_d keeps as it is: 1 for values only, 2 with
// a tag; 0 for any other Tabment.
int cell_row_levels(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return 0;
  int levels = 1;
  for (const Tabment& x : t.tuple()) {
    if (x.kind() == tbt_kind::El_tab) continue;
    if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::El_tab) return 0;
    levels = 2;
  }
  return levels;
}

Tabment sort_d(const par& p, const Tabment& t, bool older, int depth) {
  Types::check_depth(depth, "sort_t2");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t:
      // A row of cells holds nothing to sort: only the depth checks of the
      // walk are made.
      if (const int levels = cell_row_levels(t); levels > 0 && !t.tuple().empty()) {
        Types::check_depth(depth + levels, "sort_t2");
        return t;
      }
      return Tab_oper::detail::map_tuple(
          t, [&](const Tabment& x) { return sort_d(p, x, older, depth + 1); });
    case tbt_kind::Alternate_t:
      return Tab_oper::detail::with_alt(t, sort_d(p, t.alt_tbt(), older, depth + 1));
    case tbt_kind::Tag0:
      if (t.tag_tbt().kind() == tbt_kind::El_tab) {  // a value under a tag stays
        Types::check_depth(depth + 1, "sort_t2");
        return t;
      }
      if (is_inj_name(p, t.tag_name())) return t;
      return Tab_oper::detail::with_tag(t, sort_d(p, t.tag_tbt(), older, depth + 1));
    case tbt_kind::Coll_t: break;
  }
  const collsym c = t.coll_sym();
  if (older && is_inj_coll(p, c, t.coll_scheme())) return t;
  // A list that keeps its order stays the node it is when none of its
  // elements changes.
  const bool reversed = older && (c == collsym::List || c == collsym::Any);
  const bool listlike = c == collsym::List || c == collsym::Any || c == collsym::List_minus;
  const tabc& tc = t.coll_contents();
  const bool plain = tc.kind() == tabc_kind::One_c ||
                     (tc.kind() == tabc_kind::List_c &&
                      tc.list().count == static_cast<int64_t>(tc.list().elems.size()));
  if (listlike && !reversed && plain) {
    // The elements are read where they are; a copy starts at the first one
    // that changes.
    const std::vector<Tabment> one = tc.kind() == tabc_kind::One_c
                                         ? std::vector<Tabment>{tc.one()}
                                         : std::vector<Tabment>{};
    const std::vector<Tabment>& l = tc.kind() == tabc_kind::One_c ? one : tc.list().elems;
    std::vector<Tabment> out;
    bool same = true;
    constexpr size_t ahead = 8;  // elements lie anywhere: ask for them early
    for (size_t i = 0; i < l.size(); ++i) {
      if (i + ahead < l.size()) l[i + ahead].prefetch();
      Tabment r = sort_d(p, l[i], older, depth + 1);
      if (same && r.node() == l[i].node()) continue;
      if (same) {
        out.reserve(l.size());
        out.assign(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(i));
        same = false;
      }
      out.push_back(std::move(r));
    }
    if (same) return t;
    return Types::Coll_t(c, t.coll_scheme(), Types_util::tablist_to_tabcontainer(std::move(out)));
  }
  const auto f = [&](const Tabment& x) { return sort_d(p, x, older, depth + 1); };
  // A set of rows of single values, each of one form, keeps every element
  // as it is; the first one makes the depth checks of them all. Where its
  // tree has the shape the rebuilding gives, it stays as it is.
  if (tc.kind() == tabc_kind::Tree_c && (c == collsym::Set || c == collsym::Set_minus) &&
      t.coll_knows(Types::coll_facts::value_rows) && c == tc.tree().cs && Fast_ways::on(Fast_ways::way::flat_row_sort)) {
    f(Types_util::tabc_first(tc));
    if (Tab_tree::ascending_shape(tc.tree())) return t;
  }
  tabc m = tc.kind() == tabc_kind::Tree_c && tree_symbol(c) ? remap_tree(f, c, tc.tree())
                                                            : Types_util::tabc_map_cont(f, c, tc);
  switch (c) {
    case collsym::Set:
    case collsym::Bag:
    case collsym::AnySet:
      if (!older && !sorted_already(m, false)) m = Types_util::tabc_sort(le_tabment2, m);
      break;
    case collsym::Set_minus:
    case collsym::Bag_minus:
      if (!older) {
        if (!sorted_already(m, true))
          m = Types_util::tabc_sort([](const Tabment& a, const Tabment& b) { return le_tabment2(b, a); }, m);
      }
      break;
    case collsym::S1: m = Types_util::tabc_s1(m); break;
    case collsym::List:
    case collsym::Any:
      if (older) m = Types_util::tabc_rev(m);
      break;
    case collsym::List_minus: break;
  }
  return Types::Coll_t(c, t.coll_scheme(), std::move(m));
}

// lengthen_help without aggregate components: a flat tuple, and anything
// that is neither a tuple nor empty, comes back as it is (the rebuilt tuple
// would hold the same components), without a copy per element.
Tabment lengthen_alone(const Tabment& e) {
  if (e.kind() == tbt_kind::Tuple_t) {
    const auto& l = e.tuple();
    bool flat = l.size() >= 2;
    for (const Tabment& c : l) flat = flat && c.kind() != tbt_kind::Tuple_t && c.kind() != tbt_kind::Empty_t;
    if (flat) return e;
  } else if (e.kind() != tbt_kind::Empty_t) {
    return e;
  }
  return lengthen_help(Types::Empty_t, e);
}

// A collection whose builder knows its elements as rows of single values
// (each row of one form) whose first row lengthen_alone keeps, and so
// every row: a value, or a tuple of two or more cells; in contents that
// keep their form under its symbol.
bool flat_value_rows(const Tabment& r) {
  if (!r.coll_knows(Types::coll_facts::value_rows) || !Fast_ways::on(Fast_ways::way::flat_row_sort)) return false;
  const Types::tabc& c = r.coll_contents();
  if (!Tab_oper::detail::keeps_form(r.coll_sym(), c)) return false;
  if (c.kind() == tabc_kind::Empty_c) return true;
  const Tabment first = Types_util::tabc_first(c);
  return first.kind() == tbt_kind::Tuple_t ? lengthen_alone(first).node() == first.node()
                                           : first.kind() != tbt_kind::Empty_t;
}

Tabment lengthen_d(const par& p, const Tabment& x, int depth) {
  Types::check_depth(depth, "lengthen");
  const Tabment r = non_at_coll_st(p, x);
  const Tabment a = at_agg_comp_st(p, x);
  if (r.kind() == tbt_kind::Coll_t) {
    if (a.kind() == tbt_kind::Empty_t && flat_value_rows(r)) return r;
    if (a.kind() == tbt_kind::Empty_t) {
      // The elements stay what they are: the collection is kept when none
      // of them changes.
      const auto f = [](const Tabment& e) { return lengthen_alone(e); };
      std::optional<tabc> c = Tab_oper::detail::map_contents(f, r.coll_sym(), r.coll_contents());
      return c ? Types::Coll_t(r.coll_sym(), r.coll_scheme(), std::move(*c)) : r;
    }
    return Types::Coll_t(
        r.coll_sym(), r.coll_scheme(),
        Types_util::tabc_map_cont([&](const Tabment& e) { return lengthen_help(a, e); },
                                  r.coll_sym(), r.coll_contents()));
  }
  if (r.kind() == tbt_kind::Tuple_t) {
    std::vector<Tabment> l;
    for (const Tabment& ri : r.tuple()) l.push_back(lengthen_d(p, lengthen_help(a, ri), depth + 1));
    return Types::Tuple_t(std::move(l));
  }
  return Types::Empty_t;
}

}  // namespace

Tabment sort_t2(const par& p, const Tabment& t) { return sort_d(p, t, false, 0); }
Tabment sort_t(const par& p, const Tabment& t) { return sort_d(p, t, true, 0); }

Tabment lengthen(const par& p, const Tabment& x) { return lengthen_d(p, x, 0); }

Tabment lengthen_help(const Tabment& a, const Tabment& e) { return rebuild_tuple({a, e}); }

bool empty_s1(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return true;
    case tbt_kind::Coll_t:
      return t.coll_sym() == Types::S1 && t.coll_contents().kind() == tabc_kind::Empty_c;
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple())
        if (!empty_s1(x)) return false;
      return true;
    default: return false;
  }
}

}  // namespace Stroke
