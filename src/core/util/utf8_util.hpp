// Texts as UTF-8: lengths, positions and substrings counted in characters,
// the case mapping of ASCII and the German umlauts, validity tests, the
// character-list form and the conversion from ISO 8859-1 texts.
//
// Three byte rules are in use and they differ on purpose:
// - counting (length_unicode, index_unicode, rindex_unicode): a byte starts a
//   character when it is below 127 or above 192;
// - stepping (case mapping, char_omit_utf8, the split functions): a head byte
//   below 128 gives 1 byte, below 224 2, below 240 3, otherwise 4;
// - head-byte table (utf8_headbyte_length): the validity tests, the
//   character-list form and the conversion from 8-bit texts.
// No function reads past the end of its text, whatever bytes it holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Utf8_util {

// One character: the text of its bytes.
struct utf8ch {
  std::string text;
  bool operator==(const utf8ch&) const = default;
};

// The character-list form of a text, characters in text order.
struct utf8str {
  std::vector<utf8ch> chars;
  bool operator==(const utf8str&) const = default;
};

// Raises Failure with the message.
[[noreturn]] void raise_utf8_error(const std::string& message);

// Number of bytes of s that count as character starts (counting rule).
int64_t length_unicode(std::string_view s);
// Position (from 1) of the first character holding the byte c; the character
// count of s when c does not occur.
int64_t index_unicode(std::string_view s, char c);
// Position of the last character holding c, counted from the end (the last
// character is 1); the character count of s when c does not occur.
int64_t rindex_unicode(std::string_view s, char c);

// A to Z lowered, "Ä" "Ö" "Ü" to "ä" "ö" "ü"; every other character kept.
std::string unicode_lowercase(std::string_view s);
// a to z raised, "ä" "ö" "ü" to "Ä" "Ö" "Ü"; every other character kept.
std::string unicode_uppercase(std::string_view s);
// The bytes of s below 128, in order.
std::string strip_nonascii(std::string_view s);
// s without every character equal to the text c.
std::string char_omit_utf8(std::string_view s, std::string_view c);

// The pieces of s between the characters that equal one of the separators;
// a last empty piece is dropped.
std::vector<std::string> splitoncharlist_utf8(std::string_view s,
                                              const std::vector<std::string>& seps);
// As splitoncharlist_utf8, with the first separator of the list put between
// the pieces wherever any separator was found. An empty list fails with
// Failure "hd".
std::vector<std::string> splitoncharlist_utf8_sep(std::string_view s,
                                                  const std::vector<std::string>& seps);

// True when c is one valid character of 1 to 4 bytes.
bool is_utf8_codepoint(std::string_view c);
// Length announced by a head byte: 1, 2, 3 or 4; 0 for a continuation byte;
// -1 for a byte that never starts a character.
int utf8_headbyte_length(int byte);
// True when s is a sequence of valid characters (the empty text included).
bool is_utf8_string(std::string_view s);

// The character-list form of s. A byte that starts no character fails with
// Failure; a character cut short by the end of s fails with Invalid_argument.
utf8str utf8string_from_string(std::string_view s);
std::string string_from_utf8string(const utf8str& u);
// u with ch in front.
utf8str utf8ccs(const utf8ch& ch, const utf8str& u);
const std::vector<utf8ch>& utf8str_inner(const utf8str& u);
const std::string& utf8ch_inner(const utf8ch& ch);

// At most len characters from position start (from 0); never fails.
std::vector<utf8ch> utf8sub_(const std::vector<utf8ch>& chars, int64_t start, int64_t len);
utf8str utf8sub(const utf8str& u, int64_t start, int64_t len);
// The substring of s of at most len characters from character position
// start; fails as utf8string_from_string does for a text that is not UTF-8.
std::string strUTF8sub(std::string_view s, int64_t start, int64_t len);

// s read as ISO 8859-1 and written as UTF-8.
std::string utf8string_from_ansi_string(std::string_view s);
// Byte position of the first "-" in s, -1 when there is none.
int64_t indexUTF8_minus(std::string_view s);

}  // namespace Utf8_util
