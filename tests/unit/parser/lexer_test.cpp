// Tokens of the command language: number and text literals, names and their
// classification, fixed texts, comments, continuation lines and line
// counting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/velk_int.hpp"
#include "parser/velk_lexer.hpp"
#include "../test_builders.hpp"

using namespace Velk_lexer;

namespace {

// One token as "KIND" or "KIND text", with the argument where it has one.
std::string show(const token& t) {
  std::string s = tok_name(t.kind);
  switch (t.kind) {
    case tok::INTEGER: return s + " " + Velk_int::string_of_big_int(t.num);
    case tok::RATIOTYPE:
      return s + " " + Velk_int::string_of_big_int(t.num) + "/" +
             Velk_int::string_of_big_int(t.den);
    case tok::FLOAT: {
      char buf[64];
      snprintf(buf, sizeof buf, "%g", t.fl);
      return s + " " + buf;
    }
    case tok::COLL: return s + " " + std::to_string(t.coll);
    case tok::EOL: case tok::EOF_: return s;
    default: break;
  }
  return t.text.empty() ? s : s + " " + t.text;
}

// The tokens of a text up to and including EOF, separated by " | ".
std::string lex(const std::string& text, int64_t depth = 0) {
  lexbuf b(text);
  b.depth = depth;
  std::string out;
  for (int i = 0; i < 1000; ++i) {
    const token t = next_token(b);
    if (!out.empty()) out += " | ";
    out += show(t);
    if (t.kind == tok::EOF_) break;
  }
  return out;
}

// "ERROR <text> at line:col" for a lexical error, else the tokens.
std::string lex_or_error(const std::string& text) {
  return test_builders::result_or<Lexical_error>([&] { return lex(text); }, [](const Lexical_error& e) {
    return "ERROR " + e.lexeme + " at " + std::to_string(e.pos.line) + ":" + std::to_string(e.pos.col);
  });
}

struct lex_case {
  std::string in;
  std::string out;
};

TEST(Lexer, TokensOfLiteralsNamesAndSigns) {
  const std::vector<lex_case> cases{
      // numbers
      {"42", "INTEGER 42 | EOF"},
      {"-7", "INTEGER -7 | EOF"},
      {"1'000'000", "INTEGER 1000000 | EOF"},
      {"007", "INTEGER 7 | EOF"},
      {"3-1", "INTEGER 3 | INTEGER -1 | EOF"},
      {"3 - 1", "INTEGER 3 | MINUS | INTEGER 1 | EOF"},
      {"1.2", "FLOAT 1.2 | EOF"},
      {"2.", "FLOAT 2 | EOF"},
      {"-0.25", "FLOAT -0.25 | EOF"},
      {"1'000.5", "FLOAT 1000.5 | EOF"},
      {"1.2.3", "ONR2 1.2.3 | EOF"},
      {"10.1.1.2", "ONR2 10.1.1.2 | EOF"},
      {"1 .. 3", "INTEGER 1 | DDOT | INTEGER 3 | EOF"},
      {"1e5", "INTEGERE 1e5 | EOF"},
      {"1e-5", "STRING3 1e | INTEGER -5 | EOF"},
      {"1.5e-5", "FLOATE 1.5e-5 | EOF"},
      {"2.e-4", "FLOATE 2.e-4 | EOF"},
      {"2m3", "INTEGERM 2m3 | EOF"},
      {"2m-3", "INTEGERM 2m-3 | EOF"},
      {"2m3.5", "FLOATM 2m3.5 | EOF"},
      {"-2m3.5", "FLOATM -2m3.5 | EOF"},
      {"-2m3", "INTEGER -2 | STRING2 m3 | EOF"},
      {"2mx", "STRING3 2mx | EOF"},
      {"3/4", "RATIOTYPE 3/4 | EOF"},
      {"-1'000/3", "RATIOTYPE -1000/3 | EOF"},
      {"3/x", "INTEGER 3 | PATHNAME /x | EOF"},
      // texts
      {R"("a b")", "STRING a b | EOF"},
      {R"("a\"b")", "STRING a\"b | EOF"},
      {R"("a\n")", "STRING a\\n | EOF"},
      {R"("a\")", "STRING a\\ | EOF"},
      // names and their classes
      {"x-1", "STRING2 x-1 | EOF"},
      // A name followed by "-" and a digit goes on (a name followed by a
      // negative number means nothing); "-" before a letter is a minus.
      {"X-1", "NAME X-1 | EOF"},
      {"ISO-3166-1 A-B X-1MAT", "NAME ISO-3166-1 | NAME A | MINUS | NAME B | NAME X | INVERSMAT | EOF"},
      // The names readers give columns without a name of a letter.
      {"_1960 _1 _ _3166-3 _ROUNDING_ _A.B", "NAME _1960 | NAME _1 | NAME _ | NAME _3166-3 | NAME _ROUNDING_ | NAME _A.B | EOF"},
      {"_1960m _m _Xb- (_1)l _1/_2", "NAMEC _1960m | NAMEC _m | NAMECMINUS _Xb- | LPAREN | NAME _1 | RPAREN | COLL 2 | PATHNAME _1/_2 | EOF"},
      {"_rounding _x-1", "STRING2 _rounding | STRING2 _x | INTEGER -1 | EOF"},
      {"x", "STRING2 x | EOF"},
      {"X", "NAME X | EOF"},
      {"e", "EULER | EOF"},
      {"a", "COLL 4 | EOF"},
      {"s", "COLL 5 | EOF"},
      {"E", "NAME E | EOF"},
      {"PERSON", "NAME PERSON | EOF"},
      {"Person", "STRING2 Person | EOF"},
      {"PERSONm", "NAMEC PERSONm | EOF"},
      {"PERSONm-", "NAMECMINUS PERSONm- | EOF"},
      {"PERSONa-", "STRING2 PERSONa- | EOF"},
      {"PERSON?", "NAMEC PERSON? | EOF"},
      {"PERSON?-", "NAME PERSON?- | EOF"},
      {"data.tab", "FILENAME data.tab | EOF"},
      {"DATA.TAB", "FILENAME DATA.TAB | EOF"},
      {"a.tab", "FILENAME a.tab | EOF"},
      {"x.hsqh0", "FILENAME x.hsqh0 | EOF"},
      {"tab", "STRING2 tab | EOF"},
      {"wiki.ram", "RAM wiki.ram | EOF"},
      {"q.rel", "FILENAME q.rel | EOF"},
      {"a.b", "STRING2 a.b | EOF"},
      {"A.B", "NAME A.B | EOF"},
      {"DATA.TABm", "STRING2 DATA.TABm | EOF"},
      {"my-data.tab", "FILENAME my-data.tab | EOF"},
      {"\xC3\x84RGER-X", "STRING2 \xC3\x84RGER-X | EOF"},
      {"\xC3\x84RGER", "NAME \xC3\x84RGER | EOF"},
      {"3abc", "STRING3 3abc | EOF"},
      {"1in", "ONEIN | EOF"},
      {"sin", "SIN | EOF"},
      {"Sin", "STRING2 Sin | EOF"},
      {"SIN", "NAME SIN | EOF"},
      {"IF", "NAME IF | EOF"},
      {"a?b", "STRING2 a? | COLL 1 | EOF"},
      {"~X", "NAME ~X | EOF"},
      {"\xE2\x88\x9A", "SQRT | EOF"},
      // fixed texts against names
      {"ending madx m2 sel-x", "STRING2 ending | STRING2 madx | STRING2 m2 | STRING2 sel-x | EOF"},
      {"mad net or or2 comp strip m b l to?",
       "MAD | NET | OR | EX | COMP | STRIP | COLL 0 | COLL 1 | COLL 2 | TOQUEST | EOF"},
      {"POS- pos2- -1MaT *MAT", "RPOS | RPOS2 | INVERSMAT | MULTMAT | EOF"},
      {"m- b- l-", "COLL 6 | COLL 7 | COLL 8 | EOF"},
      {"myop.fx2 myop. myop.f_x myop.F myop",
       "FUNNAME myop.fx2 | FUNNAME myop. | STRING2 myop.f_x | STRING2 myop.F | STRING2 myop | EOF"},
      {"+|* -minu total-", "COUNTSTROKE | MULT | MINUS | STRING2 minu | TOTAL | MINUS | EOF"},
      {"<= <=<= != !=!= <-> -> ::= :: := =: ;; ; ,..,",
       "LE | LE2 | NE | NE2 | EQUI | IMPLI | ISIS | DIVDIV | IS | WAS | DSEMI | SEMI | CDDCOMMA | EOF"},
      {"++ ++1 +| ++: ++text ++textsep +coll +coll2",
       "SUM | CNT | COUNTSTROKE | AVG | PLUSPLUSTEXT | PLUSPLUSTEXT2 | UNION | UNION2 | EOF"},
      // paths
      {"/A ./x .//x PERSON/NAME a//b//c",
       "PATHNAME /A | PATHNAME ./x | PATHNAME .//x | PATHNAME PERSON/NAME | PATHNAME a//b//c | EOF"},
      // inline tables
      {"<TAB!a!!!TAB>", "TABLE <TAB!a!!!TAB> | EOF"},
      {"<TAB!a!!TAB>",
       "LT | NAME TAB | AUSRUFE | COLL 4 | AUSRUFE | AUSRUFE | NAME TAB | GT | EOF"},
      {"<MENT!x!META>y!MENT>", "TABLE <MENT!x!META>y!MENT> | EOF"},
      {"<!a b!>", "TABLE <!a b!> | EOF"},
  };
  for (const lex_case& c : cases) EXPECT_EQ(lex_or_error(c.in), c.out) << c.in;
}

