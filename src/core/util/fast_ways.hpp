// The list of the fast ways: every special path of the program that answers
// a common form of its operands without the general walk has an id here and
// one entry saying what form it takes, where it gives up and which general
// code it stands for. A fast way is taken only while its id is on; with any
// set of them off (all of them included) every answer, failure and failure
// line is the same, only slower. Nothing outside this list takes a way of its
// own around the general code.
//
// The setting VELK_FAST_OFF, read once when a way is first asked for, turns
// ways off for the whole process: "all", or ids separated by commas
// ("tab_rows,streamed_gib"). The server and velk-run refuse to start on a
// setting that names no way (setting_error). Tests and benchmarks that
// compare both ways switch ways off for a while (switched_off); runs that go
// on meanwhile may take either way, and answer the same.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Fast_ways {

// The ids, in the order of the list (src/README.md lists them the same way).
enum class way : uint8_t {
  // Readers.
  tab_rows,
  tab_meta_rows,
  hsq_meta_rows,
  hsq_own_rows,
  rows_as_texts,
  picture_on_demand,
  // A file's rows taken by the statement after it while they are read.
  streamed_selection,
  streamed_gib,
  streamed_extension,
  picture_places,
  // Restructuring and computed columns.
  gib_atoms,
  gib_grouping,
  gib_row_groups,
  gib_deferred_columns,
  row_columns,
  value_row_selection,
  word_set_cache,
  // Operators over rows.
  union_rows,
  union_chain,
  join_rows,
  projection_rows,
  flat_row_sort,
  // Writers.
  tab_write_rows,
  tab_write_cells,
  csv_write_cells,
  hsq_write_cells,
  rgb_tuples,
  // Readers fed the rows asked for (appended).
  csv_fed_rows,
  json_fed_rows,
  // Orders of rows.
  typed_row_keys,
  streamed_chain,
  picture_pixels,
  typed_row_texts,
  meta_only_sample,
  ascending_images,
  row_numbers,
  repeated_lines,
  extended_row_texts,
  tab_write_tuples,
  gib_sorted_keys,
  files_at_once,
  colours_on_demand,
  // Special paths named later (appended).
  xml_streamed,
  value_rows_known,
  tab_write_nested,
  end_  // not a way: the number of ways
};

inline constexpr std::size_t count = static_cast<std::size_t>(way::end_);

// One entry of the list.
struct entry {
  way id;
  std::string_view name;        // the id as the setting spells it
  std::string_view where;       // the file that holds the way
  std::string_view shape;       // what form of operands it takes
  std::string_view gives_up;    // where it leaves the work to the general code
  std::string_view stands_for;  // the general code whose answer it gives
};

// Every entry, in the order of the ids.
std::span<const entry> all();
const entry& of(way w);
// The way of a name, or nothing.
std::optional<way> named(std::string_view name);

namespace detail {
// The ways that are off, a bit each; the setting read on first use.
std::atomic<uint64_t>& off_bits();
}  // namespace detail

// Whether the way may be taken.
inline bool on(way w) {
  return (detail::off_bits().load(std::memory_order_relaxed) >> static_cast<unsigned>(w) & 1u) == 0;
}

// A text of the setting read: the ways it turns off (a bit each), and
// what is wrong with it (the first name that is no way), if anything.
struct setting {
  uint64_t off = 0;
  std::optional<std::string> error;
};
setting read_setting(std::string_view text);

// What is wrong with the setting VELK_FAST_OFF of this process, or
// nothing.
std::optional<std::string> setting_error();

// While one lives, the ways given (or every way) are off in this process,
// besides those the setting turns off; afterwards they are as before.
class switched_off {
 public:
  switched_off();  // every way
  explicit switched_off(std::initializer_list<way> ways);
  ~switched_off();
  switched_off(const switched_off&) = delete;
  switched_off& operator=(const switched_off&) = delete;

 private:
  uint64_t before_;
};

}  // namespace Fast_ways
