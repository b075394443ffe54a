// The keyword table of the command language and the classification of the
// words that are no keywords: file names by the endings of the formats
// (core/util/format_names), collection names, column and tag names, and
// text words.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/format_names.hpp"
#include "core/util/utf8_util.hpp"
#include "parser/velk_lexer.hpp"

namespace Velk_lexer {

namespace {

// One row of the keyword list. kw_table turns the rows into a map on first use, keyword and
// keyword_coll read that map, and handle_name asks it before get_type classifies a word by its
// shape.
struct kw_pair {
  const char* text;
  tok t;
  // Number of the collection symbol, meaningful only when t is COLL. Other rows carry 0, which is
  // also the number of "m".
  int coll;
};

// The (text, token) pairs the table is filled from; a later pair for the
// same text replaces the earlier one.
const std::vector<kw_pair>& kw_pairs() {
  // Texts may share a token: "^" and "hoch" both give HOCH. "m-", "b-" and "l-" even share the
  // number 6, so only their text tells them apart.
  static const std::vector<kw_pair> pairs{
      // symbols
      {"+", tok::PLUS, 0}, {"*", tok::MULT, 0}, {":", tok::DIV, 0}, {"&", tok::AND, 0},
      {"|", tok::STRICH, 0}, {"!", tok::AUSRUFE, 0}, {"^", tok::HOCH, 0},
      {"-+text", tok::MINUSPLUS, 0}, {"++", tok::SUM, 0}, {"&&", tok::ALL, 0},
      {"++1", tok::CNT, 0}, {"+|*", tok::COUNTSTROKE, 0}, {"**", tok::PROD, 0},
      {"++textsep", tok::PLUSPLUSTEXT2, 0}, {"<>", tok::EMPTY_S1, 0},
      {"\xE2\x88\x9A", tok::SQRT, 0}, {"-minu", tok::MINUSMINU, 0}, {"|l", tok::BARL, 0},
      {"*l", tok::MAL, 0}, {"cross-", tok::CROSSMINUS, 0}, {"total-", tok::TOTALMINUS, 0},
      // collection symbols
      {"a", tok::COLL, 4}, {"s", tok::COLL, 5}, {"m", tok::COLL, 0}, {"b", tok::COLL, 1},
      {"l", tok::COLL, 2}, {"?", tok::COLL, 3}, {"m-", tok::COLL, 6}, {"b-", tok::COLL, 6},
      {"l-", tok::COLL, 6},
      // words
      {"1in", tok::ONEIN, 0}, {"abs", tok::ABS, 0}, {"allsegs", tok::ALLSEGS, 0},
      {"arctan", tok::ARCTAN, 0}, {"areatriangle", tok::AREATRIANGLE, 0}, {"at", tok::AT, 0},
      {"atom", tok::ATOM, 0}, {"aus", tok::AUS, 0}, {"begin", tok::BEGIN, 0},
      {"cil", tok::WORTL, 0}, {"cim", tok::WORTM, 0}, {"content1", tok::CONTENT1, 0},
      {"content2", tok::CONTENT2, 0}, {"cos", tok::COS, 0}, {"create", tok::CREATE, 0},
      {"cross", tok::CROSS, 0}, {"cut", tok::CUT, 0}, {"cutsplit", tok::CUTSPLIT, 0},
      {"deepest", tok::DEEPEST, 0}, {"defop", tok::DEFOP, 0}, {"delete", tok::DELETE, 0},
      {"det", tok::DET, 0}, {"div", tok::DIVBIGINT, 0}, {"divrest", tok::DIVREST, 0},
      {"e", tok::EULER, 0}, {"empty_t", tok::EMPTY_T, 0}, {"end", tok::END, 0},
      {"ext", tok::EXT, 0}, {"ext2", tok::EXTEXT, 0}, {"fillpolygon", tok::FILLPOLYGON, 0},
      {"first", tok::FIRST, 0}, {"for", tok::FOR, 0}, {"functime", tok::FUNCTIME, 0},
      {"gib", tok::GIB, 0}, {"giball", tok::GIBALL, 0}, {"gibtop", tok::GIBTOP, 0},
      {"gibtup", tok::GIBTUP, 0}, {"hoch", tok::HOCH, 0}, {"if", tok::IF, 0},
      {"in", tok::IN, 0}, {"include", tok::INCLUDE, 0}, {"index", tok::INDEX, 0},
      {"index0", tok::INDEX0, 0}, {"index1", tok::INDEX1, 0}, {"index2", tok::INDEX2, 0},
      {"initcontent1", tok::INITCONTENT1, 0}, {"initcontent2", tok::INITCONTENT2, 0},
      {"initindex", tok::INITINDEX, 0}, {"initindex1", tok::INITINDEX1, 0},
      {"initindex2", tok::INITINDEX2, 0}, {"initwiki", tok::INITWIKI, 0},
      {"inmath", tok::INMATH, 0}, {"insert", tok::INSERT, 0}, {"inside", tok::INSIDE, 0},
      {"istup", tok::ISTUP, 0}, {"join", tok::JOIN, 0}, {"join2", tok::JOINJOIN, 0},
      {"joincore", tok::JOINCORE, 0}, {"keys", tok::KEYS, 0}, {"keyslike", tok::KEYSLIKE, 0},
      {"kommazahl", tok::KOMMAZAHL, 0}, {"last", tok::LAST, 0}, {"leftat", tok::LEFTAT, 0},
      {"like", tok::LIKE, 0}, {"linreg", tok::LINREG, 0}, {"lists", tok::LISTS, 0},
      {"ln", tok::LN, 0}, {"load", tok::LOAD, 0}, {"log", tok::LOG, 0},
      {"lowercase", tok::LOWER, 0}, {"mant", tok::MANT, 0}, {"max", tok::MAX, 0},
      {"median", tok::MEDIAN, 0}, {"min", tok::MIN, 0}, {"minus", tok::MINUSOP1, 0},
      {"namel", tok::NAMEL, 0}, {"names", tok::NAMES, 0}, {"next", tok::NEXT, 0},
      {"nextonr", tok::NEXTONR, 0}, {"no", tok::NO, 0}, {"norm3e", tok::NORM10E, 0},
      {"norm3m", tok::NORM10M, 0}, {"normt", tok::NORMT, 0}, {"not", tok::NOT, 0},
      {"nthpred", tok::PRED_N, 0}, {"nthsucc", tok::SUCC_N, 0}, {"nthzahl", tok::NTHZAHL, 0},
      {"onr", tok::ONR, 0}, {"onrs", tok::ONRS, 0}, {"or", tok::OR, 0}, {"or2", tok::EX, 0},
      {"permutations", tok::PERMUTATIONS, 0}, {"pi", tok::PI, 0}, {"poly", tok::POLY, 0},
      {"pos", tok::POS, 0}, {"pos2", tok::POS2, 0}, {"posjoin", tok::POSJOIN, 0},
      {"posjoin2", tok::DPOSJOIN, 0}, {"pred", tok::PRED, 0}, {"preds", tok::PREDS, 0},
      {"predtup", tok::PREDTUP, 0}, {"proj", tok::PROJ, 0}, {"pzahl", tok::PZAHL, 0},
      {"pzahl1de", tok::PZAHL1DE, 0}, {"rat", tok::RAT, 0}, {"ratio", tok::RATIO, 0},
      {"rename", tok::RENAME, 0}, {"reonr", tok::REONR, 0}, {"rest", tok::MOD, 0},
      {"rgb", tok::RGB, 0}, {"rindex0", tok::RINDEX0, 0}, {"rnd", tok::ROUND, 0},
      {"rotate", tok::ROTATE, 0}, {"route", tok::ROUTE, 0}, {"satzl", tok::SATZL, 0},
      {"save", tok::SAVE, 0}, {"seg", tok::SEG, 0}, {"sel", tok::SEL, 0},
      {"sepl", tok::SEPL, 0}, {"si", tok::SI, 0}, {"sin", tok::SIN, 0},
      {"split", tok::SPLIT, 0}, {"splitsep", tok::SPLITSEP, 0}, {"sqrt", tok::SQRT, 0},
      {"standard", tok::STANDARD, 0}, {"strip", tok::STRIP, 0}, {"subtext", tok::SUBTEXT, 0},
      {"subtext3", tok::SUBTEXT3, 0}, {"succ", tok::SUCC, 0}, {"succtup", tok::SUCCTUP, 0},
      {"tag", tok::TAG, 0}, {"tag0", tok::TAG0, 0}, {"tan", tok::TAN, 0},
      {"text", tok::TEXT, 0}, {"textend", tok::TEXTEND, 0}, {"textindex", tok::TEXTINDEX, 0},
      {"time", tok::TIME, 0}, {"toany", tok::TOANY, 0}, {"total", tok::TOTAL, 0},
      {"totalhierar", tok::TOTALHIERAR, 0}, {"transpose", tok::TRANSPOSE, 0},
      {"transpose1", tok::TRANSPOSE1, 0}, {"tree", tok::TREE, 0}, {"trim", tok::TRIM, 0},
      {"tup", tok::TUP, 0}, {"untag", tok::UNTAG, 0}, {"untag0", tok::UNTAG0, 0},
      {"untagall", tok::UNTAGALL, 0}, {"untagtop", tok::UNTAGTOPEXCEPTFORMAT, 0},
      {"update", tok::UPDATE, 0}, {"uppercase", tok::UPPER, 0}, {"valuecnt", tok::VALUECNT, 0},
      {"variance", tok::VARIANCE, 0}, {"vlists", tok::VLISTS, 0}, {"wege", tok::WEGE, 0},
      {"wegecyc", tok::WEGECYC, 0}, {"while", tok::WHILE, 0}, {"wiki", tok::WIKI, 0},
      {"wikifail", tok::WIKIFAIL, 0}, {"wikimiss", tok::WIKIMISS, 0}, {"wort", tok::WORT, 0},
      {"zahl", tok::ZAHL, 0}, {"zahl1de", tok::ZAHL1DE, 0}, {"zahlratio", tok::ZAHLRATIO, 0},
      {"zahltrip", tok::ZAHLTRIP, 0},
  };
  return pairs;
}

struct kw_entry {
  tok t;
  int coll;
};

// Filled once, on first use, and only read afterwards.
const std::unordered_map<std::string, kw_entry>& kw_table() {
  static const std::unordered_map<std::string, kw_entry> table = [] {
    std::unordered_map<std::string, kw_entry> m;
    // insert_or_assign lets the later row win; a plain insert would keep the first one.
    for (const kw_pair& p : kw_pairs()) m.insert_or_assign(p.text, kw_entry{p.t, p.coll});
    return m;
  }();
  return table;
}

// Compares the word with its own uppercase form, so a word passes because nothing in it changes,
// not because it holds a capital letter.
bool is_upper_invariant(std::string_view w) { return Utf8_util::unicode_uppercase(w) == w; }

// The same six characters as the one-character COLL rows in kw_pairs. A new symbol needs an entry
// in both places, or names ending in it are not classed as Namec.
bool is_coll_letter(char c) {
  return c == 'm' || c == 'b' || c == 'l' || c == 'a' || c == 's' || c == '?';
}

}  // namespace

// Returns nullptr for a word that is no keyword. The pointer leads into the static table, which
// does not change once filled, so it stays valid for callers that keep it.
const tok* keyword(std::string_view word) {
  const auto& t = kw_table();
  const auto it = t.find(std::string(word));
  return it == t.end() ? nullptr : &it->second.t;
}

// The result 0 is ambiguous: it stands for "m", for a keyword without collection number and for an
// unknown word. Check that keyword gives COLL first.
int keyword_coll(std::string_view word) {
  const auto& t = kw_table();
  const auto it = t.find(std::string(word));
  return it == t.end() ? 0 : it->second.coll;
}

// Counts rows while keyword_count counts distinct texts; the two differ by the number of rows that
// were replaced.
size_t keyword_pairs() { return kw_pairs().size(); }
size_t keyword_count() { return kw_table().size(); }

// Gives the length a first byte announces, for example 3 for 0xE2. A continuation byte gives 0 and
// a byte not accepted as a beginning gives -1, so callers test for n <= 0.
int utf8_headbyte_length(unsigned char b) {
  if (b <= 0x7F) return 1;
  if (b <= 0xBF) return 0;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII characters, which UTF-8 forbids.
  if (b <= 0xC1) return -1;
  if (b <= 0xDF) return 2;
  if (b <= 0xEF) return 3;
  if (b <= 0xF3) return 4;
  return -1;
}

// Accepts exactly one character: the announced length must equal the size. The three bytes E2 88
// 9A pass; with one more byte behind them they fail.
bool is_utf8_codepoint(std::string_view s) {
  if (s.empty() || s.size() > 4) return false;
  const int n = utf8_headbyte_length(static_cast<unsigned char>(s[0]));
  if (n <= 0 || static_cast<size_t>(n) != s.size()) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative without this cast and fail the
    // range test.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80 || c > 0xBF) return false;
  }
  return true;
}

