// The union of two operands as a collection, the tag names of a scheme laid
// over a Tabment, chains of unions and the flattening built on them.
//
// A chain u (c, x1, u (c, x2, ... u (c, x(n-1), xn))) is what flattening
// and the deepest level compute. Taken step by step it copies the growing
// partial union at every step, so n small collections cost O(n^2). When
// every operand is a plain row collection (below) the chain is computed in
// one pass with the very result of the steps:
//  - a list symbol concatenates the element lists;
//  - a set or bag symbol builds, as the last step does, a tree by inserting
//    the elements of x1 followed by the elements of the partial union of
//    x2 .. xn in ascending order. Those are the elements of one tree built
//    from x2 .. xn in order: with one consistent order among the rows, set
//    insertion keeps the first of equal elements and bag insertion places an
//    element after its equals, at every step alike.
// Plain rows are values, tuples of values and values under the tag their
// scheme names, all of one element scheme with no collection or alternate
// in it, whose values have the same kinds position by position (so that the
// Tabment order among them is one consistent order). The partial unions of
// such rows hold the rows themselves: naming them after the scheme and
// taking their tags off changes nothing. Every other chain is taken step by
// step in a loop.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "core/tab_oper/sets.hpp"
#include "core/tab_oper/sets_detail.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/cmp_rows.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree_balance.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/base/prefetch.hpp"
#include "core/util/fast_path.hpp"
#include "core/util/heap_setup.hpp"
#include "core/util/parallel.hpp"
#include "core/util/raisers.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

// A vector of n elements, each x, whose pages are mapped in one call before
// they are written (a large one otherwise takes a page fault per page).
template <class T>
std::vector<T> mapped_vector(std::size_t n, const T& x = T{}) {
  std::vector<T> v;
  v.reserve(n);
  Heap_setup::map_now(v.data(), n * sizeof(T));
  v.assign(n, x);
  return v;
}

// The tree that inserting elements one after the other gives, laid out in
// an array while it grows: a node is a number that stands for an element
// (the caller says which), its children are node numbers (-1 for the leaf).
// Every insertion walks down as Tab_tree::add (set insertion) or
// Tab_tree::add_bag does, with the caller's comparison, and rebalances on
// the way back up as Tab_tree::bal does, so the shape is the one those give;
// the tree nodes themselves are made once, at the end, instead of one node
// per step and a copied path per rebalancing.
class Growing_tree {
 public:
  explicit Growing_tree(std::size_t n) : nodes_(mapped_vector<node>(n)) {}

  // Inserts node i; cmp (i, k) compares its element with that of node k as
  // Cmp_tab::cmp_tabment does. Under set insertion an element equal to one
  // in the tree leaves the tree as it is. ascending: the element is larger
  // than every element in the tree.
  template <class Cmp>
  void insert(int32_t i, bool set, const Cmp& cmp, bool ascending = false) {
    if (ascending) {
      append(i);
      return;
    }
    spine_valid_ = false;
    depth_ = 0;
    for (int32_t k = root_; k >= 0;) {
      const int c = cmp(i, k);
      if (set && c == 0) return;
      path_[depth_++] = step{k, c < 0};
      k = c < 0 ? nodes_[k].left : nodes_[k].right;
    }
    place(i);
  }

  int64_t count() const { return count_; }

  // The tree nodes, the element of node k being elem (k), asked for once
  // (from several threads at once for a large tree: its subtrees a few
  // levels down are made apart, then joined); the depth of the recursion is
  // the height of the tree.
  template <class Elem>
  Tab_tree::t build(const Elem& elem) const {
    if (static_cast<std::size_t>(count_) < Tab_tree::ascending_detail::parallel_from) return make(elem, root_);
    std::vector<int32_t> roots;
    subtrees(root_, apart_depth, roots);
    std::vector<Tab_tree::t> made(roots.size());
    Util::parallel_for(roots.size(), [&](std::size_t k) { made[k] = make(elem, roots[k]); });
    std::size_t next = 0;
    return make_around(elem, root_, apart_depth, made, next);
  }

 private:
  struct node {
    int32_t left = -1, right = -1;
    int height = 0;
  };
  struct step {
    int32_t node;
    bool to_left;
  };

  int32_t& child(const step& s) { return s.to_left ? nodes_[s.node].left : nodes_[s.node].right; }

  // Places node i at the end of path_ and rebalances on the way back up.
  void place(int32_t i) {
    nodes_[i] = node{-1, -1, 1};
    ++count_;
    int32_t sub = i;
    for (std::size_t d = depth_; d-- > 0;) {
      const step at = path_[d];
      const int before = nodes_[at.node].height;
      child(at) = sub;
      sub = balance(at.node);
      // A subtree of unchanged height leaves every node above it as it was.
      if (nodes_[sub].height == before) {
        if (d > 0) {
          child(path_[d - 1]) = sub;
          return;
        }
        break;
      }
    }
    root_ = sub;
  }

  // The insertion of an element larger than all: its path is the right
  // spine, kept from one such insertion to the next (each rebalancing on
  // the way up puts the root of the rebalanced subtree in the place of the
  // spine node it started from), so a run of them takes no descents.
  void append(int32_t i) {
    if (!spine_valid_) {
      spine_.clear();
      for (int32_t k = root_; k >= 0; k = nodes_[k].right) spine_.push_back(k);
      spine_valid_ = true;
    }
    nodes_[i] = node{-1, -1, 1};
    ++count_;
    int32_t sub = i;
    std::size_t d = spine_.size();
    spine_.push_back(i);
    while (d-- > 0) {
      const int32_t at = spine_[d];
      const int before = nodes_[at].height;
      nodes_[at].right = sub;
      sub = balance(at);
      if (sub != at) {
        // A rotation: the spine runs from sub on; at left it.
        spine_.erase(spine_.begin() + static_cast<std::ptrdiff_t>(d));
        spine_valid_ = spine_[d] == sub;
        if (!spine_valid_) return finish_after_rotation(d, sub);
      }
      if (nodes_[sub].height == before) {
        if (d == 0) break;
        nodes_[spine_[d - 1]].right = sub;
        return;
      }
    }
    root_ = sub;
  }

  // After a rotation that the spine bookkeeping does not follow: the rest
  // of the way up as place() goes it.
  void finish_after_rotation(std::size_t d, int32_t sub) {
    for (; d-- > 0;) {
      const int32_t at = spine_[d];
      const int before = nodes_[at].height;
      nodes_[at].right = sub;
      sub = balance(at);
      if (nodes_[sub].height == before) {
        if (d == 0) break;
        nodes_[spine_[d - 1]].right = sub;
        return;
      }
    }
    root_ = sub;
  }

  // Tab_tree::bal of the children of n around the element of n; the root of
  // the balanced subtree.
  int32_t balance(int32_t n) {
    return Tab_tree::balance_index(nodes_, nodes_[n].left, n, nodes_[n].right);
  }

  // Subtrees so many levels down, made apart: some hundred for a large tree.
  static constexpr int apart_depth = 7;

