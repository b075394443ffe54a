// Parsing programs of the command language: the statement trees of every
// statement form, operator grouping, literals, syntax errors with their
// line and position, the parse-time rewrites and the registered readers.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "../thread_time.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/utf8_util.hpp"
#include "parser/velk_parser.hpp"
#include "parser/velk_parser_actions.hpp"
#include "../test_builders.hpp"
#include "core/syntax/syntax_print.hpp"

using namespace Types;
using namespace Syntax;
using Velk_parser::parse_string;

namespace {

// The printed statement tree on one line, with the two most frequent
// leaves shortened: V_ex on a path at level 0 is the path, an integer
// constant is the number.
std::string brief(const std::string& printed) {
  // Runs of blanks, line ends and tabs shrink to one space, so the layout of the printer does not
  // matter to the expected trees. Both patterns below count on this, since they are written with
  // single spaces.
  std::string o;
  bool blank = false;
  for (const char c : printed) {
    if (c == ' ' || c == '\n' || c == '\t') {
      blank = true;
      continue;
    }
    // A run is held back as a flag and written just before the next visible character. Blanks at
    // the start find o still empty, and blanks at the end have no character after them, so both
    // vanish.
    if (blank && !o.empty()) o += ' ';
    blank = false;
    o += c;
  }
  // The 0 in the pattern is the level. V_ex ("A", Empty_t ,0) becomes A, while the tree of "A ~~"
  // keeps its full form V_ex ("A", Empty_t ,2), so a wrong level still shows in a comparison.
  o = std::regex_replace(o, std::regex(R"re(V_ex \("([^"]*)", Empty_t ,0\))re"), "$1");
  // The optional group also swallows the blank after the constant when a comma or a closing
  // bracket follows: C_ex El_tab (Int_v (2)) , Op2_be becomes 2, Op2_be. Integers inside a tuple
  // or collection constant have no C_ex directly before them and stay spelled out as El_tab (Int_v
  // (1)).
  o = std::regex_replace(o, std::regex(R"re(C_ex El_tab \(Int_v \((-?[0-9]+)\)\)( (?=[,)]))?)re"), "$1");
  return o;
}

// The tree of a program, or the text of the failure that ends its parse.
std::string parsed(const std::string& program) {
  // Trees and failure texts come back as the same kind of string, so one table of cases can mix
  // accepted and refused programs, as "3/4" and "3/0" do.
  return test_builders::result_or<Velk::Exn>([&] { return brief(Syntax_print::str_tree_com(parse_string(program))); },
                                              [](const Velk::Exn& e) { return e.text(); });
}

// The statements of a program.
std::vector<tree_com> statements(const std::string& program) {
  return parse_string(program).as<tc_block_r>().body;
}
// at() turns a program without statements into an exception that fails the test, where an
// unchecked index would be undefined.
tree_com first(const std::string& program) { return statements(program).at(0); }

// The second field holds the tree in the short form of brief, or the exact failure text, including
// any blank or line end it closes with.
struct case_ {
  std::string program;
  std::string tree;
};

// EXPECT_EQ does not stop at a mismatch, so one run reports every wrong case of a table, each with
// its program.
void check(const std::vector<case_>& cases) {
  for (const case_& c : cases) EXPECT_EQ(parsed(c.program), c.tree) << c.program;
}

// Arithmetic groups from the left without ranking: A + B * C is (A + B) * C, and a trailing abs
// takes all of A + B. Comparisons and & are looser, so in A < B abs the abs reaches B alone. The
// doubled signs << and == group from the right and bind tighter than <.
TEST(Parser, OperatorGrouping) {
  // "," and ";" build the same Op2_comma and differ in binding: A , B ; C , D pairs A with B and C
  // with D first. A three-part form is stored as a binary node whose second argument is a pair.
  // The last arm of "if" stops before an operator, so A + B if C ! D + E reads as (A + (B if C !
  // D)) + E, while the middle part of subtext takes all of 1 + 2.
  check({
      {"A + B * C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, B, Op2_plus), C, Op2_mult) ) ])"},
      {"A + B abs", "TCBlock (0, [ TCExpr (1, Generic1_ex ( Generic2_ex ( A, B, Op2_plus), Op1_abs) ) ])"},
      {"A abs + B", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic1_ex ( A, Op1_abs), B, Op2_plus) ) ])"},
      {"A < B abs", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic1_ex ( B, Op1_abs), Op2_lt) ) ])"},
      {"A & B abs", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic1_ex ( B, Op1_abs), Op2_and) ) ])"},
      {"A ++ max", "TCBlock (0, [ TCExpr (1, Generic1_ex ( Generic1_ex ( A, Op1_sum), Op1_max) ) ])"},
      {"A < B & C < D", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, B, Op2_lt), Generic2_ex ( C, D, Op2_lt), Op2_and) ) ])"},
      {"A & B or C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, B, Op2_and), C, Op2_or) ) ])"},
      {"A < B << C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( B, C, Op2_lt2), Op2_lt) ) ])"},
      {"A == B == C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( B, C, Op2_eq2), Op2_eq2) ) ])"},
      {"A < B + C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( B, C, Op2_plus), Op2_lt) ) ])"},
      {"A < B ; C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, B, Op2_lt), C, Op2_comma) ) ])"},
      {"A ; B ; C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, B, Op2_comma), C, Op2_comma) ) ])"},
      {"A ; B & C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, B, Op2_comma), C, Op2_and) ) ])"},
      {"A , B ; C , D", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, B, Op2_comma), Generic2_ex ( C, D, Op2_comma), Op2_comma) ) ])"},
      {"A ^ 2", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, 2, Op2_be) ) ])"},
      {"A hoch 2", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, 2, Op2_be) ) ])"},
      {"A *MaT B -1mat", "TCBlock (0, [ TCExpr (1, Generic1_ex ( Generic2_ex ( A, B, Op2_multmat), Op1_inversmat) ) ])"},
      // the five keywords that bind to the nearest operand
      {"A + B tag N ! S", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( B, Generic2_ex ( C_ex Tag0 (\"N\", Empty_t ) , C_ex Coll_t (S1,Inj \"S\", Empty_c ) , Op2_comma), Op3_tag), Op2_plus) ) ])"},
      {"A + B nthzahl C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( B, C, Op2_nthzahl), Op2_plus) ) ])"},
      {"A + B rename C ! D", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( B, Generic2_ex ( C_ex Tag0 (\"C\", Empty_t ) , C_ex Tag0 (\"D\", Empty_t ) , Op2_comma), Op3_rename), Op2_plus) ) ])"},
      {"A + B cross- C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( B, C_ex Coll_t (S1,Inj \"C\", Empty_c ) , Op2_crossminus), Op2_plus) ) ])"},
      {"A + B giball C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, B, Op2_plus), C_ex Coll_t (S1,Inj \"C\", Empty_c ) , Op2_giball) ) ])"},
      // ternaries and the conditional
      {"A if B ! C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( B, C, Op2_comma_pure), Op3_if) ) ])"},
      {"A + B if C ! D + E", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, Generic2_ex ( B, Generic2_ex ( C, D, Op2_comma_pure), Op3_if), Op2_plus), E, Op2_plus) ) ])"},
      {"A subtext 1 + 2 ! 3", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( Generic2_ex ( 1, 2, Op2_plus), 3, Op2_comma_pure), Op3_substr) ) ])"},
      {"A < B subtext 1 ! 2", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, Generic2_ex ( B, Generic2_ex ( 1, 2, Op2_comma_pure), Op3_substr), Op2_lt) ) ])"},
      {"X gibtup 1 ! 2", "TCBlock (0, [ TCExpr (1, Generic2_ex ( X, Generic2_ex ( 1, 2, Op2_comma_pure), Op3_gibtup) ) ])"},
      {"X gibtup A ! B", "TCBlock (0, [ TCExpr (1, Generic2_ex ( X, Generic2_ex ( C_ex Coll_t (S1,Inj \"A\", Empty_c ) , C_ex Coll_t (S1,Inj \"B\", Empty_c ) , Op2_comma), Op3_gibtup) ) ])"},
      {"(A ; B) < C", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Generic2_ex ( A, B, Op2_comma), C, Op2_lt) ) ])"},
  });
}

