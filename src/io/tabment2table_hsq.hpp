// The hierarchical sequence text of a Tabment (output forms "hsq" and
// "hsqh", and the data lines of saved ".hsq" files): one line per record,
// indented by its nesting level, values separated by single blanks.
#pragma once

#include <cstdint>
#include <string>

#include "core/types/types.hpp"

namespace Tabment2table {

// The answer of the forms "hsq" (horizontal false) and "hsqh" (true) under
// the meta mode "no", "only", "normal" or "both" (any other text counts as
// "both"). The width and the dtd are accepted and not used.
std::string tabment2hsq(bool horizontal, int64_t width, const std::string& meta,
                        const Types::Tabment& t, const Types::dtd& d);

// The data lines of t, each beginning with its line feed, not trimmed.
std::string segmentsstr(bool horizontal, const Types::Tabment& t);

}  // namespace Tabment2table
