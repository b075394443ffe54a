// Ordered_cont: a contents builder for walks that hand over the elements of
// a set or bag in ascending order, as a walk over a tree does when its step
// keeps the order of the elements (a filter; a map that appends columns).
//
// The result is that of Types_util::cont_new, cont_add_one and
// cont_to_tabcont, tree shape included. While every element comes after
// the one before it (strictly for a set) and all elements have one form
// whose order is a total one, the builder only collects them: inserting
// such a run one by one into the balanced tree goes right at every node,
// so the tree is a function of the number of elements alone, and it is
// built at the end without comparing elements against the tree. The first
// element that breaks the run hands everything collected so far to the
// ordinary builder, which then takes every further element.
//
// That tree is made in one pass in element order (Tab_tree::ascending_tree).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/util/base/rc.hpp"

namespace Ordered_cont {

class builder {
 public:
  explicit builder(Types::collsym c);
  // ascending: the caller knows that the elements come in ascending order,
  // strictly for a set (a subsequence of the elements of a set or bag
  // whose order is a total one, say): they are collected without
  // comparing them.
  builder(Types::collsym c, bool ascending);

  void add(Types::Tabment x);
  int64_t count() const;
  Types::tabc done() &&;

 private:
  void leave_run();

  Types::collsym c_;
  bool run_;  // still collecting an ascending run
  bool known_ = false;  // the run is known to ascend
  std::vector<Types::Tabment> asc_;
  std::optional<Types_util::cont> cont_;
};

// a and b have one form whose order is total: the same kinds, tuple
// lengths and tag names all the way down, and values of one kind at each
// place among the kinds whose comparison is a total order. Collections
// and alternates do not count (their order is not one comparison).
bool one_total_form(const Types::Tabment& a, const Types::Tabment& b);

}  // namespace Ordered_cont
