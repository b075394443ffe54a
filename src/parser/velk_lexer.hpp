// The lexer of the command language: it turns program text into tokens,
// decides where a statement ends (EOL), which words are keywords, names,
// texts or file names, and which value each number literal carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/util/base/exn.hpp"
#include "core/types/strint.hpp"

namespace Velk_lexer {

// The tokens: first those without argument, then those that carry one.
// EOF_ is the end of the input (EOF is taken by the C library). A word that
// ends in the ending of a format (core/util/format_names) is a FILENAME, or
// RAM for the tables of the registry; an inline table literal of any format
// is a TABLE, its format told by its opening mark.
enum class tok : uint16_t {
  ABS, ALL, ALLSEGS, AND, APO3, APO4, ARCTAN, AREATRIANGLE, AT, ATOM, AUS, AUSRUFE, AVG, BARL,
  BEGIN, CART, CDDCOMMA, CNT, COMMA, COMP, CONTENT1, CONTENT2, COS, COUNTSTROKE, CREATE, CROSS,
  CROSSMINUS, CUT, CUTSPLIT, DDDOT, DDOT, DDOTX, DEEPEST, DEFOP, DELETE, DET, DIV, DIVBIGINT,
  DIVDIV, DIVREST, DOLLAR, DOLLAR2, DPOSJOIN, DSEMI, ELSE, EMPTY_S1, EMPTY_T, END, EOF_, EOL, EQ,
  EQ2, EQUI, EULER, EX, EXCEPT, EXT, EXTEXT, FILLPOLYGON, FIRST, FOR, FUNCTIME, GE, GE2, GIB,
  GIBAGG, GIBALL, GIBTOP, GIBTUP, GT, GT2, HOCH, IF, IFF, IMPLI, IN, INCLUDE, INDEX, INDEX0,
  INDEX1, INDEX2, INITCONTENT1, INITCONTENT2, INITINDEX, INITINDEX1, INITINDEX2, INITWIKI,
  INMATH, INSERT, INSIDE, INTERSECT, INVERSMAT, IS, ISIS, ISTUP, JOIN, JOINCORE, JOINJOIN, KEYS,
  KEYSLIKE, KOMMAZAHL, LAST, LBRACK, LCURL, LCURL2, LE, LE2, LEFTAT, LETTERL, LIKE, LINREG,
  LISTS, LN, LOAD, LOG, LOWER, LPAREN, LT, LT2, MAD, MAL, MANT, MAX, MEDIAN, MIN, MINUS,
  MINUSMINU, MINUSMINUS, MINUSOP1, MINUSPLUS, MINUSPROZENT, MINUSTAGE, MIX, MIXE, MOD, MULT,
  MULTKOMPLEX, MULTMAT, NAMEL, NAMES, NATSEL, NE, NE2, NET, NEXT, NEXTONR, NO, NORM10E, NORM10M,
  NORMT, NOT, NTH, NTHS, NTHS_MINUS, NTHZAHL, NTH_MINUS, ONEIN, ONEINMATH, ONR, ONRS, OR,
  PERMUTATIONS, PI, PLUS, PLUSPLUSTEXT, PLUSPLUSTEXT2, PLUSPROZENT, POLY, POS, POS2, POSJOIN,
  PRED, PREDS, PREDTUP, PRED_N, PROD, PROJ, PROJMINUS, PROZENT, PZAHL, PZAHL1DE, RAT, RATIO,
  RBRACK, RCURL, RCURL2, RED_S, RENAME, REONR, RGB, RINDEX0, ROTATE, ROUND, ROUTE, RPAREN, RPOS,
  RPOS2, SATZL, SAVE, SEG, SEL, SELEQ, SELMINUS, SEMI, SEPL, SI, SIN, SPLIT, SPLITSEP, SQRT,
  STANDARD, STRICH, STRIP, SUBTEXT, SUBTEXT3, SUCC, SUCCTUP, SUCC_N, SUM, TAG, TAG0, TAGALL, TAN,
  TEXT, TEXTEND, TEXTINDEX, THEN, TILDE, TIME, TOANY, TOCOLL, TOQUEST, TOTAL, TOTALHIERAR,
  TOTALMINUS, TRANSPOSE, TRANSPOSE1, TREE, TRIM, TUP, UNION, UNION2, UNTAG, UNTAG0, UNTAGALL,
  UNTAGTOPEXCEPTFORMAT, UPDATE, UPPER, VALUECNT, VARIANCE, VLISTS, WAS, WEGE, WEGECYC, WHILE,
  WIKI, WIKIFAIL, WIKIMISS, WORT, WORTL, WORTM, ZAHL, ZAHL1DE, ZAHLRATIO, ZAHLTRIP, INTEGER,
  INTEGERE, INTEGERM, FLOAT, FLOATE, FLOATM, RATIOTYPE, ONR2, STRING, FUNNAME, PATHNAME, COLL,
  NAME, NAMEC, NAMECMINUS, STRING2, STRING3, FILENAME, RAM, TABLE, NINTEGER,
};

// The token's name as the grammar writes it ("PLUS", "EOF", "NAME").
const char* tok_name(tok t);

// A source position: line (1 for the first line) and the column, the
// offset from the start of that line.
struct position {
  int64_t line = 1;
  int64_t col = 0;
};

// One token with its text as written (the lexeme) and its argument.
struct token {
  tok kind = tok::EOF_;
  std::string lexeme;
  position start;
  std::string text;   // texts, names, file names, number texts as written
  Strint::t num;      // INTEGER; RATIOTYPE numerator
  Strint::t den;      // RATIOTYPE denominator
  double fl = 0.0;    // FLOAT
  int coll = 0;       // COLL: collection symbol number 0..8
};

// The lexer buffer over one program text, with the line counter and the
// nesting depth of "begin" ... "end" blocks of the parse that reads it.
class lexbuf {
 public:
  explicit lexbuf(std::string text, std::string file = {})
      : text_(std::move(text)), file_(std::move(file)) {}

