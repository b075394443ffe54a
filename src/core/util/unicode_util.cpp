// Tests of single characters (ASCII, UTF-8 code points) and of texts of
// letters and dots.
//
// Invariants: pure functions of their arguments; no test reads past the end
// of its text.
#include "core/util/unicode_util.hpp"

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"
#include "core/util/utf8_util.hpp"

namespace Unicode_util {

bool is_utf8_ascii(std::string_view s) {
  return s.size() == 1 && static_cast<unsigned char>(s[0]) < 128;
}

bool is_ascii_letterdot(int byte) { return (byte >= 'a' && byte <= 'z') || byte == '.'; }

bool is_utf8_codepoint(std::string_view c) { return Utf8_util::is_utf8_codepoint(c); }

int utf8_headbyte_length(int byte) { return Utf8_util::utf8_headbyte_length(byte); }

bool is_string_utf8_letter_dot(std::string_view s) {
  // Every character up to the first byte that starts none is looked at, so
  // a character cut short there fails even after one that passes.
  bool passed = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const int n = utf8_headbyte_length(static_cast<unsigned char>(s[i]));
    if (n <= 0) break;
    const std::size_t len = static_cast<std::size_t>(n);
    if (len > s.size() - i) Raise::sub();
    const std::string_view ch = s.substr(i, len);
    passed = passed || (len == 1 ? is_ascii_letterdot(static_cast<unsigned char>(ch[0]))
                                 : is_utf8_codepoint(ch));
    i += len;
  }
  return passed;
}

}  // namespace Unicode_util
