// New columns over a table of rows of single values, computed in one pass
// over the rows: the extension statement's one column and the computed
// columns of gib, without the general walk of the extension.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Runvelk {

// A new column: its name and the expression computed at each row.
struct new_column {
  std::string name;
  Types::ex expr;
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
std::optional<Types::Tabment> rows_with_columns(const Types::env& e, const Types::Tabment& t,
                                                const Types::dtd& d, const std::vector<new_column>& columns,
                                                const std::function<Types::Tabment(const Types::Tabment&)>& general);

}  // namespace Runvelk
