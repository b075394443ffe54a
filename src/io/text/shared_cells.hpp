// The single values of one column (a CSV column, the members of one name in
// JSON) kept by their text while a table is read, so that a text met again
// gives the same immutable node instead of a new one. The table copies the
// texts it keeps (the readers' field buffers are reused), looks a text up
// in an open-addressed array whose slots hold the first bytes of their
// texts (a lookup usually touches one slot and nothing else), and stops
// keeping cells when they are rarely met again, so that it never costs much
// more than it saves.
//
// take hands out a kept cell without touching its node (cell_reuse.hpp, as
// the table text reader's cache does). Every check_every lookups the table
// decides whether to go on: it does while one text in eight was found, or
// while the number of distinct texts, estimated from the repeats so far,
// stays below a quarter of the lookups expected in all. It keeps at most
// max(65536, expected / 4) texts.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "core/util/base/text_hash.hpp"
#include "io/text/cell_reuse.hpp"

namespace Shared_cells {

class table {
 public:
  table() = default;
  table(const table&) = delete;
  table& operator=(const table&) = delete;
  table(table&& o) noexcept { *this = std::move(o); }
  table& operator=(table&& o) noexcept {
    if (this != &o) {
      settle();
      slots_ = std::move(o.slots_);
      o.slots_.clear();
      texts_ = std::move(o.texts_);
      count_ = o.count_;
      lookups_ = o.lookups_;
      hits_ = o.hits_;
      next_check_ = o.next_check_;
      on_ = o.on_;
    }
    return *this;
  }
  ~table() { settle(); }

  // The cell kept for the text, or null (also once the table gave up).
  const Types::Tabment* find(std::string_view text) {
    slot* s = lookup(text);
    return s == nullptr ? nullptr : &s->cell;
  }

  // The same as a handle of its own, made without touching the cell's node
  // (its references are taken ahead, in batches).
  std::optional<Types::Tabment> take(std::string_view text) {
    slot* s = lookup(text);
    if (s == nullptr) return std::nullopt;
    return Cell_reuse::hand_out(s->cell.word(), s->ahead);
  }

  // Keeps the cell of a text that find did not know; `expected`: how many
  // lookups the column will have in all, as far as known now.
  void keep(std::string_view text, const Types::Tabment& cell, size_t expected) {
    if (!on_) return;
    if (lookups_ >= next_check_) {
      next_check_ = lookups_ + check_every;
      if (!worth_it(expected)) {
        on_ = false;
        settle();
        std::vector<slot>().swap(slots_);
        std::string().swap(texts_);
        return;
      }
    }
    if (count_ >= std::max(min_capacity, expected / 4)) return;
    if (text.size() >= unused || texts_.size() + text.size() > UINT32_MAX) return;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    slot s;
    s.cell = cell;
    s.len = static_cast<uint32_t>(text.size());
    if (!text.empty()) std::memcpy(s.head, text.data(), std::min(text.size(), sizeof s.head));
    if (text.size() > sizeof s.head) {
      s.at = static_cast<uint32_t>(texts_.size());
      texts_.append(text);
    }
    insert(std::move(s));
  }

 private:
  static constexpr uint64_t check_every = 4096;
  static constexpr size_t min_capacity = 65536;

  static constexpr uint32_t unused = UINT32_MAX;  // the length of a free slot

  // A kept text: its first bytes in the slot itself, so that most lookups
  // touch the slot alone; a longer text is also kept whole in texts_.
  struct slot {
    Types::Tabment cell;
    uint32_t len = unused;
    uint32_t at = 0;  // where a text longer than head is in texts_
    uint32_t ahead = 0;  // references to cell taken ahead, not yet handed out
    char head[12] = {};
  };
  static_assert(sizeof(slot) == 32);

  slot* lookup(std::string_view text) {
    if (!on_) return nullptr;
    ++lookups_;
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(text) & mask;; i = (i + 1) & mask) {
      slot& s = slots_[i];
      if (s.len == unused) return nullptr;
      if (holds(s, text)) {
        ++hits_;
        return &s;
      }
    }
  }

  // Gives back the references taken ahead.
  void settle() noexcept {
    for (slot& s : slots_) Cell_reuse::give_back(s.cell.word(), s.ahead);
  }

  std::string_view text_of(const slot& s) const {
    if (s.len <= sizeof s.head) return {s.head, s.len};
    return {texts_.data() + s.at, s.len};
  }

  bool holds(const slot& s, std::string_view text) const {
    if (s.len != text.size()) return false;
    if (text.empty()) return true;  // an empty view may have no data pointer
    if (std::memcmp(s.head, text.data(), std::min(text.size(), sizeof s.head)) != 0) return false;
    return text.size() <= sizeof s.head || std::memcmp(texts_.data() + s.at, text.data(), text.size()) == 0;
  }

  bool worth_it(size_t expected) const {
    return Cell_reuse::worth_keeping(lookups_, hits_, 8, 0.25 * static_cast<double>(expected));
  }

  // The hash of a text: one of sixteen bytes or fewer (the commonest cell)
  // from its first and last bytes, read a word or a half at a time, with a
  // few multiplications; a longer one by the readers' text hash. Either
  // way every byte reaches the low bits that pick a slot.
  static uint64_t hash(std::string_view s) {
    const size_t n = s.size();
    if (n > 16) return Velk::text_hash(s);
    const auto* const p = reinterpret_cast<const unsigned char*>(s.data());
    uint64_t a = 0;
    uint64_t b = 0;
    if (n >= 8) {
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
      uint32_t lo = 0;
      uint32_t hi = 0;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      a = lo;
      b = hi;
    } else if (n > 0) {
      a = uint64_t{p[0]} | (uint64_t{p[n / 2]} << 8) | (uint64_t{p[n - 1]} << 16);
    }
    uint64_t h = ((a + n) * 0x9E3779B97F4A7C15ULL) ^ std::rotl(b * 0xC2B2AE3D27D4EB4FULL, 29);
    h ^= h >> 32;
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 29);
  }

  void insert(slot s) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash(text_of(s)) & mask;
    while (slots_[i].len != unused) i = (i + 1) & mask;
    slots_[i] = std::move(s);
    ++count_;
  }

  void grow() {
    std::vector<slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (slot& s : old)
      if (s.len != unused) insert(std::move(s));
  }

  std::vector<slot> slots_;  // a power of two of them, at most half used
  std::string texts_;
  size_t count_ = 0;
  uint64_t lookups_ = 0;
  uint64_t hits_ = 0;
  uint64_t next_check_ = check_every;
  bool on_ = true;
};

}  // namespace Shared_cells
