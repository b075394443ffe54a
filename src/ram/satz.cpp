// Satz: the sentence splitter. See satz.hpp for the rules; the notes here
// say why each hand-written search gives the answer of its pattern.
//
// The three end tests share one rule: search backward from the mark at p
// for the pattern (the greatest start at or before p where it matches,
// taking as many bytes there as it can) and ask whether that one match ends
// at p. Every pattern begins with a blank, so its start is a blank; the
// bytes between that blank and p decide.
#include "ram/satz.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/types/contents.hpp"
#include "core/util/util.hpp"

namespace Satz {

using namespace Types;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end marks of "[\\.|!|?|:]": inside the brackets the bars and the
// backslash are marks too.
bool is_end_mark(char c) {
  return c == '\\' || c == '.' || c == '|' || c == '!' || c == '?' || c == ':';
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The bytes of " [A-Za-zÄäÖöÜü.]+\.": ASCII letters, the dot and the bytes
// of the UTF-8 forms of the six umlauts, each on its own.
bool is_abbr_byte(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.') return true;
  return c == 0xC3 || c == 0x84 || c == 0x96 || c == 0x9C || c == 0xA4 || c == 0xB6 || c == 0xBC;
}

// The ASCII consonants of either case; Y is one.
bool is_consonant(char c) {
  const char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (l < 'a' || l > 'z') return false;
  return l != 'a' && l != 'e' && l != 'i' && l != 'o' && l != 'u';
}

// The first match of the end pattern "[\\.|!|?|:][ \n\r\t]+[A-Z]" at or
// after i: the position of its mark.
std::optional<std::size_t> find_end_mark(const std::string& t, std::size_t i) {
  for (std::size_t p = i; p < t.size(); ++p) {
    if (!is_end_mark(t[p])) continue;
    std::size_t k = p + 1;
    while (k < t.size() && is_space(t[k])) ++k;
    if (k > p + 1 && k < t.size() && t[k] >= 'A' && t[k] <= 'Z') return p;
  }
  return std::nullopt;
}

// Where the date pattern " [0-9]?[0-9]\.[0-9]?[0-9]." matches at s, as a
// backtracking matcher tries it: each optional digit first taken, then not.
// The position of the match's last byte, or none.
std::optional<std::size_t> date_match_end(const std::string& t, std::size_t s) {
  const auto digit_at = [&t](std::size_t k) { return k < t.size() && is_digit(t[k]); };
  if (t[s] != ' ') return std::nullopt;
  for (const bool first_optional : {true, false}) {
    std::size_t k = s + 1;
    if (first_optional) {
      if (!digit_at(k)) continue;
      ++k;
    }
    if (!digit_at(k)) continue;
    ++k;
    if (k >= t.size() || t[k] != '.') continue;
    ++k;
    for (const bool second_optional : {true, false}) {
      std::size_t m = k;
      if (second_optional) {
        if (!digit_at(m)) continue;
        ++m;
      }
      if (!digit_at(m)) continue;
      ++m;
      if (m < t.size() && t[m] != '\n') return m;
    }
  }
  return std::nullopt;
}

// The blank that opens the word ending just before p, when every byte
// between it and p belongs to the word (at least one byte): the greatest
// start at or before p of a pattern " [word bytes]+.".
template <class Word_byte>
std::optional<std::size_t> opening_blank(const std::string& t, std::size_t p, Word_byte word_byte) {
  std::size_t j = p;
  while (j > 0 && word_byte(t[j - 1])) --j;
  if (j == p || j == 0 || t[j - 1] != ' ') return std::nullopt;
  return j - 1;
}

// Only the text of a Tabment: a single text or word (tagged or not) as it
// is, otherwise every text and word value in a walk from left to right,
// each followed by one blank, the last blank removed.
void gather_texts(const Tabment& t, std::string& out, int depth) {
  check_depth(depth, "text_t_only_text");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return;
    case tbt_kind::El_tab:
      if (t.el().kind() == value_kind::String_v || t.el().kind() == value_kind::Stringi_v) {
        out += t.el().as_text();
        out += ' ';
      }
      return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) gather_texts(c, out, depth + 1);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_iter([&](const Tabment& x) { gather_texts(x, out, depth + 1); },
                            t.coll_contents());
      return;
    case tbt_kind::Alternate_t: gather_texts(t.alt_tbt(), out, depth + 1); return;
    case tbt_kind::Tag0: gather_texts(t.tag_tbt(), out, depth + 1); return;
  }
}