  // The roots of the subtrees d levels below node k, in ascending order.
  void subtrees(int32_t k, int d, std::vector<int32_t>& out) const {
    if (k < 0) return;
    if (d == 0) {
      out.push_back(k);
      return;
    }
    subtrees(nodes_[k].left, d - 1, out);
    subtrees(nodes_[k].right, d - 1, out);
  }

  // make () of the levels above the subtrees made apart, which it takes
  // from made in ascending order.
  template <class Elem>
  Tab_tree::t make_around(const Elem& elem, int32_t k, int d, std::vector<Tab_tree::t>& made,
                          std::size_t& next) const {
    if (k < 0) return Tab_tree::empty;
    if (d == 0) return std::move(made[next++]);
    Tab_tree::t left = make_around(elem, nodes_[k].left, d - 1, made, next);
    Tab_tree::t right = make_around(elem, nodes_[k].right, d - 1, made, next);
    const int h = std::max(Tab_tree::height(left), Tab_tree::height(right)) + 1;
    return Velk::make_rc<const tree_detail::Node>(std::move(left), elem(k), std::move(right), h);
  }

  template <class Elem>
  Tab_tree::t make(const Elem& elem, int32_t k) const {
    if (k < 0) return Tab_tree::empty;
    Tab_tree::t left = make(elem, nodes_[k].left);
    Tab_tree::t right = make(elem, nodes_[k].right);
    // Tab_tree::create, the children handed over instead of shared.
    const int h = std::max(Tab_tree::height(left), Tab_tree::height(right)) + 1;
    return Velk::make_rc<const tree_detail::Node>(std::move(left), elem(k), std::move(right), h);
  }

  std::vector<node> nodes_;
  // The path of the insertion at hand: a tree of fewer than 2^31 nodes is
  // less than 46 levels high.
  step path_[64];
  std::size_t depth_ = 0;
  std::vector<int32_t> spine_;  // the right spine from the root down, when valid
  bool spine_valid_ = false;
  int32_t root_ = -1;
  int64_t count_ = 0;
};

bool fits_growing_tree(const std::vector<Tabment>& l) {
  return l.size() < static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

// The place of each row of l in the Tabment order among them, where typed
// keys order them (Cmp_rows): equal rows share the place of the first of
// them under set insertion, which then leaves the others out; under bag
// insertion each takes its own, equal rows in their order in l, so that a
// row goes behind its equals as bag insertion places it. Nothing where the
// keys do not take the rows.
std::optional<std::vector<int32_t>> ranks_of(const std::vector<Tabment>& l, bool set) {
  if (l.size() < 2 || !Fast_ways::on(Fast_ways::way::typed_row_keys)) return std::nullopt;
  std::optional<Cmp_rows::row_keys> keys = Cmp_rows::row_keys::of(l);
  if (!keys) return std::nullopt;
  const std::vector<uint32_t> order = keys->ascending();
  std::vector<int32_t> rank(l.size());
  int32_t lead = 0;
  for (std::size_t q = 0; q < order.size(); ++q) {
    if (!set || q == 0 || keys->cmp(order[q - 1], order[q]) != 0) lead = static_cast<int32_t>(q);
    rank[order[q]] = lead;
  }
  return rank;
}

}  // namespace

namespace {

// The insertions of the rows of l one after the other into g (which has
// room for them all) by set or bag insertion.
void insert_rows(const std::vector<Tabment>& l, bool set, Growing_tree& g) {
  if (std::optional<std::vector<int32_t>> ranks = ranks_of(l, set)) {
    // The insertions compare the rows' places in their order.
    const std::vector<int32_t>& r = *ranks;
    const auto by_rank = [&r](int32_t i, int32_t k) {
      const int32_t x = r[static_cast<std::size_t>(i)], y = r[static_cast<std::size_t>(k)];
      return x < y ? -1 : x > y ? 1 : 0;
    };
    // Under set insertion a row of a place taken already (by an equal row
    // before it) leaves the tree as it is: known without a descent.
    std::vector<char> taken(set ? l.size() : 0, 0);
    int32_t top = -1;
    for (std::size_t i = 0; i < l.size(); ++i) {
      const int32_t v = r[i];
      if (set) {
        if (taken[static_cast<std::size_t>(v)] != 0) continue;
        taken[static_cast<std::size_t>(v)] = 1;
      }
      g.insert(static_cast<int32_t>(i), set, by_rank, v > top);
      top = std::max(top, v);
    }
  } else {
    const auto cmp = [&l](int32_t i, int32_t k) {
      return Cmp_tab::cmp_tabment(l[static_cast<std::size_t>(i)], l[static_cast<std::size_t>(k)]);
    };
    for (std::size_t i = 0; i < l.size(); ++i) g.insert(static_cast<int32_t>(i), set, cmp);
  }
}

// Set insertion under Set and Set_minus, bag insertion under every other
// symbol, as Tab_tree::cadd does, one element at a time; the tree takes the
// symbol c.
ctree added_one_by_one(const std::vector<Tabment>& l, bool set, collsym c) {
  ctree r{0, set ? Set : Bag, Tab_tree::empty};
  for (const Tabment& x : l) r = Tab_tree::cadd(x, std::move(r));
  r.cs = c;
  return r;
}

}  // namespace

ctree sets_detail::tree_of(const std::vector<Tabment>& l, bool set, collsym c) {
  if (!fits_growing_tree(l)) return added_one_by_one(l, set, c);
  Growing_tree g(l.size());
  insert_rows(l, set, g);
  return ctree{g.count(), c, g.build([&l](int32_t k) -> const Tabment& {
                 return l[static_cast<std::size_t>(k)];
               })};
}