// A collection suffix is split off a name or path: /X/Ym becomes V_coll_ex on /X/Y with "m", but
// /X/Yz stays one path because z is no suffix. A question mark works after a plain name and fails
// after a path.
TEST(Parser, NamesPathsAndOperands) {
  // Each "~" adds one level to a name, so A ~~ has level 2. "pred" is a successor reference with
  // step -1 joined to a tag of the same name, whereas nthpred 2 leaves the step at 0 and stores
  // the distance as the expression 0 - 2. Operator names are kept in capitals without their
  // prefix: myop.sum2 is .SUM2.
  check({
      {"A ~~", "TCBlock (0, [ TCExpr (1, V_ex (\"A\", Empty_t ,2) ) ])"},
      {"A ,.., B", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Vseg_ex (\"B\"), C_ex Tuple_t [ Tag0 (\"A\", Empty_t ); Tag0 (\"B\", Empty_t ) ] , Op2_cddcomma) ) ])"},
      {"A pos", "TCBlock (0, [ TCExpr (1, Pos_ex \"A,Empty_t \" ) ])"},
      {"/A pos", "TCBlock (0, [ TCExpr (1, Pos_ex \"/A,Empty_t \" ) ])"},
      {"A pred", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Succ1_ex (A,-1 Empty_ex), C_ex Tag0 (\"A\", Empty_t ) , Op2_comp) ) ])"},
      {"A nthpred 2", "TCBlock (0, [ TCExpr (1, Succ1_ex (A,0 Generic2_ex ( 0, 2, Op2_minus)) ) ])"},
      {"A nthsucc 1", "TCBlock (0, [ TCExpr (1, Succ1_ex (A,0 1) ) ])"},
      {"/X/Ym", "TCBlock (0, [ TCExpr (1, V_coll_ex (\"m\", /X/Y,Empty_t ) ) ])"},
      {"/X/Yz", "TCBlock (0, [ TCExpr (1, /X/Yz ) ])"},
      {"/X/Y?", "PATHNAME*"},
      {"A?", "TCBlock (0, [ TCExpr (1, Generic1_ex ( A, Op1_toquest) ) ])"},
      {"Al", "TCBlock (0, [ TCExpr (1, V_coll_ex (\"l\", A,Empty_t ) ) ])"},
      {"As", "TCBlock (0, [ TCExpr (1, V_coll_ex (\"s\", A,Empty_t ) ) ])"},
      {"Al-", "TCBlock (0, [ TCExpr (1, V_coll_ex (\"l-\", A,Empty_t ) ) ])"},
      {"Ab-", "TCBlock (0, [ TCExpr (1, V_coll_ex (\"b-\", A,Empty_t ) ) ])"},
      {"$ X + 1", "TCBlock (0, [ TCExpr (1, Generic2_ex ( Temp_ex(false,X), 1, Op2_plus) ) ])"},
      {"time", "TCBlock (0, [ TCExpr (1, Time_ex ) ])"},
      {"3 myop.sum2", "TCBlock (0, [ TCExpr (1, Velk_infun_ex( .SUM2; 3) ) ])"},
      {"X untag A, B", "TCBlock (0, [ TCExpr (1, Generic2_ex ( X, C_ex Tag0 (\"A!B\", Empty_t ) , Op2_untag) ) ])"},
      {"X save N", "TCBlock (0, [ TCExpr (1, Generic2_ex ( X, C_ex Tag0 (\"N\", Empty_t ) , Op2_save) ) ])"},
      {"X save out.ment", "TCBlock (0, [ TCExpr (1, Generic2_ex ( X, C_ex Tag0 (\"out.ment\", Empty_t ) , Op2_save) ) ])"},
      {"X sel= A ! 1", "TCBlock (0, [ TCExpr (1, Generic2_ex ( X, Generic2_ex ( C_ex Coll_t (S1,Inj \"A\", Empty_c ) , 1, Op2_comma), Op3_seleq) ) ])"},
      {"a.tab", "TCBlock (0, [ TCExpr (1, File_ex(a.tab) ) ])"},
      {"a.tab ,.., b.tab", "TCBlock (0, [ TCExpr (1, Files_ex(a.tab,..,b.tab) ) ])"},
      {"begin\n    X\n    Y\nend", "TCBlock (0, [ TCExpr (1, Nest_ex TCBlock (1, [ TCExpr (2, X ); TCExpr (3, Y ) ]) ) ])"},
  });
}

// In the m form the power of ten stands first: 2m3 is 3 times 10 to the 2, so 300, and 2m3.5 is
// 350. An integer mantissa with e stays an integer, as 1e5 shows, while 1.5e3 gives the float
// 1500.
TEST(Parser, LiteralsAndValueTables) {
  // Constant operands are folded into one value while parsing: 1, 2 becomes a tuple constant and
  // <1> <2> one list. A comparison such as 1 < 2 remains an expression. A set drops the duplicate
  // in {1 1}, the bag {{1 1}} keeps both. In [1, 2 3, 4] the comma binds tighter than the blank,
  // which gives two pairs.
  check({
      {"2m3", "TCBlock (0, [ TCExpr (1, 300) ])"},
      {"1e5", "TCBlock (0, [ TCExpr (1, 100000) ])"},
      {"2m3.5", "TCBlock (0, [ TCExpr (1, C_ex El_tab (Float_v (350.)) ) ])"},
      {"1.5e3", "TCBlock (0, [ TCExpr (1, C_ex El_tab (Float_v (1500.)) ) ])"},
      {"2.5e-1", "TCBlock (0, [ TCExpr (1, C_ex El_tab (Float_v (0.25)) ) ])"},
      {"3/4", "TCBlock (0, [ TCExpr (1, C_ex El_tab (Ratio_v (3/4)) ) ])"},
      {"3/0", "Nenner einer rationalen Zahl kann nicht 0 sein."},
      {"\"a b\"", "TCBlock (0, [ TCExpr (1, C_ex El_tab (String_v (\"a b\")) ) ])"},
      {"\"ab\"", "TCBlock (0, [ TCExpr (1, C_ex El_tab (Stringi_v (\"ab\")) ) ])"},
      {"\"1.2.3\"", "TCBlock (0, [ TCExpr (1, C_ex El_tab (Onr_v (1.2.3)) ) ])"},
      {"red", "TCBlock (0, [ TCExpr (1, C_ex Tuple_t [ El_tab (Float_v (1.)); El_tab (Float_v (0.)); El_tab (Float_v (0.)) ] ) ])"},
      {"word", "TCBlock (0, [ TCExpr (1, C_ex El_tab (Stringi_v (\"word\")) ) ])"},
      {"si", "TCBlock (0, [ TCExpr (1, C_ex El_tab (Bool_v (true)) ) ])"},
      {"<>", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (S1,Empty_s, Empty_c ) ) ])"},
      {"|", "TCBlock (0, [ TCExpr (1, C_ex El_tab (Bar) ) ])"},
      {"| | |", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (List,Inj \"BAR\", [ El_tab (Bar); El_tab (Bar); El_tab (Bar) ]) ) ])"},
      {"{1 1}", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (Set,Inj \"ZAHL\", [ El_tab (Int_v (1)) ]) ) ])"},
      {"{{1 1}}", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (Bag,Inj \"ZAHL\", [ El_tab (Int_v (1)); El_tab (Int_v (1)) ]) ) ])"},
      {"[1]", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (List,Inj \"ZAHL\", [ El_tab (Int_v (1)) ]) ) ])"},
      {"[1 2]", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (List,Inj \"ZAHL\", [ El_tab (Int_v (1)); El_tab (Int_v (2)) ]) ) ])"},
      {"[]", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (List,Empty_s, Empty_c ) ) ])"},
      {"1, 2", "TCBlock (0, [ TCExpr (1, C_ex Tuple_t [ El_tab (Int_v (1)); El_tab (Int_v (2)) ] ) ])"},
      {"[1, 2 3, 4]", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (List,Tuple_s [Inj \"ZAHL\";Inj \"ZAHL\"], [ Tuple_t [ El_tab (Int_v (1)); El_tab (Int_v (2)) ]; Tuple_t [ El_tab (Int_v (3)); El_tab (Int_v (4)) ] ]) ) ])"},
      {"<1> <2>", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (List,Inj \"ZAHL\", [ El_tab (Int_v (1)); El_tab (Int_v (2)) ]) ) ])"},
      {"1 < 2", "TCBlock (0, [ TCExpr (1, Generic2_ex ( 1, 2, Op2_lt) ) ])"},
      {"1, 2, 3", "TCBlock (0, [ TCExpr (1, C_ex Tuple_t [ El_tab (Int_v (1)); El_tab (Int_v (2)); El_tab (Int_v (3)) ] ) ])"},
      {"<1> <2> <3>", "TCBlock (0, [ TCExpr (1, C_ex Coll_t (List,Inj \"ZAHL\", [ El_tab (Int_v (1)); El_tab (Int_v (2)); El_tab (Int_v (3)) ]) ) ])"},
  });
}

// Long value tuples and long runs of side-by-side value tables are read in
// one pass: 100,000 elements parse in well under a second (a rebuild per
// element would take minutes; the bound leaves a slow machine ten times and
// more).
TEST(Parser, LongValueTablesAreLinear) {
  // This is ten times the nesting limit of 10000 on which a chain of " + 1" fails further down, so
  // these two forms must not count one nesting level per element.
  const int n = 100000;
  // Both texts start with one element and the loop begins at 1, so each ends up with exactly n
  // elements.
  std::string tuple = "1";
  std::string side = "<1>";
  for (int i = 1; i < n; ++i) {
    tuple += ", 1";
    side += " <1>";
  }
  // Building the two texts lies outside the measured span; the span covers the two parses alone.
  const double t0 = Test_time::thread_seconds();
  const tree_com a = first(tuple);
  const tree_com b = first(side);
  const double secs = Test_time::thread_seconds() - t0;
  EXPECT_LT(secs, 30.0);
  EXPECT_EQ(a.line(), 1);
  EXPECT_EQ(b.line(), 1);
}

TEST(Parser, StatementForms) {
  // The left side of ":=" is not stored as a target; it becomes an Op2_rename_scheme around the
  // right side. In these schemes the first connector written is outermost: A, B | C is a tuple of
  // A and the choice of B or C, and A | B, C a choice of A or the tuple. A suffix covers a whole
  // comma list, but after "|" just the part beside it. A missing start or body in the while form
  // shows as Empty_ex.
  check({
      {"", "TCBlock (0, [ ])"},
      {"X\n\n\nY\n\n", "TCBlock (0, [ TCExpr (1, X ); TCExpr (4, Y ) ])"},
      {"X ;; Y", "TCBlock (0, [ TCExpr (1, X ); TCExpr (1, Y ) ])"},
      {"aus A + 1", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, 1, Op2_plus) ) ])"},
      {"aus A, B := X", "TCBlock (0, [ TCExpr (1, Generic2_ex ( X, C_ex Coll_t (S1,Tuple_s [Inj \"A\";Inj \"B\"], Empty_c ) , Op2_rename_scheme) ) ])"},
      {"=: $ V", "TCBlock (0, [ TCSetVar(1,V,false, Generic2_ex ( Generic1_ex ( TABMENT, Op1_untag0), C_ex Tag0 (\"V\", Empty_t ) , Op2_tag0)) ])"},
      {"$ V := 5", "TCBlock (0, [ TCSetVar(1,V,false, Generic2_ex ( Generic1_ex ( 5, Op1_untag0), C_ex Tag0 (\"V\", Empty_t ) , Op2_tag0)) ])"},
      {":= A + 1 at X Ym Z?", "TCBlock (0, [ TCExt (1, Generic2_ex ( A, 1, Op2_plus), [X;Y*;Z?], false) ])"},
      {"A := B + 1 leftat /P", "TCBlock (0, [ TCExt (1, Generic2_ex ( Generic2_ex ( B, 1, Op2_plus), C_ex Coll_t (S1,Inj \"A\", Empty_c ) , Op2_rename_scheme), [/P], true) ])"},
      {"A :=\n    B + 1", "TCBlock (0, [ TCExt (1, Generic2_ex ( Generic2_ex ( B, 1, Op2_plus), C_ex Coll_t (S1,Inj \"A\", Empty_c ) , Op2_rename_scheme), [], false) ])"},
      {"A := B\n+ 1", "TCBlock (0, [ TCExt (1, Generic2_ex ( B, C_ex Coll_t (S1,Inj \"A\", Empty_c ) , Op2_rename_scheme), [], false); TCOper2 (2, 1, _) ])"},
      {"A, B := 1 next preds", "TCBlock (0, [ TCRecExt(1[], 1 Generic2_ex ( V_recext_ex (\"A\", Empty_t ), V_recext_ex (\"B\", Empty_t ), Op2_comma), [], false) ])"},
      {"A := 1 nextonr A pred", "TCBlock (0, [ TCRecExt(1[], 1 V_recext_ex (\"A\", Empty_t ), [], false) ])"},
      {"Am := 1 while N < 3 ! 2", "TCBlock (0, [ TCRecExt2(1[], Generic2_ex ( N, 3, Op2_lt) Generic2_ex ( C_ex Tag0 (\"A\", El_tab (Int_v (1)) ) , 1, Op2_comma) Generic2_ex ( Generic2_ex ( A+1, C_ex Tag0 (\"A\", El_tab (Int_v (1)) ) , Op2_plus), 2, Op2_comma), [], false) ])"},
      {"A := while X", "TCBlock (0, [ TCRecExt2(1[], X Generic2_ex ( C_ex Tag0 (\"A\", El_tab (Int_v (1)) ) , Empty_ex, Op2_comma) Generic2_ex ( Generic2_ex ( A+1, C_ex Tag0 (\"A\", El_tab (Int_v (1)) ) , Op2_plus), Empty_ex, Op2_comma), [], false) ])"},
      {"sel A < 3", "TCBlock (0, [ TCSelection3 (1,true, \"\", Generic2_ex ( A, 3, Op2_lt) , \"mit\") ])"},
      {"/P/Q ::= 1", "TCBlock (0, [ TCReplace (1, /P/Q 1) ])"},
      {"A ::= 1", "TCBlock (0, [ TCReplace (1, A 1) ])"},
      {"A, B ::= 1", "TCBlock (0, [ TCReplace (1, A,B 1) ])"},
      {"rename A ! B", "TCBlock (0, [ TCRename(1,A,B) ])"},
      {"proj A B", "TCBlock (0, [ TCForget_minus (1, A;B) ])"},
      {"proj- A", "TCBlock (0, [ TCForget (1, A) ])"},
      {"gib A m", "TCBlock (0, [ TCStroke (line:1, dtd: [\"TABMENT\",Coll_s(Set,Inj \"A\")], parl: [ ]) ])"},
      {"gib A m B = C, D C = E", "TCBlock (0, [ TCStroke (line:1, dtd: [\"TABMENT\",Coll_s(Set,Inj \"A\"); \"B\",Tuple_s[Inj \"C\";Inj \"D\"]; \"C\",Inj \"E\"], parl: [ ]) ])"},
      {"cross A, ++ m", "TCBlock (0, [ TCOper2 (1, C_ex Coll_t (S1,Coll_s (Set, Tuple_s [Inj \"A\";Inj \"Sum\"]), Empty_c ) , _) ])"},
      {"X total (A | max, min) l", "TCBlock (0, [ TCExpr (1, Generic2_ex ( X, C_ex Coll_t (S1,Coll_s (List, Tuple_s [Alternate_s [Inj \"A\";Inj \"Max\"];Inj \"Min\"]), Empty_c ) , Op2_total) ) ])"},
      {"cross A, linreg", "Linreg und ++| sind nicht zugelassen"},
      {"cross A, +|", "Linreg und ++| sind nicht zugelassen"},
      // schemes on the left of ":="
      {"A, B m := 1", "TCBlock (0, [ TCExt (1, Generic2_ex ( 1, C_ex Coll_t (S1,Coll_s (Set, Tuple_s [Inj \"A\";Inj \"B\"]), Empty_c ) , Op2_rename_scheme), [], false) ])"},
      {"(A, B) m := 1", "TCBlock (0, [ TCExt (1, Generic2_ex ( 1, C_ex Coll_t (S1,Coll_s (Set, Tuple_s [Inj \"A\";Inj \"B\"]), Empty_c ) , Op2_rename_scheme), [], false) ])"},
      {"A | B m := 1", "TCBlock (0, [ TCExt (1, Generic2_ex ( 1, C_ex Coll_t (S1,Alternate_s [Inj \"A\";Coll_s (Set, Inj \"B\")], Empty_c ) , Op2_rename_scheme), [], false) ])"},
      {"A, B | C := 1", "TCBlock (0, [ TCExt (1, Generic2_ex ( 1, C_ex Coll_t (S1,Tuple_s [Inj \"A\";Alternate_s [Inj \"B\";Inj \"C\"]], Empty_c ) , Op2_rename_scheme), [], false) ])"},
      {"A | B, C := 1", "TCBlock (0, [ TCExt (1, Generic2_ex ( 1, C_ex Coll_t (S1,Alternate_s [Inj \"A\";Tuple_s [Inj \"B\";Inj \"C\"]], Empty_c ) , Op2_rename_scheme), [], false) ])"},
      {"A1 ,.., A3 := 1", "TCBlock (0, [ TCExt (1, Generic2_ex ( 1, C_ex Coll_t (S1,Tuple_s [Inj \"A1\";Inj \"A2\";Inj \"A3\"], Empty_c ) , Op2_rename_scheme), [], false) ])"},
      // an expression statement that begins like a scheme
      {"A, B", "TCBlock (0, [ TCExpr (1, Generic2_ex ( A, B, Op2_comma) ) ])"},
  });
}

// The operator constants and lists that the printed tree does not show.
TEST(Parser, StatementNodes) {
  // The operator is returned by value, so nothing refers to the temporary tree once the call is
  // over.
  const auto oper2_of = [](const std::string& p) { return first(p).as<tc_oper2_r>().op; };
  const std::vector<std::pair<std::string, oper2>> ops{
      {"+ 3", Op2_plus},         {"< 3", Op2_lt},          {"& X", Op2_and},
      {"; X", Op2_comma},        {"comp N", Op2_comp},     {"tag0 N", Op2_tag0},
      {"untag A B /C/D", Op2_untag}, {"delete x.ram", Op2_delete}, {"save out.csv", Op2_save},
      {"tag N ! A", Op3_tag},    {"onrs N ! 1", Op3_onrs}, {"inside 1 ! 2", Op3_inside},
      {"-+text 1 ! 2", Op3_minusplus}, {"=: A", Op2_rename_scheme}, {"sel 3", Op2_sel},
      {"sel- 3", Op2_sel_minus}, {"sel w1 w2 w3", Op2_sel}, {"sel= A ! 1", Op3_seleq},
      {"giball A m", Op2_giball}, {"gibtop A", Op2_gibtop}, {"gibtup A ! B", Op3_gibtup},
      {"cross A", Op2_cross},    {"cross- A", Op2_crossminus}, {"total A", Op2_total},
      {"totalhierar A", Op2_totalhierar}, {"gibagg A", Op2_gibagg},
  };
  // The failure message carries the program, since the operator constants alone would not tell
  // which entry of the list went wrong.
  for (const auto& [p, op] : ops) EXPECT_EQ(oper2_of(p), op) << p;
  // Several names of an untag are packed into one tag text with "!" between them, and a path keeps
  // its slashes inside it: A, B and /C/D give A!B!/C/D.
  EXPECT_EQ(brief(Syntax_print::str_ex(first("untag A B /C/D").as<tc_oper2_r>().expr)),
            "C_ex Tag0 (\"A!B!/C/D\", Empty_t )");

  // an operator sequence keeps the order written: first written outermost
  const operfolge seq = first("++ max").as<tc_oper_r>().opers;
  // ASSERT ends the test here if the sequence has another kind, before rest() is asked for on a
  // node that may have none.
  ASSERT_EQ(seq.kind(), operfolge_kind::Opseq_then);
  EXPECT_EQ(seq.op(), oper1(Op1_sum));
  EXPECT_EQ(seq.rest().kind(), operfolge_kind::Opseq_one);
  EXPECT_EQ(seq.rest().op(), oper1(Op1_max));

  // The tree gets a name of its own because d below is taken from inside it and must not outlive
  // it. The other nodes looked at by reference in these tests are held the same way.
  const tree_com def = first("defop $ X, $ Y myop.sum2 = X + Y");
  const auto& d = def.as<tc_defop_r>();
  EXPECT_EQ(d.name, ".SUM2");
  // Parameters are kept in the order written and without their "$".
  EXPECT_EQ(d.params, (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(d.body.kind(), tc_kind::TCExpr);
  EXPECT_TRUE(first("defop myop.f = 1").as<tc_defop_r>().params.empty());

  // The "!" separates the list that is run through from the body, and the body is a full statement
  // of its own, here an expression.
  const tree_com loop = first("for $ X inside L ! X + 1");
  const auto& f = loop.as<tc_foreach_r>();
  EXPECT_EQ(f.name, "X");
  EXPECT_EQ(f.body.kind(), tc_kind::TCExpr);
  EXPECT_EQ(first("include \"f.vlk\"").kind(), tc_kind::TCInclude);

  // Three computed columns with different aggregates are written in the order X, Y, Z, followed by
  // a second definition that declares B as atom.
  const tree_com gib = first("gib A m X := E ! ++: Y := F ! +| Z := G ! && B l : atom");
  const auto& g = gib.as<tc_stroke_r>();
  // The list is stored last written first, so index 0 is Z with &&, index 1 is Y with +| and index
  // 2 is X with ++:. The size is asserted because the lines below index it unchecked.
  ASSERT_EQ(g.parl.size(), 3u);
  EXPECT_EQ(g.parl[0].name, "Z");
  EXPECT_EQ(g.parl[0].agg, Syntax_util::agg::All);
  EXPECT_EQ(g.parl[1].agg, Syntax_util::agg::Cntstrich);
  EXPECT_EQ(g.parl[2].agg, Syntax_util::agg::Avg);
  // The name declared as atom goes to a list apart from the computed columns.
  EXPECT_EQ(g.names, (std::vector<std::string>{"B"}));

  EXPECT_EQ(first("A, B := 1 next preds").as<tc_recext_r>().names,
            (std::vector<std::string>{"A", "B"}));
  // The while form accepts a pair of columns when they form a collection, here (A, B) m; a bare A,
  // B on its left is refused further down. The names are stored without the collection, and the
  // target after "at" goes to ats.
  const tree_com rec2 = first("(A, B) m := 1 while C ! 2 at X");
  const auto& r2 = rec2.as<tc_recext2_r>();
  EXPECT_EQ(r2.names, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(r2.ats, (std::vector<std::string>{"X"}));
}

// Every occurrence of a position form has working cells of its own.
TEST(Parser, PositionFormsGetOwnCells) {
  // The sum puts two position forms into one tree, so both come from the same parse and their
  // cells can be compared.
  const tree_com t = first("A pos + /A pos");
  const auto& g = t.as<tc_ex_r>().expr.as<generic2_r>();
  const auto& a = g.arg1.as<pos_r>();
  const auto& b = g.arg2.as<pos_r>();
  // Zero would mean that no cell was given out, and two fields left at zero would also be equal to
  // each other.
  EXPECT_NE(a.counters, 0u);
  // Counters and contents are compared separately, as sharing either one would tie the two
  // occurrences together.
  EXPECT_NE(a.counters, b.counters);
  EXPECT_NE(a.contents, b.contents);
}

// Paths stand before the "!" and the condition after it. Words that merely stand side by side are
// joined into a single condition, and the joining operator depends on the keyword.
TEST(Parser, SelectionForms) {
  const tree_com sel = first("sel A B ! w1 w2 w3");
  const auto& paths = sel.as<tc_selection3_r>();
  EXPECT_TRUE(paths.keep);
  EXPECT_EQ(paths.paths.size(), 2u);
  // The words nest to the right: w1 and (w2 and w3).
  EXPECT_EQ(brief(Syntax_print::str_ex(paths.cond)),
            "Generic2_ex ( C_ex El_tab (Stringi_v (\"w1\")) , Generic2_ex ( C_ex El_tab (Stringi_v "
            "(\"w2\")) , C_ex El_tab (Stringi_v (\"w3\")) , Op2_and), Op2_and)");
  // "sel-" turns keep off and joins its words with or, where "sel" joins them with and.
  const tree_com sel_minus = first("sel- A ! w1 w2");
  const auto& minus = sel_minus.as<tc_selection3_r>();
  EXPECT_FALSE(minus.keep);
  EXPECT_EQ(minus.cond.as<generic2_r>().op, Op2_or);
  // A comparison or a pair in brackets makes a selection statement even without paths before a
  // "!". A bare value as in "sel 3" gives a binary operator statement instead, as the operator
  // list in StatementNodes shows.
  EXPECT_EQ(first("sel A < 3").kind(), tc_kind::TCSelection3);
  EXPECT_EQ(first("sel (1, 2)").kind(), tc_kind::TCSelection3);
}

// Each form of recursive assignment has its own rule for the left side. "next" takes names such as
// A, B but no collection Am; "nextonr" takes a single name. "while" with a start value needs a
// collection, whereas without one it takes the single name A and refuses A, B.
TEST(Parser, RefusedLeftSides) {
  // Three of the four messages end in a blank that belongs to the expected text; an editor that
  // trims or tidies these strings breaks the test.
  check({
      {"Am := 1 next 2", "linke Seite der Zuweisung nicht zugelassen "},
      {"A, B := 1 nextonr 2", "linke Seite der ONR-Zuweisung nicht zugelassen "},
      {"A := 1 while B ! 2", "linke Seite nicht zugelassen"},
      {"A, B := while X", "Die linke Seite muss vom Typ NAMEl  sein "},
  });
}

// Lines count from 1 and positions from 0, and the quoted text is the token at which the parser
// gave up. In A < B < C that is the second "<" at position 6, because plain comparisons do not
// chain. A line end is refused inside open brackets too.
TEST(Parser, SyntaxErrorsNameLineAndPosition) {
  check({
      {"\n", "* Syntaktischer Fehler (Zeile 2, Position 0): \"\"\n"},
      {"begin\nend", "* Syntaktischer Fehler (Zeile 2, Position 0): \"end\"\n"},
      {"A < B < C", "* Syntaktischer Fehler (Zeile 1, Position 6): \"<\"\n"},
      {"A ; B < C", "* Syntaktischer Fehler (Zeile 1, Position 6): \"<\"\n"},
      {"A < B == C = D", "* Syntaktischer Fehler (Zeile 1, Position 11): \"=\"\n"},
      {"X Y", "* Syntaktischer Fehler (Zeile 1, Position 2): \"Y\"\n"},
      {"X +\nY", "* Syntaktischer Fehler (Zeile 1, Position 3): \"\n\"\n"},
      {"(A +\nB)", "* Syntaktischer Fehler (Zeile 1, Position 4): \"\n\"\n"},
      {"A subtext 1", "* Syntaktischer Fehler (Zeile 1, Position 11): \"\"\n"},
      {"++ X", "* Syntaktischer Fehler (Zeile 1, Position 3): \"X\"\n"},
      {"save x.ram", "* Syntaktischer Fehler (Zeile 1, Position 5): \"x.ram\"\n"},
      {"X save x.ram", "* Syntaktischer Fehler (Zeile 1, Position 7): \"x.ram\"\n"},
      {"gib A X := 1 ! foo", "* Syntaktischer Fehler (Zeile 1, Position 15): \"foo\"\n"},
      {"X @", "* Syntaktischer Fehler (Zeile 1, Position 2): \"@\"\n"},
      // line ends inside a text literal are counted
      {"X := \"a\nb\nc\" )", "* Syntaktischer Fehler (Zeile 3, Position 3): \")\"\n"},
      {"X\n    + 1 )", "* Syntaktischer Fehler (Zeile 2, Position 8): \")\"\n"},
  });
}

TEST(Parser, StatementLines) {
  const std::vector<tree_com> s = statements("X\n\"a\nb\"\n\nY :=\n    1\nZ");
  // The count is checked first because the lines below index the list without a bound check.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].line(), 1);
  EXPECT_EQ(s[1].line(), 2);
  EXPECT_EQ(s[2].line(), 5);
  EXPECT_EQ(s[3].line(), 7);
}

TEST(Parser, NestingDepthIsBoundedAndReset) {
  // The input follows the constant, but the messages below spell out 10000, so a change of
  // max_nesting needs new texts here as well.
  const int n = Velk_parser::max_nesting + 10;
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { parse_string(std::string(n, '(') + "1" + std::string(n, ')')); }), "Programm zu tief geschachtelt (mehr als 10000 Stufen)");
  // Brackets are not the only thing counted: a flat chain of additions nests one level per
  // operator in its tree and meets the same limit.
  std::string chain = "1";
  for (int i = 0; i < n; ++i) chain += " + 1";
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { parse_string(chain); }), "Programm zu tief geschachtelt (mehr als 10000 Stufen)");
  const auto repeat = [](const std::string& x, int k) {
    std::string r;
    for (int i = 0; i < k; ++i) r += x;
    return r;
  };
  // Each entry drives a different recursive form: blocks, operators that group to the right,
  // conditionals, schemes after gib, schemes left of ":=", schemes after cross, list brackets and
  // operator definitions. A new recursive form needs an entry here.
  const std::vector<std::string> deep{
      repeat("begin ", n) + "X" + repeat(" end", n),
      "A" + repeat(" == A", n),
      "A" + repeat(" if B ! C", n),
      "gib " + repeat("(", n) + "A" + repeat(")", n),
      repeat("(", n) + "A" + repeat(")", n) + " := 1",
      "cross " + repeat("(", n) + "A" + repeat(")", n),
      repeat("[", n) + "1" + repeat("]", n),
      repeat("defop myop.f = ", n) + "1",
  };
  // The message shows just the first 20 characters, since these programs run to tens of thousands.
  for (const std::string& p : deep) EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { parse_string(p); }), "Programm zu tief geschachtelt (mehr als 10000 Stufen)") << p.substr(0, 20);
  // a moderately deep program is fine
  EXPECT_NO_THROW(parse_string(std::string(500, '(') + "1" + std::string(500, ')')));

  // main is called directly because parse_string does not give its buffer back. Two blocks are
  // open when the bracket at position 14 fails the parse.
  Velk_lexer::lexbuf b("begin begin X )");
  EXPECT_EQ(test_builders::text_of_failure<Velk_parser::Error>([&] { Velk_parser::main(b); }), "* Syntaktischer Fehler (Zeile 1, Position 14): \")\"\n");
  // The two levels must be taken back on the way out of the failure, though no "end" was read.
  EXPECT_EQ(b.depth, 0);
}

