// The balanced search tree of set, bag and any-set contents, its counted form
// (ctree), and the scheme of a Tabment (type_t).
//
// Invariants: ordered by the Tabment order, smaller to the left; the heights
// of a node's children differ by at most 2; the shape of a tree is visible in
// results, so the rotation rules are kept exactly; trees are immutable and
// every operation shares the unchanged subtrees of its input.
#include "core/types/tab_tree.hpp"

#include <algorithm>
#include <array>

#include "core/types/cmp_tab.hpp"
#include "core/types/grow_in_place.hpp"
#include "core/types/tab_tree_balance.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/base/prefetch.hpp"

namespace Tab_tree {

using Types::tbt_kind;
using Types::value_kind;
using Node = Types::tree_detail::Node;

namespace {

constexpr const char* source = "core/types/tab_tree";

// The comparison every insertion and lookup uses.
int cmp(const Tabment& a, const Tabment& b) { return Cmp_tab::cmp_tabment(a, b); }

// Nodes are allocated non-const so that a node whose only owner is the
// insertion in progress may be reused in place (see insert_unique and
// grow_in_place.hpp).
t node(t l, Tabment v, t r, int h) {
  return t(static_cast<const Node*>(new Node(std::move(l), std::move(v), std::move(r), h)));
}

void require(bool ok, Types::src_loc loc = Types::src_loc::current()) {
  if (!ok) Types::assert_failure(source, loc);
}

}  // namespace

// ---- scheme of a Tabment --------------------------------------------------------

std::string type_v(const value& v) {
  switch (v.kind()) {
    case value_kind::Bar: return "BAR";
    case value_kind::Int_v: return "ZAHL";
    case value_kind::Float_v: return "PZAHL";
    case value_kind::Ratio_v: return "RATIO";
    case value_kind::Bool_v: return "BOOL";
    case value_kind::String_v: return "TEXT";
    case value_kind::Stringi_v: return "WORT";
    case value_kind::Onr_v: return "ONR";
  }
  return {};
}

namespace {

// The scheme of a value: one shared node per kind (the scheme of every cell
// of a large table is asked for, often more than once).
const scheme& value_scheme(const value& v) {
  static const std::array<scheme, 8> by_kind = {
      Types::Inj("BAR"),  Types::Inj("ZAHL"), Types::Inj("PZAHL"), Types::Inj("RATIO"),
      Types::Inj("BOOL"), Types::Inj("TEXT"), Types::Inj("WORT"),  Types::Inj("ONR")};
  return by_kind[static_cast<size_t>(v.kind())];
}

scheme type_at(const Tabment& x, int depth) {
  switch (x.kind()) {
    case tbt_kind::Empty_t: return Types::Empty_s;
    case tbt_kind::El_tab: return value_scheme(x.el());
    case tbt_kind::Tuple_t: {
      Types::check_depth(depth, "type_t");
      std::vector<scheme> l;
      l.reserve(x.tuple().size());
      for (const Tabment& c : x.tuple()) l.push_back(type_at(c, depth + 1));
      return Types::Tuple_s(std::move(l));
    }
    case tbt_kind::Coll_t: return Types::Coll_s(x.coll_sym(), x.coll_scheme());
    case tbt_kind::Alternate_t: return Types::Alternate_s(x.alt_schemes());
    case tbt_kind::Tag0: return Types::Inj(x.tag_name());
  }
  return Types::Empty_s;
}

}  // namespace

scheme type_t(const Tabment& x) { return type_at(x, 0); }

// ---- the tree -----------------------------------------------------------------

int64_t count(const t& x) {
  if (!x) return 0;
  return count(x->left) + 1 + count(x->right);
}

t create(const t& l, const Tabment& v, const t& r) {
  return node(l, v, r, std::max(height(l), height(r)) + 1);
}

namespace {

// Persistent nodes: a rotation makes new nodes and shares the subtrees.
struct persistent_nodes {
  using sub = const t&;
  using key = const Tabment&;
  struct parts {
    const t& left;
    const Tabment& key;
    const t& right;
  };
  static int height(const t& x) { return Tab_tree::height(x); }
  static const t& left(const t& x) { return x->left; }
  static const t& right(const t& x) { return x->right; }
  static parts split(const t& x) { return {x->left, x->elem, x->right}; }
  static t join(const t& l, const Tabment& v, const t& r) { return create(l, v, r); }
};

}  // namespace

t bal(const t& l, const Tabment& v, const t& r) {
  persistent_nodes a;
  return balance(a, l, v, r);
}

namespace {

// The faults below tr; h receives its height.
std::string check_at(const t& tr, const Cmp& cmp, bool distinct, const Tabment*& last, int& h,
                     int depth) {
  h = 0;
  if (!tr) return {};
  Types::check_depth(depth, "check");
  int hl = 0;
  int hr = 0;
  std::string f = check_at(tr->left, cmp, distinct, last, hl, depth + 1);
  if (!f.empty()) return f;
  if (last != nullptr) {
    const int c = cmp(*last, tr->elem);
    if (c > 0 || (distinct && c == 0)) return "elements out of order";
  }
  last = &tr->elem;
  f = check_at(tr->right, cmp, distinct, last, hr, depth + 1);
  if (!f.empty()) return f;
  h = std::max(hl, hr) + 1;
  if (tr->height != h) return "height " + std::to_string(tr->height) + " where " + std::to_string(h);
  if (hl > hr + 2 || hr > hl + 2) return "children of heights " + std::to_string(hl) + " and " + std::to_string(hr);
  return {};
}

}  // namespace

std::string check(const t& tr, const Cmp& cmp, bool distinct) {
  const Tabment* last = nullptr;
  int h = 0;
  return check_at(tr, cmp, distinct, last, h, 0);
}

std::string check(const ctree& c) {
  const bool ordered = c.cs == Types::Set || c.cs == Types::Bag;
  const Cmp order = [ordered](const Tabment& a, const Tabment& b) { return ordered ? cmp(a, b) : 0; };
  std::string f = check(c.tree, order, c.cs == Types::Set);
  if (f.empty() && count(c.tree) != c.count)
    f = "count " + std::to_string(c.count) + " for " + std::to_string(count(c.tree)) + " nodes";
  return f;
}

namespace {

// Set insertion; added tells whether a node was made. An element already
// present leaves the tree itself unchanged.
t add_set(const Tabment& x, const t& tr, bool& added) {
  if (!tr) {
    added = true;
    return singleton(x);
  }
  const int c = cmp(x, tr->elem);
  if (c == 0) return tr;
  if (c < 0) {
    t l = add_set(x, tr->left, added);
    if (!added) return tr;
    return bal(l, tr->elem, tr->right);
  }
  t r = add_set(x, tr->right, added);
  if (!added) return tr;
  return bal(tr->left, tr->elem, r);
}

}  // namespace

t add(const Tabment& x, const t& tr) {
  bool added = false;
  return add_set(x, tr, added);
}

t add_bag(const Tabment& x, const t& tr) {
  if (!tr) return singleton(x);
  if (cmp(x, tr->elem) < 0) return bal(add_bag(x, tr->left), tr->elem, tr->right);
  return bal(tr->left, tr->elem, add_bag(x, tr->right));
}

t singleton(const Tabment& x) { return node(empty, x, empty, 1); }

bool mem(const Tabment& x, const t& tr) {
  for (const Node* n = tr.get(); n != nullptr;) {
    const int c = cmp(x, n->elem);
    if (c == 0) return true;
    n = c < 0 ? n->left.get() : n->right.get();
  }
  return false;
}

const Tabment& min_elt(const t& tr) {
  if (!tr) throw Types::Not_found("");
  const Node* n = tr.get();
  while (n->left) n = n->left.get();
  return n->elem;
}

const Tabment& max_elt(const t& tr) {
  if (!tr) throw Types::Not_found("");
  const Node* n = tr.get();
  while (n->right) n = n->right.get();
  return n->elem;
}

t remove_min_elt(const t& tr) {
  if (!tr) throw Types::Invalid_argument("Tabtree.remove_min_elt");
  if (!tr->left) return tr->right;
  return bal(remove_min_elt(tr->left), tr->elem, tr->right);
}

t remove_max_elt(const t& tr) {
  if (!tr) throw Types::Invalid_argument("Tabtree.remove_max_elt");
  if (!tr->right) return tr->left;
  return bal(tr->left, tr->elem, remove_max_elt(tr->right));
}

t merge(const t& t1, const t& t2) {
  if (!t1) return t2;
  if (!t2) return t1;
  return bal(t1, min_elt(t2), remove_min_elt(t2));
}

t remove(const Tabment& x, const t& tr) {
  if (!tr) return empty;
  const int c = cmp(x, tr->elem);
  if (c == 0) return merge(tr->left, tr->right);
  if (c < 0) return bal(remove(x, tr->left), tr->elem, tr->right);
  return bal(tr->left, tr->elem, remove(x, tr->right));
}

bool for_all(const Pred& p, const t& tr) {
  if (!tr) return true;
  return p(tr->elem) && for_all(p, tr->left) && for_all(p, tr->right);
}

bool exists(const Pred& p, const t& tr) {
  if (!tr) return false;
  return p(tr->elem) || exists(p, tr->left) || exists(p, tr->right);
}

namespace {

// Pre-order walk: element, left subtree, right subtree.
template <class F>
void preorder(F&& f, const t& tr) {
  if (!tr) return;
  f(tr->elem);
  preorder(f, tr->left);
  preorder(f, tr->right);
}

}  // namespace

t filter(const Pred& p, const t& tr) {
  t out;
  preorder(
      [&](const Tabment& x) {
        if (p(x)) out = add(x, out);
      },
      tr);
  return out;
}

t filterein(const std::function<int(const Tabment&)>& p, const t& tr) {
  for (const Node* n = tr.get(); n != nullptr;) {
    const int c = p(n->elem);
    if (c == 0) return singleton(n->elem);
    n = c > 0 ? n->left.get() : n->right.get();
  }
  return empty;
}

t map(const Fn& f, const t& tr) {
  return fold([&f](const Tabment& x, t acc) { return add(f(x), acc); }, tr, t{});
}
t map_rev(const Fn& f, const t& tr) { return map(f, tr); }

t map_bag(const Fn& f, const t& tr) {
  return fold([&f](const Tabment& x, t acc) { return add_bag(f(x), acc); }, tr, t{});
}
t map_bag_rev(const Fn& f, const t& tr) { return map_bag(f, tr); }

std::vector<Tabment> ctree_to_list(const t& tr) { return Cmp_tab::elements(tr); }

// ---- counted trees --------------------------------------------------------------

namespace {

bool is(collsym s, std::initializer_list<collsym> l) {
  return std::find(l.begin(), l.end(), s) != l.end();
}

bool insert_unique(const Tabment& x, t& slot, bool bag);
bool sole(const t& x);

// Counting insertion into a tree under construction. The tree is the
// counter's own: while it holds it alone, an insertion changes its path in
// place (the shape is that of the copying insertion) instead of copying it.
struct Counter {
  explicit Counter(bool set_insertion) : set(set_insertion) {}
  bool set;
  int64_t n = 0;
  t tree;
  void add_one(const Tabment& x) {
    if (!tree || sole(tree)) {
      if (insert_unique(x, tree, !set)) ++n;
      return;
    }
    if (set) {
      bool added = false;
      tree = add_set(x, tree, added);
      if (added) ++n;
    } else {
      ++n;
      tree = add_bag(x, tree);
    }
  }
  ctree done(collsym s) { return ctree{n, s, std::move(tree)}; }
};

template <class F>
ctree pairs(const F& f, const std::vector<Tabment>& l1, const std::vector<Tabment>& l2, collsym s,
            bool set) {
  Counter k{set};
  const std::size_t n = std::min(l1.size(), l2.size());
  for (std::size_t i = 0; i < n; ++i) k.add_one(f(l1[i], l2[i]));
  if (l1.size() != l2.size()) throw Types::Invalid_argument("List.fold_left2");
  return k.done(s);
}

}  // namespace

ctree list_to_ctree(const std::vector<Tabment>& l, collsym s) {
  require(is(s, {Types::Set, Types::Set_minus}));
  Counter k{true};
  for (const Tabment& x : l) k.add_one(x);
  return k.done(s);
}

ctree list_to_ctree_bag(const std::vector<Tabment>& l, collsym s) {
  require(s != Types::Set);
  Counter k{false};
  for (const Tabment& x : l) k.add_one(x);
  return k.done(s);
}

ctree map_from_list(const Fn& f, const std::vector<Tabment>& l, collsym s) {
  require(s == Types::Set);
  Counter k{true};
  for (const Tabment& x : l) k.add_one(f(x));
  return k.done(s);
}

ctree map_from_list_bag(const Fn& f, const std::vector<Tabment>& l, collsym s) {
  require(is(s, {Types::Bag, Types::Bag_minus}));
  Counter k{false};
  for (const Tabment& x : l) k.add_one(f(x));
  return k.done(s);
}

ctree map2_from_lists(const Fn2& f, const std::vector<Tabment>& l1, const std::vector<Tabment>& l2,
                      collsym s) {
  require(s == Types::Set);
  return pairs(f, l1, l2, s, true);
}

ctree map2_from_lists_bag(const Fn2& f, const std::vector<Tabment>& l1,
                          const std::vector<Tabment>& l2, collsym s) {
  require(s != Types::Set);
  return pairs(f, l1, l2, s, false);
}

namespace {

// Whether x, inserted into the tree of the ascending insertion of `before`
// (ascending_tree), would go right at every node on its way down: greater
// than each element of the tree's right edge, compared as insertion
// compares (the Tabment order is not transitive across value kinds, so
// being greater than the last is not enough). The tree is not made.
// The elements from place `after` on are known to be before x and are not
// compared (the places of the right edge rise from the root down).
bool right_of_ascending(const Tabment& x, const std::vector<Tabment>& before, size_t after) {
  for (size_t lo = 0, n = before.size(); n > 0;) {
    const size_t root = lo + ascending_left_size(n);
    if (root >= after) return true;
    if (cmp(x, before[root]) <= 0) return false;
    n -= root - lo + 1;
    lo = root + 1;
  }
  return true;
}

// The values of a component of two chained elements, under tags of the
// same depth (for each depth, in `same_tags` whether their names are equal),
// or nullptr where a side is not such a value.
std::pair<const Types::value*, const Types::value*> chain_values(const Tabment& a, const Tabment& b,
                                                                 bool& same_tags) {
  same_tags = true;
  const Tabment* x = &a;
  const Tabment* y = &b;
  while (x->kind() == tbt_kind::Tag0 && y->kind() == tbt_kind::Tag0) {
    if (same_tags && x->tag_name() != y->tag_name()) same_tags = false;
    x = &x->tag_tbt();
    y = &y->tag_tbt();
  }
  if (x->kind() != tbt_kind::El_tab || y->kind() != tbt_kind::El_tab) return {nullptr, nullptr};
  return {&x->el(), &y->el()};
}

// Whether a is before b in the Tabment order, shown in a way that carries
// over a chain: a before b before c ... before z gives a before z. The
// elements (tuples, or a single component) are compared component by
// component as the order does: each component a value under tags of the
// same depth, both values of one kind (whole numbers, texts or words,
// compared by their digits or bytes, texts without case); the first
// unequal one decides and must be less, and the equal ones before it must
// have the same tags. Within one kind the order of values is a strict weak
// one, so equal prefixes and the deciding component hold along a chain (each
// link checks the kinds up to its deciding place). False when it cannot be
// shown this way, whatever the order says.
bool chained_before(const Tabment& a, const Tabment& b) {
  if (a.kind() != b.kind()) return false;
  const bool tuples = a.kind() == tbt_kind::Tuple_t;
  const size_t n = tuples ? std::min(a.tuple().size(), b.tuple().size()) : 1;
  for (size_t i = 0; i < n; ++i) {
    bool same_tags = true;
    const auto [u, v] = chain_values(tuples ? a.tuple()[i] : a, tuples ? b.tuple()[i] : b, same_tags);
    if (u == nullptr) return false;
    const value_kind k = u->kind();
    if (k != v->kind() || (k != value_kind::Int_v && k != value_kind::String_v && k != value_kind::Stringi_v))
      return false;
    const int c = Cmp_tab::cmp_value(*u, *v);
    if (c < 0) return true;
    if (c > 0 || !same_tags) return false;
  }
  return false;
}

}  // namespace

ctree cmap(const Fn& f, const ctree& c, collsym s) {
  require(is(s, {Types::Set, Types::Set_minus, Types::Bag, Types::Bag_minus, Types::AnySet}));
  Counter k{is(s, {Types::Set, Types::Set_minus})};
  if (!Fast_ways::on(Fast_ways::way::ascending_images)) {
    iter([&](const Tabment& x) { k.add_one(f(x)); }, c.tree);
    return k.done(s);
  }
  // Images that each insertion would place right of all before them (a
  // map that keeps the order: a walk over a table's rows) are kept aside:
  // they make the tree of an ascending insertion, in one pass. From the
  // first that goes elsewhere, that tree is made of them and the rest are
  // inserted into it. The images from place `chained` on each follow the
  // one before by chained_before, so each is after all of them.
  std::vector<Tabment> rising;
  size_t chained = 0;
  bool ascending = true;
  iter(
      [&](const Tabment& x) {
        Tabment y = f(x);
        if (ascending) {
          if (rising.empty() || !chained_before(rising.back(), y)) chained = rising.size();
          if (right_of_ascending(y, rising, chained)) {
            rising.push_back(std::move(y));
            return;
          }
          ascending = false;
          k.n = static_cast<int64_t>(rising.size());
          k.tree = ascending_tree(rising);
          rising = std::vector<Tabment>();
        }
        k.add_one(y);
      },
      c.tree);
  if (!ascending) return k.done(s);
  const auto n = static_cast<int64_t>(rising.size());
  return ctree{n, s, ascending_tree(rising)};
}

std::pair<t, bool> cadd_add(const Tabment& x, const t& tr) {
  bool added = false;
  t out = add_set(x, tr, added);
  return {std::move(out), added};
}

ctree cadd(const Tabment& x, const ctree& c) {
  if (c.cs == Types::Set) {
    auto [tree, added] = cadd_add(x, c.tree);
    return ctree{added ? c.count + 1 : c.count, c.cs, std::move(tree)};
  }
  return ctree{c.count + 1, c.cs, add_bag(x, c.tree)};
}

namespace {

// ---- insertion into a tree nobody else holds --------------------------------
//
// A builder that hands its tree over (cadd on an rvalue) is the only owner of
// its root, and of every node on a path from the root whose nodes each have
// one owner. Such nodes are not visible to anyone else, so insertion updates
// them in place instead of copying the path. The tree that results has
// exactly the shape the copying operations give; the first shared node met
// on the way down hands the rest of the work to them.

bool sole(const t& x) { return Types::sole_owner(x.get()); }

// The node of x, which this insertion holds alone, made changeable.
Node* edit(const t& x) { return Types::grow_in_place(x); }

void fix_height(Node* n) { n->height = std::max(height(n->left), height(n->right)) + 1; }

// x itself when it has one owner, else a fresh copy of its node.
t own(t x) {
  if (sole(x)) return x;
  return node(x->left, x->elem, x->right, x->height);
}

// Nodes of one owner: a rotation reuses them in place (and copies one that
// turns out to be shared before changing it).
struct sole_nodes {
  using sub = t;
  using key = t;  // the node itself, reused as the parent of the new children
  struct parts {
    t left;
    t key;
    t right;
  };
  static int height(const t& x) { return Tab_tree::height(x); }
  static const t& left(const t& x) { return x->left; }
  static const t& right(const t& x) { return x->right; }
  static parts split(t x) {
    t n = own(std::move(x));
    Node* v = edit(n);
    t l = std::move(v->left);
    t r = std::move(v->right);
    return {std::move(l), std::move(n), std::move(r)};
  }
  static t join(t l, t n, t r) {
    Node* v = edit(n);
    v->left = std::move(l);
    v->right = std::move(r);
    fix_height(v);
    return n;
  }
};

// The rules of bal applied to the sole-owned node n, whose children changed.
t rebalance(t n) {
  sole_nodes a;
  auto [l, v, r] = sole_nodes::split(std::move(n));
  return balance(a, std::move(l), std::move(v), std::move(r));
}

// Inserts x into the tree in slot, which this call owns alone; set or bag
// insertion. Comparisons all happen on the way down, before any node
// changes, so a failing comparison leaves the tree intact.
bool insert_unique(const Tabment& x, t& slot, bool bag) {
  if (!slot) {
    slot = singleton(x);
    return true;
  }
  Node* n = edit(slot);
  // Fetch both children while the comparison waits for the element.
  Velk::prefetch(n->left.get());
  Velk::prefetch(n->right.get());
  const int c = cmp(x, n->elem);
  if (!bag && c == 0) return false;
  t& child = c < 0 ? n->left : n->right;
  // Start fetching what the next level will read first.
  if (const Node* next = child.get()) {
    next->elem.prefetch();
    Velk::prefetch(next->left.get());
    Velk::prefetch(next->right.get());
  }
  const int child_height = height(child);
  bool added = false;
  if (!child || sole(child)) {
    added = insert_unique(x, child, bag);
  } else if (bag) {
    child = add_bag(x, child);
    added = true;
  } else {
    t grown = add_set(x, child, added);
    child = std::move(grown);
  }
  // A child that kept its height leaves this balanced node as it was, which
  // is what bal gives it too.
  if (added && height(child) != child_height) slot = rebalance(std::move(slot));
  return added;
}

}  // namespace

ctree cadd(const Tabment& x, ctree&& c) {
  if (c.tree && !sole(c.tree)) return cadd(x, static_cast<const ctree&>(c));
  const bool added = insert_unique(x, c.tree, c.cs != Types::Set);
  if (added) c.count += 1;
  return std::move(c);
}

ctree cfilter(const Pred& p, const ctree& c) {
  Counter k{c.cs == Types::Set};
  preorder(
      [&](const Tabment& x) {
        if (p(x)) k.add_one(x);
      },
      c.tree);
  return k.done(c.cs);
}

std::vector<Tabment> celements(const ctree& c) { return Cmp_tab::celements(c); }

std::vector<Tabment> celements_rev(const ctree& c) {
  std::vector<Tabment> out;
  out.reserve(static_cast<std::size_t>(std::max<int64_t>(c.count, 0)));
  iter_rev([&out](const Tabment& x) { out.push_back(x); }, c.tree);
  return out;
}

// ---- special insertion ----------------------------------------------------------

namespace {

// The node rebuilt around a new element, same children and height.
t replace_elem(const t& tr, Tabment v) { return node(tr->left, std::move(v), tr->right, tr->height); }

t special_set(const Tabment& x, const t& tr, const Cmp& c, const Fn& f, bool& added) {
  if (!tr) {
    added = true;
    return singleton(f(x));
  }
  const int k = c(x, tr->elem);
  if (k == 0) return replace_elem(tr, f(tr->elem));
  if (k < 0) return bal(special_set(x, tr->left, c, f, added), tr->elem, tr->right);
  return bal(tr->left, tr->elem, special_set(x, tr->right, c, f, added));
}

t special_bag(const Tabment& x, const t& tr, const Cmp& c, const Fn& f) {
  if (!tr) return singleton(f(x));
  if (c(x, tr->elem) < 0) return bal(special_bag(x, tr->left, c, f), tr->elem, tr->right);
  return bal(tr->left, tr->elem, special_bag(x, tr->right, c, f));
}

t special_aset(const Tabment& x, const t& tr, const Cmp& c, const Fn& f, bool& added) {
  if (!tr) {
    added = true;
    return singleton(f(Types::Tuple_t({Types::Empty_t, x})));
  }
  const int k = c(x, tr->elem);
  if (k == 0) return replace_elem(tr, f(Types::Tuple_t({Types::El_tab(Types::Bool_v(true)), tr->elem})));
  // Larger keys go left, so an ascending walk lists the keys from the largest.
  if (k > 0) return bal(special_aset(x, tr->left, c, f, added), tr->elem, tr->right);
  return bal(tr->left, tr->elem, special_aset(x, tr->right, c, f, added));
}

t special_plus(const Tabment& x, const t& tr, const Cmp& c, const Fn& f) {
  if (!tr) return empty;
  const int k = c(x, tr->elem);
  if (k == 0) return replace_elem(tr, f(tr->elem));
  if (k < 0) return create(special_plus(x, tr->left, c, f), tr->elem, tr->right);
  return create(tr->left, tr->elem, special_plus(x, tr->right, c, f));
}

}  // namespace

ctree cadd_special(const Tabment& x, const ctree& c, const Cmp& cmp_, const Fn& f) {
  switch (c.cs) {
    case Types::Set:
    case Types::Set_minus: return add_special(x, c, cmp_, f);
    case Types::AnySet: return add_special_aset(x, c, cmp_, f);
    default: return add_special_bag(x, c, cmp_, f);
  }
}

ctree add_special(const Tabment& x, const ctree& c, const Cmp& cmp_, const Fn& f) {
  bool added = false;
  t tree = special_set(x, c.tree, cmp_, f, added);
  return ctree{added ? c.count + 1 : c.count, c.cs, std::move(tree)};
}

ctree add_special_bag(const Tabment& x, const ctree& c, const Cmp& cmp_, const Fn& f) {
  return ctree{c.count + 1, c.cs, special_bag(x, c.tree, cmp_, f)};
}

ctree add_special_aset(const Tabment& x, const ctree& c, const Cmp& cmp_, const Fn& f) {
  bool added = false;
  t tree = special_aset(x, c.tree, cmp_, f, added);
  return ctree{added ? c.count + 1 : c.count, c.cs, std::move(tree)};
}

ctree add_special_plus(const Tabment& x, const ctree& c, const Cmp& cmp_, const Fn& f) {
  return ctree{c.count, c.cs, special_plus(x, c.tree, cmp_, f)};
}

// ---- any-set grouping -------------------------------------------------------------

Tabment attach(const Tabment& x, const tabc& c) {
  const Tabment* first = nullptr;
  if (c.kind() == Types::tabc_kind::List_c) {
    if (c.list().elems.empty()) throw Types::Failure("hd");
    first = &c.list().elems.front();
  } else if (c.kind() == Types::tabc_kind::One_c) {
    first = &c.one();
  } else {
    throw Types::Fehler("{attach}[tab_tree] unexpected.");
  }
  const scheme s = type_t(*first);
  if (x.kind() != tbt_kind::Tuple_t)
    throw Types::Fehler("{add_aset}[tab_tree] Unexpected tabment (only Tuple_t expected).");
  std::vector<Tabment> comps = x.tuple().vec();
  comps.push_back(Types::Coll_t(Types::List, s, c));
  return Types::Tuple_t(std::move(comps));
}

std::pair<std::vector<Tabment>, tabc> unattach(const Tabment& v) {
  if (v.kind() != tbt_kind::Tuple_t || v.tuple().size() < 2)
    throw Types::Fehler("{add_aset}[tab_tree] Unexpected tabment (only Tuple_t expected).");
  const auto& comps = v.tuple();
  if (comps.back().kind() != tbt_kind::Coll_t)
    throw Types::Fehler("{add_aset}[tab_tree] tabc_of_coll expects Coll_t.");
  return {std::vector<Tabment>(comps.begin(), comps.end() - 1), comps.back().coll_contents()};
}

t add_aset(const Tabment& x, const Tabment& b, const t& tr) {
  if (!tr) return singleton(attach(x, Types::One_c(b)));
  auto [keys, group] = unattach(tr->elem);
  const Tabment key = Types::Tuple_t(std::move(keys));
  const int c = cmp(x, key);
  if (c < 0) return bal(add_aset(x, b, tr->left), tr->elem, tr->right);
  if (c > 0) return bal(tr->left, tr->elem, add_aset(x, b, tr->right));
  Types::clist grown;
  if (group.kind() == Types::tabc_kind::One_c) {
    grown = Types::clist{2, {group.one(), b}};
  } else if (group.kind() == Types::tabc_kind::List_c) {
    grown = group.list();
    grown.count += 1;
    grown.elems.push_back(b);
  } else {
    throw Types::Fehler("{add_aset}[tab_tree] unexpected.");
  }
  return replace_elem(tr, attach(key, Types::List_c(std::move(grown))));
}

// ---- the tree of an ascending insertion -------------------------------------

size_t ascending_left_size(size_t n) {
  if (n <= 3) return 0;
  size_t half = 1;  // 2^k
  while (3 * (half * 2) < n) half *= 2;
  return half * 2 - 1;
}

t ascending_tree(std::vector<Tabment>& elems) {
  return ascending_tree_at(elems.size(), [&elems](size_t i) { return std::move(elems[i]); });
}

namespace {

// The height of x when it has the shape of n elements inserted in
// ascending order (perfect: of a perfect tree of n nodes), else -1.
int shape_height(const t& x, size_t n, bool perfect) {
  if (n == 0) return x ? -1 : 0;
  if (!x) return -1;
  const size_t ln = perfect ? n / 2 : ascending_left_size(n);
  const int l = shape_height(x->left, ln, true);
  const int r = l < 0 ? -1 : shape_height(x->right, n - ln - 1, perfect);
  if (r < 0 || (perfect && l != r)) return -1;
  const int h = std::max(l, r) + 1;
  return x->height == h ? h : -1;
}

}  // namespace

bool ascending_shape(const ctree& r) {
  return shape_height(r.tree, static_cast<size_t>(r.count > 0 ? r.count : 0), false) >= 0;
}

}  // namespace Tab_tree
