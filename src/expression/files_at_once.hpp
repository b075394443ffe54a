// Expression engine: the two file operands of an operator read at once.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Expression {

// The values of arg1 and arg2, two files of the run, read side by side
// (arg1 on a thread of its own) where both are large files of a table,
// text, data or picture format not read before in the run; both are then
// in the run's file cache. The answer, the failure (the second operand's
// first, as when it is read first), the console text and the cache are
// those of reading arg2 and then arg1. None where they are not such files.
std::optional<std::pair<Types::Tabment, Types::Tabment>> files_at_once(const Syntax::env& e, const Syntax::ex& arg1,
                                                                       const Syntax::ex& arg2);

// How many pairs of files were read so in this process (for tests and
// measurements).
uint64_t file_pairs_read_at_once();

}  // namespace Expression
