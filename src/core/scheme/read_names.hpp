// The names that readers take from outside data (JSON member names, CSV
// header cells, XML element names, a file's name as the tag of its table),
// and the one rule that keeps them apart from the names the model reads
// otherwise:
//
// - A name that, as the tables have it (its ASCII letters in upper case), is
//   one of TEXT, ZAHL, PZAHL, RATIO, BOOL, WORT, ONR, BAR, MIXE, MIX and
//   TABMENT would be read as that base type in every rule and table header,
//   so it gets a trailing "_" ("text" -> TEXT_, "Zahl" -> ZAHL_), and a
//   further "_" as long as the name is one the same table has already
//   (a column "text" beside a column "text_" becomes TEXT__).
// - A name that is a number format tag (_ROUND2, _APO3) would format the
//   numbers below it instead of naming them, so it gets a trailing "_" the
//   same way (a JSON key "_round1" becomes _ROUND1_).
// - A column whose name an earlier column of the same header has already
//   (as the tables have it: "a;a;A") would be a second part of one name,
//   which a program cannot reach, so it gets "_" by the same rule (A, A_,
//   A__).
// - A table tagged with its file's name whose tag is also a name inside it
//   (city.csv with a column "city") would have one rule for two parts, so
//   the table's tag gets a trailing "_" (CITY_), as many as it takes to be
//   a name of its own; the names inside stay.
//
// Names ending in "_" read in the language like every other name, so a
// program names such a column as the rule names it (gib TEXT_).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/types.hpp"

namespace Read_names {

// Whether the name, in upper case, is a base type name or TABMENT.
bool is_reserved(std::string_view name);
// The place of such a name among the reserved names (0 to reserved_count
// - 1), or -1: for readers that keep something per reserved name.
inline constexpr int reserved_count = 11;
int reserved_index(std::string_view name);

// Whether two names are one name of the tables (equal in upper case).
bool same_name(std::string_view a, std::string_view b);

// Whether a reader renames the name: a reserved name or a format tag.
bool is_marked_on_reading(std::string_view name);

// The name a reader gives a name of outside data: the name itself, or for
// a reserved name or a format tag the name with as many "_" appended (at
// least one) as it takes for `taken` to answer false (a null `taken` takes
// nothing).
std::string outside_name(std::string name, const std::function<bool(std::string_view)>& taken = nullptr);

// The names of the columns of one header as a reader gives them: each
// reserved name, and each name that an earlier column has, with "_"
// appended until it meets none of the names given and none given to the
// columns before it.
std::vector<std::string> outside_names(std::vector<std::string> names);

// Whether the name is a tag or scheme name anywhere inside t (in upper case).
bool has_name(const Types::Tabment& t, std::string_view name);

// A table read from a file: where t is a Tag0 whose name is reserved or is
// also a name inside it, the same Tag0 under its name with "_" appended
// until it is neither; t itself otherwise.
Types::Tabment named_table(const Types::Tabment& t);

}  // namespace Read_names
