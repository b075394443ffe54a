// Column counts and column names by position. A Tabment read as a table has
// its values as columns from left to right, a collection counting with the
// columns of its elements; these functions count them and give the columns
// new names from a flat list of names, position by position (a tuple hands
// each component as many names as it has columns, a collection the whole
// list to every element and to its element scheme). The cross and total
// tables rename repeated column names this way and give them back.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// The columns of a scheme. Fehler "col_no_s **" for MIXE, MIX and
// alternates.
int64_t col_no_s(const Types::scheme& s);
// The columns of a Tabment (a collection with elements counts its first
// element). Fehler "col_no **" for an alternate.
int64_t col_no(const Types::Tabment& t);
// The names given to the columns of a scheme, normalised. Fehler
// "rename_ns_s **" where a name is missing or left over for one column, and
// for Empty_s, MIXE, MIX and alternates.
Types::scheme rename_ns_s(const Types::scheme& s, const std::vector<std::string>& names);
// As rename_ns_s, but a column named by an aggregate keeps its name when no
// single name is left for it.
Types::scheme rerename_ns_s(const Types::scheme& s, const std::vector<std::string>& names);
// The names given to the columns of a Tabment as tags (a number-format tag
// stays inside the new one), normalised. Fehler "rename_ns **" where a name
// is missing or left over for one column, and for alternates.
Types::Tabment rename_ns(const Types::Tabment& t, const std::vector<std::string>& names);
// The names given back: as rename_ns, but a name equal to the base type of
// its value leaves the value untagged, and a value tagged with an aggregate
// name keeps its tag when no single name is left for it. Other parts that
// do not fit are written on standard output with their names before the
// Fehler "rerename_ns **".
Types::Tabment rerename_ns(const Types::Tabment& t, const std::vector<std::string>& names);

}  // namespace Tab_oper
