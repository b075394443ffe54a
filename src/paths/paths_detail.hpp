// Paths: the lookups that the graph walks share.
//
// Edge_index answers sel66 for many keys over one set: it lists the set's
// elements once in the order the filter of sel66 visits them (pre-order for
// trees) and, when every first component is a single value, indexes them:
// values of one kind sorted, so that a key of that kind is found by
// bisection, or texts and words by their text up to case, the candidates
// then compared as the filter compares. Any other key, and a table with
// an element that is no tuple, is answered by the full filter, so the
// answers and failures are those of sel66 in every case.
//
// Row is the answer of the key lookup (row_of) together with the element
// of the table that was found, whose identity the walks use to see that a
// path comes back to a row it already follows.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/types/types.hpp"

namespace Paths::detail {

class Edge_index {
 public:
  explicit Edge_index(const Types::tabc& contents);
  // The position of the element found for key k, or -1 for none.
  int64_t find(const Types::Tabment& k) const;
  const Types::Tabment& element(int64_t i) const { return elems_[static_cast<std::size_t>(i)]; }

 private:
  int64_t full_filter(const Types::Tabment& k) const;
  int64_t root_of(const std::vector<int64_t>& matches) const;

  std::vector<Types::Tabment> elems_;  // in the filter's order
  // full: every key goes through the filter; sorted: the first components
  // are of one sortable kind (positions by value in sorted_); texts: they
  // are texts and words (positions by bucket of their text).
  enum class mode { full, sorted, texts } mode_ = mode::full;
  Types::value_kind kind_ = Types::value_kind::Bar;
  std::vector<Types::value> firsts_;  // the compared first components
  std::vector<int64_t> sorted_;
  std::unordered_map<std::string, std::vector<int64_t>> buckets_;
};

// The key of a node: its first component when it is a tuple with one.
const Types::Tabment& key_of(const Types::Tabment& node);

struct Row {
  Types::Tabment answer;                   // as row_of answers
  const Types::Tbt_node* found = nullptr;  // the one element found, if any
};
Row row_lookup(const Types::Tabment& table, const Types::Tabment& key);
// sel77 on a lookup answer: the last component of its one row.
Types::Tabment sel77_answer(const Types::Tabment& r);

// The last component of a row tuple; Failure "hd" for an empty tuple.
const Types::Tabment& last_comp(const Types::Tabment& row);

}  // namespace Paths::detail
