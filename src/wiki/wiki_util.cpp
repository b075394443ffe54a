// Page-title and name normalisation of the wiki corpus.
#include "wiki/wiki_util.hpp"

#include <string_view>
#include <utility>

#include "core/util/utf8_util.hpp"

namespace Wiki_util {

namespace {

// Every non-overlapping occurrence of `from`, left to right, replaced.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // The text searched for must not be empty: an empty one would match at the same place forever. A
  // text without a match goes back as it came, before any second buffer is built.
  std::size_t hit = s.find(from);
  if (hit == std::string::npos) return s;
  std::string r;
  r.reserve(s.size());
  std::size_t done = 0;
  while (hit != std::string::npos) {
    r.append(s, done, hit - done);
    r.append(to);
    done = hit + from.size();
    // The search goes on in s, behind the match, so a replacement in r is never matched again.
    hit = s.find(from, done);
  }
  r.append(s, done, std::string::npos);
  return r;
}

std::string remove_byte(const std::string& s, char c) {
  std::string r;
  r.reserve(s.size());
  for (const char x : s)
    if (x != c) r += x;
  return r;
}

bool is_trim_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

std::string replaceReferences(std::string text) {
  return replace_all(replace_all(std::move(text), "&nbsp;", "&#160;"), "\xC2\xA0", "&#160;");
}

std::string makespaceunderscore(const std::string& text) {
  std::string r = text;
  // A blank byte never occurs inside a multi-byte UTF-8 character, so replacing byte by byte
  // cannot damage one.
  for (char& c : r)
    if (c == ' ') c = '_';
  return r;
}

std::string makename(const std::string& key) {
  static const std::pair<std::string_view, std::string_view> umlauts[] = {
      {"\xC3\x84", "AE"}, {"\xC3\x96", "OE"}, {"\xC3\x9C", "UE"}, {"\xC3\xA4", "AE"},
      {"\xC3\xB6", "OE"}, {"\xC3\xBC", "UE"}, {"\xC3\x9F", "SS"}};
  std::string s = key;
  // This has to run before the byte removals: they would take 9C out of "Ü" (C3 9C), and the
  // umlaut would be lost instead of becoming UE.
  for (const auto& [from, to] : umlauts) s = replace_all(std::move(s), from, to);
  // These bytes go before the trim, so that a blank they hid at an end is still trimmed: "Name "
  // followed by EF BF BD gives NAME, not NAME_.
  for (const char c :
       {'\x80', '\x93', '\x9E', '\x9C', '\xEF', '\xBF', '\xBD', '<', '>', '!', '=', '"'})
    s = remove_byte(s, c);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::size_t a = 0;
  std::size_t e = s.size();
  while (a < e && is_trim_byte(s[a])) ++a;
  while (e > a && is_trim_byte(s[e - 1])) --e;
  s = s.substr(a, e - a);
  // The trim is over by now, so a "-" at an end stays as "_": "-Name" gives _NAME.
  for (char& c : s)
    if (c == '-') c = '_';
  s = Utf8_util::strip_nonascii(makespaceunderscore(s));
  // This comes last because removing a non-ASCII byte can bring two "_" together: "A – B" becomes
  // A__B and then A_B. One pass only halves longer runs, so "A - B" goes from A___B to A__B.
  return replace_all(std::move(s), "__", "_");
}

std::string fixpgtitle(const std::string& title) {
  static const std::pair<std::string_view, std::string_view> rows[] = {
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x83\xC2\xA4", "\xC3\x84"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x83\xC2\xBB", "\xC3\x96"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x82\xC2\xA3", "\xC3\x9C"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x83\xC2\xB1", "\xC3\xA4"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x82\xC2\xBD", "\xC3\xAB"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x83\xE2\x80\x9A", "\xC3\xB6"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\xA2\xE2\x80\xA2\xEF\x86\x9D", "\xC3\xBC"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x86\xE2\x80\x99", "\xC3\x9F"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x83\xC2\xA0", "\xC3\x85"},
      {"\xC3\xA2\xE2\x80\x9D\xC2\xBC\xC3\x83\xC2\xAC", "\xC5\x8D"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x83\xC2\xAB", "\xC3\x89"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x82\xC2\xAE", "\xC3\xA9"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x82\xC2\xBF", "\xC3\xA8"},
      {"\xC3\xA2\xE2\x80\x9D\xC2\xBC\xC3\x83\xC2\xAD", "\xC5\xA1"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x83\xC2\xB3\xC3\x83\xC5\xB8", "\xC3\xA2"},
      {"\xC3\xA2\xE2\x80\xA2\xC2\xA3\xC3\x83\xC2\xBA", "\xE1\xB9\xA3"},
      {"\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\x82\xC2\xAB", "\xC3\xAE"},
      {"\xC3\x83\xE2\x80\x9D\xC3\x83\xE2\x80\xA1\xC3\x83\xE2\x80\x93", "\xE2\x80\x99"},
      {"\xC3\x83\xE2\x80\x9D\xC3\x83\xE2\x80\xA1\xC3\x83\xC2\xB4", "\xE2\x80\x93"}};
  // Every garbled form begins with C3; a title without it is kept as it is.
  if (title.find('\xC3') == std::string::npos) return title;
  // The rows run one after the other over the whole title, each on the result of the rows before
  // it. A new row whose garbled form has no C3 byte would be missed by the early return above.
  std::string s = title;
  for (const auto& [from, to] : rows) s = replace_all(std::move(s), from, to);
  return s;
}

}  // namespace Wiki_util
