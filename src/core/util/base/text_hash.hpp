// The hash of a short text for the open-addressing tables of the readers and
// the grouping (cells of a column, keys of groups, lines of a file): eight
// bytes at a time, as those texts are mostly short, and mixed at the end so
// that every byte reaches the low bits that pick a slot.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace Velk {

inline uint64_t text_hash(std::string_view s) {
  constexpr uint64_t mul = 0x9E3779B97F4A7C15ULL;
  uint64_t h = (s.size() + 1) * mul;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * mul;
    h ^= h >> 32;
  }
  if (i < s.size()) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h ^= w;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

}  // namespace Velk
