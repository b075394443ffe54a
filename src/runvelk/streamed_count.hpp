// A file read for a count of the rows that a selection after it keeps: a
// program that reads a picture and selects its pixels by their places gets
// the selection's answer as a list that knows its count, found from the
// places of the pixels, and makes its elements only when they are asked
// for: a count after it never makes them.
#pragma once

#include <optional>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "runvelk/streamed.hpp"

namespace Runvelk::Streamed {

// The read of block[read] and the selection after it where the file is a
// picture and the condition compares the pixels' X and Y with numbers;
// nothing for any other form.
std::optional<streamed_read> counted_read_for_next(const Syntax::env& e, const std::vector<Syntax::tree_com>& block,
                                                   size_t read);

}  // namespace Runvelk::Streamed
