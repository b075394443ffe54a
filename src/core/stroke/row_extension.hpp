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
// is due. The hand-over is for the next restructuring on this thread and is
// taken back by it whatever the table (take_over), so it never outlives the
// statement that made it.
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

// Hands over the extension of the rows of source (a collection, or a tag
// around one) for the next restructuring on this thread; one handed over
// before is dropped.
void hand_over(const Types::Tabment& source, std::shared_ptr<row_extension> rows);
// Takes back what was handed over (nothing is left afterwards): the
// extension when it was handed over for t itself, else nothing.
std::shared_ptr<row_extension> take_over(const Types::Tabment& t);

// Held by the statement that hands over: when it ends, by a failure too,
// whatever it handed over and no restructuring took is dropped, so that
// no later run on this thread meets it (a table of the .ram registry is the
// same node in every run).
struct hand_over_scope {
  hand_over_scope() = default;
  hand_over_scope(const hand_over_scope&) = delete;
  hand_over_scope& operator=(const hand_over_scope&) = delete;
  ~hand_over_scope();
};

}  // namespace Stroke