// ------------------------------------------------------------- rewrites

ex preds() { return C_ex(El_tab(Stringi_v("preds"))); }
// Builds by hand the tree that "X pred" parses to: a successor reference one step back, joined to
// a name tag. Path and tag are separate parameters so that a test can let them differ.
ex pred_of(const std::string& path, const std::string& tag) {
  // Each call gets a new reference with stacks of its own, which PredecessorLookups relies on when
  // it compares counters.
  return Generic2_ex(Velk_parser::fresh_succ(Scheme_util::mpath_from_string(path), -1, Empty_ex),
                     Velk_parser::name_tag(tag), Op2_comp);
}
// Uses the same shortening as parsed, so hand-built trees and parsed ones compare in one notation.
std::string str(const ex& e) { return brief(Syntax_print::str_ex(e)); }

TEST(Rewrites, PredsPlaceholder) {
  // With no names there is nothing to put in place of the placeholder, so it becomes the empty
  // expression.
  EXPECT_EQ(Velk_parser::replace_preds_ex({}, preds()).kind(), ex_kind::Empty_ex);
  // The names are joined with commas nested to the right, A, (B, C), and the replacement reaches a
  // placeholder that sits inside another operator.
  EXPECT_EQ(str(Velk_parser::replace_preds_ex({"A", "B", "C"}, Generic1_ex(preds(), Op1_abs))),
            "Generic1_ex ( Generic2_ex ( V_recext_ex (\"A\", Empty_t ), Generic2_ex ( V_recext_ex "
            "(\"B\", Empty_t ), V_recext_ex (\"C\", Empty_t ), Op2_comma), Op2_comma), Op1_abs)");
  // The second variant puts in the successor form A+1 where the first puts in V_recext_ex.
  EXPECT_EQ(str(Velk_parser::replace_preds2_ex({"A"}, preds())), "A+1");
  // a nested block is not entered
  const ex nested = Nest_ex(TCBlock(1, {TCExpr(1, preds())}));
  // Comparing nodes asks for more than equal content: the very same node must come back, so the
  // block was neither changed nor rebuilt.
  EXPECT_EQ(Velk_parser::replace_preds_ex({"A"}, nested).node(), nested.node());
}