namespace {

// The merge of two ascending runs of n elements (the first m, then the
// rest), equal elements of the first run first, as the insertions see it.
// Node k of the tree is the k-th element of the merged order, so the
// insertions compare node numbers: under set insertion an element takes the
// number of the first of its equals (inserted first, as the first run is),
// under bag insertion its own (its equals inserted before it have smaller
// ones).
struct merged_runs {
  std::vector<int32_t> node_of, elem_at;
  // Under set insertion an element equal to one inserted before it (the
  // first of its equals, in the first run if any is there) changes nothing.
  std::vector<char> repeat;
  // Whether the q-th element of the merged order is a node of the tree (the
  // first of its equals under set insertion).
  std::vector<char> is_node;
};

// Whether each run ascends; same[i]: element i equals the one before it in
// its run.
template <class Cmp>
bool runs_ascend(std::size_t n, std::size_t m, const Cmp& cmp, std::vector<char>& same) {
  same.assign(n, 0);
  for (std::size_t i = 1; i < n; ++i) {
    if (i == m) continue;
    const int d = cmp(i - 1, i);
    if (d > 0) return false;
    same[i] = d == 0;
  }
  return true;
}

template <class Cmp>
merged_runs merge_runs(std::size_t n, std::size_t m, bool set, const Cmp& cmp, const std::vector<char>& same) {
  merged_runs r{mapped_vector<int32_t>(n), mapped_vector<int32_t>(n), mapped_vector<char>(set ? n : 0, 0),
                mapped_vector<char>(n, 1)};
  std::size_t i = 0, k = m;
  bool prev_from_first = false;
  int last_c = 1;  // cmp (prev, l[k]) when prev came from the first run
  int32_t lead = -1;
  for (int32_t p = 0; i < m || k < n; ++p) {
    int c_now = 1;
    const bool from_first = k == n || (i < m && (c_now = cmp(i, k)) <= 0);
    const std::size_t next = from_first ? i++ : k++;
    // Whether next equals the element merged before it: within a run its
    // neighbour tells; across runs the comparison that ordered them does
    // (an element of the second run merged before one of the first is
    // smaller than it).
    bool equal = false;
    if (p > 0) {
      if (from_first)
        equal = prev_from_first && same[next];
      else
        equal = prev_from_first ? last_c == 0 : same[next] != 0;
    }
    last_c = c_now;
    if (!equal) lead = p;
    r.elem_at[static_cast<std::size_t>(p)] = static_cast<int32_t>(next);
    r.node_of[next] = set ? lead : p;
    if (set) {
      r.repeat[next] = equal;
      r.is_node[static_cast<std::size_t>(p)] = !equal;
    }
    prev_from_first = from_first;
  }
  return r;
}

// Whether every insertion goes to the end (the second run adds only elements
// above all of the first): the tree is then that of an ascending insertion.
bool only_appends(const merged_runs& r, bool set) {
  const std::size_t n = r.node_of.size();
  for (std::size_t x = 0, top = 0; x < n; ++x) {
    if (set && r.repeat[x]) continue;
    const auto v = static_cast<std::size_t>(r.node_of[x]) + 1;
    if (v <= top) return false;
    top = v;
  }
  return true;
}

// The insertions by node number. An element numbered above every one
// inserted before goes to the end: the whole first run, and every element
// of the second beyond the first.
void insert_merged(const merged_runs& r, bool set, Growing_tree& g) {
  const auto by_number = [](int32_t x, int32_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  int32_t top = -1;
  for (std::size_t x = 0; x < r.node_of.size(); ++x) {
    if (set && r.repeat[x]) continue;
    const int32_t v = r.node_of[x];
    if (v > top) {
      g.insert(v, set, by_number, true);
      top = v;
    } else {
      g.insert(v, set, by_number);
    }
  }
}

// The nodes of the grown tree, each taking its element. Handles the caller
// holds already, or makes afresh, are moved into the nodes as they are
// made. Others are taken first, in the order of the node numbers, what the
// elements a little further on need asked for while these are taken; the
// nodes, made in an order of their own (children before parents), then take
// them over without reading the elements.
template <class Elem, class Ahead>
Tab_tree::t nodes_of(const Growing_tree& g, const merged_runs& r, const Elem& elem, const Ahead& ahead) {
  const auto at = [&r](int32_t q) { return static_cast<std::size_t>(r.elem_at[static_cast<std::size_t>(q)]); };
  if constexpr (!std::is_lvalue_reference_v<std::invoke_result_t<const Elem&, std::size_t>>) {
    return g.build([&](int32_t q) { return elem(at(q)); });
  } else {
    const std::size_t n = r.elem_at.size();
    std::vector<Tabment> taken = mapped_vector<Tabment>(n);
    for (std::size_t q = 0; q < n; ++q) {
      if (q + 16 < n) ahead(static_cast<std::size_t>(r.elem_at[q + 16]));
      if (r.is_node[q]) taken[q] = elem(static_cast<std::size_t>(r.elem_at[q]));
    }
    return g.build([&taken](int32_t q) { return std::move(taken[static_cast<std::size_t>(q)]); });
  }
}

// tree_of_two_runs of the n elements elem (0) .. elem (n-1), cmp (i, k)
// comparing elements i and k as Cmp_tab::cmp_tabment does; fallback ()
// gives the tree when the runs are out of order. elem (i) gives the handle
// a node takes (a copy, one to move from or a new one, asked for once; from
// several threads at once when the tree is large), ahead (i)
// asks early for what elem (i) will read.
template <class Elem, class Cmp, class Fallback, class Ahead>
ctree two_runs(std::size_t n, std::size_t m, bool set, collsym c, const Elem& elem, const Cmp& cmp,
               const Fallback& fallback, const Ahead& ahead) {
  std::vector<char> same;
  if (n >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) || m > n ||
      !runs_ascend(n, m, cmp, same))
    return fallback();
  const merged_runs r = merge_runs(n, m, set, cmp, same);
  same = {};
  if (only_appends(r, set)) {
    std::vector<int32_t> in_order;
    in_order.reserve(n);
    for (std::size_t q = 0; q < n; ++q)
      if (r.is_node[q]) in_order.push_back(r.elem_at[q]);
    const std::size_t count = in_order.size();
    return ctree{static_cast<int64_t>(count), c, Tab_tree::ascending_tree_at(count, [&](std::size_t j) -> Tabment {
                   return elem(static_cast<std::size_t>(in_order[j]));
                 })};
  }
  Growing_tree g(n);
  insert_merged(r, set, g);
  return ctree{g.count(), c, nodes_of(g, r, elem, ahead)};
}

}  // namespace

ctree sets_detail::tree_of_two_runs(const std::vector<Tabment>& l, std::size_t m, bool set,
                                    collsym c) {
  return two_runs(
      l.size(), m, set, c, [&l](std::size_t i) -> const Tabment& { return l[i]; },
      [&l](std::size_t i, std::size_t k) { return Cmp_tab::cmp_tabment(l[i], l[k]); },
      [&] { return tree_of(l, set, c); }, [&l](std::size_t i) { l[i].prefetch(); });
}

Tabment sets_detail::coll_of(collsym c, const scheme& s, const std::vector<Tabment>& l) {
  if (l.size() < 2 || c == List || c == List_minus)
    return Coll_t(c, s, Types_util::tablist_to_tabcontainer(l));
  return Coll_t(c, s, Tree_c(tree_of(l, c == Set || c == Set_minus, c)));
}

