// The typed cells of one column of a table being read, kept by their text so
// that a text met again (a key, a category, a flag) gives the same immutable
// cell instead of a new one. The texts are views into the text being
// read, which outlives the cache. A column whose texts rarely repeat stops
// keeping cells, so that the cache never costs more than it saves.
//
// The estimate and the hand-out of kept cells without touching their nodes
// are the ones the CSV and JSON readers' table uses (cell_reuse.hpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/types/types.hpp"
#include "core/util/base/prefetch.hpp"
#include "core/util/base/text_hash.hpp"
#include "io/text/cell_reuse.hpp"

namespace Tab2tbt {

// Copies of the texts a cache keeps, for a reader whose text does not
// outlive the typing (a file read in pieces, its buffer used again): each
// copy lives as long as the store, in blocks of 64 KiB (a longer text in a
// block of its own).
class text_store {
 public:
  std::string_view keep(std::string_view txt) {
    constexpr size_t block = size_t{1} << 16;
    if (blocks_.empty() || used_ + txt.size() > size_) {
      size_ = std::max(block, txt.size());
      blocks_.push_back(std::make_unique<char[]>(size_));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, txt.data(), txt.size());
    used_ += txt.size();
    return {at, txt.size()};
  }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t size_ = 0;  // of the last block
  size_t used_ = 0;  // of the last block
};

class cell_cache {
 public:
  // rows: how many cells the column will have at most.
  explicit cell_cache(size_t rows = 0) : rows_(rows) {}
  cell_cache(const cell_cache&) = delete;
  cell_cache& operator=(const cell_cache&) = delete;
  cell_cache(cell_cache&& o) noexcept = default;
  cell_cache& operator=(cell_cache&& o) noexcept {
    if (this != &o) {
      settle();
      slots_ = std::move(o.slots_);
      o.slots_.clear();
      rows_ = o.rows_;
      count_ = o.count_;
      missed_ = o.missed_;
      hits_ = o.hits_;
      next_check_ = o.next_check_;
      shift_ = o.shift_;
      active_ = o.active_;
    }
    return *this;
  }
  ~cell_cache() { settle(); }

  // A kept cell and the kind of its value.
  struct hit {
    Types::Tabment cell;
    Types::value_kind kind;
  };

  // The cell kept for the text, if any. Its node is not touched: a row
  // that shares a key of many keys would miss the processor's cache on it
  // (the count of references is taken ahead, in batches).
  std::optional<hit> find(std::string_view text) {
    slot* s = lookup(text);
    if (s == nullptr) return std::nullopt;
    return hit{Cell_reuse::hand_out(s->cell, s->ahead), s->kind};
  }
  // The same into out and kind, without the optional: false (out left as
  // it is) where no cell is kept for the text.
  bool find(std::string_view text, Types::Tabment& out, Types::value_kind& kind) {
    slot* s = lookup(text);
    if (s == nullptr) return false;
    out = Cell_reuse::hand_out(s->cell, s->ahead);
    kind = s->kind;
    return true;
  }
  // The same into an out that holds nothing (Empty_t, nothing to let go):
  // the cell is made in its place.
  [[gnu::always_inline]] bool find_into_empty(std::string_view text, Types::Tabment& out, Types::value_kind& kind) {
    slot* s = lookup(text);
    if (s == nullptr) return false;
    std::construct_at(&out, Cell_reuse::hand_out(s->cell, s->ahead));
    kind = s->kind;
    return true;
  }

  // Whether the cache still keeps cells (it gives up for good).
  bool active() const { return active_; }

  // Asks early for the place where find will look for the text.
  void prefetch(std::string_view text) const {
    if (!slots_.empty()) Velk::prefetch(&slots_[start(text, head(text))]);
  }