TEST(Lexer, LexicalErrorsNameTheirPosition) {
  const std::vector<lex_case> cases{
      {"@", "ERROR @ at 1:0"},
      {"x\n  `", "ERROR ` at 2:2"},
      {"1.2.", "ERROR . at 1:3"},
      {"1..3", "ERROR . at 1:2"},
      {"a///b", "ERROR / at 1:1"},
      {"/", "ERROR / at 1:0"},
      {"\"open", "ERROR \" at 1:0"},
      {"x (# never closed\n", "ERROR (# at 1:2"},
      {"3/'", "ERROR 3/' at 1:0"},
      {"\xC3", "ERROR \xC3 at 1:0"},
  };
  for (const lex_case& c : cases) EXPECT_EQ(lex_or_error(c.in), c.out) << c.in;
}

TEST(Lexer, StatementEndsCommentsAndBlocks) {
  const std::vector<lex_case> cases{
      // an indented line continues the statement at depth 0
      {"x := 1\n    + 2", "STRING2 x | IS | INTEGER 1 | PLUS | INTEGER 2 | EOF"},
      // a tab does not continue, nor do three spaces
      {"x\n\t    y", "STRING2 x | EOL | STRING2 y | EOF"},
      {"x\n   y", "STRING2 x | EOL | STRING2 y | EOF"},
      // a line comment always ends the statement
      {"x # note\n    y", "STRING2 x | EOL | STRING2 y | EOF"},
      {"x # note", "STRING2 x | EOF"},
      // block comments: EOL only when they span lines
      {"x (# a\nb #) y", "STRING2 x | EOL | STRING2 y | EOF"},
      {"x (# a #) y", "STRING2 x | STRING2 y | EOF"},
      // inside begin ... end indented lines stay separate statements
      {"begin\n    x\n    y\nend", "BEGIN | EOL | STRING2 x | EOL | STRING2 y | EOL | END | EOF"},
      {"beginning", "STRING2 beginning | EOF"},
      {"a\r\nb\rc", "COLL 4 | EOL | COLL 1 | EOL | STRING2 c | EOF"},
  };
  for (const lex_case& c : cases) EXPECT_EQ(lex_or_error(c.in), c.out) << c.in;
}

