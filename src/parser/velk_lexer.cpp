// The lexer rules. At each call the longest text that a rule reads from the
// current offset becomes the token; between rules that read equally far the
// one listed first wins. Rules that only skip (blanks, continued lines,
// comments that yield nothing) start over at the next offset.
#include "parser/velk_lexer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/types/velk_int.hpp"
#include "core/util/format_names.hpp"
#include "core/util/util.hpp"

namespace Velk_lexer {

namespace {

const char* const tok_names[] = {
#include "parser/velk_lexer_names.hpp"
};

}  // namespace

const char* tok_name(tok t) { return tok_names[static_cast<size_t>(t)]; }

struct lexer_access {
  static size_t& pos(lexbuf& b) { return b.pos_; }
  static int64_t& line(lexbuf& b) { return b.line_; }
  static size_t& line_start(lexbuf& b) { return b.line_start_; }
  static position& tok_start(lexbuf& b) { return b.tok_start_; }
  static std::string& lexeme(lexbuf& b) { return b.lexeme_; }
  static auto& table_memo(lexbuf& b) { return b.table_memo_; }
};

namespace {

using A = lexer_access;

// ------------------------------------------------------- character classes

struct scanner {
  std::string_view s;

  bool at(size_t i, char c) const { return i < s.size() && s[i] == c; }
  bool digit(size_t i) const { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }
  bool digit_apo(size_t i) const { return digit(i) || at(i, '\''); }
  bool ascii_lower(size_t i) const { return i < s.size() && s[i] >= 'a' && s[i] <= 'z'; }
  bool ascii_upper(size_t i) const { return i < s.size() && s[i] >= 'A' && s[i] <= 'Z'; }

  // Length of the well-formed multi-byte character at i, or 0.
  size_t multi(size_t i) const {
    if (i >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3;
    else if (b >= 0xF0 && b <= 0xF4) n = 4;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < 0x80 || c > 0xBF) return 0;
    }
    return n;
  }
  // Length of a lower letter (a..z or multi-byte) at i, or 0.
  size_t lower(size_t i) const { return ascii_lower(i) ? 1 : multi(i); }
  size_t upper(size_t i) const { return ascii_upper(i) ? 1 : multi(i); }
  size_t letter(size_t i) const { return ascii_lower(i) || ascii_upper(i) ? 1 : multi(i); }
  size_t namechar(size_t i) const {
    if (digit(i) || at(i, '.') || at(i, '_')) return 1;
    return letter(i);
  }
  size_t uppernamechar(size_t i) const {
    if (digit(i) || at(i, '.') || at(i, '_')) return 1;
    return upper(i);
  }
  // A line end: LF, CR, or CR LF.
  size_t lineend(size_t i) const {
    if (at(i, '\r')) return at(i + 1, '\n') ? 2 : 1;
    return at(i, '\n') ? 1 : 0;
  }
  // After a digit group (a digit, then digits and apostrophes) at i, or i.
  size_t digit_group(size_t i) const {
    if (!digit(i)) return i;
    ++i;
    while (digit_apo(i)) ++i;
    return i;
  }
  size_t digits(size_t i) const {
    while (digit(i)) ++i;
    return i;
  }
  size_t opt_minus(size_t i) const { return at(i, '-') ? i + 1 : i; }

  // ---- number rules; each gives the end of its match, or 0 ----

