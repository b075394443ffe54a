// The grouping index shared by the insertion, its ordering and its
// grouping of rows: the shape of a set that grows by placements, kept in
// arrays with an index by key hash, and what is built from it. Every
// shortcut here gives the set that the rows placed one by one give, tree
// shape and values alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/insert.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/tab_tree_balance.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/util/base/prefetch.hpp"

namespace Stroke::insert_detail {

// The model's names the insertion's files use unqualified.
using Types::collsym, Types::dtd, Types::scheme, Types::scheme_kind;
using Types::Tabment, Types::tabc, Types::tabc_kind, Types::tbt_kind;

// The start value of an aggregate column, or nothing when n is no such column.
std::optional<Tabment> start_value(const par& p, const std::string& n);

// The hash of an integer key part: its value as a float, so that equal
// integers hash alike however they are written.
std::optional<uint64_t> int_hash(const Strint::t& x);

// What the index knows of a key: its hash, and its form. Keys whose atomic
// values are all integers have form 0 whatever their shape: among such keys
// the order is total. Any other hashed key (texts or floats among its atomic values)
// has the form of its shape (kinds, tag names, tuple lengths and value kinds
// in walk order), never 0: among keys of one such form the order is total
// too, part by part. Keys of different forms may compare across kinds
// (10 equals "10", yet "10" < "9" < 10), so they never share an index.
struct key_code {
  uint64_t hash;
  uint64_t form;
  const Tabment* key;  // for a form other than 0: the key, while it is asked
};
// Whether two keys have one form, part by part (not only by its hash).
bool same_form(const Tabment& a, const Tabment& b);
// For two tags: whether they have one name and `same` their contents; for
// two tuples: whether they have one length and `same` each member (rows of
// tags hold their names' numbers, never 0, beside their elements: the
// names are told by them, the elements read in place). Nothing for any
// other kind.
template <class Same>
std::optional<bool> same_tag_or_tuple_form(const Tabment& a, const Tabment& b, Same&& same) {
  if (a.kind() == tbt_kind::Tag0 && b.kind() == tbt_kind::Tag0) {
    const uint16_t na = a.tag_name_no();
    const uint16_t nb = b.tag_name_no();
    if (na != 0 && nb != 0 ? na != nb : a.tag_name() != b.tag_name()) return false;
    return same(a.tag_tbt(), b.tag_tbt());
  }
  if (a.kind() != tbt_kind::Tuple_t || b.kind() != tbt_kind::Tuple_t) return std::nullopt;
  const auto& x = a.tuple();
  const auto& y = b.tuple();
  if (x.size() != y.size()) return false;
  const Tabment* ea = nullptr;
  const Tabment* eb = nullptr;
  const uint16_t* na = nullptr;
  const uint16_t* nb = nullptr;
  if (a.tag_row_parts(ea, na) && b.tag_row_parts(eb, nb)) {
    if (std::memcmp(na, nb, x.size() * sizeof(uint16_t)) != 0) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!same(ea[i], eb[i])) return false;
    return true;
  }
  for (size_t i = 0; i < x.size(); ++i)
    if (!same(x[i], y[i])) return false;
  return true;
}
// The code of injected parts built only of tags, tuples, integers, floats and texts,
// or nothing for any other part. Texts hash case-folded as they compare;
// words byte for byte.
std::optional<key_code> key_hash(const Tabment& t);
// The code of a single integer key part.
std::optional<key_code> int_code(const Strint::t& x);

// The shape of a set that grows by placements, kept in arrays: the same
// comparisons and the same rebalancing as the placements of Tab_tree, but
// no path is copied per placement. Node i is the i-th element added; the
// caller keeps the elements.
//
// While every key so far has had a code of one form the order among them is
// total, and two shortcuts give the node the descent would give without
// descending: an index by hash finds the element equal to a key, and a key
// above the greatest element goes to the far right (as every comparison on
// the way would send it). While keys keep arriving above the greatest, they
// are added to the index only when a key needs it.
class set_shape {
 public:
  // The node equal to the key (compared by cmp(i) against node i: 0 equal,
  // negative before, positive after), or a new node at its place; true for
  // a new one. kh is the key's code, or nothing for a key that has none:
  // the shortcuts are then given up for good.
  template <class Cmp>
  std::pair<int, bool> find_or_add(const std::optional<key_code>& kh, Cmp&& cmp) {
    if (indexed_ && !admits(kh)) indexed_ = false;
    if (indexed_) {
      constexpr int unasked = 2;
      int c = unasked;  // the key against the greatest node
      if (rising_ && greatest_ >= 0) {
        c = cmp(greatest_);
        if (c == 0) return {greatest_, false};
        if (c > 0) return {add_greatest(kh->hash), true};
        rising_ = false;
      }
      catch_up();
      if (const int j = lookup(kh->hash); j >= 0 && cmp(j) == 0) return {j, false};
      if (greatest_ >= 0 && c == unasked) {
        c = cmp(greatest_);
        if (c == 0) return {greatest_, false};
        if (c > 0) {
          rising_ = true;
          return {add_greatest(kh->hash), true};
        }
      }
    }
    int found = -1;
    bool rightmost = true;
    root_ = add_at(root_, cmp, found, rightmost);
    if (found >= 0) return {found, false};
    const int i = static_cast<int>(links_.size()) - 1;
    if (rightmost) greatest_ = i;
    if (indexed_) remember(kh->hash, i);
    indexed_upto_ = links_.size();
    return {i, true};
  }

