// Whether a file text reads back as the table it was written from: the
// last check of every save, after the writers' own refusals of what their
// form cannot carry. The text is read by the reader of its format, as a
// program reads the saved file, and the table read is compared with the
// table written, cell by cell: the names (in upper case, as every read
// table has them), the kinds and texts of the values (decimals to the
// last bit), the order of the elements and, in the forms that keep them,
// the kinds of collections. The outermost tag of either side is no part of
// the comparison: a file's table is named by the file.
//
// Invariants: the check never writes a file and never writes to the
// console (the reader's console lines are dropped); a text that reads back
// equal gives nothing.
#pragma once

#include <optional>
#include <string>

#include "core/types/types.hpp"
#include "io/formats.hpp"

namespace Read_back {

// The first place where `read` differs from `written`, in words ("die
// Zelle A/B liest sich als ... statt als ..."), or nothing where they are
// equal. kinds: whether the kinds of collections count (a form without
// sets and bags reads every collection back as a list).
std::optional<std::string> difference(const Types::Tabment& written, const Types::Tabment& read, bool kinds);

// Whether the text that is saved as the file `name` in the form f reads
// back as t: nothing where it does, else why not, naming the form and the
// reader's failure or the first cell that reads back otherwise.
std::optional<std::string> refusal(const Formats::format& f, const std::string& name, const std::string& text,
                                   const Types::Tabment& t);

}  // namespace Read_back
