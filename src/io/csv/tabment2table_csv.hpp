// The "csv" form of a Tabment: cells separated by ";", one column per leaf
// value, rows of inner collections indented below their enclosing values.
#pragma once

#include <cstdint>
#include <string>

#include "core/types/types.hpp"
#include "io/text/unsaveable.hpp"

namespace Tabment2table {

// The answer of the form "csv" under the meta mode ("no", "only", "normal";
// any other text counts as "both"). The dtd is accepted and not used. With
// notes, what would not read back as a file is noted there instead of
// refused (see Unsaveable_notes).
std::string tabment2csv(const std::string& meta, const Types::Tabment& t, const Types::dtd& d,
                        Unsaveable_notes* notes = nullptr);

// The header text of a scheme, corrected by correct_sch.
std::string csvstring_of_scheme(const Types::scheme& s);
// A ";" directly followed by "(" becomes "(;"; everything else is copied.
std::string correct_sch(const std::string& s);

// The rows of t: every cell followed by ";", every row ended by a line feed.
std::string content(const Types::Tabment& t);
// n empty cells.
std::string semis(int64_t n);
// The position (from 0) of name among the leaf names of s, -1 when absent.
int64_t semi_nos(const Types::scheme& s, const std::string& name);
// Whether no collection in t holds more than one element.
bool is_flat(const Types::Tabment& t);

}  // namespace Tabment2table
