// What the ways of reading a file for the statement after it share (see
// streamed.hpp): the file statement's checks, the ordinary read of the file,
// and the row test of a selection whose condition compares columns with
// constants.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "expression/row_condition.hpp"
#include "io/formats.hpp"

namespace Runvelk::Streamed::Parts {

// Whether the statements other than block[read] read no file of the name
// in any case (nor any series of files or included program, which may):
// the table read for block[read] need not be kept for them.
bool read_nowhere_else(const std::vector<Syntax::tree_com>& block, size_t read, const std::string& name);

// The name of the file that the statement block[read] reads when it is a
// file expression and nothing else, the file's ending chooses a reader that
// takes rows one by one (Formats::row_request), the run holds no table of
// that name, and no other statement of the block reads it (nor any series
// of files or included program, which may): the table read for the
// statement after it is not kept for them. Nothing otherwise (a name too
// short for any reader too: the ordinary read gives its failure).
std::optional<std::string> file_read_alone(const Syntax::env& e, const std::vector<Syntax::tree_com>& block,
                                           size_t read);

// Whether the statement block[at] counts the elements of the table it is
// given (`++1` alone), and a read may count the rows it keeps for it.
bool counts_rows(const std::vector<Syntax::tree_com>& block, size_t at);

// The answer of that count.
Types::Tabment count_of(int64_t n);

// Whether the table read from the file may be named after the column: its
// name is the file's without the ending, with "_" added while a column
// holds it.
bool may_name_table(const std::string& file, const std::string& column);

// The file as the ordinary read gives it (Expression::file_tabment), its
// reader fed the request, not kept in the run's files.
Types::Tabment read_file(const std::string& name, Formats::row_request& request);

// The plan of a condition that compares columns, or values computed from
// one column, with numbers, texts or words, joined by "and" and "or" and
// negated by "not", or matches a column by `like` (Row_condition), or
// nothing for any other condition.
std::unique_ptr<Row_condition::node> plan_test(const Syntax::ex& x);

// Whether the test reads the cells of the column: those it compares, and
// any of a name that reading makes upper case.
bool reads_column(const Row_condition::node& n, const std::string& name);

// The condition at a row of cells: open where a comparison it needs meets
// no single value of its column, or one the comparison answers no truth
// value for (the selection then decides the row).
Row_condition::truth decide_row(const Row_condition::node& n, std::span<const Types::Tabment> cells);

// The row test over the texts of a row's cells, as a reader offers them
// for a row after the first of a table read without META rules: it
// decides the comparisons of columns with integers where the column's text
// is an integer written plainly (digits without a leading zero, a minus
// sign before any but 0, at most 18 digits), which the reader types as that
// integer as it did in the first row; any other row is open (the reader
// then types it and the test decides its cells).
class text_test {
 public:
  explicit text_test(std::shared_ptr<const Row_condition::node> n) : test_(std::move(n)) {}
  // The cells of the first row, told once: where each compared column lies.
  void learn(std::span<const Types::Tabment> cells);
  Row_condition::truth decide(const std::vector<std::string_view>& texts) const;

 private:
  std::shared_ptr<const Row_condition::node> test_;
  bool learnt_ = false;
  bool usable_ = false;
  size_t width_ = 0;
  // Per comparison of the plan: its node, its column's place among the
  // cells and its constant.
  struct compared {
    const Row_condition::node* n;
    size_t place;
    int64_t constant;
  };
  std::vector<compared> compared_;
};

}  // namespace Runvelk::Streamed::Parts
