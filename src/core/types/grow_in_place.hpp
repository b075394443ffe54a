// Growth in place of a node that nobody else can see.
//
// Nodes never change once made, with one exception: a node whose only owner
// is the caller may grow in place. With one owner there is no one else to see
// the change, and a builder that extends the same node step by step (a list
// appended to row by row, the path of a tree its insertion alone holds) is
// spared a copy per step. Every such change goes through grow_in_place, so
// that the exception stays in one place.
//
// The caller must own the node through a handle of its own work: a node
// reached through a borrowed reference (a caller's argument) has that
// caller's handle as its one owner and must not change. The count is read
// with acquire, so that the release of the last other owner, on any thread,
// is seen before the node is touched.
#pragma once

#include <atomic>

#include "core/util/base/rc.hpp"

namespace Types {

// Whether n is held by exactly one handle.
template <class N>
bool sole_owner(const N* n) {
  return n != nullptr && n->rc_.load(std::memory_order_acquire) == 1;
}

// n made changeable when one handle alone holds it, else nullptr.
template <class N>
N* grow_in_place(const N* n) {
  return sole_owner(n) ? const_cast<N*>(n) : nullptr;
}

template <class N>
N* grow_in_place(const Velk::Rc<const N>& h) {
  return grow_in_place(h.get());
}

}  // namespace Types