TEST(Lexer, DepthAndRepeatedEof) {
  lexbuf b("begin begin end");
  next_token(b);
  next_token(b);
  EXPECT_EQ(b.depth, 2);
  next_token(b);
  EXPECT_EQ(b.depth, 1);
  EXPECT_EQ(next_token(b).kind, tok::EOF_);
  EXPECT_EQ(next_token(b).kind, tok::EOF_);
}

// The line of the token after a literal counts the line ends inside it.
TEST(Lexer, LinesAfterMultiLineLiterals) {
  const std::vector<std::pair<std::string, int64_t>> cases{
      {"\"a\nb\" X", 2},
      {"<TAB!\nA\n1\n!TAB> X", 4},
      {"(# a\n\n #) X", 3},
      {"x\n\ny\n X", 4},
  };
  for (const auto& [text, line] : cases) {
    lexbuf b(text);
    token t;
    do t = next_token(b);
    while (t.kind != tok::NAME);
    EXPECT_EQ(t.start.line, line) << text;
  }
}

// Unclosed opening marks read as "<" and ordinary tokens; many of them
// cost one pass over the text, not one pass each.
TEST(Lexer, ManyUnclosedTableMarks) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "<TAB!a ";
  text += "!TX";
  lexbuf b(text);
  int64_t lts = 0;
  for (token t = next_token(b); t.kind != tok::EOF_; t = next_token(b)) lts += t.kind == tok::LT;
  EXPECT_EQ(lts, 50000);
}

TEST(Keywords, TableAndClassification) {
  EXPECT_EQ(keyword_count(), 195u);
  EXPECT_EQ(*keyword("nthsucc"), tok::SUCC_N);
  EXPECT_EQ(keyword("If"), nullptr);
  EXPECT_EQ(keyword_coll("b-"), 6);
  EXPECT_EQ(get_type("AB"), name_class::Name);
  EXPECT_EQ(get_type("A1"), name_class::Name);
  EXPECT_EQ(get_type("Am"), name_class::Namec);
  EXPECT_EQ(get_type("A?"), name_class::Namec);
  EXPECT_EQ(get_type("Ax"), name_class::Str);
  EXPECT_EQ(get_type("x?"), name_class::Str);
  EXPECT_EQ(get_type("X1?"), name_class::Namec);
  EXPECT_EQ(get_type("A_l"), name_class::Namec);
  EXPECT_EQ(get_type(".tab"), name_class::Str);
  EXPECT_EQ(handle_name(1, "my-data.tab"), tok::FILENAME);
  EXPECT_EQ(handle_name(2, "3ABC"), tok::STRING3);
}

}  // namespace
