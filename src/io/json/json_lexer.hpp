// The token rules of the JSON reader, one per dialect: read0 for the plain
// dialect (strings typed by their content) and read1 for the typed dialect
// (string values carry a mark for text, word or order number).
//
// The lexer walks the text once, left to right, and keeps the reading
// position (line counted from 1, the offset where that line starts, the
// current offset) for the messages of the reader. Line ends outside strings
// (CR LF, a lone CR, a lone LF) count lines; line ends inside strings do not.
// A token rule that meets text it cannot read raises Syntax_error, which the
// reader's entry point turns into a Fehler with the position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Json_lexer {

enum class tok : uint8_t {
  L_BRACE, R_BRACE, L_BRACK, R_BRACK, COLON, COMMA, NULL_, EOF_,
  BAR, INT, FLOAT, RATIO, BOOLEAN, NAME, STRING, TEXT, WORT, SNR
};

struct token {
  tok kind = tok::EOF_;
  // NAME, STRING, TEXT, WORT, SNR: the decoded text; INT, FLOAT, RATIO: the
  // number as written (without quotes); BOOLEAN: "true" or "false". A view
  // of the text read, or of the token's own copy where escapes were decoded;
  // it lives as long as both.
  std::string_view text() const { return own_ ? std::string_view(*own_) : view_; }
  // Written between double quotes: such a token followed by a colon is a
  // member name, and `text` is then the name.
  bool quoted = false;
  // Where the token ends (line, column counted from 0 just behind it) and
  // its text as written, for the messages.
  int64_t line = 1;
  int64_t col = 0;
  std::string_view lexeme;

  std::string_view view_;
  // Made only where escapes were decoded, so that the common token moves as
  // a few words.
  std::unique_ptr<std::string> own_;
};

// A text the token rules do not accept; `message` is the rule's own text
// ("<read0> Unexpected char: @", "<read_string0> String is not terminated").
struct Syntax_error {
  std::string message;
};

class lexer {
 public:
  explicit lexer(std::string_view text) : s_(text) {}

  // Passes over a META block ("<META!" ... "!META>") at the start of the
  // text, as the client's save of a "json" answer with its scheme writes it;
  // its lines are counted.
  void skip_meta_block();

  // The next token of the plain dialect.
  token read0() { return read(false); }
  // The next token of the typed dialect.
  token read1() { return read(true); }

  // The reading position, for messages: the line, the column just behind
  // the last text matched, and that text.
  int64_t line() const { return line_; }
  int64_t column() const { return static_cast<int64_t>(pos_ - line_start_); }
  std::string_view last_matched() const { return s_.substr(last_, pos_ - last_); }
  // How far the text is read, and its size.
  size_t offset() const { return pos_; }
  size_t size() const { return s_.size(); }

 private:
  token read(bool typed);
  token plain_string(size_t start);
  token marked_string(size_t start);
  void skip_blanks_and_lines();
  token make(tok k, std::string_view text = {}, bool quoted = false) const;
  // A token whose text is decoded into its own copy.
  token make_decoded(tok k, std::string&& text) const;
  [[noreturn]] void unexpected(const char* rule, size_t at);
  // A number at pos_ (optional minus, digits, fraction, exponent); the end
  // offset, or npos when there is none. Sets is_int.
  size_t number_end(size_t from, bool& is_int) const;
  // The body of a string whose opening mark ends at pos_, up to its closing
  // quote: a view of the text where it holds no escape, else the escapes
  // decoded into `decoded` (and `escaped` set).
  std::string_view read_string(const char* rule, std::string& decoded, bool& escaped);
  // A double-quoted piece that is one of the fixed patterns (a bar, an
  // integer, true, false, an identifier, and in the typed dialect a decimal
  // or a ratio): the token, or nothing.
  bool quoted_pattern(bool typed, token& out);
  // A double-quoted piece of the plain dialect without escapes, read in one
  // pass: a fixed pattern or a string token; false (nothing read) where it
  // holds an escape, a byte that is no UTF-8 or no closing quote, which
  // the rules above read with their messages.
  bool plain_quoted(token& out);

  std::string_view s_;
  size_t pos_ = 0;
  size_t last_ = 0;
  size_t line_start_ = 0;
  int64_t line_ = 1;
};

// JSON texts are UTF-8 (RFC 8259): the length of the character that starts
// at byte i of s as RFC 3629 writes it (1 to 4), or 0 where no character
// starts there (a continuation byte, an overlong or cut-off sequence, a
// surrogate, a code point past U+10FFFF).
size_t utf8_char_length(std::string_view s, size_t i);
// The offset of the first byte of s that starts no such character, or npos.
size_t first_non_utf8(std::string_view s);
// s as a message shows it: every byte that starts no UTF-8 character
// written as \xHH, so that the message is UTF-8 whatever s holds.
std::string shown_bytes(std::string_view s);

// The number of line feed characters in a text.
int64_t count_return(std::string_view s);
// The text without its first a and its last b characters; the empty text
// when it is shorter than a + b.
std::string sub(int64_t a, int64_t b, std::string_view s);

}  // namespace Json_lexer
