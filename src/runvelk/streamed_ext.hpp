// A file read for the extension after it: a program that reads a file and
// then adds computed columns to its rows has the rows extended as they are
// read, so that the table is built once.
#pragma once

#include <optional>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "runvelk/streamed.hpp"

namespace Runvelk::Streamed {

// The read of block[read] where the statement after it is an extension the
// rows may take as they are read; nothing for any other form.
std::optional<streamed_read> extended_read_for_next(const Syntax::env& e, const std::vector<Syntax::tree_com>& block,
                                                    size_t read);

}  // namespace Runvelk::Streamed
