// The client's save of a table file: what the server checks of the text it
// is asked to write (see velk_cgi_file.cpp).
#pragma once

#include <optional>
#include <string>

namespace Velk_cgi_file {

// Why the text that the client saves as the file `name` would not read back
// as a table file of the name's form ("Not saved: ..."), or nothing: it
// reads, or the name is no table file (a program, a page of the client).
// The text is read as the program would read the file; nothing is written
// and nothing goes to the console.
std::optional<std::string> table_text_refusal(const std::string& name, const std::string& text);

}  // namespace Velk_cgi_file
