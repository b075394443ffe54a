// The rebalancing rules of the Tabment tree, written once for every kind of
// node that holds such a tree: the persistent nodes of Tab_tree, the nodes a
// sole owner updates in place, and the index arrays a batch of placements
// builds before making the tree. The shape of a tree shows in results (the
// order of equal elements, and what a later walk meets first), so all of
// them must rotate in the same cases in the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_tree {

// A balanced node of l, the key v and r, whose heights differ by three at
// the most (what one insertion or removal below leaves). A side higher than
// the other by more than two is rotated up: singly when its outer child is
// not lower than its inner one, else doubly.
//
// The access A knows its nodes:
//   A::sub                    a subtree (may be a reference type)
//   A::key                    what a node holds besides its children
//   int height(const sub&)    0 for the leaf
//   left(const sub&), right(const sub&)  the children, as height takes them
//   parts split(sub)          a node taken apart: {left, key, right}
//   join(sub l, key v, sub r) the node of l, v and r with its height
template <class A>
auto balance(A& a, typename A::sub l, typename A::key v, typename A::sub r) {
  const int hl = a.height(l);
  const int hr = a.height(r);
  if (hl > hr + 2) {
    if (hl == 0) throw Types::Invalid_argument("bal");
    if (a.height(a.left(l)) >= a.height(a.right(l))) {
      auto [ll, lv, lr] = a.split(std::forward<typename A::sub>(l));
      return a.join(std::forward<typename A::sub>(ll), std::forward<typename A::key>(lv),
                    a.join(std::forward<typename A::sub>(lr), std::forward<typename A::key>(v),
                           std::forward<typename A::sub>(r)));
    }
    if (a.height(a.right(l)) == 0) throw Types::Invalid_argument("Set.bal");
    auto [ll, lv, lr] = a.split(std::forward<typename A::sub>(l));
    auto [lrl, lrv, lrr] = a.split(std::forward<typename A::sub>(lr));
    return a.join(a.join(std::forward<typename A::sub>(ll), std::forward<typename A::key>(lv),
                         std::forward<typename A::sub>(lrl)),
                  std::forward<typename A::key>(lrv),
                  a.join(std::forward<typename A::sub>(lrr), std::forward<typename A::key>(v),
                         std::forward<typename A::sub>(r)));
  }
  if (hr > hl + 2) {
    if (hr == 0) throw Types::Invalid_argument("Set.bal");
    if (a.height(a.right(r)) >= a.height(a.left(r))) {
      auto [rl, rv, rr] = a.split(std::forward<typename A::sub>(r));
      return a.join(a.join(std::forward<typename A::sub>(l), std::forward<typename A::key>(v),
                           std::forward<typename A::sub>(rl)),
                    std::forward<typename A::key>(rv), std::forward<typename A::sub>(rr));
    }
    if (a.height(a.left(r)) == 0) throw Types::Invalid_argument("Set.bal");
    auto [rl, rv, rr] = a.split(std::forward<typename A::sub>(r));
    auto [rll, rlv, rlr] = a.split(std::forward<typename A::sub>(rl));
    return a.join(a.join(std::forward<typename A::sub>(l), std::forward<typename A::key>(v),
                         std::forward<typename A::sub>(rll)),
                  std::forward<typename A::key>(rlv),
                  a.join(std::forward<typename A::sub>(rlr), std::forward<typename A::key>(rv),
                         std::forward<typename A::sub>(rr)));
  }
  return a.join(std::forward<typename A::sub>(l), std::forward<typename A::key>(v),
                std::forward<typename A::sub>(r));
}

// The access for a tree laid out in an array while it grows: a node is an
// index into nodes (-1 the leaf), whose entries have the fields left, right
// and height; joining sets the children and the height of the key's entry.
template <class Node>
struct index_nodes {
  std::vector<Node>& nodes;
  using sub = int;
  using key = int;
  struct parts {
    int left;
    int key;
    int right;
  };
  Node& at(int i) const { return nodes[static_cast<std::size_t>(i)]; }
  int height(int i) const { return i < 0 ? 0 : at(i).height; }
  int left(int i) const { return at(i).left; }
  int right(int i) const { return at(i).right; }
  parts split(int i) const { return {at(i).left, i, at(i).right}; }
  int join(int l, int v, int r) const {
    Node& n = at(v);
    n.left = l;
    n.right = r;
    n.height = std::max(height(l), height(r)) + 1;
    return v;
  }
};

// balance on an array-laid tree: the root of the balanced node of l, v, r.
template <class Node>
int balance_index(std::vector<Node>& nodes, int l, int v, int r) {
  index_nodes<Node> a{nodes};
  return balance(a, l, v, r);
}

}  // namespace Tab_tree