namespace {

using sets_detail::coll_of;

bool is_base_or_mixe(const std::string& n) {
  for (const std::string& b : mixe_base_types())
    if (b == n) return true;
  return false;
}

Tabment newname_at(const scheme& s, const Tabment& t, int depth) {
  check_depth(depth, "newname");
  const tbt_kind k = t.kind();
  if (s.kind() == scheme_kind::Mixe_s && (k == tbt_kind::El_tab || k == tbt_kind::Tag0)) return t;
  if (s.kind() == scheme_kind::Inj && k == tbt_kind::El_tab)
    return is_base_or_mixe(s.inj_name()) ? t : Tag0(s.inj_name(), t);
  if (s.kind() == scheme_kind::Inj && k == tbt_kind::Tag0) {
    if (t.tag_name() == s.inj_name()) return t;
    return Tag0(s.inj_name(), t.tag_tbt());
  }
  if (s.kind() == scheme_kind::Coll_s && k == tbt_kind::Coll_t) {
    const scheme& e = s.coll_elem();
    return Coll_t(
        s.coll_sym(), e,
        Types_util::tabc_map_cont([&](const Tabment& x) { return newname_at(e, x, depth + 1); },
                                  t.coll_sym(), t.coll_contents()));
  }
  if (s.kind() == scheme_kind::Tuple_s && k == tbt_kind::Tuple_t) {
    if (s.schemes().size() != t.tuple().size()) Raise::list_map2();
    std::vector<Tabment> l;
    l.reserve(t.tuple().size());
    for (std::size_t i = 0; i < t.tuple().size(); ++i)
      l.push_back(newname_at(s.schemes()[i], t.tuple()[i], depth + 1));
    return Tuple_t(std::move(l));
  }
  Trace::out_text() << Scheme_util::string_of_scheme(s) << "\n"
            << Scheme_util::string_of_scheme(Tab_tree::type_t(t)) << std::endl;
  throw Fehler("newname * * ");
}

// The one-element collection of x for the symbol c.
Tabment wrap(collsym c, const Tabment& x) { return Coll_t(c, Tab_tree::type_t(x), One_c(x)); }

bool tag_around(const Tabment& t, tbt_kind inner) {
  return t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == inner;
}

// A union of operands that do not fit ends with its Fehler alone: the
// operands' constructor text is no message for the user (and for large
// operands it would flood the console).
[[noreturn]] void refuse(const char* text) { throw Fehler(text); }

// Only values and tuples of values: taking the tags off changes nothing.
bool untagged_row(const Tabment& t) {
  if (t.kind() == tbt_kind::El_tab || t.kind() == tbt_kind::Empty_t) return true;
  if (t.kind() != tbt_kind::Tuple_t) return false;
  for (const Tabment& c : t.tuple())
    if (!untagged_row(c)) return false;
  return true;
}

// Taking the tags off a collection keeps the order of its elements: only
// list contents of a set or bag are rebuilt as a tree.
bool untagging_keeps_order(const Tabment& x) {
  const Tabment& b = tag_around(x, tbt_kind::Coll_t) ? x.tag_tbt() : x;
  if (b.kind() != tbt_kind::Coll_t) return true;
  return b.coll_contents().kind() != tabc_kind::List_c ||
         (b.coll_sym() != Set && b.coll_sym() != Bag);
}

// The elements of b once its tags are taken off.
std::vector<Tabment> untagged_elements(const Tabment& b) {
  if (untagging_keeps_order(b) && Types_util::tabc_for_all(untagged_row, b.coll_contents()))
    return Scheme_util::tbt2list(b);
  return Scheme_util::tbt2list(untagall_t(b));
}

bool steady_coll(const scheme& s, const Tabment& x, int depth);

// A row of the scheme s that naming after s and untagging leave as it is.
// With colls, collections inside the row count too when they are steady
// (below); their values add no kinds.
bool plain_row(const scheme& s, const Tabment& x, std::string* kinds, int depth, bool colls = false) {
  check_depth(depth, "union_t");
  switch (s.kind()) {
    case scheme_kind::Mixe_s:
      if (x.kind() != tbt_kind::El_tab) return false;
      if (kinds) *kinds += static_cast<char>(x.el().kind());
      return true;
    case scheme_kind::Inj:
      if (is_base_or_mixe(s.inj_name())) {
        if (x.kind() != tbt_kind::El_tab) return false;
        if (kinds) *kinds += static_cast<char>(x.el().kind());
        return true;
      }
      if (x.kind() != tbt_kind::Tag0 || x.tag_name() != s.inj_name() ||
          x.tag_tbt().kind() != tbt_kind::El_tab)
        return false;
      if (kinds) *kinds += static_cast<char>(x.tag_tbt().el().kind());
      return true;
    case scheme_kind::Tuple_s:
      if (x.kind() != tbt_kind::Tuple_t || x.tuple().size() != s.schemes().size()) return false;
      for (std::size_t i = 0; i < x.tuple().size(); ++i)
        if (!plain_row(s.schemes()[i], x.tuple()[i], kinds, depth + 1, colls)) return false;
      return true;
    case scheme_kind::Coll_s:
      return colls && steady_coll(s, x, depth + 1);
    default:
      return false;
  }
}

// A collection inside a row that naming after its scheme s and untagging
// give back as it is: its symbol and element scheme are s's, its elements
// are plain rows of that scheme, and mapping its contents keeps their
// order and form (no tree, no list of a set or bag, which the mappings
// rebuild).
bool steady_coll(const scheme& s, const Tabment& x, int depth) {
  if (x.kind() != tbt_kind::Coll_t || x.coll_sym() != s.coll_sym()) return false;
  const scheme& e = s.coll_elem();
  if (!generic_equal(x.coll_scheme(), e)) return false;
  const tabc& c = x.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c: return true;
    case tabc_kind::One_c: return plain_row(e, c.one(), nullptr, depth, true);
    case tabc_kind::List_c:
      if (x.coll_sym() == Set || x.coll_sym() == Bag) return false;
      for (const Tabment& y : c.list().elems)
        if (!plain_row(e, y, nullptr, depth, true)) return false;
      return true;
    case tabc_kind::Tree_c: return false;
  }
  return false;
}

bool list_symbol(collsym c) { return c == List || c == List_minus; }

// Kinds of values whose Tabment order is a total order among values of the
// same kind (no order number, whose comparison may fail, and no ratio).
bool orderly_kinds(const std::string& kinds) {
  for (const char k : kinds) {
    const auto v = static_cast<value_kind>(k);
    if (v == value_kind::Onr_v || v == value_kind::Ratio_v) return false;
  }
  return true;
}

// The elements of a tree in ascending order, a number of them at a time:
// where each element is, and each element asked for early on the way down.
class tree_walk {
 public:
  explicit tree_walk(const tree_detail::Node* root) : n_(root) {}

  // Appends where the next k elements are (fewer at the end); false once
  // there are none left.
  bool next(std::vector<const Tabment*>& out, std::size_t k) {
    std::size_t got = 0;
    while (got < k) {
      for (; n_ != nullptr; n_ = n_->left.get()) {
        if (n_->right) Velk::prefetch(n_->right.get());
        if (n_->left) Velk::prefetch(n_->left.get());
        n_->elem.prefetch();
        path_.push_back(n_);
      }
      if (path_.empty()) return got > 0;
      const tree_detail::Node* at = path_.back();
      path_.pop_back();
      out.push_back(&at->elem);
      ++got;
      n_ = at->right.get();
    }
    return true;
  }

 private:
  std::vector<const tree_detail::Node*> path_;
  const tree_detail::Node* n_;
};

// One stretch of an operand's elements in ascending order: all of its
// contents when they are no tree, else a subtree and the element that
// follows it (its parent's), or that element alone.
struct stretch {
  const tabc* whole = nullptr;
  const tree_detail::Node* tree = nullptr;
  const Tabment* after = nullptr;
  bool of_b = false;
  std::size_t expect = 0;  // about how many elements it has
};