  const std::string& text() const { return text_; }
  const std::string& file() const { return file_; }
  size_t offset() const { return pos_; }
  int64_t line() const { return line_; }
  size_t line_start() const { return line_start_; }
  // Start position of the token read last.
  const position& token_start() const { return tok_start_; }
  // Text of the token read last.
  const std::string& lexeme() const { return lexeme_; }

  // Nesting depth: "begin" adds 1, "end" takes 1; a depth below 1 lets an
  // indented line continue the statement of the line before.
  int64_t depth = 0;

 private:
  friend struct lexer_access;
  std::string text_;
  std::string file_;
  size_t pos_ = 0;
  int64_t line_ = 1;
  size_t line_start_ = 0;
  position tok_start_;
  std::string lexeme_;
  // Per closing mark of the inline tables: where a body scan that passed a
  // "!" ends (0: no closing mark).
  std::unordered_map<std::string, std::unordered_map<size_t, size_t>> table_memo_;
};

// A text that no rule reads, at the position where it starts. The driver
// reports it as a syntax error at that position.
class Lexical_error : public Velk::Failure {
 public:
  Lexical_error(position p, std::string text)
      : Velk::Failure("lexing error"), pos(p), lexeme(std::move(text)) {}
  position pos;
  std::string lexeme;
};

// Reads the next token; EOF_ at the end of the input and on every call after.
token next_token(lexbuf& b);

// ---------------------------------------------------- name classification

enum class name_class : uint8_t { File, Ram, Str, Name, Namec, Namecminus };

// The keyword token of a word, or nullptr when the word is no keyword.
const tok* keyword(std::string_view word);
// Number of (text, token) pairs the keyword table is filled from, and the
// number of distinct texts among them.
size_t keyword_pairs();
size_t keyword_count();
// The collection-symbol number that a keyword word of COLL carries.
int keyword_coll(std::string_view word);

// The class of a word that is not a keyword; the word is never empty.
name_class get_type(std::string_view word);
// The token of a word read by the name rules: kind 0 plain name, kind 1
// hyphenated name, kind 2 digit-led name.
tok handle_name(int kind, std::string_view word);

// Helpers of the classification.
int utf8_headbyte_length(unsigned char b);
bool is_utf8_codepoint(std::string_view s);
bool is_ascii_letterdot(unsigned char c);
bool is_string_utf8_letter_dot(std::string_view word);
// LF bytes in the text.
int64_t count_return(std::string_view s);

}  // namespace Velk_lexer