TEST(Rewrites, PredecessorLookups) {
  // One tree is used for several checks, which works because the rewrites return a new tree and
  // leave their argument as it was.
  const ex px = pred_of("X", "X");
  EXPECT_EQ(Velk_parser::replace_pred_by_recpred("X", px).kind(), ex_kind::Succ2_ex);
  // A lookup of another column keeps its kind, which shows that the name decides and not the shape
  // alone.
  EXPECT_EQ(Velk_parser::replace_pred_by_recpred("X", pred_of("Y", "Y")).kind(),
            ex_kind::Generic2_ex);
  // the stacks of the successor reference are kept
  EXPECT_EQ(Velk_parser::replace_pred_by_recpred("X", px).as<succ2_r>().counters,
            px.as<generic2_r>().arg1.as<succ1_r>().counters);
  // The single-name rewrite goes into the argument of a user-defined operator. The tuple variant,
  // given the same call and the list {"X"}, hands back the identical node.
  const ex call = Velk_infun_ex(infun_r{".F", px});
  EXPECT_EQ(Velk_parser::replace_pred_by_recpred("X", call).as<infun_r>().arg.kind(),
            ex_kind::Succ2_ex);
  EXPECT_EQ(Velk_parser::replace_pred_by_recpred_tup({"X"}, call).node(), call.node());
  // With two names the path and the tag may differ: a lookup at X tagged Y is still rewritten.
  EXPECT_EQ(Velk_parser::replace_pred_by_recpred_tup({"X", "Y"}, pred_of("X", "Y")).kind(),
            ex_kind::Succ2_ex);

  // The name may also be a whole path. The result is asserted first, because the next check would
  // say nothing if this step had failed.
  const ex deep = Velk_parser::replace_pred_by_recpred("A/X", pred_of("A/X", "A/X"));
  ASSERT_EQ(deep.kind(), ex_kind::Succ2_ex);
  // A reference at A/X is left alone when the column is X, while one at plain X turns into
  // V_recext_ex. The last step of a path is therefore not enough for a match.
  EXPECT_EQ(Velk_parser::rec_ext_replacer1({"X"}, deep).kind(), ex_kind::Succ2_ex);
  EXPECT_EQ(Velk_parser::rec_ext_replacer1({"X"}, Velk_parser::replace_pred_by_recpred("X", px))
                .kind(),
            ex_kind::V_recext_ex);
}

