// A file read for a count of the rows that a selection after it keeps: a
// program that reads a file, selects its rows and counts them has the rows
// tested as they are made and counted, never kept.
#pragma once

#include <optional>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "runvelk/streamed.hpp"

namespace Runvelk::Streamed {

// The read of block[read] and the statements after it where they are a
// selection and its count; nothing for any other form.
std::optional<streamed_read> counted_read_for_next(const Syntax::env& e, const std::vector<Syntax::tree_com>& block,
                                                   size_t read);

}  // namespace Runvelk::Streamed
