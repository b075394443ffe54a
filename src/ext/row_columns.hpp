// New columns over a table of rows of single values, computed in one pass
// over the rows: the extension statement's one column and the computed
// columns of gib, without the general walk of the extension.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/stroke/row_extension.hpp"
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

}  // namespace Row_columns