TEST(Rewrites, CounterColumn) {
  // Strint::t() prints as 0, which is the 0 at the end of the expected text.
  const ex e = C_ex(El_tab(Int_v(Strint::t())));
  // The calls run from the inside out: next_ex builds the step for N, the lookups in it are
  // rewritten, and rec_ext_replacer2 then works on that result.
  const ex step = Velk_parser::rec_ext_replacer2(
      Velk_parser::replace_pred_by_recpred_tup({"N"}, Velk_parser::next_ex("N", e)));
  // The counter part says N+1 plus a 1 tagged N, paired with the value. This is the same shape
  // that the while statements in StatementForms print for their step.
  EXPECT_EQ(str(step),
            "Generic2_ex ( Generic2_ex ( N+1, C_ex Tag0 (\"N\", El_tab (Int_v (1)) ) , Op2_plus), "
            "0, Op2_comma)");
}

TEST(Rewrites, ExtensionDefaultsAtPathOfTaggedBlock) {
  // The block holds a single statement that names P, and the tag T around it differs from P, so
  // the test can tell which of the two the default comes from.
  const ex block = Generic2_ex(Nest_ex(TCBlock(1, {TCExpr(1, V_ex(v_r{Scheme_util::mpath_from_string("P"), Empty_t, 0}))})),
                               Velk_parser::name_tag("T"), Op2_tag0);
  // An empty list of targets asks for the default, which is looked up inside the tagged block and
  // gives P.
  const tree_com ext = Velk_parser::make_tcext(1, block, {}, false);
  const auto& d = ext.as<tc_ext_r>();
  // A missing default would leave the list empty, and indexing it below would then be undefined.
  ASSERT_EQ(d.at.size(), 1u);
  EXPECT_EQ(Scheme_util::string_from_mpath(d.at[0]), "P");
  // A target that is given wins: Q stays and P is not added in front of it.
  const tree_com ext_q = Velk_parser::make_tcext(1, block, Velk_parser::fnames_to_mpaths({"Q"}), false);
  const auto& kept = ext_q.as<tc_ext_r>();
  EXPECT_EQ(Scheme_util::string_from_mpath(kept.at.at(0)), "Q");
}