  // float_: -?G.[0-9']*
  size_t float_(size_t p) const {
    const size_t a = opt_minus(p);
    const size_t b = digit_group(a);
    if (b == a || !at(b, '.')) return 0;
    size_t c = b + 1;
    while (digit_apo(c)) ++c;
    return c;
  }
  // float_e: float_, then e -? [0-9]+
  size_t floate(size_t p) const {
    const size_t f = float_(p);
    if (f == 0 || !at(f, 'e')) return 0;
    const size_t a = opt_minus(f + 1);
    const size_t b = digits(a);
    return b == a ? 0 : b;
  }
  // float_m: -? [0-9]+ m -? G . [0-9']*
  size_t floatm(size_t p) const {
    const size_t a = opt_minus(p);
    const size_t b = digits(a);
    if (b == a || !at(b, 'm')) return 0;
    const size_t c = opt_minus(b + 1);
    const size_t d = digit_group(c);
    if (d == c || !at(d, '.')) return 0;
    size_t e = d + 1;
    while (digit_apo(e)) ++e;
    return e;
  }
  // onr: [0-9]+ (. [0-9]+){2,}
  size_t onr(size_t p) const {
    size_t a = digits(p);
    if (a == p) return 0;
    int groups = 0;
    while (at(a, '.') && digit(a + 1)) {
      a = digits(a + 1);
      ++groups;
    }
    return groups >= 2 ? a : 0;
  }
  // funname: myop. [a-z0-9]*
  size_t funname(size_t p) const {
    if (s.substr(p, 5) != "myop.") return 0;
    size_t a = p + 5;
    while (ascii_lower(a) || digit(a)) ++a;
    return a;
  }
  // ratio: -? G / [0-9']+
  size_t ratio(size_t p) const {
    const size_t a = opt_minus(p);
    const size_t b = digit_group(a);
    if (b == a || !at(b, '/') || !digit_apo(b + 1)) return 0;
    size_t c = b + 1;
    while (digit_apo(c)) ++c;
    return c;
  }
  // integer: -? G
  size_t integer(size_t p) const {
    const size_t a = opt_minus(p);
    const size_t b = digit_group(a);
    return b == a ? 0 : b;
  }
  // integer_e: -? G e [0-9]+
  size_t integere(size_t p) const {
    const size_t i = integer(p);
    if (i == 0 || !at(i, 'e') || !digit(i + 1)) return 0;
    return digits(i + 1);
  }
  // integer_m: [0-9]+ m -? G
  size_t integerm(size_t p) const {
    const size_t a = digits(p);
    if (a == p || !at(a, 'm')) return 0;
    const size_t b = opt_minus(a + 1);
    const size_t c = digit_group(b);
    return c == b ? 0 : c;
  }

  // ---- names ----

  // The start of a name: a letter, or the "_" with which the readers name
  // columns that have no name of a letter (_1960, _1, _).
  size_t name_start(size_t p) const { return at(p, '_') ? 1 : letter(p); }
  size_t upper_name_start(size_t p) const { return at(p, '_') ? 1 : upper(p); }
  // "-" and a digit, then upper name characters: a part of a name that is
  // no subtraction, since a name followed by a negative number means
  // nothing (ISO-3, _3166-3). "-1mat" stays the inverse of a matrix.
  size_t hyphen_digits(size_t a) const {
    if (!at(a, '-') || !digit(a + 1)) return 0;
    if (s.size() >= a + 5 && s[a + 1] == '1' && (s[a + 2] | 0x20) == 'm' && (s[a + 3] | 0x20) == 'a' &&
        (s[a + 4] | 0x20) == 't')
      return 0;
    size_t b = a + 1;
    while (const size_t n = uppernamechar(b)) b += n;
    return b - a;
  }