  size_t size() const { return links_.size(); }
  void reserve(size_t n) { links_.reserve(n); }

  // Whether the tree has this shape: the same nodes with the same heights,
  // node i of the shape at the i-th place of the tree in order (as a set
  // built by adding ascending elements numbers them).
  bool same_shape(const Tab_tree::t& tree) const {
    int next = 0;
    return same_at(root_, tree, next);
  }

  // The node the index holds under h (-1: none), and a prefetch of its slot.
  int peek(uint64_t h) const { return indexed_ ? lookup(h) : -1; }
  void prefetch(uint64_t h) const {
    if (indexed_ && !slots_.empty()) Velk::prefetch(&slots_[spread(h) & (slots_.size() - 1)]);
  }

  // A node's key was before and is now after: unless both have one code and
  // compare alike, the shortcuts are given up.
  void changed(const Tabment& before, const Tabment& after) {
    if (!indexed_) return;
    const std::optional<key_code> a = key_hash(before);
    const std::optional<key_code> b = key_hash(after);
    if (!a || !b || a->hash != b->hash || a->form != b->form ||
        (a->form != 0 && !same_form(before, after)) || Cmp_tab::cmp_tabment(before, after) != 0)
      indexed_ = false;
  }

  // The tree whose node i holds elem(i).
  template <class Elem>
  Tab_tree::t build(Elem&& elem) const {
    return build_at(root_, elem);
  }

 private:
  struct link {
    int left;
    int right;
    int height;
  };

  link& at(int i) { return links_[static_cast<size_t>(i)]; }
  int height(int i) const { return i < 0 ? 0 : links_[static_cast<size_t>(i)].height; }

  // Tab_tree::bal on the mutable nodes: the same rotations in the same cases.
  int bal(int l, int v, int r) { return Tab_tree::balance_index(links_, l, v, r); }

  // Whether a key of this code may use the shortcuts: it has a code, of the
  // form of the keys before it.
  bool admits(const std::optional<key_code>& kh) {
    if (!kh) return false;
    if (!form_) {
      form_ = kh->form;
      if (kh->form != 0) form_key_ = *kh->key;
      return true;
    }
    return *form_ == kh->form && (kh->form == 0 || same_form(form_key_, *kh->key));
  }

  template <class Cmp>
  int add_at(int t, Cmp& cmp, int& found, bool& rightmost) {
    if (t < 0) {
      links_.push_back(link{-1, -1, 1});
      return static_cast<int>(links_.size()) - 1;
    }
    const int c = cmp(t);
    if (c == 0) {
      found = t;
      return t;
    }
    if (c < 0) {
      rightmost = false;
      const int l = add_at(at(t).left, cmp, found, rightmost);
      return bal(l, t, at(t).right);
    }
    const int r = add_at(at(t).right, cmp, found, rightmost);
    return bal(at(t).left, t, r);
  }

  // A new greatest node, placed as the descent places it; its hash waits
  // for the index.
  int add_greatest(uint64_t h) {
    root_ = add_right(root_);
    greatest_ = static_cast<int>(links_.size()) - 1;
    waiting_.push_back(h);
    return greatest_;
  }

  // A new node at the far right of t. Where a subtree comes back with the
  // same root and height, bal would rebuild each node above as it is.
  int add_right(int t) {
    if (t < 0) {
      links_.push_back(link{-1, -1, 1});
      return static_cast<int>(links_.size()) - 1;
    }
    const int r0 = at(t).right;
    const int h0 = height(r0);
    const int r = add_right(r0);
    if (r == r0 && height(r) == h0) return t;
    return bal(at(t).left, t, r);
  }

  // The nodes added at the far right since the index was last read, into it.
  void catch_up() {
    for (size_t k = 0; k < waiting_.size(); ++k)
      remember(waiting_[k], static_cast<int>(indexed_upto_ + k));
    indexed_upto_ += waiting_.size();
    waiting_.clear();
  }

  bool same_at(int i, const Tab_tree::t& x, int& next) const {
    if (i < 0 || !x) return i < 0 && !x;
    const link& n = links_[static_cast<size_t>(i)];
    if (n.height != x->height || !same_at(n.left, x->left, next)) return false;
    if (i != next++) return false;
    return same_at(n.right, x->right, next);
  }