// ----------------------------------------------------------- readers

TEST(Readers, InlineTablesAndRamNamesUseRegisteredReaders) {
  // This and the next line need a state in which no reader is installed. Readers outlive a single
  // test, so each test that registers one has to remove it at its end.
  EXPECT_EQ(parsed("<CSV!\na\n!CSV>"), "Kein Leser für <CSV! vorhanden");
  EXPECT_EQ(parsed("wiki"), "Kein Leser für wiki vorhanden");
  std::string seen;
  // The reader captures seen by reference and must be gone before this function returns.
  Velk_parser::register_literal_reader(Format_names::id::Tab, [&](const std::string& body) {
    seen = body;
    return El_tab(String_v(body));
  });
  Velk_parser::register_reader(Velk_parser::reader_form::RAM, [](const std::string& name) {
    return Tag0(name, Empty_t);
  });
  const std::vector<tree_com> s = statements("<TAB!\nA\n1\n!TAB> + X\ny.ram\nZ");
  // The line end after the opening mark and the one before the closing mark are cut off along with
  // the marks.
  EXPECT_EQ(seen, "A\n1");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1].line(), 5);
  EXPECT_EQ(str(s[1].as<tc_ex_r>().expr), "C_ex Tag0 (\"y.ram\", Empty_t )");
  // Registering nullptr removes a reader. It restores the state that the first two checks of this
  // test expect and drops the reference to seen.
  Velk_parser::register_literal_reader(Format_names::id::Tab, nullptr);
  Velk_parser::register_reader(Velk_parser::reader_form::RAM, nullptr);
}

