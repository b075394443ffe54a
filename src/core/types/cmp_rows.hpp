// Cmp_rows: rows of single values compared by typed keys. Where every row
// has the form of the first (a value, or a tuple of values and of values
// under tags, the same tags at the same places) and the values at each
// place are of one kind among integers held inline, decimals, texts and
// words, the Tabment order among the rows is the order of their cells place
// by place: integers by value, decimals as floats are ordered (NaN first,
// -0.0 equal to 0.0), texts byte by byte with A-Z folded, words byte by
// byte. The cells are read once into keys of a word each, and the rows are
// then compared and hashed through those, as Cmp_tab::cmp_tabment compares
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Cmp_rows {

// The kinds of cells a column of keys holds.
enum class cell_kind : uint8_t { integer, decimal, text, word };

// One cell: the integer, the float's bits or the text, by the column's kind.
union cell {
  int64_t i;
  double f;
  const std::string* t;
};

// The value of a cell: a value, or a value under a tag (its tag name in
// name, nullptr for none); nullptr for anything else.
const Types::value* cell_value(const Types::Tabment& c, const std::string** name);
// The kind of a value that keys take, or nothing.
std::optional<cell_kind> kind_of(const Types::value& v);
// The cell of v, a value of kind k; false where v is no such value (another
// kind, or an integer not held inline).
bool cell_of(const Types::value& v, cell_kind k, cell& out);
// -1, 0 or 1 as Cmp_tab::cmp_value orders two values of kind k.
int cmp_cell(cell_kind k, cell a, cell b);
// -1, 0 or 1: two rows of width cells of the kinds given, place by place
// as cmp_cell orders them.
inline int cmp_cells(const cell_kind* kinds, const cell* a, const cell* b, std::size_t width) {
  for (std::size_t k = 0; k < width; ++k)
    if (const int c = cmp_cell(kinds[k], a[k], b[k]); c != 0) return c;
  return 0;
}
// Equal cells (cmp_cell 0) hash alike.
uint64_t hash_cell(cell_kind k, cell c);
// A number whose order agrees with the order of the cells of kind k: where
// two cells' numbers differ, the cells are ordered as their numbers; equal
// numbers tell nothing. Integers and floats by value (NaN lowest, -0.0 as
// 0.0), texts and words by their first eight bytes (texts folded).
uint64_t head_of(cell_kind k, cell c);
// Whether equal numbers of head_of tell equal cells of kind k (integers,
// decimals), not only the first bytes of texts.
bool exact_heads(cell_kind k);

// The keys of rows of single values.
class row_keys {
 public:
  // The keys of the rows, or nothing where a row is not of the first row's
  // form and kinds (or there is no row).
  static std::optional<row_keys> of(const std::vector<Types::Tabment>& rows);
  // The same of the rows of first followed by those of then, numbered so,
  // without a list of both.
  static std::optional<row_keys> of(const std::vector<Types::Tabment>& first,
                                    const std::vector<Types::Tabment>& then);
  // The keys of tuple rows by their cells at the places given, in the
  // order of the keys: nothing where a row is not a tuple of the first
  // row's form (as many cells, each a value or a value under a tag, the
  // same tags at the same places, values of the same kinds), a key cell is
  // of no kind keys take, or the rows are too many to number in 32 bits.
  static std::optional<row_keys> of_places(const std::vector<Types::Tabment>& rows,
                                           std::span<const std::size_t> places);

  std::size_t size() const { return rows_; }
  // -1, 0 or 1: rows i and j as Cmp_tab::cmp_tabment orders them.
  int cmp(std::size_t i, std::size_t j) const {
    return cmp_cells(kinds_.data(), &cells_[i * width_], &cells_[j * width_], width_);
  }
  // Rows equal under cmp hash alike.
  uint64_t hash(std::size_t i) const;
  // Whether a decimal cell is NaN.
  bool any_nan() const;
  // Whether every row is below or equal to the next.
  bool in_order() const;
  // The row numbers in ascending order, equal rows in the order of their
  // numbers.
  std::vector<uint32_t> ascending() const;
  // Of the rows in the order given (ascending), per row number: the number
  // of its run of equal rows where it is the run's first row, else none.
  std::vector<uint32_t> run_numbers(const std::vector<uint32_t>& order, uint32_t none) const;

 private:
  // How many bytes all the first cells begin with, where they are texts or
  // words (texts folded); else 0.
  std::size_t common_head() const;
  // of, of the n rows at (0) .. at (n - 1).
  template <class At>
  static std::optional<row_keys> of_rows(std::size_t n, const At& at);

  std::size_t width_ = 0;
  std::size_t rows_ = 0;
  std::vector<cell_kind> kinds_;
  std::unique_ptr<cell[]> cells_;  // width_ per row
};

// The numbers of the rows in ascending order, equal rows in the order of
// their numbers, and of equal rows only the first where set: the order of
// a set or bag built by inserting the rows one after the other. Nothing
// where the rows have no keys (row_keys::of).
std::optional<std::vector<uint32_t>> ordered_rows(const std::vector<Types::Tabment>& rows, bool set);

}  // namespace Cmp_rows