// The stretches of the tree under n, down to `depth` levels, in order.
void split_tree(const tree_detail::Node* n, int depth, bool of_b, std::vector<stretch>& out) {
  if (n == nullptr) return;
  if (depth == 0) {
    out.push_back({nullptr, n, nullptr, of_b});
    return;
  }
  const std::size_t before = out.size();
  split_tree(n->left.get(), depth - 1, of_b, out);
  if (out.size() > before && out.back().tree != nullptr && out.back().after == nullptr)
    out.back().after = &n->elem;
  else
    out.push_back({nullptr, nullptr, &n->elem, of_b});
  split_tree(n->right.get(), depth - 1, of_b, out);
}

// The first element of the contents, if any.
const Tabment* first_element(const tabc& x) {
  switch (x.kind()) {
    case tabc_kind::Empty_c:
      return nullptr;
    case tabc_kind::One_c:
      return &x.one();
    case tabc_kind::List_c:
      return x.list().elems.empty() ? nullptr : &x.list().elems.front();
    case tabc_kind::Tree_c:
      break;
  }
  const tree_detail::Node* n = x.tree().tree.get();
  if (n == nullptr) return nullptr;
  while (n->left) n = n->left.get();
  return &n->elem;
}

// What checking the elements of a stretch found, and whether every element
// is a plain row of the kinds of the first one. While every element is an
// integer held in its handle (no node), the handles' words are all that is
// kept: such a word is the element, and words order as their integers do
// (the integer shifted left, the low bit set). Else the handles are kept.
struct checked {
  std::vector<int64_t> words;
  std::vector<Tabment> owned;
  bool plain = true, same_kinds = true, keyed = true;
};

// The element whose word a checked stretch kept.
Tabment held_element(int64_t w) { return Tabment::adopt(static_cast<uintptr_t>(w)); }

// The tree of the union of two runs of held integers, given by their words
// (a's in w[0, m), b's in w[m, n)), when every insertion of b's elements
// goes to the end: a's words strictly ascending, b's ascending, and b's
// elements up to a's last one each equal to one of a's (set insertion,
// which leaves them out) or none of them (bag insertion). Then the tree is
// that of an ascending insertion of a's elements and b's above them, made
// at once. Nothing otherwise: the runs are then merged and inserted.
std::optional<ctree> appended_words(const std::vector<int64_t>& w, std::size_t m, bool set, collsym c) {
  const std::size_t n = w.size();
  for (std::size_t i = 1; i < m; ++i)
    if (w[i - 1] >= w[i]) return std::nullopt;
  for (std::size_t i = m + 1; i < n; ++i)
    if (w[i - 1] > w[i]) return std::nullopt;
  std::size_t j = m;  // b's first element above a's last
  if (m > 0) {
    const int64_t top = w[m - 1];
    if (!set && m < n && w[m] <= top) return std::nullopt;
    for (std::size_t i = 0; set && j < n && w[j] <= top; ++j) {
      while (w[i] < w[j]) ++i;  // stops at a's last at the latest
      if (w[i] != w[j]) return std::nullopt;
    }
  }
  // b's elements from j on, each once under set insertion.
  std::vector<int64_t> tail;
  bool repeats = false;
  for (std::size_t i = j + 1; set && i < n && !repeats; ++i) repeats = w[i] == w[i - 1];
  if (repeats) {
    for (std::size_t i = j; i < n; ++i)
      if (i == j || w[i] != w[i - 1]) tail.push_back(w[i]);
  }
  const std::size_t count = m + (repeats ? tail.size() : n - j);
  const auto at = [&](std::size_t p) {
    if (p < m) return held_element(w[p]);
    return held_element(repeats ? tail[p - m] : w[j + p - m]);
  };
  return ctree{static_cast<int64_t>(count), c, Tab_tree::ascending_tree_at(count, at)};
}

// ---- the union of plain rows: plan and pass

// The union of a and b when naming the rows after a's scheme and untagging
// b leave them as they are: the elements of a and then those of b go
// straight into the result, in the order the element lists would have.
// A row of b that is plain in a's scheme carries tags only where that scheme
// names them, each right around a value: untagging it and naming it after
// the scheme gives the row back. Its tags are the same at every place, so
// untagging keeps b's order and equal rows equal.
//
// The plan takes a's scheme and the kinds of the first element's values;
// the pass checks every element (a and b hold them while the union is
// built): a row that is not plain gives up, and the union is built by the
// rules. Rows whose values have the same kinds position by position, as the
// first element's, are in one consistent order. Integers held in their
// handles are kept as their words, which order as the Tabment order does:
// the merge of the two runs then compares those instead of going to the
// elements again.
struct union_plan {
  const scheme* sa = nullptr;  // a's element scheme
  std::string kinds0;          // the kinds of the first element's values
  // Elements of a base type: values, whose kinds are compared directly.
  bool values = false;
};

std::optional<union_plan> plan_union(const Tabment& a, const Tabment& b) {
  if (!untagging_keeps_order(b)) return Fast_path::give_up;
  union_plan p;
  p.sa = &a.coll_scheme();
  const Tabment* first = first_element(a.coll_contents());
  if (first == nullptr) first = first_element(b.coll_contents());
  if (first == nullptr || !plain_row(*p.sa, *first, &p.kinds0, 0)) return Fast_path::give_up;
  p.values = p.sa->kind() == scheme_kind::Mixe_s ||
             (p.sa->kind() == scheme_kind::Inj && is_base_or_mixe(p.sa->inj_name()));
  return p;
}

// The stretches of a's and then b's elements. Large operands are cut into
// many, which several threads walk (the walk waits on memory: the nodes and
// elements of a large set lie anywhere).
std::vector<stretch> stretches_of(const Tabment& a, const Tabment& b, bool large) {
  std::vector<stretch> stretches;
  for (const bool of_b : {false, true}) {
    const tabc& x = of_b ? b.coll_contents() : a.coll_contents();
    const auto len = static_cast<std::size_t>(Cmp_tab::tabc_len(x));
    const std::size_t from = stretches.size();
    const int depth = large ? 6 : 0;
    if (x.kind() == tabc_kind::Tree_c)
      split_tree(x.tree().tree.get(), depth, of_b, stretches);
    else
      stretches.push_back({&x, nullptr, nullptr, of_b});
    // A balanced tree's subtrees so many levels down hold about as many
    // elements each.
    for (std::size_t k = from; k < stretches.size(); ++k)
      stretches[k].expect = stretches[k].tree == nullptr ? 1 : (len >> depth) + (len >> (depth + 1)) + 1;
  }
  return stretches;
}

