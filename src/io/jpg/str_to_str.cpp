// The hexadecimal byte printers.
#include "io/jpg/str_to_str.hpp"

namespace Str_to_str {

// Marks digits out of range instead of failing, so formhex always yields two characters.
char getchar(int d) {
  if (d < 0) return '-';
  if (d < 10) return static_cast<char>('0' + d);
  if (d < 16) return static_cast<char>('a' + d - 10);
  return '#';
}

// Meant for 0 to 255: 256 gives "#0" and -1 gives "0-".
std::string formhex(int n) { return {getchar(n / 16), getchar(n % 16)}; }

std::string hexstring(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i > 0) out += ' ';
    // Without the cast a byte 0xff could arrive as -1 and print as "0-" instead of "ff".
    out += formhex(static_cast<unsigned char>(s[i]));
  }
  return out;
}

std::string bytestring(const std::string& s) { return hexstring(s); }

std::string bytechar(char c) { return bytestring(std::string(1, c)); }

void byteprint(const std::string& s, std::ostream& out) {
  for (const char c : s) out << formhex(static_cast<unsigned char>(c)) << ' ';
}

void byteprintln(const std::string& s, std::ostream& out) {
  byteprint(s, out);
  out << std::endl;
}

}  // namespace Str_to_str
