// Text helpers shared by the table file readers: whole-file reading, the
// META block split and its rules, and cutting characters off a name.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "core/value/base_kind.hpp"

namespace Tab2tbt::text {

// Where a reading stands, for its refusals: the file read (or the kind of
// text given: "TAB-Text", "HSQ-Text", ...) and the number of a line of it,
// counted from 1.
struct place {
  std::string source;
  int64_t line = 0;
};
// The text of a refusal: "source, Zeile n: cause"; the cause alone without
// a place.
std::string refusal(const place* at, const std::string& cause);
// Fails with the refusal: a Read_failure::refusal at the place, a Fehler of
// the cause alone without one.
[[noreturn]] void refuse(const place* at, const std::string& cause);
// The scheme of a scheme line, or of the right side of the META rule whose
// line is `rule`; one the scheme reader cannot read is refused at the place
// with what it could not read (without a place, the reader's failure
// passes as it is).
Types::scheme scheme_of(const std::string& s, const place* at, const std::string& rule = {});
// The place of the rule named n in a META content whose first line (the
// rest of the line of "<META!") is the line of at; the line of at itself
// when no rule has that name. Nothing without a place.
std::optional<place> rule_place(const place* at, const std::string& header, const std::string& n);
// The number of line ends in a text.
int64_t line_ends(std::string_view s);

// The whole file, byte for byte; Sys_error naming the file when it cannot be
// opened.
std::string file2string(const std::string& name);
// (header text, body text) of a text, carriage returns removed: the META
// content and what follows "!META>" and one more character, or the first
// line and the rest.
std::pair<std::string, std::string> metacommaprim(const std::string& x);
// The same in place: x loses its carriage returns and its header text,
// which is returned, and keeps the body text (no copy of a large text).
std::string take_header(std::string& x);
// The header as take_header gives it, the text left whole but for its
// carriage returns; from: where the body begins.
std::string header_at(std::string& x, size_t& from);
// The rules of a META content: "NAME NAME ! scheme" per line. at: the
// place of its first line (the line of "<META!"), where a rule whose scheme
// cannot be read is refused, at its own line.
Types::dtd meta2ttd(const std::string& header, const place* at = nullptr);
// Refuses rules that name each other so often that the schemes they give
// when written out grow beyond any table (twice per rule is enough for
// that): Fehler "Die META-Regeln ergeben ein zu grosses Schema (R)" with R
// the first rule that does, at its place (header: the META content whose
// first line is at's line).
void check_meta_size(const Types::dtd& d, const std::string& header = "", const place* at = nullptr);
// Whether a character is one that trim_cell takes off: a blank, tab, line
// end, carriage return or form feed.
inline bool blank_char(char c) {
  constexpr uint64_t blanks = (uint64_t{1} << ' ') | (uint64_t{1} << '\t') | (uint64_t{1} << '\n') |
                              (uint64_t{1} << '\r') | (uint64_t{1} << '\f');
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((blanks >> u) & 1) != 0;
}
// The text without blanks, tabs, line ends, carriage returns and form feeds
// at both ends (a table cell).
inline std::string_view trim_cell(std::string_view s) {
  const auto blank = blank_char;
  size_t a = 0;
  size_t b = s.size();
  while (a < b && blank(s[a])) ++a;
  // A cell's padding: the spaces at the end of its last eight bytes told at
  // once (the last byte the highest), then any other blank one at a time.
  // The eight bytes may reach before a: the first byte kept is no blank,
  // so the spaces counted end above it.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t spaces = 0x2020202020202020ULL;
    while (b > a && b >= 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + b - 8, 8);
      const uint64_t x = w ^ spaces;
      if (x != 0) {
        b -= static_cast<size_t>(std::countl_zero(x)) / 8;
        break;
      }
      b -= 8;
    }
  }
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}
// Whether the table text writes the text of a cell in double quotes (its
// double quotes doubled): when it is empty, has a blank, tab or line end at
// either end, or begins with a double quote, as trimming and the empty cell
// would otherwise lose or change it; and the text "_", which in the cell of
// an optional value that keys its row marks the row's start with the value
// absent.
bool cell_needs_quotes(std::string_view text);
// The key columns of the rows of a scheme line (its names numbered from 1
// in order): per column, whether the reader takes an empty cell in it for
// the continuation of the row before (and "_" in it, where it is an
// optional value's, for the start of a row without that value). Index 0 is
// unused.
std::vector<char> key_columns(const Types::scheme& line);
// The text of a trimmed cell written in double quotes, into inner: only when
// the cell is one double-quoted text whose double quotes inside are doubled
// and whose text needs the quotes. Every other cell stands for itself, so
// that a cell that merely holds quotes reads as it always did.
bool quoted_cell(std::string_view cell, std::string& inner);
// The value of the text of a named cell under a base type name
// (typed_value), where a word may also be empty or blank: only a cell in
// double quotes gives such a text, and the empty word is a word the system
// itself makes.
Types::value cell_value(const std::string& text, const std::string& type);
// text2value; named: the cell's column has a name of its own (not that of
// its type), and then an integer's text under PZAHL (the rule of a name
// whose numbers are integers among decimals) is that integer: the table
// texts write a decimal with its point ("10."), an integer without ("10").
Types::value typed_value(const std::string& text, const std::string& type, bool named);
// The base types whose cells the readers type most, told once per column
// so that a cell is typed by its column's type without naming it again.
using Value_util::base_kind;
using Value_util::base_kind_of;
// typed_value of the text under the type (of that kind), read straight from
// the text's bytes where it is a plain integer, decimal, word or text: the
// same value, without a copy of a number's text.
Types::value typed_value(std::string_view text, base_kind kind, const std::string& type, bool named);
// The byte where a text stops being UTF-8 (the first byte of the first
// character that is none), npos where it is all characters. The table
// texts read a head byte and its continuation bytes as a character;
// strict also refuses what other programs refuse of UTF-8 (a character
// written longer than it needs, a surrogate, one beyond U+10FFFF).
size_t utf8_fault_at(std::string_view s, bool strict = false);
// The cause in words of the fault at that byte: "kein gueltiges UTF-8
// (Byte 0x80 an Stelle 5)", the place counted in bytes from 1.
std::string utf8_fault(std::string_view s, size_t at);
// The beginning of the refusal of a line that is not UTF-8.
constexpr const char* not_utf8_line = "die Zeile ist kein gueltiges UTF-8";
// Refuses a line that is not UTF-8 ("die Zeile ist kein gueltiges UTF-8
// (...)"), at the place where one is given (refuse).
void check_utf8(std::string_view line, const place* at = nullptr);
// The character positions of a text as byte offsets, one per character and
// one for the end.
std::vector<size_t> char_offsets(std::string_view s);
// The column starts (in characters) of the header names in the scheme line:
// each name at its first occurrence at or after the end of the previous one;
// Fehler when a name is missing, at the scheme line's place when given.
std::vector<size_t> column_starts(const std::string& z, const std::vector<std::string>& headers,
                                  const place* at = nullptr);
// The words of a cell of a one-name list column (.tabh): the pieces between
// blanks; a piece in double quotes (its double quotes doubled) is one word,
// blanks included, without the quotes.
std::vector<std::string> cell_words(std::string_view txt);
// Number of characters (UTF-8 code points) of a text.
int64_t char_count(const std::string& s);
// The text without its last n characters; Invalid_argument when shorter.
std::string drop_last_chars(const std::string& s, int64_t n);

}  // namespace Tab2tbt::text