// Checks one element of a stretch against the plan and keeps it in out: its
// word while every element so far is a held integer, else its handle.
bool check_element(const union_plan& p, const Tabment& x, checked& out, std::string& kinds) {
  if (out.keyed) {
    int64_t v = 0;
    if (x.is_held() && x.kind() == tbt_kind::El_tab && x.el().kind() == value_kind::Int_v &&
        Strint::inline_value(x.el().as_int(), v)) {
      out.words.push_back(static_cast<int64_t>(x.word()));
    } else {
      out.keyed = false;
      out.owned.reserve(out.words.size() + 1);
      for (const int64_t w : out.words) out.owned.push_back(held_element(w));
      out.words = {};
    }
  }
  if (!out.keyed) out.owned.push_back(x);
  if (p.values) {
    if (x.kind() != tbt_kind::El_tab) return false;
    out.same_kinds = out.same_kinds && static_cast<char>(x.el().kind()) == p.kinds0[0];
  } else {
    kinds.clear();
    if (!plain_row(*p.sa, x, &kinds, 0)) return false;
    out.same_kinds = out.same_kinds && kinds == p.kinds0;
  }
  return true;
}

// Checks the elements of one stretch into out. The elements are checked a
// few thousand at a time, right behind the walk that finds them: the tree
// nodes just read and the elements asked for on the way down are still at
// hand. The first element that is not plain gives up, and tells the other
// stretches to stop.
void check_stretch(const union_plan& p, const stretch& st, checked& out, std::atomic<bool>& given_up) {
  out.words.reserve(st.whole != nullptr ? static_cast<std::size_t>(Cmp_tab::tabc_len(*st.whole)) : st.expect);
  std::string kinds;
  std::vector<const Tabment*> found;
  const auto check_found = [&] {
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (i + 8 < found.size()) found[i + 8]->prefetch();
      if (!check_element(p, *found[i], out, kinds)) return false;
    }
    found.clear();
    return !given_up.load(std::memory_order_relaxed);
  };
  bool ok = true;
  if (st.whole != nullptr) {
    Types_util::tabc_fold_left(
        [&found](int acc, const Tabment& x) {
          found.push_back(&x);
          return acc;
        },
        0, *st.whole);
    ok = check_found();
  } else if (st.tree != nullptr) {
    tree_walk w(st.tree);
    while (ok && w.next(found, 4096)) ok = check_found();
  }
  if (ok && st.after != nullptr) ok = check_element(p, *st.after, out, kinds);
  if (!ok) {
    out.plain = false;
    given_up.store(true, std::memory_order_relaxed);
  }
}

// The checked elements of all stretches side by side: the words of all the
// elements, a's and then b's, when every one is a held integer; else their
// handles, which the nodes of the result take over.
struct gathered {
  std::vector<int64_t> words;
  std::vector<Tabment> owned;
  bool keyed = true;
  bool one_order = true;  // every row of the first row's kinds, of a total order
  bool mixed = false;     // a row of other kinds than the first row's
  std::size_t m = 0;      // where b's elements begin

  std::size_t size() const { return keyed ? words.size() : owned.size(); }
  // All the elements, a and then b, where no node takes them over.
  std::vector<Tabment> elements() {
    if (!keyed) return std::move(owned);
    std::vector<Tabment> all;
    all.reserve(words.size());
    for (const int64_t w : words) all.push_back(held_element(w));
    return all;
  }
};

// Nothing where a stretch held an element that is not plain.
std::optional<gathered> gather(const union_plan& p, std::vector<checked>& parts,
                               const std::vector<stretch>& stretches, bool large) {
  gathered g;
  g.one_order = orderly_kinds(p.kinds0);
  std::vector<std::size_t> at(parts.size() + 1, 0);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!parts[k].plain) return Fast_path::give_up;
    g.one_order = g.one_order && parts[k].same_kinds;
    g.mixed = g.mixed || !parts[k].same_kinds;
    g.keyed = g.keyed && parts[k].keyed;
    at[k + 1] = at[k] + (parts[k].keyed ? parts[k].words.size() : parts[k].owned.size());
    if (!stretches[k].of_b) g.m = at[k + 1];
  }
  const std::size_t n = at.back();
  if (g.keyed)
    g.words = mapped_vector<int64_t>(n);
  else
    g.owned = mapped_vector<Tabment>(n);
  const auto take = [&](std::size_t k) {
    checked& c = parts[k];
    const auto to = static_cast<std::ptrdiff_t>(at[k]);
    if (g.keyed)
      std::copy(c.words.begin(), c.words.end(), g.words.begin() + to);
    else if (c.keyed)
      std::transform(c.words.begin(), c.words.end(), g.owned.begin() + to, held_element);
    else
      std::move(c.owned.begin(), c.owned.end(), g.owned.begin() + to);
    c = checked{};
  };
  if (large)
    Util::parallel_for(parts.size(), take);
  else
    for (std::size_t k = 0; k < parts.size(); ++k) take(k);
  return g;
}

// The collection of the gathered elements: a list, or the tree that
// inserting a's and then b's elements gives.
Tabment union_of_gathered(collsym c, const scheme& sa, gathered& g) {
  const std::size_t n = g.size(), m = g.m;
  if (n < 2 || list_symbol(c) || !g.one_order) return coll_of(c, sa, g.elements());
  const bool set = c == Set || c == Set_minus;
  const auto fallback = [&] { return sets_detail::tree_of(g.elements(), set, c); };
  if (g.keyed) {
    const std::vector<int64_t>& words = g.words;
    if (std::optional<ctree> t = appended_words(words, m, set, c)) return Coll_t(c, sa, Tree_c(std::move(*t)));
    const auto by_word = [&words](std::size_t i, std::size_t k) {
      return words[i] < words[k] ? -1 : words[i] > words[k] ? 1 : 0;
    };
    return Coll_t(c, sa,
                  Tree_c(two_runs(
                      n, m, set, c, [&words](std::size_t i) { return held_element(words[i]); }, by_word, fallback,
                      [](std::size_t) {})));
  }
  std::vector<Tabment>& owned = g.owned;
  const auto elem = [&owned](std::size_t i) -> Tabment&& { return std::move(owned[i]); };
  const auto ahead = [&owned](std::size_t i) { Velk::prefetch(&owned[i]); };
  if (Fast_ways::on(Fast_ways::way::typed_row_keys)) {
    if (const std::optional<Cmp_rows::row_keys> keys = Cmp_rows::row_keys::of(owned)) {
      const auto by_key = [&keys](std::size_t i, std::size_t k) { return keys->cmp(i, k); };
      return Coll_t(c, sa, Tree_c(two_runs(n, m, set, c, elem, by_key, fallback, ahead)));
    }
  }
  const auto by_order = [&owned](std::size_t i, std::size_t k) {
    return Cmp_tab::cmp_tabment(owned[i], owned[k]);
  };
  return Coll_t(c, sa, Tree_c(two_runs(n, m, set, c, elem, by_order, fallback, ahead)));
}