bool is_ascii_letterdot(unsigned char c) { return (c >= 'a' && c <= 'z') || c == '.'; }

// A word has a small mark when it holds a lower-case ASCII letter, a "." or
// a well-formed multi-byte character; reading stops at a byte that begins
// no character.
bool is_string_utf8_letter_dot(std::string_view w) {
  size_t i = 0;
  while (i < w.size()) {
    const int n = utf8_headbyte_length(static_cast<unsigned char>(w[i]));
    if (n <= 0) return false;
    if (n == 1) {
      if (is_ascii_letterdot(static_cast<unsigned char>(w[i]))) return true;
    } else if (i + static_cast<size_t>(n) <= w.size() &&
               is_utf8_codepoint(w.substr(i, static_cast<size_t>(n)))) {
      return true;
    }
    // A malformed or cut-off sequence is passed over by its announced length. That may carry i
    // beyond the end, where the loop test stops.
    i += static_cast<size_t>(n);
  }
  return false;
}

int64_t count_return(std::string_view s) {
  int64_t n = 0;
  for (const char c : s) n += c == '\n' ? 1 : 0;
  return n;
}

// The order of the tests decides the class, and sizes are counted in bytes. Collection names are
// tried before file endings, and plain names and texts take what is left.
name_class get_type(std::string_view w) {
  if (w.empty()) throw Velk::Never("Velk_lexer.get_type: empty word");
  if (w.size() == 1) return is_upper_invariant(w) ? name_class::Name : name_class::Str;
  if (w.size() == 2) {
    // "X1" is a Name. "X?" also equals its uppercase form, so the "?" is excluded here to let the
    // next test class it as Namec, as it does "Xm".
    if (is_upper_invariant(w) && w[1] != '?') return name_class::Name;
    if (((w[0] >= 'A' && w[0] <= 'Z') || w[0] == '_') && is_coll_letter(w[1])) return name_class::Namec;
    return name_class::Str;
  }
  const std::string_view last2 = w.substr(w.size() - 2);
  const std::string_view rest2 = w.substr(0, w.size() - 2);
  // "ABm-" leaves "AB" and becomes Namecminus. This must come before the last test for a small
  // mark, where the "m" would make the word a Str.
  if ((last2 == "m-" || last2 == "b-" || last2 == "l-") && is_upper_invariant(rest2) &&
      !is_string_utf8_letter_dot(rest2))
    return name_class::Namecminus;
  const std::string_view rest1 = w.substr(0, w.size() - 1);
  // "ABl" leaves "AB" and becomes Namec. A dot counts as a small mark, so "AB.l" fails here and
  // goes on to the file endings; "1Al" fails because of its first character.
  if (is_coll_letter(w.back()) && is_upper_invariant(rest1) &&
      !is_string_utf8_letter_dot(rest1) && ((w[0] >= 'A' && w[0] <= 'Z') || w[0] == '_'))
    return name_class::Namec;
  if (const Format_names::format* f = Format_names::ending_of(w, Format_names::in_programs))
    return f->kind == Format_names::id::Ram ? name_class::Ram : name_class::File;
  // Without a small mark the word is a Name. With one, it is still a Name if uppercasing leaves it
  // unchanged, as with a dot between capitals; otherwise it is a Str.
  if (!is_string_utf8_letter_dot(w)) return name_class::Name;
  if (!is_upper_invariant(w)) return name_class::Str;
  return name_class::Name;
}

// Keywords win over the shape of a word. The kind matters only for Name and Str: a Name becomes
// NAME for 0, STRING2 for 1 and STRING3 otherwise, and a Str becomes STRING3 for 2 and STRING2
// otherwise. The choice has effect later, since literal_value looks up STRING2 as a colour word
// but takes STRING3 as it stands.
tok handle_name(int kind, std::string_view word) {
  if (const tok* k = keyword(word)) return *k;
  switch (get_type(word)) {
    case name_class::File: return tok::FILENAME;
    case name_class::Ram: return tok::RAM;
    case name_class::Str: return kind == 2 ? tok::STRING3 : tok::STRING2;
    case name_class::Name:
      return kind == 0 ? tok::NAME : kind == 1 ? tok::STRING2 : tok::STRING3;
    case name_class::Namec: return tok::NAMEC;
    case name_class::Namecminus: return tok::NAMECMINUS;
  }
  return tok::STRING2;
}

}  // namespace Velk_lexer
