// Tests of single characters and of texts of letters and dots.
#pragma once

#include <string_view>

namespace Unicode_util {

// True when s is exactly one byte below 128.
bool is_utf8_ascii(std::string_view s);
// True for a to z and for ".".
bool is_ascii_letterdot(int byte);
// True when c is one valid character (the test of Utf8_util).
bool is_utf8_codepoint(std::string_view c);
// The head-byte table of Utf8_util.
int utf8_headbyte_length(int byte);
// True when, before the first byte that starts no character, s holds a
// lower-case ASCII letter, a dot or a valid character of several bytes.
// A character cut short by the end of s fails with Invalid_argument.
bool is_string_utf8_letter_dot(std::string_view s);

}  // namespace Unicode_util
