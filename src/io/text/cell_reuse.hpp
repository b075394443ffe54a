// What the readers' tables of kept cells share (Tab2tbt::cell_cache for
// table text, Shared_cells::table for CSV and JSON): a text met again in a
// column gives the same immutable cell instead of a new one.
//
// - The estimate that decides whether keeping cells still pays: among k
//   texts drawn from d distinct ones about k²/2d repeat, so d is estimated
//   from the repeats so far and compared with what the column will hold.
// - Handing out a kept cell without touching its node: a row of a column
//   of many keys meets its kept cell in no order, so the references for it
//   are taken ahead, many at once, and the ones not handed out are given
//   back when the table ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/types/types.hpp"

namespace Cell_reuse {

// Whether keeping cells pays after `lookups` lookups of which `hits` found
// a kept cell: while at least one lookup in `found_every` finds one, or
// while the distinct texts, as estimated, stay below `most_distinct`.
inline bool worth_keeping(uint64_t lookups, uint64_t hits, uint64_t found_every, double most_distinct) {
  if (hits * found_every >= lookups) return true;
  if (hits == 0) return false;
  const auto k = static_cast<double>(lookups);
  return k * k / (2.0 * static_cast<double>(hits)) < most_distinct;
}

// References taken at once for the rows a kept cell will stand in.
inline constexpr uint32_t batch = 1u << 15;

// A handle of the kept cell whose word is w; `ahead` counts the references
// taken for it and not yet handed out (given back with give_back).
template <class Count>
[[gnu::always_inline]] inline Types::Tabment hand_out(uintptr_t w, Count& ahead) {
  if (!Types::Tabment::needs_counts(w)) return Types::Tabment::adopt(w);  // nothing to count
  if (ahead == 0) {
    Types::Tabment::add_counts(w, batch);
    ahead = static_cast<Count>(batch);
  }
  --ahead;
  return Types::Tabment::adopt(w);
}

// Gives back the references taken ahead for the cell whose word is w, and
// `own` more (the table's own count, when it holds one).
template <class Count>
void give_back(uintptr_t w, Count& ahead, uint32_t own = 0) noexcept {
  if (ahead + own != 0) Types::Tabment::drop_counts(w, static_cast<uint32_t>(ahead) + own);
  ahead = 0;
}

}  // namespace Cell_reuse
