// New columns over a table of rows of single values, computed in one pass
// over the rows: the extension statement's one column and the computed
// columns of gib, without the general walk of the extension.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stroke/row_extension.hpp"
#include "core/stroke/row_groups.hpp"
#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Row_columns {

// A new column: its name and the expression computed at each row.
struct new_column {
  std::string name;
  Syntax::ex expr;
};

// t (a collection of rows of single values, under tags that only group)
// with the new columns of every row, computed where the extension computes
// them, as `general` (the extension by these columns, one after another)
// makes the table. The form of the new rows and the element scheme are
// those of `general` over the first row alone. None where the table, a name
// or an expression is not of the kind this pass takes (the expressions may
// read the row's own columns only), or where a row or a value is not, and
// on any failure: the caller then takes the general way, which gives the
// failure. d: the rules of t. The result knows its rows to be rows of
// single values.
std::optional<Types::Tabment> rows_with_columns(const Syntax::env& e, const Types::Tabment& t,
                                                const Types::dtd& d, const std::vector<new_column>& columns,
                                                const std::function<Types::Tabment(const Types::Tabment&)>& general);

// The computed columns of gib over the rows of t (a collection of rows of
// single values), handed to the restructuring (Stroke::stroke) instead
// of the table rows_with_columns makes: the pass computes each row's new
// cells while the grouping places the row. general: as for
// rows_with_columns; whole: the extended table as the runner makes it
// without the pass. None for a table the pass never takes.
std::shared_ptr<Stroke::row_extension> columns_row_by_row(const Syntax::env& e, const Types::Tabment& t,
                                                          const Types::dtd& d, std::vector<new_column> columns,
                                                          std::function<Types::Tabment(const Types::Tabment&)> general,
                                                          std::function<Types::Tabment()> whole);

// The pass of rows_with_columns over rows met one at a time, before their
// table is made (the rows of a file as it is read): planned over a table
// of the first row alone, it appends each row's new cells. finish then
// gives the table that rows_with_columns makes of the table of the rows as
// read, from the table made of the extended rows, where that is provably
// the same; the caller otherwise takes the rows as read the ordinary way.
class rows_as_read {
 public:
  // general: the extension by the columns of a table under the rules d
  // (as `general` of rows_with_columns, for the rules of the table).
  using general_under = std::function<Types::Tabment(const Types::Tabment& t, const Types::dtd& d)>;
  rows_as_read(const Syntax::env& e, std::vector<new_column> columns, general_under general);
  ~rows_as_read();
  rows_as_read(const rows_as_read&) = delete;
  rows_as_read& operator=(const rows_as_read&) = delete;

  // Plans the pass at the first row (its cells) of a collection of the
  // symbol and element scheme: false where the pass does not take it.
  bool start(Types::collsym sym, const Types::scheme& elem, const std::vector<Types::Tabment>& cells);
  // Appends the row's new cells: false where the row is not taken.
  bool extend(std::vector<Types::Tabment>& cells);
  // The element scheme of the extended rows.
  Types::scheme elem_scheme() const;
  // The element scheme of the rows as read (those the pass starts at).
  const Types::scheme& read_elem() const;
  // The numbers of the new cells of a row after the first given by the
  // texts of its cells, as a reader that types each column by a base type
  // of its own offers them (types: per cell that type, see
  // Formats::row_request::types), without typing the row, appended to out:
  // where every new cell is worked out from the numbers of the row's cells,
  // each text read an integer or a decimal written plainly of the kind of
  // the first row's cell, and the number is of its column's kind. The rows
  // this pass starts at may hold, after the cells of the texts, the new
  // cells of passes before it: out then holds their numbers in their order,
  // each read as of the kind of the first row's cell. False where the row
  // must be typed and extended.
  bool texts_numbers(const std::vector<std::string_view>& texts, const std::vector<std::string>& types,
                     std::vector<Stroke::row_number>& out);

  // made: the table of the extended rows as the rows as read would make it
  // (under the same tags, of the same symbol, knowing what they knew), a
  // set's or bag's being the tree of their ascending insertion. The table
  // rows_with_columns gives for the table of the rows as read, or none
  // where this cannot tell that it is the same. one_row_too: a table of one
  // row is told too (where the rows as read were more, the caller's own
  // statement takes the table only to know that its new cells are the
  // extension's). later: the rows of made hold as many new cells of passes
  // after this one (extensions that follow, each started at the rows the
  // one before extends) after their own; the check leaves them aside, and
  // the table given then holds them too (its element scheme is this
  // pass's).
  std::optional<Types::Tabment> finish(const Types::Tabment& made, bool one_row_too = false, size_t later = 0);
  // The table of the rows as read, from the table made of the extended
  // rows (where finish cannot tell): each row without its new cells, the
  // rows in their order (a set's or bag's tree that of their ascending
  // insertion, which the extension's walk over them builds alike), under
  // the same tags and knowing what they knew. later: as for finish, the new
  // cells of the passes after this one are taken off too.
  Types::Tabment as_read(const Types::Tabment& made, size_t later = 0) const;
  // Ends the pass where the rows were not all extended.
  void abandon();

 private:
  struct state;
  const Syntax::env& e_;
  const std::vector<new_column> columns_;
  const general_under general_;
  std::unique_ptr<state> st_;
  Types::scheme read_elem_;  // the element scheme of the rows as read
};

}  // namespace Row_columns
