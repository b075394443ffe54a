// The typed cells of one column of a table being read, kept by their text so
// that a text met again (a key, a category, a flag) gives the same immutable
// cell node instead of a new one. The texts are views into the text being
// read, which outlives the cache. A column whose texts rarely repeat stops
// keeping cells, so that the cache never costs more than it saves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/types/types.hpp"

namespace Tab2tbt {

class cell_cache {
 public:
  // rows: how many cells the column will have at most.
  explicit cell_cache(size_t rows = 0) : rows_(rows) {}

  // The cell kept for the text, or null.
  const Types::Tabment* find(std::string_view text) {
    if (!active_) return nullptr;
    ++asked_;
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    const uint64_t h = head(text);
    for (size_t i = hash(text) & mask;; i = (i + 1) & mask) {
      const slot& s = slots_[i];
      if (!s.used) return nullptr;
      // A short text is compared by its head alone, without a look into the
      // text being read (where the kept texts lie scattered).
      if (s.head == h && s.text.size() == text.size() &&
          (text.size() <= sizeof h || s.text == text)) {
        ++hits_;
        return &s.cell;
      }
    }
  }

  // Keeps the cell of a text that find did not know.
  void keep(std::string_view text, const Types::Tabment& cell) {
    if (!active_) return;
    if (asked_ >= next_check_) {
      next_check_ = asked_ + check_every;
      if (!worth_it()) {
        active_ = false;
        std::vector<slot>().swap(slots_);
        return;
      }
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    insert(text, cell);
  }

 private:
  static constexpr uint64_t check_every = 8192;

  // Whether the column's distinct texts look few enough against its rows
  // that kept cells will be met again: among k texts drawn from d distinct
  // ones about k²/2d repeat, so d is estimated from the repeats so far, and
  // the cache is kept while d stays below half the rows.
  bool worth_it() const {
    if (hits_ * 2 >= asked_) return true;  // most texts repeat already
    if (hits_ == 0) return false;
    const double k = static_cast<double>(asked_);
    const double d = k * k / (2.0 * static_cast<double>(hits_));
    return d < 0.5 * static_cast<double>(rows_);
  }

  struct slot {
    std::string_view text;
    Types::Tabment cell;
    uint64_t head = 0;  // the text's first bytes
    bool used = false;
  };

  static uint64_t head(std::string_view s) {
    uint64_t h = 0;
    std::memcpy(&h, s.data(), std::min(s.size(), sizeof h));
    return h;
  }

  static size_t hash(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  void insert(std::string_view text, const Types::Tabment& cell) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash(text) & mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = slot{text, cell, head(text), true};
    ++count_;
  }

  void grow() {
    std::vector<slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const slot& s : old)
      if (s.used) insert(s.text, s.cell);
  }

  std::vector<slot> slots_;
  size_t rows_;
  size_t count_ = 0;
  uint64_t asked_ = 0;
  uint64_t hits_ = 0;
  uint64_t next_check_ = check_every;
  bool active_ = true;
};

}  // namespace Tab2tbt