std::string only_text(const Tabment& t) {
  const Tabment& v = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (v.kind() == tbt_kind::El_tab &&
      (v.el().kind() == value_kind::String_v || v.el().kind() == value_kind::Stringi_v))
    return v.el().as_text();
  std::string out;
  gather_texts(t, out, 0);
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace

// ------------------------------------------------------------- the tests

bool is_not_date(const std::string& text, std::size_t p) {
  // A date match is 5 to 7 bytes long, so only a start at most 6 bytes
  // before p can end at p; the greatest start that matches at all decides.
  const std::size_t lowest = p >= 6 ? p - 6 : 0;
  for (std::size_t s = p + 1; s-- > lowest;) {
    if (const auto end = date_match_end(text, s)) return *end != p;
  }
  return true;
}

bool is_not_ordinal_number(const std::string& text, std::size_t p) {
  // " [0-9]+\." ends at p only as a blank, the digits right before p and
  // the dot at p: no other blank lies between them.
  if (p >= text.size() || text[p] != '.') return true;
  return !opening_blank(text, p, is_digit);
}

bool is_generic_abbrevation(const std::string& text, std::size_t p) {
  // " [consonants]+\.": the consonants cannot give back a byte to the dot,
  // so the match at the blank before them ends at the first byte after them.
  if (p >= text.size() || text[p] != '.') return false;
  return opening_blank(text, p, is_consonant).has_value();
}

bool is_in_abbreviation_list(const std::string& text, std::size_t p) {
  // " [letters.]+\.": the word bytes include the dot, so the match at the
  // blank runs to the last dot of the whole run of word bytes, which may go
  // on after p; it ends at p only when no dot follows in that run.
  if (p >= text.size() || text[p] != '.') return false;
  const auto blank = opening_blank(text, p, is_abbr_byte);
  if (!blank) return false;
  for (std::size_t k = p + 1; k < text.size() && is_abbr_byte(text[k]); ++k)
    if (text[k] == '.') return false;
  std::string word = text.substr(*blank + 1, p - *blank - 1);
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return is_known_abbriv(word, word.size());
}

bool is_not_abbreviation(const std::string& text, std::size_t p) {
  if (is_generic_abbrevation(text, p)) return false;
  return !is_in_abbreviation_list(text, p);
}

bool is_known_abbriv(const std::string& word, std::size_t len) {
  if (len < 2) return true;
  if (len >= 22) return false;
  return binary_in(all_abk(len), word);
}

bool binary_in(std::span<const std::string_view> array, std::string_view word) {
  int64_t lo = 0;
  int64_t hi = static_cast<int64_t>(array.size()) - 1;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    const int c = word.compare(array[static_cast<std::size_t>(mid)]);
    if (c == 0) return true;
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return false;
}

// ------------------------------------------------------------ splitting

std::vector<std::string> saetze(const std::string& text, std::size_t i, std::size_t start) {
  std::vector<std::string> out;
  while (const auto p = find_end_mark(text, i)) {
    // A mark at the very start of the text closes nothing: no sentence
    // stands before it.
    if (*p > 0 && is_not_date(text, *p) && is_not_ordinal_number(text, *p) &&
        is_not_abbreviation(text, *p)) {
      out.push_back(Util::trim(text.substr(start, *p + 1 - start)));
      start = *p + 2;  // behind the mark and the one white-space byte after it
    }
    i = *p + 1;
  }
  out.push_back(text.substr(std::min(start, text.size())));
  return out;
}

Tabment tag_satz_entry(const std::string& s) { return Tag0(satz_tag, El_tab(String_v(s))); }

Tabment saetze_sym_t(collsym sym, const Tabment& t) {
  Types_util::cont b = Types_util::cont_new(sym);
  for (const std::string& s : saetze(only_text(t))) b = Types_util::cont_add_one(std::move(b), tag_satz_entry(s));
  return Coll_t(sym, Inj(satz_tag), Types_util::cont_to_tabcont(std::move(b)));
}

Tabment satzl_t(const Tabment& t) { return saetze_sym_t(List, t); }

}  // namespace Satz