  // name: the longest of: start namechar* "?"?; upper uppernamechar* [abslm] "-";
  // upper uppernamechar* "?" "-"; upper uppernamechar* ("-" digit uppernamechar*)+.
  size_t name(size_t p) const {
    size_t best = 0;
    if (const size_t l = name_start(p)) {
      size_t a = p + l;
      while (const size_t n = namechar(a)) a += n;
      if (at(a, '?')) ++a;
      best = a;
    }
    if (const size_t u = upper_name_start(p)) {
      size_t a = p + u;
      while (const size_t n = uppernamechar(a)) a += n;
      if (a < s.size() && std::string_view("abslm").find(s[a]) != std::string_view::npos &&
          at(a + 1, '-'))
        best = std::max(best, a + 2);
      if (at(a, '?') && at(a + 1, '-')) best = std::max(best, a + 2);
      while (const size_t h = hyphen_digits(a)) a += h;
      best = std::max(best, a);
    }
    return best;
  }
  // hyphen_name: a hyphenated name; only matches that reach past the first lower
  // letter by at least one end character count.
  size_t hyphen_name(size_t p) const {
    size_t first_lower_end = 0;
    if (const size_t l = lower(p)) {
      first_lower_end = p + l;
    } else if (upper(p) == 0) {
      return 0;
    }
    size_t a = p;
    size_t best = 0;
    while (a < s.size()) {
      size_t n = namechar(a);
      if (n == 0 && at(a, '-')) n = 1;
      if (n == 0) break;
      if (first_lower_end == 0) {
        if (const size_t l = lower(a); l != 0 && a != p) first_lower_end = a + l;
        else if (!(uppernamechar(a) || at(a, '-'))) return 0;
      } else if (a >= first_lower_end && !at(a, '-') && !at(a, '.')) {
        best = a + n;
      }
      a += n;
    }
    return best;
  }
  // digit_name: [0-9]+ letter+
  size_t digit_name(size_t p) const {
    const size_t a = digits(p);
    if (a == p) return 0;
    size_t b = a;
    while (const size_t l = letter(b)) b += l;
    return b == a ? 0 : b;
  }
  // path: a path.
  size_t path(size_t p) const {
    size_t a = 0;
    if (s.substr(p, 3) == ".//") a = p + 3;
    else if (s.substr(p, 2) == "./") a = p + 2;
    else if (at(p, '/') && !at(p + 1, '/')) a = p + 1;
    else {
      const size_t n = name(p);
      if (n == 0) return 0;
      size_t b = n;
      if (at(b, '/')) b += at(b + 1, '/') ? 2 : 1;
      else return 0;
      if (at(b, '/')) return 0;
      a = b;
    }
    size_t e = name(a);
    if (e == 0) return 0;
    for (;;) {
      size_t b = e;
      if (!at(b, '/')) break;
      b += at(b + 1, '/') ? 2 : 1;
      const size_t n = name(b);
      if (n == 0) break;
      e = n;
    }
    return e;
  }
};

// The fixed texts of the rule `fixed`, in rule order; `ci` marks the letters that
// match in either case by their position range [ci_from, ci_to).
struct fixed_text {
  std::string_view text;
  tok t;
  int coll;
  size_t ci_from;
  size_t ci_to;
};

constexpr fixed_text fixed_texts[] = {
    {"!", tok::AUSRUFE, 0, 0, 0}, {"(", tok::LPAREN, 0, 0, 0}, {")", tok::RPAREN, 0, 0, 0},
    {"~", tok::TILDE, 0, 0, 0}, {"pos2-", tok::RPOS2, 0, 0, 3}, {"pos-", tok::RPOS, 0, 0, 3},
    {"-1mat", tok::INVERSMAT, 0, 2, 5}, {"'3", tok::APO3, 0, 0, 0}, {"'4", tok::APO4, 0, 0, 0},
    {"sel-", tok::SELMINUS, 0, 0, 0}, {"sel=", tok::SELEQ, 0, 0, 0},
    {"proj-", tok::PROJMINUS, 0, 0, 0},
    {"+", tok::PLUS, 0, 0, 0}, {"-", tok::MINUS, 0, 0, 0}, {"*", tok::MULT, 0, 0, 0},
    {":", tok::DIV, 0, 0, 0}, {"divrest", tok::DIVREST, 0, 0, 0}, {"mad", tok::MAD, 0, 0, 0},
    {"%", tok::PROZENT, 0, 0, 0}, {"+%", tok::PLUSPROZENT, 0, 0, 0},
    {"-%", tok::MINUSPROZENT, 0, 0, 0}, {"net", tok::NET, 0, 0, 0}, {"^", tok::HOCH, 0, 0, 0},
    {"&&", tok::ALL, 0, 0, 0}, {"<>", tok::EMPTY_S1, 0, 0, 0}, {"or2", tok::EX, 0, 0, 0},
    {"&", tok::AND, 0, 0, 0}, {"or", tok::OR, 0, 0, 0},
    {"<", tok::LT, 0, 0, 0}, {">", tok::GT, 0, 0, 0}, {"=", tok::EQ, 0, 0, 0},
    {"==", tok::EQ2, 0, 0, 0}, {"<<", tok::LT2, 0, 0, 0}, {">>", tok::GT2, 0, 0, 0},
    {"<=", tok::LE, 0, 0, 0}, {">=", tok::GE, 0, 0, 0}, {"<=<=", tok::LE2, 0, 0, 0},
    {">=>=", tok::GE2, 0, 0, 0}, {"!=", tok::NE, 0, 0, 0}, {"!=!=", tok::NE2, 0, 0, 0},
    {"*mat", tok::MULTMAT, 0, 1, 4}, {"*i", tok::MULTKOMPLEX, 0, 0, 0},
    {"|l", tok::BARL, 0, 0, 0}, {"*l", tok::MAL, 0, 0, 0}, {"to?", tok::TOQUEST, 0, 0, 0},
    {"valuecnt", tok::VALUECNT, 0, 0, 0}, {"natsel", tok::NATSEL, 0, 0, 0},
    {"gibagg", tok::GIBAGG, 0, 0, 0}, {"->", tok::IMPLI, 0, 0, 0}, {"::=", tok::ISIS, 0, 0, 0},
    {"<->", tok::EQUI, 0, 0, 0}, {"|", tok::STRICH, 0, 0, 0},
    {"++", tok::SUM, 0, 0, 0}, {"++1", tok::CNT, 0, 0, 0}, {"+|", tok::COUNTSTROKE, 0, 0, 0},
    {"-+text", tok::MINUSPLUS, 0, 0, 0}, {"**", tok::PROD, 0, 0, 0},
    {"--", tok::MINUSMINUS, 0, 0, 0}, {"::", tok::DIVDIV, 0, 0, 0}, {"++:", tok::AVG, 0, 0, 0},
    {"++text", tok::PLUSPLUSTEXT, 0, 0, 0}, {"++textsep", tok::PLUSPLUSTEXT2, 0, 0, 0},
    {"textend", tok::TEXTEND, 0, 0, 0}, {"cross-", tok::CROSSMINUS, 0, 0, 0},
    {"comp", tok::COMP, 0, 0, 0}, {"nth", tok::NTH, 0, 0, 0}, {"nths", tok::NTHS, 0, 0, 0},
    {"nth-", tok::NTH_MINUS, 0, 0, 0}, {"nths-", tok::NTHS_MINUS, 0, 0, 0},
    {"$", tok::DOLLAR, 0, 0, 0}, {",", tok::COMMA, 0, 0, 0}, {"strip", tok::STRIP, 0, 0, 0},
    {"..", tok::DDOT, 0, 0, 0}, {"...", tok::DDDOT, 0, 0, 0}, {"..x", tok::DDOTX, 0, 0, 0},
    {",..,", tok::CDDCOMMA, 0, 0, 0}, {";", tok::SEMI, 0, 0, 0}, {";;", tok::DSEMI, 0, 0, 0},
    {":=", tok::IS, 0, 0, 0}, {"=:", tok::WAS, 0, 0, 0},
    {"begin", tok::BEGIN, 0, 0, 0}, {"end", tok::END, 0, 0, 0},
    {"{", tok::LCURL, 0, 0, 0}, {"}", tok::RCURL, 0, 0, 0}, {"{{", tok::LCURL2, 0, 0, 0},
    {"}}", tok::RCURL2, 0, 0, 0}, {"[", tok::LBRACK, 0, 0, 0}, {"]", tok::RBRACK, 0, 0, 0},
    {"+coll", tok::UNION, 0, 0, 0}, {"+coll2", tok::UNION2, 0, 0, 0},
    {"-coll", tok::EXCEPT, 0, 0, 0}, {"*coll", tok::CART, 0, 0, 0},
    {":coll", tok::INTERSECT, 0, 0, 0},
    {"?", tok::COLL, 3, 0, 0}, {"m", tok::COLL, 0, 0, 0}, {"m-", tok::COLL, 6, 0, 0},
    {"b", tok::COLL, 1, 0, 0}, {"b-", tok::COLL, 7, 0, 0}, {"l", tok::COLL, 2, 0, 0},
    {"l-", tok::COLL, 8, 0, 0},
};
constexpr std::size_t fixed_count = std::size(fixed_texts);

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The fixed texts by their first byte (letters of either case where the
// first letter matches in either case), in rule order: the texts of byte c
// are fixed_texts[order[k]] for k in [start[c], start[c + 1]). Built by the
// compiler.
struct first_byte_index {
  std::array<uint16_t, 257> start{};
  std::array<uint16_t, 2 * fixed_count> order{};
};

constexpr first_byte_index make_first_byte_index() {
  // Each text under its first byte, and a first small letter that matches
  // in either case under its capital too.
  const auto each = [](auto&& put) {
    for (std::size_t i = 0; i < fixed_count; ++i) {
      const fixed_text& f = fixed_texts[i];
      const auto c = static_cast<unsigned char>(f.text[0]);
      put(c, i);
      if (f.ci_from == 0 && f.ci_to > 0 && c >= 'a' && c <= 'z') put(static_cast<unsigned char>(c - 'a' + 'A'), i);
    }
  };
  first_byte_index x;
  std::array<uint16_t, 256> count{};
  each([&count](unsigned char c, std::size_t) { ++count[c]; });
  for (std::size_t c = 0; c < 256; ++c) x.start[c + 1] = static_cast<uint16_t>(x.start[c] + count[c]);
  std::array<uint16_t, 256> next{};
  for (std::size_t c = 0; c < 256; ++c) next[c] = x.start[c];
  each([&x, &next](unsigned char c, std::size_t i) { x.order[next[c]++] = static_cast<uint16_t>(i); });
  return x;
}

constexpr first_byte_index fixed_by_first = make_first_byte_index();

bool fixed_matches(std::string_view s, size_t p, const fixed_text& f) {
  if (s.size() - p < f.text.size()) return false;
  for (size_t k = 0; k < f.text.size(); ++k) {
    const char c = s[p + k];
    const bool ci = k >= f.ci_from && k < f.ci_to;
    if (ci ? lower_ascii(c) != f.text[k] : c != f.text[k]) return false;
  }
  return true;
}

// The inline table literals, one per format with a literal mark: opening
// mark, closing mark, and whether a META block comes first.
struct table_mark {
  std::string_view open;
  std::string close;
  bool meta_first;
};

const std::vector<table_mark>& table_marks() {
  static const std::vector<table_mark> marks = [] {
    std::vector<table_mark> l;
    for (const Format_names::format& f : Format_names::all())
      if (!f.literal_mark.empty())
        l.push_back({f.literal_mark, Format_names::closing_mark(f.literal_mark), f.literal_meta_first});
    return l;
  }();
  return marks;
}

// The end of a META block in a literal that opens with one.
constexpr std::string_view meta_close = "!META>";

// The end of a body that runs from p to the closing mark, or 0: a "!" is
// followed by the mark's second character only as part of the whole mark;
// before any other byte the "!" takes that byte with it.
//
// Scans that meet a "!" an earlier scan for the same mark has passed take
// that scan's result, so that many unclosed opening marks cost no more
// than one pass over the text.
size_t table_body_end(std::string_view s, size_t p, std::string_view close,
                      std::unordered_map<size_t, size_t>& memo) {
  std::vector<size_t> seen;
  size_t result = 0;
  while (p < s.size()) {
    if (s[p] != '!') {
      ++p;
      continue;
    }
    if (const auto it = memo.find(p); it != memo.end()) {
      result = it->second;
      break;
    }
    seen.push_back(p);
    if (s.substr(p, close.size()) == close) {
      result = p + close.size();
      break;
    }
    if (p + 1 >= s.size() || s[p + 1] == close[1]) break;
    p += 2;
  }
  for (const size_t q : seen) memo.emplace(q, result);
  return result;
}

// The lexer's rules. Every rule that matches at a position offers the end
// of its match; the longest match wins, and of two equally long ones the
// rule that rule_at offers first. A new rule gets a name here, its offer
// in rule_at and its token in apply.
enum class rule {
  none,
  indented_line_end,  // a line end and four blanks: the line goes on
  blank,              // one blank or tab
  line_end,           // a line end
  line_comment,       // "#" to the end of the line
  block_comment,      // "(#" to the matching "#)"
  float_,             // -?G.[0-9']*
  float_e,            // float_, then e -? [0-9]+
  float_m,            // -? [0-9]+ m -? G . [0-9']*
  onr,                // [0-9]+ (. [0-9]+){2,}
  funname,            // myop. [a-z0-9]*
  ratio,              // -? G / [0-9']+
  integer,            // -? G
  integer_e,          // -? G e [0-9]+
  integer_m,          // [0-9]+ m -? G
  string,             // a quoted text
  fixed,              // the keywords and operator texts of the fixed table
  path,               // a path
  tilde_name,         // "~" and a name
  name,               // a name, a word or a keyword read as a name
  hyphen_name,        // a hyphenated name
  digit_name,         // [0-9]+ letter+
  table,              // an inline table literal
};

// ------------------------------------------------------------ the lexer

class lexer {
 public:
  explicit lexer(lexbuf& b) : b_(b), sc_{b.text()} {}

  token next() {
    for (;;) {
      const size_t p = A::pos(b_);
      start_token(p);
      if (p >= sc_.s.size()) return make(tok::EOF_, p, p);
      std::optional<token> t = rule_at(p);
      if (t) return std::move(*t);
    }
  }

 private:
  lexbuf& b_;
  scanner sc_;

  std::unordered_map<size_t, size_t>& memo(std::string_view close) {
    return A::table_memo(b_)[std::string(close)];
  }

  void start_token(size_t p) {
    A::tok_start(b_) = position{A::line(b_), static_cast<int64_t>(p - A::line_start(b_))};
  }

  // Counts one line whose end is at `after` (the offset after the line end).
  void incr_lineno(size_t after) {
    ++A::line(b_);
    A::line_start(b_) = after;
  }

  // Counts the line ends inside text[p, e).
  void count_lines(size_t p, size_t e) {
    for (size_t i = p; i < e;) {
      const size_t n = sc_.lineend(i);
      if (n == 0) {
        ++i;
        continue;
      }
      i += n;
      incr_lineno(i);
    }
  }

  token make(tok t, size_t p, size_t e) {
    token k;
    k.kind = t;
    k.lexeme = std::string(sc_.s.substr(p, e - p));
    k.start = A::tok_start(b_);
    A::pos(b_) = e;
    A::lexeme(b_) = k.lexeme;
    return k;
  }

  [[noreturn]] void fail(size_t p, size_t e) {
    A::lexeme(b_) = std::string(sc_.s.substr(p, e - p));
    throw Lexical_error(A::tok_start(b_), A::lexeme(b_));
  }

  // Reads a big integer from a number text; a failing conversion is
  // reported at the token.
  Strint::t big(size_t p, size_t e, std::string_view digits) {
    try {
      return Velk_int::big_int_of_string(digits);
    } catch (const Velk::Failure&) {
      fail(p, e);
    }
  }

  std::optional<token> rule_at(size_t p) {
    const std::string_view s = sc_.s;
    // A blank begins no other token.
    if (s[p] == ' ' || s[p] == '\t') {
      A::pos(b_) = p + 1;
      return std::nullopt;
    }
    // Candidates: (end, rule); the longest wins, ties by the order of offering.
    size_t best = 0;
    rule chosen = rule::none;
    auto offer = [&](size_t e, rule r) {
      if (e > best) {
        best = e;
        chosen = r;
      }
    };
    if (const size_t le = sc_.lineend(p)) {
      if (s.substr(p + le, 4) == "    ") offer(p + le + 4, rule::indented_line_end);
      offer(p + le, rule::line_end);
    }
    if (sc_.at(p, ' ') || sc_.at(p, '\t')) offer(p + 1, rule::blank);
    if (sc_.at(p, '#')) offer(p + 1, rule::line_comment);
    if (s.substr(p, 2) == "(#") offer(p + 2, rule::block_comment);
    offer(sc_.float_(p), rule::float_);
    offer(sc_.floate(p), rule::float_e);
    offer(sc_.floatm(p), rule::float_m);
    offer(sc_.onr(p), rule::onr);
    offer(sc_.funname(p), rule::funname);
    offer(sc_.ratio(p), rule::ratio);
    offer(sc_.integer(p), rule::integer);
    offer(sc_.integere(p), rule::integer_e);
    offer(sc_.integerm(p), rule::integer_m);
    size_t string_end = 0;
    if (sc_.at(p, '"')) {
      // The longest literal: it may end at every quote up to the first one
      // that no backslash precedes.
      for (size_t i = p + 1; i < s.size(); ++i) {
        if (s[i] != '"') continue;
        string_end = i + 1;
        if (i == p + 1 || s[i - 1] != '\\') break;
      }
      offer(string_end, rule::string);
    }
    const fixed_text* fixed = nullptr;
    const auto first = static_cast<unsigned char>(s[p]);
    for (std::size_t k = fixed_by_first.start[first]; k < fixed_by_first.start[first + 1]; ++k) {
      const fixed_text* f = &fixed_texts[fixed_by_first.order[k]];
      if (fixed_matches(s, p, *f) && p + f->text.size() > best) {
        best = p + f->text.size();
        chosen = rule::fixed;
        fixed = f;
      }
    }
    offer(sc_.path(p), rule::path);
    if (sc_.at(p, '~')) {
      if (const size_t n = sc_.name(p + 1)) offer(n, rule::tilde_name);
    }
    offer(sc_.name(p), rule::name);
    offer(sc_.hyphen_name(p), rule::hyphen_name);
    offer(sc_.digit_name(p), rule::digit_name);
    for (const table_mark& m : table_marks()) {
      if (s.substr(p, m.open.size()) != m.open) continue;
      size_t from = p + m.open.size();
      if (m.meta_first) from = table_body_end(s, from, meta_close, memo(meta_close));
      const size_t e = from == 0 ? 0 : table_body_end(s, from, m.close, memo(m.close));
      if (e > best) {
        best = e;
        chosen = rule::table;
      }
    }
    if (best == 0) {
      const size_t n = sc_.multi(p);
      fail(p, p + (n == 0 ? 1 : n));
    }
    return apply(chosen, p, best, fixed);
  }

  std::optional<token> apply(rule r, size_t p, size_t e, const fixed_text* fixed) {
    const std::string_view s = sc_.s;
    const std::string_view text = s.substr(p, e - p);
    switch (r) {
      case rule::indented_line_end: {
        const size_t le = sc_.lineend(p);
        A::pos(b_) = e;
        incr_lineno(p + le);
        if (b_.depth >= 1) return make_at(tok::EOL, p, p + le, e);
        return std::nullopt;
      }
      case rule::blank:
        A::pos(b_) = e;
        return std::nullopt;
      case rule::line_end: {
        token t = make(tok::EOL, p, e);
        incr_lineno(e);
        return t;
      }
      case rule::line_comment: return line_comment(p);
      case rule::block_comment: return block_comment(p);
      case rule::float_: {
        token t = make(tok::FLOAT, p, e);
        try {
          t.fl = Util::float_of_string(std::string(text));
        } catch (const Velk::Failure&) {
          fail(p, e);
        }
        return t;
      }
      case rule::float_e: return with_text(tok::FLOATE, p, e);
      case rule::float_m: return with_text(tok::FLOATM, p, e);
      case rule::onr: return with_text(tok::ONR2, p, e);
      case rule::funname: return with_text(tok::FUNNAME, p, e);
      case rule::ratio: {
        const size_t slash = text.find('/');
        const Strint::t n = big(p, e, text.substr(0, slash));
        const Strint::t d = big(p, e, text.substr(slash + 1));
        token t = make(tok::RATIOTYPE, p, e);
        t.num = n;
        t.den = d;
        return t;
      }
      case rule::integer: {
        const Strint::t n = big(p, e, text);
        token t = make(tok::INTEGER, p, e);
        t.num = n;
        return t;
      }
      case rule::integer_e: return with_text(tok::INTEGERE, p, e);
      case rule::integer_m: return with_text(tok::INTEGERM, p, e);
      case rule::string: {
        std::string body;
        for (size_t i = p + 1; i + 1 < e; ++i) {
          if (s[i] == '\\' && i + 2 < e && s[i + 1] == '"') {
            body += '"';
            ++i;
          } else {
            body += s[i];
          }
        }
        token t = make(tok::STRING, p, e);
        t.text = std::move(body);
        // Line ends inside the literal are counted, so that the lines of
        // everything after it are right.
        count_lines(p, e);
        return t;
      }
      case rule::fixed: {
        token t = make(fixed->t, p, e);
        t.coll = fixed->coll;
        if (fixed->t == tok::BEGIN) ++b_.depth;
        if (fixed->t == tok::END) --b_.depth;
        return t;
      }
      case rule::path: return with_text(tok::PATHNAME, p, e);
      case rule::tilde_name: return with_text(tok::NAME, p, e);
      case rule::name: return named(0, p, e);
      case rule::hyphen_name: return named(1, p, e);
      case rule::digit_name: return named(2, p, e);
      case rule::table: {
        token t = with_text(tok::TABLE, p, e);
        count_lines(p, e);
        return t;
      }
      default: break;
    }
    fail(p, e);
  }

  token make_at(tok t, size_t p, size_t e, size_t resume) {
    token k = make(t, p, e);
    A::pos(b_) = resume;
    return k;
  }

  token with_text(tok t, size_t p, size_t e) {
    token k = make(t, p, e);
    k.text = k.lexeme;
    return k;
  }

  token named(int kind, size_t p, size_t e) {
    const std::string_view w = sc_.s.substr(p, e - p);
    const tok t = handle_name(kind, w);
    if (keyword(w) != nullptr) {
      token k = make(t, p, e);
      k.coll = keyword_coll(w);
      return k;
    }
    return with_text(t, p, e);
  }

  // "#" to the line end, which counts a line and yields EOL; the end of the
  // input inside yields EOF.
  std::optional<token> line_comment(size_t p) {
    const std::string_view s = sc_.s;
    size_t i = p + 1;
    while (i < s.size() && sc_.lineend(i) == 0) ++i;
    if (i >= s.size()) {
      A::pos(b_) = i;
      start_token(i);
      return make(tok::EOF_, i, i);
    }
    const size_t le = sc_.lineend(i);
    start_token(i);
    token t = make(tok::EOL, i, i + le);
    incr_lineno(i + le);
    return t;
  }

  // "(#" to the next "#)"; yields EOL at its end when a line end was read
  // inside, nothing otherwise. Reaching the end of the input is an error.
  std::optional<token> block_comment(size_t p) {
    const std::string_view s = sc_.s;
    const int64_t line0 = A::line(b_);
    const size_t line_start0 = A::line_start(b_);
    size_t i = p + 2;
    bool had_line = false;
    while (i < s.size()) {
      if (s.substr(i, 2) == "#)") {
        A::pos(b_) = i + 2;
        if (!had_line) return std::nullopt;
        start_token(i);
        token t = make(tok::EOL, i, i + 2);
        return t;
      }
      if (const size_t le = sc_.lineend(i)) {
        i += le;
        incr_lineno(i);
        had_line = true;
        continue;
      }
      ++i;
    }
    A::line(b_) = line0;
    A::line_start(b_) = line_start0;
    start_token(p);
    fail(p, p + 2);
  }
};

}  // namespace

token next_token(lexbuf& b) { return lexer(b).next(); }

}  // namespace Velk_lexer