std::optional<Tabment> pass_union(const union_plan& p, collsym c, const Tabment& a, const Tabment& b) {
  const auto total = static_cast<std::size_t>(Cmp_tab::tabc_len(a.coll_contents()) +
                                              Cmp_tab::tabc_len(b.coll_contents()));
  const bool large = total >= (std::size_t{1} << 16);
  const std::vector<stretch> stretches = stretches_of(a, b, large);
  std::vector<checked> parts(stretches.size());
  std::atomic<bool> given_up{false};
  const auto check = [&](std::size_t k) { check_stretch(p, stretches[k], parts[k], given_up); };
  if (large)
    Util::parallel_for(stretches.size(), check);
  else
    for (std::size_t k = 0; k < stretches.size(); ++k) check(k);
  std::optional<gathered> g = gather(p, parts, stretches, large);
  // Rows of several kinds at a place have no one order: the order of the
  // union is then that of the insertions the rules make, elements untagged
  // and inserted anew, which a walk of the operands' trees does not give.
  if (!g || g->mixed) return Fast_path::give_up;
  return union_of_gathered(c, *p.sa, *g);
}

std::optional<Tabment> union_of_plain_rows(collsym c, const Tabment& a, const Tabment& b) {
  return Fast_path::run(Fast_ways::way::union_rows, [&] { return plan_union(a, b); },
                        [&](union_plan& p) { return pass_union(p, c, a, b); });
}

// Both collections with element schemes of their own.
Tabment union_colls(collsym c, const Tabment& a, const Tabment& b) {
  const scheme& sa = a.coll_scheme();
  if (Scheme_util::comp_no(b.coll_scheme()) != Scheme_util::comp_no(sa))
    refuse("Beide Kollektionen haben unterschiedliche Komponentenanzahlen");
  return Fast_path::or_walk(union_of_plain_rows(c, a, b), [&] {
    std::vector<Tabment> l;
    for (const Tabment& x : Scheme_util::tbt2list(a)) l.push_back(newname_at(sa, x, 0));
    for (const Tabment& x : untagged_elements(b)) l.push_back(newname_at(sa, x, 0));
    return coll_of(c, sa, l);
  });
}

// ------------------------------------------------------- plain chains

// What an operand of the chain is as a collection: its element scheme and
// elements. A value, a tuple or a tagged value becomes its one-element
// collection, a tagged collection its collection.
bool as_collection(const Tabment& x, scheme& s, std::vector<Tabment>& elems) {
  const Tabment* t = &x;
  if (tag_around(x, tbt_kind::Coll_t)) t = &x.tag_tbt();
  switch (t->kind()) {
    case tbt_kind::Coll_t:
      s = t->coll_scheme();
      elems = Scheme_util::tbt2list(*t);
      return true;
    case tbt_kind::El_tab:
    case tbt_kind::Tuple_t:
      s = Tab_tree::type_t(x);
      elems = {x};
      return true;
    case tbt_kind::Tag0:
      if (t->tag_tbt().kind() != tbt_kind::El_tab) return false;
      s = Tab_tree::type_t(x);
      elems = {x};
      return true;
    default:
      return false;
  }
}

// The plan of a chain: every operand a collection (or one element) of one
// element scheme, the last one keeping its order when its tags come off;
// the element lists of all operands.
struct chain_plan {
  scheme s;
  std::vector<std::vector<Tabment>> lists;
};

std::optional<chain_plan> plan_chain(const std::vector<const Tabment*>& xs) {
  chain_plan p;
  p.lists.resize(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    scheme s;
    if (!as_collection(*xs[i], s, p.lists[i])) return Fast_path::give_up;
    if (i + 1 == xs.size() && !untagging_keeps_order(*xs[i])) return Fast_path::give_up;
    if (i == 0) {
      p.s = s;
      if (p.s.kind() == scheme_kind::Empty_s) return Fast_path::give_up;
    } else if (!generic_equal(s, p.s)) {
      return Fast_path::give_up;
    }
  }
  return p;
}

// Whether every row of l is plain in s, each with the kinds of the values
// of the first row met (kept in kinds0, which may hold them already).
bool rows_of_kinds(const scheme& s, const std::vector<Tabment>& l, std::optional<std::string>& kinds0) {
  std::string kinds;
  for (const Tabment& row : l) {
    kinds.clear();
    if (!plain_row(s, row, &kinds, 0)) return false;
    if (!kinds0)
      kinds0 = kinds;
    else if (kinds != *kinds0)
      return false;
  }
  return true;
}

// The chain over plain rows in one pass (see the head of this file).
Tabment plain_union(collsym c, const scheme& s, std::vector<std::vector<Tabment>>& lists) {
  std::vector<Tabment> all = std::move(lists.front());
  if (list_symbol(c) || lists.size() == 2) {
    for (std::size_t i = 1; i < lists.size(); ++i)
      all.insert(all.end(), std::make_move_iterator(lists[i].begin()),
                 std::make_move_iterator(lists[i].end()));
    return coll_of(c, s, all);
  }
  std::vector<Tabment> rest;
  for (std::size_t i = 1; i < lists.size(); ++i)
    rest.insert(rest.end(), std::make_move_iterator(lists[i].begin()),
                std::make_move_iterator(lists[i].end()));
  const bool set = c == Set || c == Set_minus;
  const ctree partial = sets_detail::tree_of(rest, set, c);
  std::vector<Tabment> ascending = Tab_tree::ctree_to_list(partial.tree);
  all.insert(all.end(), std::make_move_iterator(ascending.begin()),
             std::make_move_iterator(ascending.end()));
  return coll_of(c, s, all);
}

}  // namespace

Tabment sets_detail::coll_of_ordered(collsym c, const scheme& s, const std::vector<Tabment>& l) {
  if (l.size() < 2 || list_symbol(c)) return coll_of(c, s, l);
  std::optional<std::string> kinds;
  if (!rows_of_kinds(s, l, kinds) || !orderly_kinds(*kinds)) return coll_of(c, s, l);
  return Coll_t(c, s, Tree_c(tree_of_two_runs(l, l.size(), c == Set || c == Set_minus, c)));
}

Tabment coll_of_two_runs(collsym c, const scheme& s, const tabments& l, std::size_t m) {
  if (l.size() < 2 || list_symbol(c)) return coll_of(c, s, l);
  return Coll_t(c, s, Tree_c(sets_detail::tree_of_two_runs(l, m, c == Set || c == Set_minus, c)));
}

tabc inserted_contents(collsym c, tabments&& l) {
  if (l.size() < 2 || !Fast_ways::on(Fast_ways::way::typed_row_keys) || !fits_growing_tree(l))
    return inserted_contents(c, static_cast<const tabments&>(l));
  // The nodes take the rows over.
  Growing_tree g(l.size());
  insert_rows(l, c == Set || c == Set_minus, g);
  return Types_util::ctree_to_tabcont(ctree{g.count(), c, g.build([&l](int32_t k) -> Tabment&& {
                                              return std::move(l[static_cast<std::size_t>(k)]);
                                            })});
}

tabc inserted_contents(collsym c, const tabments& l) {
  if (l.size() < 2 || !Fast_ways::on(Fast_ways::way::typed_row_keys))
    return l.empty() ? Empty_c
                     : Types_util::tabc_map_cont([](const Tabment& x) { return x; }, c,
                                                 l.size() == 1 ? One_c(l.front())
                                                               : List_c(clist{static_cast<int64_t>(l.size()), l}));
  return Types_util::ctree_to_tabcont(sets_detail::tree_of(l, c == Set || c == Set_minus, c));
}

