// The escaped table text that the table editor posts, read back into a
// Tabment: a scheme table and a data table, each "{" rows "}", rows
// "[" cells "]", cells escaped as the browser's escape() writes them;
// and the table save that writes it as an XML document.
#pragma once

#include <string>

#include "core/types/types.hpp"

namespace Velk_cgi {

// The Tabment of the data table, reshaped by the header rows and by the
// schemes the scheme table names. A cell left empty is no value: its record
// lacks the part, which is optional in every record of its column.
// A text that is not two such tables, or that has more than separators
// after the data table, is refused (Failure naming the place in the text and
// what is wrong).
Types::Tabment esc2tbt(const std::string& text);

// The table save: the table text read and written as an XML document with
// its DTD to `name`, a file of the working directory that the caller has
// checked. The answer is "wrote " and the name; a text that does not read,
// a table that makes no document that reads back, or a failed write leave
// the file as it was and answer the name and the cause.
std::string save_editor_table(const std::string& name, const std::string& text);

// The rules of the table that the table save would write, as its document
// reads back: a META block, one "name ! scheme" a line, from which the edit
// page learns the type each column of the saved file will have. A text that
// the save would refuse answers "not saveable: " and the cause.
std::string saved_rules(const std::string& text);

}  // namespace Velk_cgi
