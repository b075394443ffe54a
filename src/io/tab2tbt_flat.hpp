// The one-pass reader of the commonest table text: a collection of rows of
// single named values ("NAME,CITY,SIZE l", "KEY l"). The general reader cuts
// every row into cells, feeds it level by level into a table under
// construction, takes the column numbers off and types every cell in a
// second walk; for this form all of that comes to one typed row per line,
// which this reader builds straight away, each cell's text read once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/types/types.hpp"

namespace Tab2tbt::flat {

// Whether the scheme line's scheme is of the form this reader takes.
bool takes(const Types::scheme& s, bool tabh);

// The rows of the body (which starts with the line end of the scheme line) as
// the general reader types them without META rules, before the collection
// symbols of the scheme are given: the list of the rows, in line order, with
// the element scheme the typing gives it. Nothing for a body without rows;
// the general reader answers that case. z is the trimmed scheme line.
std::optional<Types::Tabment> read(const Types::scheme& s, const std::string& z, std::string_view body);

}  // namespace Tab2tbt::flat
