// Sets and bags made on first use: a large set whose elements follow from a
// compact store (the colours of a picture with their counts) is handed out
// as tree-form contents that know their count and make the tree when a
// reader first asks for it (tabc::tree()). Counting (tabc::tree_count(),
// Cmp_tab::tabc_len) never makes it, and a reader that only walks the
// elements in ascending order takes them run by run from the maker
// (tabc::tree_runs), the tree left unmade. As with the lists made on first
// use (lazy_list.hpp), the tree is made once, by the first reader, the
// others waiting for it; a reader stopped while making it leaves it unmade.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/types/types.hpp"

namespace Types {

// What makes the elements of a set or a bag on first use.
class Lazy_tree {
 public:
  virtual ~Lazy_tree() = default;
  // The elements [from, from + n) of the ascending order (strictly
  // ascending for a set), made anew on every call. Called from several
  // threads at once.
  virtual std::vector<Tabment> make(int64_t from, int64_t n) const = 0;
};

// The contents of `count` (at least 2) elements of the symbol cs (a set or
// a bag) that `maker` makes on first use.
tabc lazy_tree(int64_t count, collsym cs, std::shared_ptr<const Lazy_tree> maker);

// How many trees were made on first use in this process (for tests and
// measurements).
uint64_t lazy_trees_made();

}  // namespace Types
