// Structural hashes of schemes, and the list of scheme replacements that the
// tag walks keep, looked up by them.
//
// Invariants: schemes that equal_s calls equal hash alike; a hash is worked
// out without recursion, so a scheme nested as deep as memory allows is
// hashed in bounded stack; a memo keeps every scheme it knows alive, so a
// node's address names it for as long as the memo lives.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/types/types.hpp"

namespace Types_util {

// The structural hash of s.
std::size_t scheme_hash(const Types::scheme& s);

// Structural hashes that remember the inner nodes they have hashed, so that
// schemes which share their parts (a collection's scheme and those of the
// collections in it) cost one step per node that has not been met before.
class Scheme_hashes {
 public:
  std::size_t of(const Types::scheme& s);
  void clear() { known_.clear(); }

 private:
  std::unordered_map<const Types::Scheme_node*, std::pair<Types::scheme, std::size_t>> known_;
  uint32_t steps_ = 0;
};

// The scheme replacements of a tag walk: for each collection the walk
// rewrote, the element scheme it had before and the scheme of its first
// element after. At most one pair per former scheme (structurally): the
// first that was added stays. Adding and looking up take constant time on
// average, however many pairs are held and however deep their schemes.
class Scheme_replacements {
 public:
  using pair = std::pair<Types::scheme, Types::scheme>;
  // Adds (old, now) unless a pair with a structurally equal former scheme
  // is held.
  void add(const Types::scheme& old, const Types::scheme& now);
  // The replacement of s: the latter scheme of the pair whose former scheme
  // equals s; nullptr when there is none.
  const Types::scheme* find(const Types::scheme& s) const;
  void clear();
  std::size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }

 private:
  const pair* held(const Types::scheme& s, std::size_t h) const;

  std::vector<pair> pairs_;
  std::unordered_multimap<std::size_t, std::size_t> by_hash_;  // hash -> index into pairs_
  mutable Scheme_hashes hashes_;
};

}  // namespace Types_util
