// Tab_tree: the height-balanced search tree of Tabments that holds the
// contents of sets, bags and any-sets, its counted form ctree, the special
// insertions of the restructuring engine, and the scheme of a Tabment.
//
// The tree is ordered by Cmp_tab.cmp_tabment, smaller elements to the left;
// the heights of the two children of a node differ by at most 2. Its shape is
// observable (root reads, pre-order walks, first-met lookups), so every
// operation follows its rules exactly. Trees are immutable: each operation
// returns a new tree sharing the unchanged subtrees of its input.
//
// The entry to the collection contents is contents.hpp (it says which of
// contents, Tab_tree and Cmp_tab owns what); callers that work with contents
// as a whole ask there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "core/util/base/rc.hpp"
#include "core/util/parallel.hpp"

namespace Tab_tree {

using Types::collsym;
using Types::ctree;
using Types::scheme;
using Types::Tabment;
using Types::tabc;
using Types::value;

// Leaf is the empty handle.
using t = Types::tab_tree;
inline const t empty{};

using Pred = std::function<bool(const Tabment&)>;
using Fn = std::function<Tabment(const Tabment&)>;
using Fn2 = std::function<Tabment(const Tabment&, const Tabment&)>;
// A caller's comparison of the new element (first) with a tree element.
using Cmp = std::function<int(const Tabment&, const Tabment&)>;

// ---- scheme of a Tabment ----------------------------------------------------

// The base type name of a value ("ZAHL", "TEXT", ...).
std::string type_v(const value& v);
// The scheme of a Tabment from its outer structure; collections, alternates
// and tags give their stored scheme or name without looking inside.
scheme type_t(const Tabment& x);

// ---- the tree -----------------------------------------------------------------

inline int height(const t& x) { return x ? x->height : 0; }
// Walks the whole tree.
int64_t count(const t& x);
// A node of l, v, r with its height; no rebalancing.
t create(const t& l, const Tabment& v, const t& r);
// A balanced tree of l, v, r whose heights differ by at most 3 (the rules
// are those of balance in tab_tree_balance.hpp).
t bal(const t& l, const Tabment& v, const t& r);
// The faults of a tree, or "" when it has none: every node's height is one
// more than its higher child's, its children's heights differ by two at the
// most, and the elements ascend by cmp (strictly when distinct).
std::string check(const t& tr, const Cmp& cmp, bool distinct);
// Set insertion: an element equal to x leaves the tree as it is.
t add(const Tabment& x, const t& tr);
// Bag insertion: x goes after all elements equal to it.
t add_bag(const Tabment& x, const t& tr);
t singleton(const Tabment& x);
inline bool is_empty(const t& x) { return !x; }
bool mem(const Tabment& x, const t& tr);
// Not_found for the empty tree.
const Tabment& min_elt(const t& tr);
const Tabment& max_elt(const t& tr);
// Invalid_argument "Tabtree.remove_min_elt" / "Tabtree.remove_max_elt" for
// the empty tree.
t remove_min_elt(const t& tr);
t remove_max_elt(const t& tr);
// Joins t1 and t2, every element of t1 not after any of t2.
t merge(const t& t1, const t& t2);
// Removes the equal element met first on the path from the root.
t remove(const Tabment& x, const t& tr);

// Ascending.
template <class F>
void iter(F&& f, const t& tr) {
  if (!tr) return;
  iter(f, tr->left);
  f(tr->elem);
  iter(f, tr->right);
}
// Descending.
template <class F>
void iter_rev(F&& f, const t& tr) {
  if (!tr) return;
  iter_rev(f, tr->right);
  f(tr->elem);
  iter_rev(f, tr->left);
}
// f (x1, a), then f (x2, that result), ... with x1, x2 .. ascending.
template <class F, class A>
A fold(F&& f, const t& tr, A acc) {
  if (!tr) return acc;
  acc = fold(f, tr->left, std::move(acc));
  acc = f(tr->elem, std::move(acc));
  return fold(f, tr->right, std::move(acc));
}
// The same walk as fold (ascending, not descending).
template <class F, class A>
A fold_rev(F&& f, const t& tr, A acc) {
  return fold(std::forward<F>(f), tr, std::move(acc));
}
// Pre-order (element, left, right); stops as soon as the answer is known.
bool for_all(const Pred& p, const t& tr);
bool exists(const Pred& p, const t& tr);
// Set tree of the elements satisfying p, inserted in pre-order.
t filter(const Pred& p, const t& tr);
// Follows the probe from the root: 0 found, positive left, negative right.
t filterein(const std::function<int(const Tabment&)>& p, const t& tr);
// Set tree of the images, inserted in ascending order of the elements.
t map(const Fn& f, const t& tr);
t map_rev(const Fn& f, const t& tr);
// Bag tree of the images, inserted in ascending order of the elements.
t map_bag(const Fn& f, const t& tr);
t map_bag_rev(const Fn& f, const t& tr);
// The elements in ascending order.
std::vector<Tabment> ctree_to_list(const t& tr);

// ---- the tree of an ascending insertion -------------------------------------
//
// Inserting n elements in ascending order (each greater than all before it)
// into an empty tree goes right at every node and rotates only along the
// right edge, so the tree is a function of n alone: a perfect tree of the
// smallest ones left of the root, and the tree of inserting the remaining
// ones on its right. Builders that know their elements ascend make it in one
// pass in element order, without comparing elements.

// The number of elements left of the root in that tree: none up to three,
// else 2^k - 1 for the smallest k >= 1 with 3 * 2^k >= n.
size_t ascending_left_size(size_t n);

namespace ascending_detail {

// A tree of at least this many elements is built by several threads.
inline constexpr size_t parallel_from = size_t{1} << 16;

// The perfect tree of the places lo .. lo + size - 1 (size 2^k - 1).
template <class At>
t perfect_at(size_t lo, size_t size, const At& at) {
  if (size == 0) return empty;
  const size_t half = size / 2;
  t l = perfect_at(lo, half, at);
  Tabment x = at(lo + half);
  t r = perfect_at(lo + half + 1, half, at);
  const int h = height(l) + 1;
  return Velk::make_rc<const Types::tree_detail::Node>(std::move(l), std::move(x), std::move(r), h);
}

// The perfect tree of the places lo .. lo + size - 1 whose subtrees of at
// most `cut` elements are made apart: while planning, the first places of
// those subtrees are listed in `plan` (and nothing is made); then the tree
// is made around them, taking them from `made` in the same order.
template <class At>
t perfect_around(size_t lo, size_t size, size_t cut, const At& at, std::vector<size_t>* plan,
                 std::vector<t>& made, size_t& next) {
  if (size <= cut) {
    if (plan != nullptr) {
      if (size > 0) plan->push_back(lo);
      return empty;
    }
    return size == 0 ? empty : std::move(made[next++]);
  }
  const size_t half = size / 2;
  t l = perfect_around(lo, half, cut, at, plan, made, next);
  if (plan != nullptr) {
    perfect_around(lo + half + 1, half, cut, at, plan, made, next);
    return empty;
  }
  Tabment x = at(lo + half);
  t r = perfect_around(lo + half + 1, half, cut, at, plan, made, next);
  const int h = height(l) + 1;
  return Velk::make_rc<const Types::tree_detail::Node>(std::move(l), std::move(x), std::move(r), h);
}

template <class Next>
t perfect_tree(size_t size, Next& next) {
  if (size == 0) return empty;
  t l = perfect_tree(size / 2, next);
  Tabment x = next();
  t r = perfect_tree(size / 2, next);
  const int h = height(l) + 1;
  return Velk::make_rc<const Types::tree_detail::Node>(std::move(l), std::move(x), std::move(r), h);
}
}  // namespace ascending_detail

// That tree, its elements made in ascending order by next() (called n
// times, one element after the other; what it throws leaves the tree
// unmade).
template <class Next>
t ascending_tree_made(size_t n, Next&& next) {
  if (n == 0) return empty;
  const size_t left = ascending_left_size(n);
  t l = ascending_detail::perfect_tree(left, next);
  Tabment x = next();
  t r = ascending_tree_made(n - left - 1, next);
  const int h = std::max(height(l), height(r)) + 1;
  return Velk::make_rc<const Types::tree_detail::Node>(std::move(l), std::move(x), std::move(r), h);
}

// The same tree of n elements, the element at place i in ascending order
// made by at (i): each place asked for once, in any order and, for a large
// tree, from several threads at once (the perfect subtrees are built apart
// and then joined). What at throws leaves the tree unmade.
template <class At>
t ascending_tree_at(size_t n, const At& at);

template <class At>
t ascending_tree_at(size_t n, const At& at) {
  // The right edge from the root down: the first place of each node's left
  // subtree and its size; the node's own element follows its left subtree.
  struct edge_node {
    size_t lo, left;
  };
  std::vector<edge_node> edge;
  for (size_t lo = 0, rest = n; rest > 0;) {
    const size_t left = ascending_left_size(rest);
    edge.push_back({lo, left});
    lo += left + 1;
    rest -= left + 1;
  }
  std::vector<t> made;
  // Subtrees of at most `cut` elements are made apart, a few dozen of them
  // for a large tree; a small tree is made here at once.
  size_t cut = n;
  if (n >= ascending_detail::parallel_from) {
    cut = 4095;
    while (cut * 48 < n) cut = cut * 2 + 1;
  }
  std::vector<size_t> plan;
  std::vector<size_t> first_task(edge.size());
  size_t next = 0;
  if (cut < n) {
    for (size_t i = 0; i < edge.size(); ++i) {
      first_task[i] = plan.size();
      if (edge[i].left > cut)
        ascending_detail::perfect_around(edge[i].lo, edge[i].left, cut, at, &plan, made, next);
    }
    made.resize(plan.size());
    const size_t size = cut;
    Util::parallel_for(plan.size(), [&](size_t k) { made[k] = ascending_detail::perfect_at(plan[k], size, at); });
  }
  t r = empty;
  for (size_t i = edge.size(); i-- > 0;) {
    const edge_node e = edge[i];
    t l;
    if (e.left > cut) {
      next = first_task[i];
      l = ascending_detail::perfect_around(e.lo, e.left, cut, at, nullptr, made, next);
    } else {
      l = ascending_detail::perfect_at(e.lo, e.left, at);
    }
    Tabment x = at(e.lo + e.left);
    const int h = std::max(height(l), height(r)) + 1;
    r = Velk::make_rc<const Types::tree_detail::Node>(std::move(l), std::move(x), std::move(r), h);
  }
  return r;
}

// The same tree holding elems (ascending, moved from).
t ascending_tree(std::vector<Tabment>& elems);

// The tree of n elements inserted in descending order (each smaller than all
// before it), the mirror image of the ascending one: the element at place i
// in ascending order made by at (i), each place asked for once.
template <class At>
t descending_tree_at(size_t n, const At& at) {
  // The left edge from the root down: below each node, its right subtree is
  // the perfect tree of the greatest places left; the rest go to its left.
  struct edge_node {
    size_t rest, right;
  };
  std::vector<edge_node> edge;
  for (size_t rest = n; rest > 0;) {
    const size_t right = ascending_left_size(rest);
    edge.push_back({rest, right});
    rest -= right + 1;
  }
  t l = empty;
  for (size_t i = edge.size(); i-- > 0;) {
    const size_t lo = edge[i].rest - edge[i].right - 1;  // the node's own place
    Tabment x = at(lo);
    t r = ascending_detail::perfect_at(lo + 1, edge[i].right, at);
    const int h = std::max(height(l), height(r)) + 1;
    l = Velk::make_rc<const Types::tree_detail::Node>(std::move(l), std::move(x), std::move(r), h);
  }
  return l;
}


// Whether the counted tree r has the shape of its elements inserted in
// ascending order.
bool ascending_shape(const ctree& r);

// ---- counted trees ------------------------------------------------------------
//
// A symbol outside an operation's precondition fails with Assert_failure
// before anything is built.

// Set insertion from first to last; symbol Set or Set_minus.
ctree list_to_ctree(const std::vector<Tabment>& l, collsym s);
// Bag insertion from first to last; any symbol but Set.
ctree list_to_ctree_bag(const std::vector<Tabment>& l, collsym s);
// Images of f in list order; Set.
ctree map_from_list(const Fn& f, const std::vector<Tabment>& l, collsym s);
// Images of f in list order; Bag or Bag_minus.
ctree map_from_list_bag(const Fn& f, const std::vector<Tabment>& l, collsym s);
// Images of the pairs in step; Set. Lists of unequal length fail with
// Invalid_argument "List.fold_left2".
ctree map2_from_lists(const Fn2& f, const std::vector<Tabment>& l1,
                      const std::vector<Tabment>& l2, collsym s);
// As map2_from_lists with bag insertion; any symbol but Set.
ctree map2_from_lists_bag(const Fn2& f, const std::vector<Tabment>& l1,
                          const std::vector<Tabment>& l2, collsym s);
// Images of the ascending elements of c for target s: set insertion for Set
// and Set_minus, bag insertion for Bag, Bag_minus and AnySet.
ctree cmap(const Fn& f, const ctree& c, collsym s);
// Adds x as the symbol of c demands (set insertion only for Set).
ctree cadd(const Tabment& x, const ctree& c);
// Adds x to the tree of c, reusing in place the nodes that c alone holds
// (on the path from the root); the result equals that of the copying cadd.
// Nodes held anywhere else are copied, never changed.
ctree cadd(const Tabment& x, ctree&& c);
// Set insertion that also tells whether a node was added.
std::pair<t, bool> cadd_add(const Tabment& x, const t& tr);
// The elements satisfying p, inserted in pre-order under the symbol of c.
ctree cfilter(const Pred& p, const ctree& c);
std::vector<Tabment> celements(const ctree& c);
// The faults of counted contents, or "" when they have none: the tree's
// (above), ascending by the Tabment order for Set (strictly) and Bag, and a
// count equal to the number of nodes.
std::string check(const ctree& c);
// Descending.
std::vector<Tabment> celements_rev(const ctree& c);

// ---- special insertion ----------------------------------------------------------

// By the symbol of c: add_special for Set and Set_minus, add_special_aset for
// AnySet, add_special_bag for the others.
ctree cadd_special(const Tabment& x, const ctree& c, const Cmp& cmp, const Fn& f);
// Set-like: an element of the same key is replaced by f of it; else f x.
ctree add_special(const Tabment& x, const ctree& c, const Cmp& cmp, const Fn& f);
// Bag-like: f x after the elements of the same key.
ctree add_special_bag(const Tabment& x, const ctree& c, const Cmp& cmp, const Fn& f);
// Any-set: f receives the marker tuple (Empty_t, x) for a new key and
// (El_tab true, element present) for a known one; larger keys go left.
ctree add_special_aset(const Tabment& x, const ctree& c, const Cmp& cmp, const Fn& f);
// Replaces the element of the same key as x by f of it; no insertion.
ctree add_special_plus(const Tabment& x, const ctree& c, const Cmp& cmp, const Fn& f);

// Groups b under the key tuple x: each node holds a group tuple, the key
// components followed by a List collection of the grouped elements in
// insertion order. A group of one element holds it as One_c.
t add_aset(const Tabment& x, const Tabment& b, const t& tr);
// The group tuple of key tuple x and the group contents c (List_c, or One_c
// for a group of one).
Tabment attach(const Tabment& x, const tabc& c);
// The key components and group contents of a group tuple.
std::pair<std::vector<Tabment>, tabc> unattach(const Tabment& v);

}  // namespace Tab_tree
