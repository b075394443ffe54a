// Statements over a file's rows as they are read: a program that reads a
// table file and then selects its rows, or groups them into aggregates
// (sums, counts, averages, maxima, ...), has the rows that cannot change
// the answer dropped while the file is read (their aggregates kept aside),
// so that the table is never built whole.
//
// One shape: plan (the two statements, the file and the condition of the
// selection or the target of the gib are of a form the pass may take), pass
// (the file read with a row test), give up (any other shape, a file whose
// reader keeps every row, or rows the test cannot take run the general
// way). The statement then runs as always on what was read: its answer, its
// failures and the rules it hands on are those of the whole table.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/stroke/row_groups.hpp"
#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Runvelk::Streamed {

// A read of a file that keeps of its rows what the statement after it
// needs: read, the statement `read` as it is run; then, where set, the way
// the statement after it is run: from the statement's own run (next) over
// a table, which it asks once over the table read or, where it gives up,
// again over the whole table.
// later: the ways of the statements after that one, in their order (a
// selection's rows fed on to the gib after it).
struct streamed_read {
  using step =
      std::function<Types::Tabment(const Types::Tabment& cur, const std::function<Types::Tabment(const Types::Tabment&)>& next)>;
  std::function<Types::Tabment(const Types::Tabment&)> read;
  step then;
  std::vector<step> later;
};

// The plan of the gib statement as the one-pass grouping of the rows of the
// file, or nothing for any other gib.
std::optional<Stroke::group_plan> plan_groups(const Syntax::tc_stroke_r& g, const std::string& file);

// The file read by the statement `read` when the statement after it, next,
// is a selection whose rows may be tested as they are read, or a gib that
// groups the rows by key columns (or none) into its aggregates: the table
// as `read` gives it with the rows dropped that the selection would drop,
// or with the first row of each key (the gib over it then gets each key's
// aggregates of all its rows). A selection followed by such a gib has the
// rows the selection keeps grouped as they are read (the selection then
// runs over the table read, the gib gives the groups' answer). Nothing when
// the pair is not of that form
// (the caller runs both the ordinary way). block: the program's
// statements, of which `read` is one; the file must be read nowhere else in
// them, as the table read here is not kept for later reads.
std::optional<streamed_read> file_read_for_next(const Syntax::env& e, const std::vector<Syntax::tree_com>& block,
                                                size_t read);

}  // namespace Runvelk::Streamed