  // Keeps the cell of a text that find did not know; kind: its value's.
  void keep(std::string_view text, const Types::Tabment& cell, Types::value_kind kind) {
    if (!active_ || text.size() > longest) return;
    if (asked() >= next_check_) {
      next_check_ = asked() + check_every;
      if (!worth_it()) {
        active_ = false;
        settle();
        std::vector<slot>().swap(slots_);
        return;
      }
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    Types::Tabment::add_counts(cell.word(), 1);  // the cache's own
    insert(slot{head(text), text.data(), cell.word(), static_cast<uint16_t>(text.size()), 0, kind});
  }

 private:
  static constexpr uint64_t check_every = 8192;
  // Longer texts are not kept: a slot holds their length in 16 bits.
  static constexpr size_t longest = 0xffff;

  // The slot of the text, counted as found or missed, or null.
  struct slot;
  [[gnu::always_inline]] slot* lookup(std::string_view text) {
    // A cache given up keeps no slots.
    if (slots_.empty()) {
      missed_ += active_ ? 1 : 0;
      return nullptr;
    }
    const size_t mask = slots_.size() - 1;
    const uint64_t h = head(text);
    for (size_t i = start(text, h);; i = (i + 1) & mask) {
      slot& s = slots_[i];
      if (s.cell == 0) {
        ++missed_;
        return nullptr;
      }
      // A short text is compared by its head alone, without a look into the
      // text being read (where the kept texts lie scattered).
      if (s.head == h && s.len == text.size() && same_rest(s.text, text)) {
        ++hits_;
        return &s;
      }
    }
  }

  // Whether the column's distinct texts look few enough against its rows
  // that kept cells will be met again: while most texts repeat already, or
  // while the distinct ones, as estimated, stay below half the rows.
  bool worth_it() const { return Cell_reuse::worth_keeping(asked(), hits_, 2, 0.5 * static_cast<double>(rows_)); }
  // The texts asked for while the cache kept cells.
  uint64_t asked() const { return hits_ + missed_; }

  // 32 bytes: the table of a column of many keys stays small.
  struct slot {
    uint64_t head = 0;  // the text's first bytes
    const char* text = nullptr;
    uintptr_t cell = 0;  // the cell's handle word, one count of it the cache's
    uint16_t len = 0;
    uint16_t ahead = 0;  // references taken ahead and not yet handed out
    Types::value_kind kind{};
  };
  static_assert(sizeof(slot) == 32);

  // The text's first eight bytes (fewer, the rest zero), read without a
  // call for the copy of a length known only here.
  static uint64_t head(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    uint64_t h = 0;
    if constexpr (std::endian::native == std::endian::little) {
      if (n >= 8) {
        std::memcpy(&h, p, 8);
      } else if (n >= 4) {
        uint32_t lo = 0;
        uint32_t hi = 0;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        h = lo | (uint64_t{hi} << (8 * (n - 4)));
      } else if (n > 0) {
        h = uint64_t{p[0]} | (uint64_t{p[n / 2]} << (8 * (n / 2))) | (uint64_t{p[n - 1]} << (8 * (n - 1)));
      }
    } else {
      std::memcpy(&h, p, std::min(n, sizeof h));
    }
    return h;
  }

  static uint64_t word_at(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  // Whether a kept text (at kept) is the text, their heads and lengths
  // being the same: a text of eight bytes or fewer is its head; one of
  // sixteen or fewer its head and its last eight bytes.
  static bool same_rest(const char* kept, std::string_view text) {
    const size_t n = text.size();
    if (n <= 8) return true;
    if (n <= 16) return word_at(kept + n - 8) == word_at(text.data() + n - 8);
    return std::memcmp(kept + 8, text.data() + 8, n - 8) == 0;
  }

  // The slot a text's search begins at in the table of slots (not empty),
  // its head known. A text shorter than eight bytes is its head (seven
  // bytes at most) and its length in the top byte; one of sixteen bytes or
  // fewer its head, a product of its last eight bytes and its length;
  // the word a product mixes into its high bits, which pick the slot. A
  // longer text is hashed whole.
  size_t start(std::string_view s, uint64_t head) const {
    const size_t n = s.size();
    uint64_t x = 0;
    if (n < sizeof head) {
      x = head | (uint64_t{n} << 56);
    } else if (n <= 2 * sizeof head) {
      x = (head ^ (std::rotl(word_at(s.data() + n - 8), 32) * 0xC2B2AE3D27D4EB4FULL)) + n;
    } else {
      return static_cast<size_t>(Velk::text_hash(s)) & (slots_.size() - 1);
    }
    return static_cast<size_t>((x * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  void insert(const slot& x) {
    const size_t mask = slots_.size() - 1;
    size_t i = start(std::string_view(x.text, x.len), x.head);
    while (slots_[i].cell != 0) i = (i + 1) & mask;
    slots_[i] = x;
    ++count_;
  }

  void grow() {
    std::vector<slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
    count_ = 0;
    for (const slot& s : old)
      if (s.cell != 0) insert(s);
  }

  // Gives back the references taken ahead and the cache's own.
  void settle() noexcept {
    for (slot& s : slots_)
      if (s.cell != 0) {
        // The cache's own count goes with them, freeing the node if no row
        // kept it.
        Cell_reuse::give_back(s.cell, s.ahead, 1);
        s = slot{};
      }
    count_ = 0;
  }

  std::vector<slot> slots_;
  size_t rows_;
  size_t count_ = 0;
  uint64_t hits_ = 0;
  uint64_t missed_ = 0;
  uint64_t next_check_ = check_every;
  unsigned shift_ = 64;  // 64 less the bits of a slot's number
  bool active_ = true;
};

}  // namespace Tab2tbt
