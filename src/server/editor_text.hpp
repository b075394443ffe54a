// The escaped table text that the table editor posts, read back into a
// Tabment: a scheme table and a data table, each "{" rows "}", rows
// "[" cells "]", cells escaped as the browser's escape() writes them.
#pragma once

#include <string>

#include "core/types/types.hpp"

namespace Velk_cgi {

// The Tabment of the data table, reshaped by the header rows and by the
// schemes the scheme table names.
Types::Tabment esc2tbt(const std::string& text);

}  // namespace Velk_cgi
