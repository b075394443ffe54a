// The hierarchical sequence text of a Tabment (output forms "hsq" and
// "hsqh", and the data lines of saved ".hsq" files): one line per record,
// indented by its nesting level, values separated by single blanks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/types/types.hpp"
#include "io/text/unsaveable.hpp"

namespace Tabment2table {

// The answer of the forms "hsq" (horizontal false) and "hsqh" (true) under
// the meta mode "no", "only", "normal" or "both" (any other text counts as
// "both"). The width and the dtd are accepted and not used. With notes,
// what would not read back as a file is noted there instead of refused (see
// Unsaveable_notes).
std::string tabment2hsq(bool horizontal, int64_t width, const std::string& meta,
                        const Types::Tabment& t, const Types::dtd& d, Unsaveable_notes* notes = nullptr);

// The data lines of t, each beginning with its line feed, not trimmed.
std::string segmentsstr(bool horizontal, const Types::Tabment& t);

// The content of a .hsq (.hsqh) file of t, which the reader reads back as
// t: its scheme line and its data lines where they carry it, else its META
// block (as the client saves the answer of meta mode "both") and its data
// lines, from which the reader builds t with the types and the tags of
// its rules.
std::string hsq_file_text(bool horizontal, const Types::Tabment& t);
// The same text handed to put piece by piece as it is made (a large table's
// rows in pieces of a few hundred kilobytes), so that it need not be held
// whole. A refusal may come after the first pieces (a text with a line
// end in a later row): the caller then drops what it was given.
void hsq_file_write(bool horizontal, const Types::Tabment& t, const std::function<void(std::string_view)>& put);

// Whether some true collection in the scheme s holds rows of collections
// only, an optional single value among them ("A?,Bl m"): such rows are told
// apart by that value, while a restructuring by names, which groups rows by
// their values, would take them all into one. The writer and the reader of
// the text keep them place by place.
bool holds_optional_keyed(const Types::scheme& s);

// Whether a true collection in the scheme s holds true collections ("Am m"):
// a restructuring by names, which groups inner elements by the values
// beside them, would give each inner element a collection of its own (or
// all of them one), as there are no such values. The writer and the reader
// of the text keep them place by place.
bool holds_collections_of_collections(const Types::scheme& s);

}  // namespace Tabment2table
