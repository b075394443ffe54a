// The token rules of the JSON reader. See json_lexer.hpp for the position
// kept for messages. Both rules take the longest match; a double-quoted
// piece that reads whole as one of the fixed patterns (bar, integer, true,
// false, identifier, and in the typed dialect a decimal or a ratio) is that
// token, any other quoted piece goes to the string rules.
#include "io/json/json_lexer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace Json_lexer {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ident_start(char c) { return is_letter(c) || c == '_'; }
// What skip_blanks_and_lines passes over.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t digits_from(std::string_view s, size_t i) {
  size_t n = 0;
  while (i + n < s.size() && is_digit(s[i + n])) ++n;
  return n;
}

// Per byte: 1 where it may start an identifier (a letter, "_"), 2 where
// it may follow (those and the digits).
constexpr std::array<uint8_t, 256> ident_classes = [] {
  std::array<uint8_t, 256> a{};
  for (int c = 0; c < 256; ++c)
    if (is_ident_start(static_cast<char>(c))) a[static_cast<size_t>(c)] = 3;
    else if (is_digit(static_cast<char>(c))) a[static_cast<size_t>(c)] = 2;
  return a;
}();

bool is_identifier(std::string_view s) {
  if (s.empty() || (ident_classes[static_cast<unsigned char>(s[0])] & 1) == 0) return false;
  for (const char c : s)
    if (ident_classes[static_cast<unsigned char>(c)] == 0) return false;
  return true;
}

// An optional minus and one or more digits.
bool is_integer_text(std::string_view s) {
  const size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  return i < s.size() && digits_from(s, i) == s.size() - i;
}

// Two integer texts around a slash.
bool is_ratio_text(std::string_view s) {
  const size_t slash = s.find('/');
  return slash != std::string_view::npos && is_integer_text(s.substr(0, slash)) &&
         is_integer_text(s.substr(slash + 1));
}

