// Computed columns handed to the restructuring together with the table they
// extend. The gib statement's computed columns (a count, an average, ...)
// are new cells at the end of every row; instead of a whole extended table
// built before the restructuring, the runner hands over the table as it is
// and a row_extension, and the grouping of rows asks for each row's new
// cells while it places the row. So the extended rows live one at a time.
//
// Invariants: the result is the one the restructuring gives for the
// extended table (whole()); where the grouping cannot take the rows, a row
// or a cell is not of the kind the extension takes, or anything fails, the
// restructuring runs again over whole(), which gives the failure where one
// is due. The runner hands it to the restructuring of the statement that
// made it (Stroke::stroke), so it never outlives that statement.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "core/types/types.hpp"

namespace Stroke {

// The rows of one table with their computed cells, row by row.
class row_extension {
 public:
  virtual ~row_extension() = default;
  // Starts a pass over the rows: the element scheme of the extended rows,
  // or nothing when the pass does not take this table.
  virtual std::optional<Types::scheme> open() = 0;
  // The computed cells of the row (of the table, in its order), to follow
  // its own parts; held by the pass until the next row. False where the
  // row or a cell is not of the kind the pass takes.
  virtual bool cells(const Types::Tabment& row, std::span<const Types::Tabment>& out) = 0;
  // Ends the pass (after the last row or when it is given up).
  virtual void close() = 0;
  // The extended table as a whole, as the runner builds it without a pass.
  virtual Types::Tabment whole() = 0;
};

}  // namespace Stroke
