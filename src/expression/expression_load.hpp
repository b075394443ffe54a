// Expression engine: the choice of a table reader by the end of a file name.
#pragma once

#include <string>

#include "io/formats.hpp"

namespace Expression {

// A format that reads files, as the table of formats names it.
using reader_kind = Formats::id;

// The reader for a file name: first by its last three characters, then by
// its last four, ASCII letters compared without case. `entry` names the
// loading function in the failure for an unknown ending ("load_file_by_name"
// or "load_file_by_content"); a name too short for the test fails as an
// invalid argument.
reader_kind reader_of(const std::string& name, const std::string& entry);

// load_file_by_name with what the statement after the read asks of the
// file's rows, for a format whose reader takes them one by one (else the
// file is read as always, and the request is not used).
Types::Tabment load_file_rows(const std::string& name, Formats::row_request& request);

}  // namespace Expression
