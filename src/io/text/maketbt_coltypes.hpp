// Column type maps of the table readers: the type of a column from its cell
// texts, the types a META block declares, type-tag removal, and the
// three-digit column numbering (and its removal) of the .tab reader.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Maketbt {

// The distinct suggested base type names of a column's cells (text or word
// values, bare or under one tag), each at the place of its last occurrence.
// Another cell is printed and fails with Fehler "<ele_types>".
std::vector<std::string> ele_types(const std::vector<Types::Tabment>& cells);
// The one type name under which all the listed types can be read.
std::string final_typ(const std::vector<std::string>& types);
// True when every name is numeric (ZAHL, PZAHL, RATIO, BAR).
bool is_zahl(const std::vector<std::string>& types);

// Rule name -> first name of its scheme, for the rules that name base types
// only. A rule whose scheme names nothing fails with Failure "hd".
std::map<std::string, std::string> meta2TypeMapeinfach(const Types::dtd& d);
// Name -> sample value of the type after "!" on each line of a META text.
std::map<std::string, Types::value> meta2TypeMap(const std::string& text);

// Type tags (a base type name or MIXE) around a single value removed. A set
// or bag whose contents are a list not in the Tabment order (rows in the
// order of a file's lines) comes back ordered, a set without duplicates.
Types::Tabment removeTag0(const Types::Tabment& t);

// Whether rows, in their order, may stand as the contents of a collection of
// symbol c: always for the symbols that keep their order; for a bag when the
// rows ascend in the Tabment order, for a set when they strictly ascend.
bool in_collection_order(Types::collsym c, const std::vector<Types::Tabment>& rows);

// Numbers every name of t with its column ("001NAME"); untagged values get a
// numbered type tag.
Types::Tabment colutab(const Types::Tabment& t);
// Takes the column numbers off again: every name loses its first three
// characters, and a numbered type tag around a value disappears.
Types::Tabment ohne3_t(const Types::Tabment& t);
Types::scheme ohne3_s(const Types::scheme& s);

// Every text value turned into the value its text suggests; type tags
// dropped.
Types::Tabment text2originaltype_t(const Types::Tabment& t);
// Values under WORT in the scheme turned into words.
Types::Tabment correct2wort(const Types::scheme& s, const Types::Tabment& t);
// Every tag removed except tags around a value and tags named RGB...
Types::Tabment untag_all_but_rgb_t(const Types::Tabment& t);

}  // namespace Maketbt
