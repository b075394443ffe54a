// Lists made on first use: a reader of a large table whose elements follow
// from a compact store (a picture's pixels) hands out a list that knows its
// count and makes its elements when a reader first asks for them
// (tabc::list()). Counting (tabc::list_count(), Cmp_tab::tabc_len) never
// makes them. Tabments are shared between runs on several threads: the
// elements are made once, by the first reader, and the others wait for
// them. A reader stopped while making them (its run's limits) leaves the
// list as it was, to be made by the next reader, and what it had made is
// freed; the memory of the elements is counted by the run that made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/types/types.hpp"

namespace Types {

// What makes the elements of a list on first use.
class Lazy_list {
 public:
  virtual ~Lazy_list() = default;
  // The elements, as many as the list's count, in list order. A failure
  // leaves nothing behind. Called at most once with success; the maker is
  // dropped right after, with everything it held. It may read the
  // elements of another list made on first use, one made before its own.
  virtual std::vector<Tabment> make() = 0;
  // One of the elements, made without the others, whose form every element
  // has: the same tags in the same places over values of the same kinds,
  // none of them a text, a word or an order number (whose look a writer
  // reads). A table of it alone has the rules of the list and declares
  // them as the list does. None where the maker knows of no such element.
  // Cheap, and called while no reader makes the elements.
  virtual std::optional<Tabment> form_sample() const { return std::nullopt; }
};

// The contents of `count` (at least 2) elements that `maker` makes on
// first use.
tabc lazy_list(int64_t count, std::unique_ptr<Lazy_list> maker);

// How many lists were made on first use in this process (for tests and
// measurements).
uint64_t lazy_lists_made();

// For a maker that hands out shared nodes counted in advance: Tuple_t of
// the n members whose words (Tabment::word) the caller counted for it,
// each taken over as a handle (Tabment::adopt), made without a list of
// handles between. Where it fails, the counts are given back. (Defined with
// the tuples, in types.cpp.)
Tabment Tuple_t_adopted(std::size_t n, const uintptr_t* words);

}  // namespace Types
