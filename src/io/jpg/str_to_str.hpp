// Byte strings as hexadecimal text, for the diagnostic output of the JPEG
// decoder: every byte as two lower-case hexadecimal digits.
#pragma once

#include <ostream>
#include <string>

namespace Str_to_str {

// One digit: "0".."9", "a".."f"; "-" for a negative d, "#" for d >= 16.
char getchar(int d);
// The digits of n / 16 and n % 16 (both truncated toward zero).
std::string formhex(int n);
// The bytes as formhex pairs joined by one blank.
std::string hexstring(const std::string& s);
std::string bytestring(const std::string& s);
// The two digits of one character.
std::string bytechar(char c);
// Every byte as its pair and a blank, written to out; byteprintln adds a
// line end and flushes.
void byteprint(const std::string& s, std::ostream& out);
void byteprintln(const std::string& s, std::ostream& out);

}  // namespace Str_to_str
