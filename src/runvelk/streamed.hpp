// Statements over a file's rows as they are read: a program that reads a
// table file and then selects its rows, or groups them summing columns, has
// the rows that cannot change the answer dropped while the file is read, so
// that the table is never built whole.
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

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Runvelk::Streamed {

// The file read by the statement `read` when the statement after it, next,
// is a selection whose rows may be tested as they are read, or a gib that
// sums the rows of each key: the table as `read` gives it with the rows
// dropped that the selection would drop, or with the rows of each key
// summed into its first one. Nothing when the pair is not of that form (the
// caller runs `read` the ordinary way). block: the program's statements, of
// which `read` is one; the file must be read nowhere else in them, as the
// table read here is not kept for later reads.
std::optional<std::function<Types::Tabment(const Types::Tabment&)>> file_read_for_next(
    const Syntax::env& e, const std::vector<Syntax::tree_com>& block, size_t read);

// While one lives, no statement streams on this thread (for comparing both
// ways).
class general_only {
 public:
  general_only();
  ~general_only();
  general_only(const general_only&) = delete;
  general_only& operator=(const general_only&) = delete;

 private:
  bool before_;
};

}  // namespace Runvelk::Streamed