// The body handed to the reader is the literal without its marks and the
// character next to each, counted and checked as strUTF8sub counts and
// checks (a DEL byte counts as no character, a text that is no UTF-8
// fails with strUTF8sub's failure), whatever characters stand next to the
// marks.
TEST(Readers, InlineTableBodiesAreCutAsCharacters) {
  std::string seen;
  Velk_parser::register_literal_reader(Format_names::id::Tab, [&](const std::string& body) {
    seen = body;
    return Empty_t;
  });
  // A failure is turned into its identity and text, so both sides can be compared even when they
  // throw. The prefix "body " keeps a result from being taken for a failure.
  const auto outcome = [&](const std::function<std::string()>& f) {
    return test_builders::result_or<Velk::Exn>([&] { return "body " + f(); }, [](const Velk::Exn& x) {
      return std::string(x.identity()) + " " + x.text();
    });
  };
  // The literals cover bodies of zero, one and several characters, multi-byte characters next to
  // the marks, and broken bytes inside and after the table. The text with \x7f is written as two
  // adjacent strings because the hex escape would otherwise take the A as another digit.
  for (const std::string text :
       {"<TAB!\nA\n1\n!TAB>", "<TAB!\n!TAB>", "<TAB!\nx!TAB>", "<TAB!\nxy!TAB>", "<TAB!äA;ö\n1ü!TAB>",
        "<TAB!€\x7f\x7f" "A\n!TAB>", "<TAB!\nA\xff\n!TAB>", "<TAB!\nA\n!TAB>\xc3", "<TAB!\xff!TAB>",
        "<TAB!\n𝄞\n!TAB>"}) {
    // The token is made by hand, so texts the lexer would not deliver as one table still reach the
    // cutting step.
    Velk_lexer::token t;
    t.kind = Velk_lexer::tok::TABLE;
    t.text = text;
    // inline_table hands the body to the reader, which stores it in seen. If it throws, seen is
    // not read and the failure becomes the result.
    const std::string got = outcome([&] {
      Velk_parser::inline_table(t);
      return seen;
    });
    const int64_t n = Utf8_util::length_unicode(text);
    // 12 is twice a mark of 5 characters plus its neighbour. The first text has 15 characters, so
    // 3 are taken from position 6: A, a line end and 1. With 11 or 12 characters nothing is left
    // and the body is empty; the guard keeps a negative length from strUTF8sub.
    const std::string want = outcome([&] { return n > 12 ? Utf8_util::strUTF8sub(text, 6, n - 12) : std::string(); });
    EXPECT_EQ(got, want) << text;
  }
  Velk_parser::register_literal_reader(Format_names::id::Tab, nullptr);
}

}  // namespace