// The bytes of one character starting at i: a whole UTF-8 sequence when it
// is one, else the single byte.
size_t char_length(std::string_view s, size_t i) { return std::max<size_t>(utf8_char_length(s, i), 1); }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits after "\u" at i, or -1.
int32_t hex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int h = hex_value(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

size_t utf8_char_length(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  // The head byte: the length, and the range of the byte after it (which
  // rules out overlong forms, surrogates and code points past U+10FFFF).
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b == 0xE0) n = 3, lo = 0xA0;
  else if (b == 0xED) n = 3, hi = 0x9F;
  else if (b >= 0xE1 && b <= 0xEF) n = 3;
  else if (b == 0xF0) n = 4, lo = 0x90;
  else if (b >= 0xF1 && b <= 0xF3) n = 4;
  else if (b == 0xF4) n = 4, hi = 0x8F;
  else return 0;
  if (n > s.size() - i || at(1) < lo || at(1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((at(k) & 0xC0) != 0x80) return 0;
  return n;
}

size_t first_non_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = utf8_char_length(s, i);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

std::string shown_bytes(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_char_length(s, i);
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    const auto b = static_cast<unsigned char>(s[i++]);
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

int64_t count_return(std::string_view s) {
  int64_t n = 0;
  for (const char c : s) n += c == '\n' ? 1 : 0;
  return n;
}

std::string sub(int64_t a, int64_t b, std::string_view s) {
  const auto n = static_cast<int64_t>(s.size());
  if (a < 0 || b < 0 || n < a + b) return {};
  return std::string(s.substr(static_cast<size_t>(a), static_cast<size_t>(n - a - b)));
}

// ------------------------------------------------------------ positions

void lexer::skip_blanks_and_lines() {
  if (pos_ == 0 && s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = line_start_ = 3;  // a byte order mark
  while (pos_ < s_.size()) {
    const char c = s_[pos_];
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == '\n' || c == '\r') {
      pos_ += c == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n' ? 2 : 1;
      ++line_;
      line_start_ = pos_;
    } else {
      return;
    }
  }
}

void lexer::skip_meta_block() {
  skip_blanks_and_lines();
  if (s_.substr(pos_, 6) != "<META!") return;
  const size_t end = s_.find("!META>", pos_ + 6);
  if (end == std::string_view::npos) return;
  for (size_t i = pos_; i < end; ++i)
    if (s_[i] == '\n') {
      ++line_;
      line_start_ = i + 1;
    }
  pos_ = end + 6;
}

token lexer::make(tok k, std::string_view text, bool quoted) const {
  token t;
  t.kind = k;
  t.view_ = text;
  t.quoted = quoted;
  t.line = line_;
  t.col = column();
  t.lexeme = last_matched();
  return t;
}

token lexer::make_decoded(tok k, std::string&& text) const {
  token t = make(k, {}, true);
  t.own_ = std::make_unique<std::string>(std::move(text));
  return t;
}

void lexer::unexpected(const char* rule, size_t at) {
  last_ = at;
  pos_ = at + char_length(s_, at);
  throw Syntax_error{std::string(rule) + " Unexpected char: " + shown_bytes(last_matched())};
}

size_t lexer::number_end(size_t from, bool& is_int) const {
  size_t i = from;
  if (i < s_.size() && s_[i] == '-') ++i;
  const size_t d1 = digits_from(s_, i);
  i += d1;
  is_int = true;
  if (i < s_.size() && s_[i] == '.') {
    const size_t d2 = digits_from(s_, i + 1);
    if (d1 + d2 == 0) return std::string_view::npos;
    i += 1 + d2;
    is_int = false;
  } else if (d1 == 0) {
    return std::string_view::npos;
  }
  if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
    size_t k = i + 1;
    if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
    const size_t d3 = digits_from(s_, k);
    if (d3 > 0) {
      i = k + d3;
      is_int = false;
    }
  }
  return i;
}

// ------------------------------------------------------------- strings

std::string_view lexer::read_string(const char* rule, std::string& body, bool& escaped) {
  escaped = false;
  const size_t begin = pos_;
  while (true) {
    size_t q = pos_;
    while (q < s_.size() && s_[q] != '"' && s_[q] != '\\') ++q;
    // A text holds UTF-8 alone (no UTF-8 byte is a quote or a backslash,
    // so every piece between them is whole): a byte that starts no
    // character is refused where it stands.
    if (const size_t bad = first_non_utf8(s_.substr(pos_, q - pos_)); bad != std::string_view::npos) {
      last_ = pos_ = pos_ + bad;
      throw Syntax_error{std::string(rule) + " the text holds a byte that is no UTF-8: " +
                         shown_bytes(s_.substr(pos_, 1)) + " (JSON texts are UTF-8)"};
    }
    if (escaped) body.append(s_.data() + pos_, q - pos_);
    if (q > pos_) last_ = pos_;
    pos_ = q;
    if (q >= s_.size() || (s_[q] == '\\' && q + 1 >= s_.size()))
      throw Syntax_error{std::string(rule) + " String is not terminated"};
    if (s_[q] == '"') {
      ++pos_;
      if (escaped) return body;
      return s_.substr(begin, q - begin);
    }
    if (!escaped) {
      // The first escape: the text so far is copied, the rest decoded.
      escaped = true;
      body.assign(s_.data() + begin, q - begin);
    }
    last_ = q;
    const char e = s_[q + 1];
    pos_ = q + 2;
    switch (e) {
      case '/': body += '/'; continue;
      case '\\': body += '\\'; continue;
      case '"': body += '"'; continue;
      case 'b': body += '\b'; continue;
      case 'f': body += '\f'; continue;
      case 'n': body += '\n'; continue;
      case 'r': body += '\r'; continue;
      case 't': body += '\t'; continue;
      case 'u': break;
      default:
        pos_ = q + 1;
        throw Syntax_error{std::string(rule) + " Illegal string character: \\"};
    }
    // \uXXXX, a high surrogate only with its low surrogate after it.
    const int32_t hi = hex4(s_, q + 2);
    int32_t cp = hi;
    size_t end = q + 6;
    if (hi >= 0xD800 && hi <= 0xDBFF && s_.substr(end, 2) == "\\u") {
      const int32_t lo = hex4(s_, end + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        cp = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
        end += 6;
      }
    }
    if (cp < 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
      pos_ = std::min(s_.size(), q + 6);
      throw Syntax_error{std::string(rule) + " Illegal string character: " + std::string(last_matched())};
    }
    append_utf8(body, static_cast<uint32_t>(cp));
    pos_ = end;
  }
}

namespace {

// The kind a quoted text reads as without the typed patterns: the bar,
// an integer, a truth value or a name (into k); false for any other text.
bool plain_kind(std::string_view in, tok& k) {
  if (in == "|") k = tok::BAR;
  else if (is_integer_text(in)) k = tok::INT;
  else if (in == "true" || in == "false") k = tok::BOOLEAN;
  else if (is_identifier(in)) k = tok::NAME;
  else return false;
  return true;
}

}  // namespace

bool lexer::quoted_pattern(bool typed, token& out) {
  const size_t close = s_.find('"', pos_ + 1);
  if (close == std::string_view::npos) return false;
  const std::string_view in = s_.substr(pos_ + 1, close - pos_ - 1);
  tok k = tok::STRING;
  if (!plain_kind(in, k)) {
    if (!typed) return false;
    if (is_ratio_text(in)) {
      k = tok::RATIO;
    } else {
      bool is_int = false;
      if (in.empty() || in[0] == 'e' || in[0] == 'E') return false;
      const size_t end = number_end(pos_ + 1, is_int);
      if (end != close) return false;
      k = tok::FLOAT;
    }
  }
  pos_ = close + 1;
  out = make(k, in, true);
  return true;
}

// --------------------------------------------------------------- tokens

token lexer::read(bool typed) {
  // Most tokens follow the last one directly or after blanks.
  if (pos_ == 0 || pos_ >= s_.size() || is_blank(s_[pos_])) skip_blanks_and_lines();
  last_ = pos_;
  if (pos_ >= s_.size()) return make(tok::EOF_);
  const char c = s_[pos_];
  switch (c) {
    case '{': ++pos_; return make(tok::L_BRACE);
    case '}': ++pos_; return make(tok::R_BRACE);
    case '[': ++pos_; return make(tok::L_BRACK);
    case ']': ++pos_; return make(tok::R_BRACK);
    case ':': ++pos_; return make(tok::COLON);
    case ',': ++pos_; return make(tok::COMMA);
    default: break;
  }
  if (c == '"') {
    if (!typed) {
      token t;
      if (plain_quoted(t)) return t;
    }
    token t;
    if (quoted_pattern(typed, t)) return t;
    const size_t start = pos_;
    return typed ? marked_string(start) : plain_string(start);
  }
  if (c == '-' || c == '.' || is_digit(c)) {
    bool is_int = false;
    const size_t end = number_end(pos_, is_int);
    if (end == std::string_view::npos) unexpected(typed ? "<read1>" : "<read0>", pos_);
    const size_t start = pos_;
    pos_ = end;
    return make(is_int ? tok::INT : tok::FLOAT, s_.substr(start, end - start));
  }
  for (const auto& [word, k] : {std::pair<std::string_view, tok>{"true", tok::BOOLEAN},
                                {"false", tok::BOOLEAN},
                                {"null", tok::NULL_}}) {
    if (s_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return make(k, k == tok::BOOLEAN ? word : std::string_view());
    }
  }
  unexpected(typed ? "<read1>" : "<read0>", pos_);
}

bool lexer::plain_quoted(token& out) {
  const size_t begin = pos_ + 1;
  size_t q = begin;
  unsigned char high = 0;
  while (q < s_.size()) {
    const auto b = static_cast<unsigned char>(s_[q]);
    if (b == '"' || b == '\\') break;
    high |= b;
    ++q;
  }
  if (q >= s_.size() || s_[q] != '"') return false;
  const std::string_view in = s_.substr(begin, q - begin);
  tok k = tok::STRING;
  if (high >= 0x80) {
    if (first_non_utf8(in) != std::string_view::npos) return false;
  } else {
    plain_kind(in, k);
  }
  pos_ = q + 1;
  out = make(k, in, true);
  return true;
}

token lexer::plain_string(size_t start) {
  ++pos_;
  std::string decoded;
  bool escaped = false;
  const std::string_view body = read_string("<read_string0>", decoded, escaped);
  last_ = start;
  return escaped ? make_decoded(tok::STRING, std::move(decoded)) : make(tok::STRING, body, true);
}

// A string value of the typed dialect: its opening mark says whether it is
// a text (quote, backslash, quote), a word (quote, apostrophe) or an order
// number (quote, dollar sign). A quoted piece without a mark can only be a
// member name.
token lexer::marked_string(size_t start) {
  const std::string_view rest = s_.substr(pos_);
  tok k = tok::STRING;
  size_t mark = 1;
  if (rest.substr(0, 3) == "\"\\\"") {
    k = tok::TEXT;
    mark = 3;
  } else if (rest.substr(0, 2) == "\"'") {
    k = tok::WORT;
    mark = 2;
  } else if (rest.substr(0, 2) == "\"$") {
    k = tok::SNR;
    mark = 2;
  }
  pos_ += mark;
  std::string decoded;
  bool escaped = false;
  std::string_view body = read_string("<read_string1>", decoded, escaped);
  if (k == tok::WORT || k == tok::TEXT) {
    const char end = k == tok::WORT ? '\'' : '"';
    last_ = start;
    if (body.empty() || body.back() != end)
      throw Syntax_error{k == tok::WORT ? "<read_string1> String '" + std::string(body) +
                                              " contains nonterminated WORT-value."
                                        : "<read_string1> String " + std::string(body) +
                                              " contains nonterminated TEXT-value."};
    body.remove_suffix(1);
    if (escaped) decoded.pop_back();
  }
  last_ = start;
  return escaped ? make_decoded(k, std::move(decoded)) : make(k, body, true);
}

}  // namespace Json_lexer
