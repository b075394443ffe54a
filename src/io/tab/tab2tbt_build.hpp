// The Tabment under construction of the table readers. Readers add one line
// at a time, always into the newest element of a list; held as immutable
// Tabments, every new element would copy its whole list. This mutable twin
// keeps the elements of each list oldest first, so that a new element is
// appended and the newest one is the last. It lives for one reading only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab2tbt::build {

struct node {
  enum class kind_t : uint8_t { Leaf, Tuple, Coll, Alt };
  kind_t kind = kind_t::Leaf;
  Types::Tabment leaf;              // Leaf: Empty_t, El_tab or Tag0
  std::vector<node> members;        // Tuple members; Coll elements, oldest first
  // Coll: the older elements that no line can reach any more, already
  // Tabments (in the order the lines came), before those of members.
  std::vector<Types::Tabment> settled;
  Types::collsym sym = Types::List; // Coll
  Types::scheme s;                  // Coll: element scheme
  std::vector<Types::scheme> alts;  // Alt: alternatives; members[0] its content
  // Coll: a list of values that the horizontal form fills in line order
  // (the level rules keep it so, not newest first).
  bool line_order = false;

  size_t count() const { return settled.size() + members.size(); }
  bool is_empty_leaf() const {
    return kind == kind_t::Leaf && leaf.kind() == Types::tbt_kind::Empty_t;
  }
};

// Appends a new newest element to a collection node. With settle, the
// element that was the newest is turned into its Tabment (in the order the
// lines came), since lines only ever reach the newest element; a value is
// settled at once. This keeps only the path of newest elements as nodes.
void append(node& coll, node elem, bool settle);
// The newest element when it is still a node (an element that is a value
// takes no lines), else null.
node* newest(node& coll);

// A Tabment whose lists hold their elements newest first (the order of the
// readers' level rules) as a node; tags and values stay leaves.
node thaw(const Types::Tabment& t, int depth = 0);
// The node as a Tabment. newest_first: lists as the level rules hold them;
// otherwise in the order the lines came (oldest first).
Types::Tabment freeze(const node& n, bool newest_first, int depth = 0);

}  // namespace Tab2tbt::build