namespace {

// Arbitrary mixtures of program fragments end in a tree or in one of the
// system's failures, never in anything else.
TEST(Parser, ArbitraryTextFailsCleanly) {
  // Besides whole words the list has single halves of pairs, such as "(#", "<TAB!" and "begin", so
  // unclosed and wrongly closed forms turn up often.
  const std::vector<std::string> parts{
      "A", "B1", "x", "1", "-2", "3/4", "1.5", "2m3", "\"t\"", "(", ")", "[", "]", "{", "}",
      "{{", "}}", "<", ">", "+", "*", ",", ";", ";;", "!", ":=", "::=", "=:", "$", "~",
      "\n", "\n    ", " ", "begin", "end", "if", "sel", "gib", "tag", "rename", "cross",
      "++", "max", "==", "&", "at", "next", "while", "Am", "Ab-", "/P/Q", "myop.f", "defop",
      "for", "inside", "|", ",..,", "atom", ":", "=", "preds", "pred", "<TAB!", "!TAB>", "#",
      "(#", "#)", "@", "x.ram", "a.tab", "giball", "untag", "save", "-1mat", "nthsucc"};
  // The fixed seed makes the same programs come up on every run of a build, so a failure can be
  // repeated.
  uint64_t seed = 12345;
  const auto next = [&seed] {
    // The product wraps modulo 2 to the 64, which is defined for unsigned numbers. The low bits of
    // such a generator repeat after short periods, so the top 31 bits are used; otherwise the
    // choice by next() % 2 below would simply alternate.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>(seed >> 33);
  };
  for (int round = 0; round < 3000; ++round) {
    std::string p;
    // A length of 1 to 12 fragments, so no round tries the empty program.
    const size_t len = 1 + next() % 12;
    // The blank after a fragment is left to chance, so neighbours can also fuse into one token:
    // "A" and "B1" become the name AB1.
    for (size_t i = 0; i < len; ++i) p += parts[next() % parts.size()] + (next() % 2 ? " " : "");
    // a refusal of any kind but Never; no foreign exception
    const std::string kind = test_builders::failure_as<std::exception>(
        [&] { parse_string(p); },
        [](const std::exception& e) {
          // The cast of a pointer gives null for a foreign exception instead of throwing, and the
          // text then marks it for the last check.
          const auto* x = dynamic_cast<const Velk::Exn*>(&e);
          return x ? std::string(x->identity()) : "foreign exception: " + std::string(e.what());
        },
        std::string("no failure"));
    // A program that parses gives "no failure", which passes both checks; no particular result is
    // expected of a random text.
    EXPECT_NE(kind, Velk::Never_id) << p;
    EXPECT_FALSE(kind.starts_with("foreign exception")) << p << ": " << kind;
  }
}

}  // namespace
