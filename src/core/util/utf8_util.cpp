// UTF-8 texts: lengths, positions and substrings counted in characters, case
// mapping, validity tests, the character-list form and the conversion from
// ISO 8859-1.
//
// Invariants: each function uses the one byte rule its group names in the
// header; no function reads past the end of its text, whatever bytes it holds.
#include "core/util/utf8_util.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"

namespace Utf8_util {

namespace {

const char* const sub_failure = "String.sub / Bytes.sub";

unsigned char byte_at(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// Counting rule: the bytes 127 to 192 do not start a character.
bool counts_as_start(unsigned char b) { return b < 127 || b > 192; }

// Stepping rule: the length a head byte announces, without looking further.
std::size_t step_length(unsigned char b) {
  if (b < 128) return 1;
  if (b < 224) return 2;
  if (b < 240) return 3;
  return 4;
}

// The character at byte position i by the stepping rule; a character cut
// short by the end of s fails as the substring of a text does.
std::string_view step_char(std::string_view s, std::size_t i) {
  const std::size_t n = step_length(byte_at(s, i));
  if (n > s.size() - i) throw Velk::Invalid_argument(sub_failure);
  return s.substr(i, n);
}

// Calls f on every character of s by the stepping rule.
template <class F>
void for_each_step(std::string_view s, F&& f) {
  for (std::size_t i = 0; i < s.size();) {
    const std::string_view ch = step_char(s, i);
    f(ch);
    i += ch.size();
  }
}

bool is_continuation(unsigned char b) { return b >= 128 && b <= 191; }

bool is_separator(std::string_view ch, const std::vector<std::string>& seps) {
  return std::find(seps.begin(), seps.end(), ch) != seps.end();
}

// The pieces between separators; with sep_text, that text after each piece
// that a separator ended.
std::vector<std::string> split(std::string_view s, const std::vector<std::string>& seps,
                               const std::string* sep_text) {
  std::vector<std::string> pieces;
  std::string current;
  for_each_step(s, [&](std::string_view ch) {
    if (!is_separator(ch, seps)) {
      current.append(ch);
      return;
    }
    pieces.push_back(std::move(current));
    current.clear();
    if (sep_text) pieces.push_back(*sep_text);
  });
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

// The two-byte umlauts and their partners in the other case.
struct Umlaut {
  std::string_view upper, lower;
};
constexpr Umlaut umlauts[] = {{"\xC3\x84", "\xC3\xA4"}, {"\xC3\x96", "\xC3\xB6"},
                              {"\xC3\x9C", "\xC3\xBC"}};

std::string map_case(std::string_view s, bool to_upper) {
  std::string out;
  out.reserve(s.size());
  for_each_step(s, [&](std::string_view ch) {
    if (ch.size() == 1) {
      const char c = ch[0];
      if (to_upper && c >= 'a' && c <= 'z') {
        out.push_back(static_cast<char>(c - 'a' + 'A'));
      } else if (!to_upper && c >= 'A' && c <= 'Z') {
        out.push_back(static_cast<char>(c - 'A' + 'a'));
      } else {
        out.push_back(c);
      }
      return;
    }
    for (const Umlaut& u : umlauts) {
      if (ch == (to_upper ? u.lower : u.upper)) {
        out.append(to_upper ? u.upper : u.lower);
        return;
      }
    }
    out.append(ch);
  });
  return out;
}

[[noreturn]] void raise_not_utf8(std::string_view rest) {
  raise_utf8_error("[UTF8_Util] Error: \"" + std::string(rest) + "\" is not a valid UTF8 String.");
}

// Byte positions where the characters of s start, by the head-byte table,
// with s.size() at the end. Fails as utf8string_from_string does.
std::vector<std::size_t> char_starts(std::string_view s) {
  std::vector<std::size_t> starts;
  std::size_t i = 0;
  while (i < s.size()) {
    starts.push_back(i);
    const int n = utf8_headbyte_length(byte_at(s, i));
    if (n <= 0) raise_not_utf8(s.substr(i));
    if (static_cast<std::size_t>(n) > s.size() - i) throw Velk::Invalid_argument(sub_failure);
    i += static_cast<std::size_t>(n);
  }
  starts.push_back(s.size());
  return starts;
}

// The character range [first, last) that a substring from start of at most
// len characters takes out of count characters.
std::pair<std::size_t, std::size_t> sub_range(std::size_t count, int64_t start, int64_t len) {
  const std::size_t first =
      start <= 0 ? 0 : std::min<std::size_t>(count, static_cast<uint64_t>(start));
  const std::size_t take = len <= 0 ? 0 : std::min<std::size_t>(count - first, static_cast<uint64_t>(len));
  return {first, first + take};
}

}  // namespace

void raise_utf8_error(const std::string& message) { throw Velk::Failure(message); }

int64_t length_unicode(std::string_view s) {
  // Eight bytes at a time where none of them is 127 or above (each then
  // counts); a word that has one is counted byte by byte.
  constexpr uint64_t ones = 0x0101010101010101ULL;
  constexpr uint64_t highs = 0x8080808080808080ULL;
  const auto counted = [](const char* p, size_t n) {
    int64_t c = 0;
    for (size_t i = 0; i < n; ++i) c += counts_as_start(static_cast<unsigned char>(p[i])) ? 1 : 0;
    return c;
  };
  const char* p = s.data();
  size_t n = s.size();
  int64_t count = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    // A byte of 127 or more has its top bit set in w, or in w + 1 (127).
    count += (((w + ones) | w) & highs) == 0 ? 8 : counted(p, 8);
  }
  return count + counted(p, n);
}

int64_t index_unicode(std::string_view s, char c) {
  int64_t count = 0;
  for (const char b : s) {
    if (counts_as_start(static_cast<unsigned char>(b))) ++count;
    if (b == c) return count;
  }
  return count;
}

int64_t rindex_unicode(std::string_view s, char c) {
  int64_t count = 0;
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    if (counts_as_start(static_cast<unsigned char>(*it))) ++count;
    if (*it == c) return count;
  }
  return count;
}

std::string unicode_lowercase(std::string_view s) { return map_case(s, false); }

std::string unicode_uppercase(std::string_view s) { return map_case(s, true); }

std::string strip_nonascii(std::string_view s) {
  std::string out;
  std::copy_if(s.begin(), s.end(), std::back_inserter(out),
               [](char c) { return static_cast<unsigned char>(c) < 128; });
  return out;
}

std::string char_omit_utf8(std::string_view s, std::string_view c) {
  std::string out;
  out.reserve(s.size());
  for_each_step(s, [&](std::string_view ch) {
    if (ch != c) out.append(ch);
  });
  return out;
}

std::vector<std::string> splitoncharlist_utf8(std::string_view s,
                                              const std::vector<std::string>& seps) {
  return split(s, seps, nullptr);
}

std::vector<std::string> splitoncharlist_utf8_sep(std::string_view s,
                                                  const std::vector<std::string>& seps) {
  if (seps.empty()) Raise::hd();
  return split(s, seps, &seps.front());
}

bool is_utf8_codepoint(std::string_view c) {
  if (c.empty() || c.size() > 4) return false;
  const unsigned char head = byte_at(c, 0);
  std::size_t want = 0;
  if (c.size() == 1) return head < 128;
  if (head >= 194 && head <= 223) want = 2;
  else if (head >= 224 && head <= 239) want = 3;
  else if (head >= 240 && head <= 243) want = 4;
  if (want != c.size()) return false;
  for (std::size_t i = 1; i < c.size(); ++i) {
    if (!is_continuation(byte_at(c, i))) return false;
  }
  return true;
}

int utf8_headbyte_length(int byte) {
  if (byte < 0) return -1;
  if (byte <= 127) return 1;
  if (byte <= 191) return 0;
  if (byte <= 193) return -1;
  if (byte <= 223) return 2;
  if (byte <= 239) return 3;
  if (byte <= 243) return 4;
  return -1;
}

bool is_utf8_string(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const int n = utf8_headbyte_length(byte_at(s, i));
    if (n <= 0 || static_cast<std::size_t>(n) > s.size() - i) return false;
    if (!is_utf8_codepoint(s.substr(i, static_cast<std::size_t>(n)))) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

utf8str utf8string_from_string(std::string_view s) {
  const std::vector<std::size_t> starts = char_starts(s);
  utf8str u;
  u.chars.reserve(starts.size() - 1);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    u.chars.push_back({std::string(s.substr(starts[k], starts[k + 1] - starts[k]))});
  }
  return u;
}

std::string string_from_utf8string(const utf8str& u) {
  std::string out;
  for (const utf8ch& ch : u.chars) out += ch.text;
  return out;
}

utf8str utf8ccs(const utf8ch& ch, const utf8str& u) {
  utf8str out;
  out.chars.reserve(u.chars.size() + 1);
  out.chars.push_back(ch);
  out.chars.insert(out.chars.end(), u.chars.begin(), u.chars.end());
  return out;
}

const std::vector<utf8ch>& utf8str_inner(const utf8str& u) { return u.chars; }

const std::string& utf8ch_inner(const utf8ch& ch) { return ch.text; }

std::vector<utf8ch> utf8sub_(const std::vector<utf8ch>& chars, int64_t start, int64_t len) {
  const auto [first, last] = sub_range(chars.size(), start, len);
  return {chars.begin() + static_cast<std::ptrdiff_t>(first),
          chars.begin() + static_cast<std::ptrdiff_t>(last)};
}

utf8str utf8sub(const utf8str& u, int64_t start, int64_t len) {
  return {utf8sub_(u.chars, start, len)};
}

std::string strUTF8sub(std::string_view s, int64_t start, int64_t len) {
  // The whole text is checked, also beyond the part taken, as its
  // character-list form would be.
  const std::vector<std::size_t> starts = char_starts(s);
  const auto [first, last] = sub_range(starts.size() - 1, start, len);
  return std::string(s.substr(starts[first], starts[last] - starts[first]));
}

std::string utf8string_from_ansi_string(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 128) {
      out.push_back(c);
    } else if (b < 192) {
      out.push_back(static_cast<char>(194));
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(195));
      out.push_back(static_cast<char>(b - 64));
    }
  }
  return out;
}

int64_t indexUTF8_minus(std::string_view s) {
  const std::size_t p = s.find('-');
  return p == std::string_view::npos ? -1 : static_cast<int64_t>(p);
}

}  // namespace Utf8_util
