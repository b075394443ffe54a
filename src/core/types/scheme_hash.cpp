// Structural hashes of schemes, worked out on an explicit stack, and the
// replacement list of the tag walks indexed by them.
#include "core/types/scheme_hash.hpp"

#include <functional>
#include <string>

#include "core/types/scheme_equal.hpp"
#include "core/util/run_limits.hpp"

namespace Types_util {

using namespace Types;

namespace {

constexpr std::size_t golden = 0x9e3779b97f4a7c15ULL;

void mix(std::size_t& h, std::size_t x) { h ^= x + golden + (h << 6) + (h >> 2); }

// Schemes without parts are hashed where they are met, never remembered.
bool has_parts(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Coll_s:
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: return true;
    default: return false;
  }
}

std::size_t leaf_hash(const scheme& s) {
  std::size_t h = static_cast<std::size_t>(s.kind()) * golden;
  if (s.kind() == scheme_kind::Inj) mix(h, std::hash<std::string>{}(s.inj_name()));
  return h;
}

// Calls f on every part of s, left to right.
template <class F>
void each_part(const scheme& s, F&& f) {
  if (s.kind() == scheme_kind::Coll_s) {
    f(s.coll_elem());
    return;
  }
  for (const scheme& x : s.schemes()) f(x);
}

}  // namespace

std::size_t scheme_hash(const scheme& s) {
  if (!has_parts(s)) return leaf_hash(s);
  Scheme_hashes h;
  return h.of(s);
}

std::size_t Scheme_hashes::of(const scheme& s) {
  if (!has_parts(s)) return leaf_hash(s);
  if (const auto it = known_.find(s.node()); it != known_.end()) return it->second.second;
  // Depth first: a node is hashed once all its parts are known.
  struct entry {
    const scheme* s;
    bool opened;
  };
  std::vector<entry> todo{{&s, false}};
  const auto part_hash = [this](const scheme& x) {
    return has_parts(x) ? known_.at(x.node()).second : leaf_hash(x);
  };
  while (!todo.empty()) {
    if ((++steps_ & 0xFFF) == 0) Run_limits::safe_point();
    entry& top = todo.back();
    const scheme& x = *top.s;
    if (!top.opened) {
      top.opened = true;
      each_part(x, [&](const scheme& p) {
        if (has_parts(p) && known_.find(p.node()) == known_.end()) todo.push_back({&p, false});
      });
      continue;
    }
    todo.pop_back();
    if (known_.find(x.node()) != known_.end()) continue;  // a part met twice
    std::size_t h = static_cast<std::size_t>(x.kind()) * golden;
    if (x.kind() == scheme_kind::Coll_s) mix(h, static_cast<std::size_t>(x.coll_sym()));
    each_part(x, [&](const scheme& p) { mix(h, part_hash(p)); });
    known_.emplace(x.node(), std::make_pair(x, h));
  }
  return known_.at(s.node()).second;
}

const Scheme_replacements::pair* Scheme_replacements::held(const scheme& s, std::size_t h) const {
  const auto [from, to] = by_hash_.equal_range(h);
  for (auto it = from; it != to; ++it) {
    const pair& p = pairs_[it->second];
    if (equal_s(p.first, s)) return &p;
  }
  return nullptr;
}

void Scheme_replacements::add(const scheme& old, const scheme& now) {
  const std::size_t h = hashes_.of(old);
  if (held(old, h) != nullptr) return;
  by_hash_.emplace(h, pairs_.size());
  pairs_.emplace_back(old, now);
}

const scheme* Scheme_replacements::find(const scheme& s) const {
  if (pairs_.empty()) return nullptr;
  const pair* p = held(s, hashes_.of(s));
  return p != nullptr ? &p->second : nullptr;
}

void Scheme_replacements::clear() {
  pairs_.clear();
  by_hash_.clear();
  hashes_.clear();
}

}  // namespace Types_util
