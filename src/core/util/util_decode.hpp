// Decoding of request bodies: form decoding, line-end normalisation and
// reading a text line by line. Positions count bytes from 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Util {

// Position of the first line end ("\r\n", "\r" or "\n") at or after start and
// the position just after it; (-1, length of text) when there is none or
// start lies outside the text.
std::pair<int64_t, int64_t> findNL(std::string_view text, int64_t start);

// The position where the next line begins (-1 when the text ended without a
// line end) and the line from start, without its line end. A start below 0
// or beyond the length fails with Invalid_argument.
std::pair<int64_t, std::string> readlineFromString(std::string_view text, int64_t start);

// Undoes a browser's form encoding: "+" is a blank, "%" and two hex digits
// the byte they name. A "%" with fewer than two bytes after it fails with
// Invalid_argument, one with bytes that are no hex number with Failure.
std::string urldecoding(std::string_view text);

// Every line break as a single line feed: "\r\n" and a lone "\r" become
// "\n", a "\r" at the very end is dropped.
std::string normal_linebreak(std::string_view text);

}  // namespace Util