void tree_elements(const tab_tree& t, std::vector<const Tabment*>& out) {
  std::vector<const tree_detail::Node*> path;
  const tree_detail::Node* n = t.get();
  for (;;) {
    for (; n != nullptr; n = n->left.get()) {
      if (n->right) __builtin_prefetch(n->right.get());
      if (n->left) __builtin_prefetch(n->left.get());
      path.push_back(n);
    }
    if (path.empty()) return;
    n = path.back();
    path.pop_back();
    out.push_back(&n->elem);
    n = n->right.get();
  }
}

Tabment coll_of_keyed_runs(collsym c, const scheme& s, const tabments& l, std::size_t m,
                           const std::vector<int64_t>& keys, uint8_t facts) {
  if (l.size() < 2 || list_symbol(c)) return coll_of(c, s, l);
  const bool set = c == Set || c == Set_minus;
  const auto by_key = [&keys](std::size_t i, std::size_t k) {
    return keys[i] < keys[k] ? -1 : keys[i] > keys[k] ? 1 : 0;
  };
  return Coll_t_known(c, s,
                      Tree_c(two_runs(
                          l.size(), m, set, c, [&l](std::size_t i) -> const Tabment& { return l[i]; }, by_key,
                          [&] { return sets_detail::tree_of(l, set, c); },
                          [&l](std::size_t i) { l[i].prefetch(); })),
                      facts);
}

Tabment newname(const scheme& s, const Tabment& t) { return newname_at(s, t, 0); }

Tabment union_t_def1(collsym c0, const Tabment& a0, const Tabment& b0) {
  collsym c = c0;
  Tabment a = a0;
  Tabment b = b0;
  for (;;) {
    const bool a_coll = a.kind() == tbt_kind::Coll_t;
    const bool b_coll = b.kind() == tbt_kind::Coll_t;
    if (a_coll && a.coll_scheme().kind() == scheme_kind::Empty_s) {
      if (!b_coll) return Coll_t(a.coll_sym(), Tab_tree::type_t(b), One_c(b));
      return Coll_t(a.coll_sym(), b.coll_scheme(),
                    Types_util::cont_to_tabcont(
                        Types_util::tabcont_to_cont(a.coll_sym(), b.coll_contents())));
    }
    if (a_coll && b_coll && b.coll_scheme().kind() == scheme_kind::Empty_s) return a;
    if (a_coll && b_coll) return union_colls(c, a, b);
    if (tag_around(a, tbt_kind::Coll_t)) {
      a = a.tag_tbt();
    } else if (tag_around(a, tbt_kind::Tuple_t) && tag_around(b, tbt_kind::Tuple_t) &&
               a.tag_tbt().tuple().size() == b.tag_tbt().tuple().size()) {
      const Tabment ta = wrap(c, a.tag_tbt());
      const Tabment tb = wrap(c, b.tag_tbt());
      c = List;
      a = ta;
      b = tb;
    } else if (b_coll) {
      a = wrap(c, a);
    } else if (tag_around(b, tbt_kind::Tuple_t) || tag_around(b, tbt_kind::Coll_t)) {
      b = b.tag_tbt();
    } else if (a_coll) {
      b = wrap(c, b);
    } else {
      if (Scheme_util::comp_no(Tab_tree::type_t(b)) != Scheme_util::comp_no(Tab_tree::type_t(a)))
        refuse("union_t nicht definiert");
      const Tabment wa = wrap(c, a);
      b = wrap(c, b);
      a = wa;
    }
  }
}

// A chain under a list symbol whose rows are all steady: every step of the
// fold names the rows after the one element scheme and takes their tags
// off, which gives each row back as it is, and a list symbol concatenates,
// so the chain is the operands' elements one after the other. The last
// operand's rows, which the first step untags as a whole collection, must
// keep the order of a tree they are in: rows with collections inside are
// taken only outside a tree.
std::optional<Tabment> steady_list_chain(collsym c, const std::vector<const Tabment*>& xs) {
  if (!list_symbol(c)) return std::nullopt;
  std::optional<chain_plan> p = plan_chain(xs);
  if (!p) return std::nullopt;
  const Tabment& last = tag_around(*xs.back(), tbt_kind::Coll_t) ? xs.back()->tag_tbt() : *xs.back();
  const bool last_in_tree =
      last.kind() == tbt_kind::Coll_t && last.coll_contents().kind() == tabc_kind::Tree_c;
  uint32_t steps = 0;
  for (std::size_t i = 0; i < p->lists.size(); ++i) {
    const bool colls = !(last_in_tree && i + 1 == p->lists.size());
    for (const Tabment& row : p->lists[i]) {
      if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
      if (!plain_row(p->s, row, nullptr, 0, colls)) return std::nullopt;
    }
  }
  return plain_union(c, p->s, p->lists);
}

Tabment union_fold_t(collsym c, const tabments& heads, const Tabment& last) {
  if (heads.empty()) return last;
  std::vector<const Tabment*> xs;
  xs.reserve(heads.size() + 1);
  for (const Tabment& h : heads) xs.push_back(&h);
  xs.push_back(&last);
  const auto pass = [c](chain_plan& p) -> std::optional<Tabment> {
    std::optional<std::string> kinds;
    for (const std::vector<Tabment>& l : p.lists)
      if (!rows_of_kinds(p.s, l, kinds)) return Fast_path::give_up;
    return plain_union(c, p.s, p.lists);
  };
  return Fast_path::or_walk(Fast_path::run(Fast_ways::way::union_chain, [&] { return plan_chain(xs); }, pass), [&] {
    if (std::optional<Tabment> r = steady_list_chain(c, xs)) return std::move(*r);
    Tabment acc = last;
    for (std::size_t i = heads.size(); i-- > 0;) acc = union_t_def1(c, heads[i], acc);
    return acc;
  });
}

Tabment flatten_t(const Tabment& t) {
  const scheme inner = Scheme_util::red(Scheme_util::red(Tab_tree::type_t(t)));
  if (t.kind() != tbt_kind::Coll_t) throw Fehler("flatten_t **");
  const tabc& c = t.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c:
      return Coll_t(Set, inner, Empty_c);
    case tabc_kind::One_c:
      return c.one();
    case tabc_kind::List_c:
    case tabc_kind::Tree_c:
      break;
  }
  // The elements in the order that taking the first one repeatedly gives.
  std::vector<Tabment> elems;
  if (c.kind() == tabc_kind::List_c) {
    elems = c.list().elems;
  } else if (c.tree().cs == Set_minus || c.tree().cs == Bag_minus) {
    elems = Tab_tree::celements_rev(c.tree());
  } else {
    elems = Tab_tree::ctree_to_list(c.tree().tree);
  }
  const Tabment last = elems.back();
  elems.pop_back();
  return union_fold_t(t.coll_sym(), elems, last);
}

}  // namespace Tab_oper