  template <class Elem>
  Tab_tree::t build_at(int i, Elem& elem) const {
    if (i < 0) return Tab_tree::empty;
    const link& n = links_[static_cast<size_t>(i)];
    return Tab_tree::create(build_at(n.left, elem), elem(i), build_at(n.right, elem));
  }

  // The index: open addressing on the hash; a slot holds the hash and its
  // first node plus one (0: free).
  struct slot {
    uint64_t hash;
    int node;
  };

  static size_t spread(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<size_t>(h);
  }

  int lookup(uint64_t h) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = spread(h) & mask;; i = (i + 1) & mask) {
      const slot& e = slots_[i];
      if (e.node == 0) return -1;
      if (e.hash == h) return e.node - 1;
    }
  }

  // Node i under hash h, unless the hash has a node already.
  void remember(uint64_t h, int i) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t j = spread(h) & mask;; j = (j + 1) & mask) {
      slot& e = slots_[j];
      if (e.node == 0) {
        e = slot{h, i + 1};
        ++used_;
        return;
      }
      if (e.hash == h) return;
    }
  }

  void grow() {
    std::vector<slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, slot{0, 0});
    used_ = 0;
    for (const slot& e : old)
      if (e.node != 0) remember(e.hash, e.node - 1);
  }

  std::vector<link> links_;
  int root_ = -1;
  // The greatest node, while the shortcuts hold (-1: none known).
  int greatest_ = -1;
  bool indexed_ = true;
  std::optional<uint64_t> form_;
  Tabment form_key_;  // the first key, for a form other than 0
  // Keys arrive above the greatest: it is asked first.
  bool rising_ = true;
  std::vector<slot> slots_;
  size_t used_ = 0;
  // Nodes below this are in the index; the hashes of the nodes from here on
  // wait in waiting_ (they are the last ones added, in order).
  size_t indexed_upto_ = 0;
  std::vector<uint64_t> waiting_;
};

// ---- the shape of a set built in ascending order ------------------------------

// The tree of n elements added in ascending order (Tab_tree::ascending_tree_made):
// the i-th in order is elem(i), asked for in order.
template <class Elem>
Tab_tree::t ascending_tree(size_t n, Elem&& elem) {
  size_t i = 0;
  return Tab_tree::ascending_tree_made(n, [&] { return elem(i++); });
}

// The set y with the elements elem(i) in the shape s; facts: what the
// builder knows of the elements (Types::coll_facts).
template <class Elem>
Tabment set_of_shape(const Tabment& y, const set_shape& s, Elem&& elem, uint8_t facts = 0) {
  if (s.size() == 0) return y;
  const Types::ctree t{static_cast<int64_t>(s.size()), y.coll_sym(), s.build(elem)};
  return Types::Coll_t_known(y.coll_sym(), y.coll_scheme(), Types_util::ctree_to_tabcont(t), facts);
}

// The set y with n elements elem(i), ascending, in the shape that adding
// them in that order gives.
template <class Elem>
Tabment set_of_ascending(const Tabment& y, size_t n, Elem&& elem, uint8_t facts = 0) {
  if (n == 0) return y;
  const Types::ctree t{static_cast<int64_t>(n), y.coll_sym(), ascending_tree(n, elem)};
  return Types::Coll_t_known(y.coll_sym(), y.coll_scheme(), Types_util::ctree_to_tabcont(t), facts);
}

// The fresh set y of atomic values that the target takes whole, with the
// rows placed, when every row is such a value: each row is its own key and
// element, and a row equal to an element before it leaves the set as it is.
// Nothing for any other set or rows.
std::optional<Tabment> atoms_into_set(const par& p, const tabc& rows, const Tabment& y);

// The fresh set y with the rows placed by the grouping in one pass, or
// nothing when the rows or the elements are not of the form it handles.
// ordered_later: the caller reads the set only through its elements in
// order (the ordering of the result rebuilds its tree), so the shape of
// the tree the rows would grow need not be followed: the rows then find
// their elements by a hash of the key, and the elements are ordered once
// at the end. in_order (when given) is set where the set has the shape
// that the ordering gives and rows of single values: the ordering leaves
// it as it is.
std::optional<Tabment> group_rows(const par& p, const tabc& rows, const Tabment& y, bool ordered_later = false,
                                  bool* in_order = nullptr);
// The new cells of a row, to follow its own parts: false where the row is
// given up.
using new_cells = std::function<bool(const Tabment& row, std::span<const Tabment>& cells)>;
// group_rows of the rows each followed by its new cells; nothing also where
// cells gives up a row.
std::optional<Tabment> group_extended_rows(const par& p, const tabc& rows, const Tabment& y, const new_cells& cells,
                                           bool ordered_later = false, bool* in_order = nullptr);

}  // namespace Stroke::insert_detail
