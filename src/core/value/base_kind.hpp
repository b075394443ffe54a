// The base types whose cells the readers and the one-pass grouping type most
// from their texts, told once per column from its type name so that a cell
// is typed by its column's kind without comparing the name again.
#pragma once

#include <cstdint>
#include <string_view>

namespace Value_util {

enum class base_kind : uint8_t { other, zahl, pzahl, wort, text };

// The kind of a base type name; other for any name but these four.
inline base_kind base_kind_of(std::string_view type) {
  if (type == "ZAHL") return base_kind::zahl;
  if (type == "PZAHL") return base_kind::pzahl;
  if (type == "WORT") return base_kind::wort;
  if (type == "TEXT") return base_kind::text;
  return base_kind::other;
}

}  // namespace Value_util
