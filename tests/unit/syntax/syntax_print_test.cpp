// The text forms of the syntax trees: operator names, every expression and
// statement constructor, indentation and the flat forms, restructuring
// parameters and environments, and the depth limit of the printers.
#include "core/syntax/syntax_print.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/util/base/exn.hpp"
#include "core/syntax/par.hpp"
#include "core/syntax/env.hpp"
#include "core/types/types_print.hpp"
#include "core/types/velk_int.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using namespace Types_print;
using namespace Syntax_print;

Tabment I(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

// The steps are taken by value and moved into the shared vector, so the expressions below can hold
// the same path without copying its steps.
mpath path_of(std::vector<mstep> steps) {
  return std::make_shared<std::vector<mstep>>(std::move(steps));
}
const mpath pa = path_of({{mstep_kind::Mleaf, "a"}});
// Steps are joined by a slash, so this path prints as x/b and the one above as a.
const mpath pxb = path_of({{mstep_kind::Mchild, "x"}, {mstep_kind::Mleaf, "b"}});

// Both texts are made while a table is being built, so a printer that throws ends the test before
// any row is compared.
struct Golden {
  std::string got;
  std::string want;
};

// The expectation does not stop at the first mismatch, and the row number tells which entry
// failed, since all rows report from the same place.
void check(const std::vector<Golden>& table) {
  for (size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(table[i].got, table[i].want) << "row " << i;
}

// ------------------------------------------------------------ operators

TEST(SyntaxPrint, OperatorNames) {
  // Samples taken about every ten positions pin the order of the enumeration: an operator inserted
  // in the middle shifts the later ones, and the next sample fails.
  const std::vector<std::pair<int, std::string>> oper1_rows = {
      {0, "Op1_not"},       {10, "Op1_zahltrip"},  {20, "Op1_varianz"},
      {30, "Op1_textredu"}, {40, "Op1_det"},       {50, "Op1_standard"},
      {60, "Op1_cos"},      {70, "Op1_route"},     {80, "Op1_transpose1"},
      {84, "Op1barl"},      {90, "Op1_areatriangle"}, {99, "Op1_union2"}};
  for (const auto& [pos, name] : oper1_rows)
    EXPECT_EQ(str_oper1(static_cast<oper1_c>(pos)), name);
  EXPECT_EQ(str_oper1(Funname("DOUBLE")), "Funname DOUBLE");

  // The binary operators are sampled the same way. Names with the prefix Op3 belong to this
  // enumeration too, as at positions 15, 100 and 110.
  const std::vector<std::pair<int, std::string>> oper2_rows = {
      {0, "Op2_ggt"},       {10, "Op2_lt"},         {15, "Op3_lege"},
      {20, "Op2_ge2"},      {24, "Op2multkomlex"},  {30, "Op2_union"},
      {40, "Op2_oneinmath"}, {50, "Op2_round"},     {60, "Op2_textindex"},
      {70, "Op2_nths_minus"}, {80, "Op2_test"},     {90, "Op2_rindex"},
      {100, "Op3_paths_cyc"}, {110, "Op3_tag"},     {120, "Op2_max2"},
      {130, "Op2_tocollsymbol"}};
  for (const auto& [pos, name] : oper2_rows) EXPECT_EQ(str_oper2(static_cast<oper2>(pos)), name);

  // Every constant has its own name, each with its prefix.
  std::set<std::string> names;
  for (int i = 0; i < oper1_constants; ++i) {
    const std::string n = str_oper1(static_cast<oper1_c>(i));
    // rfind with position 0 matches only at the start of the string. The underscore is left out of
    // the prefix because of names like Op1barl.
    EXPECT_EQ(n.rfind("Op1", 0), 0u) << i;
    names.insert(n);
  }
  for (int i = 0; i < oper2_constants; ++i) {
    const std::string n = str_oper2(static_cast<oper2>(i));
    EXPECT_TRUE(n.rfind("Op2", 0) == 0 || n.rfind("Op3_", 0) == 0) << i;
    names.insert(n);
  }
  // Both enumerations fill the same set, so a name used twice, even once in each, makes it smaller
  // than the sum of the two counts.
  EXPECT_EQ(names.size(), size_t{oper1_constants + oper2_constants});
}

// The trace printers show every operator by name; none of them fails, so a
// debug trace never ends a run.
TEST(SyntaxPrint, TracePrintersNeverFailOnNamelessConstants) {
  EXPECT_EQ(str_oper1(Op1_undefined), "Op1_undefined");
  EXPECT_EQ(str_oper1(Op1_joincore), "Op1_joincore");
  EXPECT_EQ(str_oper2(Op2_gibagg), "Op2_gibagg");
  const ex call = Velk_infun2_ex({"F", Time_ex, Empty_ex});
  // Indentation adds up through the levels: the first operand stands at 3 and the arguments of the
  // call inside it at 3 + 4 = 7. The function name F begins at the margin whatever the level.
  EXPECT_EQ(str_ex(Generic2_ex(call, Time_ex, Op2_gibagg)),
            "Generic2_ex (\n   Velk_infun2_ex(\nF;       Time_ex,       Empty_ex),\n"
            "    Time_ex,\nOp2_gibagg)");
  // The statement adds 4 to each level: Generic1_ex stands at 4, its operand at 7 and the
  // arguments of the call at 11.
  EXPECT_EQ(str_tree_com(TCExpr(1, Generic1_ex(call, Op1_joincore))),
            "TCExpr (1,\n    Generic1_ex (\n       Velk_infun2_ex(\nF;           Time_ex,"
            "           Empty_ex),\n    Op1_joincore)\n)");
}

// ----------------------------------------------------------- expressions

TEST(SyntaxPrint, EveryExpressionConstructorPrints) {
  const Tabment one = I(1);
  // Each row pairs an expression with its complete text. Values such as Empty_t or El_tab (Int_v
  // (1)) end their text with a line break, which is why one stands before many closing marks.
  // Collection kinds print as one letter: b for Bag, m for Set and l for List.
  const std::vector<std::pair<ex, std::string>> table = {
      {Empty_ex, "Empty_ex"},
      {Time_ex, "Time_ex"},
      {Succ1_ex({pa, Empty_t, new_cell(), 1, new_cell(), new_cell(), Empty_ex}),
       "Succ1_ex (a,1\n    Empty_ex)"},
      {Succ2_ex({pa, Empty_t, -1, new_cell(), new_cell(), Empty_ex}),
       "Succ2_ex (a,<?>,-1, [],<?>,\n    Empty_ex\n)"},
      {Rpos2_ex({pa, one, 0, 0}), "Rpos2_ex \"a\""},
      {Pos2_ex({pa, Empty_t, 0}), "Pos2_ex \"a,Empty_t\n\""},
      {Pos_ex({pa, Empty_t, 0, 0}), "Pos_ex \"a,Empty_t\n\""},
      {Rpos_ex({pa, one, 0, 0}), "Rpos_ex \"a\""},
      {Pos22_ex({pa, Empty_t, 0, 0}), "Pos22_ex \"a,Empty_t\n\""},
      {Rpos22_ex({pa, Empty_t, 0, 0}), "Rpos22_ex \"a,Empty_t\n\""},
      {Vseg_ex({{pa, pxb}, Empty_t, 0}), "Vseg_ex (\"a,x/b\")"},
      {Vallsegs_ex({{pa, pxb}, Empty_t, 0}), "Vallsegs_ex (\"a,x/b\")"},
      {Vtup_ex({{pa, pxb}, Empty_t, 0}), "Vtup_ex (\"a,x/bEmpty_t\n\")"},
      {Vtup_ex_fast({{pa}, Empty_t, Empty_t, true, "7", 0}), "Vtup_ex_fast (\"a;true;7\")"},
      {V_s1_ex({pa, one}), "V_s1_ex (\"a\", El_tab (Int_v (1))\n)"},
      {V_recext_ex({pa, Empty_t}), "V_recext_ex (\"a\", Empty_t\n)"},
      {Coll_ex({Bag, "n"}), "Coll_ex (b, \"n\")"},
      {El_type_ex({"ZAHL", Empty_t}), "El_type_ex(ZAHL,Empty_t\n)"},
      {V_coll_ex({{Set, pxb}, Empty_t}), "V_coll_ex (\"m\", x/b,Empty_t\n)"},
      {V_cse_ex({List, pa, Empty_t, Time_ex, 0, 0}), "V_cse_ex(\"l\", a[Time_ex])"},
      {V2_ex({Empty_t, 3}), "V2_ex(Empty_t\n,3)"},
      {Generic1_ex(Time_ex, Op1_sum), "Generic1_ex (\n   Time_ex,\nOp1_sum)"},
      {Generic2_ex(Time_ex, Empty_ex, Op2_plus),
       "Generic2_ex (\n   Time_ex,\n    Empty_ex,\nOp2_plus)"},
      {Nest_ex(TCDummy(2)), "Nest_ex\nTCDummy (2, _)"},
      {Temp_ex(false, "v"), "Temp_ex(false,v)"},
      {Save_coll_t({0, {}}), "Save_coll_t()"},
      {File_ex("t.tab"), "File_ex(t.tab)"},
      {Files_ex("a1", "a3"), "Files_ex(a1,..,a3)"},
      {V_ex({pa, Empty_t, 2}), "V_ex (\"a\", Empty_t\n,2)"},
      {C_ex(I(5)), "C_ex El_tab (Int_v (5))\n"},
      {If_ex({{Time_ex, Empty_ex}, {Empty_ex, Time_ex}}), "If_ex(Time_ex~Empty_ex;Empty_ex~Time_ex)"},
      {Dslash_ex({Time_ex, {"p", "q"}}), "Dslash_ex(\n     Time_ex,p;\nq)"},
      {Slash_ex({Time_ex, {}}), "Slash_ex(\n     Time_ex,)"},
      {Tag0_ex({Time_ex, "t"}), "Tag0_ex (\n    Time_ex,\n\"t\")"},
      {Stroke_ex({Time_ex, Inj("A")}), "Stroke_ex(\n    Time_exInj \"A\")"},
      {Insert_ex({Time_ex, Empty_ex}), "Insert_ex(\n    Time_ex,    Empty_ex)"},
      {Forget_ex({Time_ex, {"p", "q"}}), "Forget_ex(\n    Time_ex,p;q)"},
      {Forget_minus_ex({Time_ex, {"p"}}), "Forget_minus_ex(\n    Time_ex,p)"},
      {Velk_infun_ex({"F", Time_ex}), "Velk_infun_ex(\nF;    Time_ex)"},
      {Velk_infun2_ex({"F", Time_ex, Empty_ex}), "Velk_infun2_ex(\nF;    Time_ex,    Empty_ex)"},
      {To_ex({Time_ex, Empty_ex, Time_ex}), "To_ex(    Time_ex,    Empty_ex,    Time_ex)"},
      {Rand_ex({Time_ex, Empty_ex, Time_ex}), "Rand_ex(    Time_ex,    Empty_ex,    Time_ex)"},
      {Name_to_ex({"n", Time_ex, Empty_ex, Time_ex}),
       "Name_to_ex(n,    Time_ex,    Empty_ex,    Time_ex)"},
      {Name_rand_ex({"n", Time_ex, Empty_ex, Time_ex}),
       "Name_rand_ex(n,    Time_ex,    Empty_ex,    Time_ex)"},
  };
  std::set<ex_kind> kinds;
  for (const auto& [e, want] : table) {
    EXPECT_EQ(str_ex(e), want) << static_cast<int>(e.kind());
    kinds.insert(e.kind());
  }
  // A constructor added to the expressions without a row in the table leaves the set smaller than
  // ex_kinds, so the table has to grow with the type.
  EXPECT_EQ(kinds.size(), size_t{ex_kinds});
}

TEST(SyntaxPrint, ExpressionIndentationAndFlat) {
  const ex g1 = Generic1_ex(Time_ex, Op1_sum);
  // With an indentation of 2, the first operand of an operator stands at 2 + 3 = 5, a second one
  // at 2 + 4 = 6, and the operator name back at 2. The flat form drops the given indentation and
  // the line breaks of the expression, but a statement nested in Nest_ex still breaks before its
  // closing parenthesis.
  check({
      {str_ex(false, "  ", Empty_ex), "  Empty_ex"},
      {str_ex(true, "  ", Empty_ex), "Empty_ex"},
      {str_ex(true, "  ", g1), "Generic1_ex ( Time_ex, Op1_sum)"},
      {str_ex(false, "  ", g1), "  Generic1_ex (\n     Time_ex,\n  Op1_sum)"},
      {str_ex(false, "  ", Generic2_ex(Time_ex, Time_ex, Op2_plus)),
       "  Generic2_ex (\n     Time_ex,\n      Time_ex,\n  Op2_plus)"},
      {str_ex(false, "  ", Succ1_ex({pa, Empty_t, 0, 0, 0, 0, Time_ex})),
       "  Succ1_ex (a,0  \n      Time_ex)"},
      {str_ex(true, "  ", Succ2_ex({pa, Empty_t, 1, 0, 0, Time_ex})),
       "Succ2_ex (a,<?>,1, [],<?>,     Time_ex )"},
      {str_ex(false, "", If_ex({})), "If_ex()"},
      {str_ex(true, "", C_ex(Tuple_t({I(1), I(2)}))),
       "C_ex Tuple_t [   El_tab (Int_v (1));   El_tab (Int_v (2))]"},
      {str_ex(true, "", Nest_ex(TCExpr(3, Time_ex))), "Nest_ex\nTCExpr (3,         Time_ex\n    )"},
      {str_ex(false, " ", Dslash_ex({Time_ex, {"p"}})), " Dslash_ex(\n      Time_ex,p)"},
  });
}

TEST(SyntaxPrint, SuccessorCountersComeFromTheRunsCells) {
  // The expression holds only the keys of its cells. The values belong to a run, so one tree can
  // be printed with or without them.
  const ex e = Succ2_ex({pa, Empty_t, 0, new_cell(), new_cell(), Empty_ex});
  ex_cells run;
  // The stack grows at the back, while the printer begins with the innermost counter, so {1, 2}
  // comes out as [2;1].
  run.get<int_stack>(e.as<succ2_r>().counters) = {1, 2};  // 2 is the innermost
  EXPECT_EQ(str_ex(e, &run), "Succ2_ex (a,<?>,0, [2;1],<?>,\n    Empty_ex\n)");
  // Without a run there is nothing to look up, and the counters print as an empty list instead of
  // failing.
  EXPECT_EQ(str_ex(e), "Succ2_ex (a,<?>,0, [],<?>,\n    Empty_ex\n)");
  // The statement printer has to hand the cells on to the expressions inside it, or the list would
  // be empty here too.
  EXPECT_EQ(str_tree_com(TCExpr(1, e), &run),
            "TCExpr (1,\n    Succ2_ex (a,<?>,0, [2;1],<?>,\n        Empty_ex\n    )\n)");
}

TEST(SyntaxPrint, OneLineExpressions) {
  // Time_ex, Empty_ex and C_ex appear as the placeholder x_ in the one-line form, while operators
  // and the V forms are written out with shortened names.
  check({
      {str_ex_flat(Empty_ex), "x_"},
      {str_ex_flat(Time_ex), "x_"},
      {str_ex_flat(Generic2_ex(V_ex({pa, I(1), 0}), Time_ex, Op2_plus)),
       "G2(V(\"a\",1,0),x_,Op2_plus)"},
      {str_ex_flat(Generic1_ex(V_coll_ex({{Set, pxb}, Tuple_t({})}), Op1_sum)),
       "G1(Vcoll(\"m\",x/b,[]),Op1_sum)"},
      {str_ex_flat(C_ex(I(1))), "x_"},
  });
}

// ------------------------------------------------------------ statements

TEST(SyntaxPrint, EveryStatementConstructorPrints) {
  // The fixed text given for statements that have no form of their own. It is compared like any
  // other, so giving one of them a real form means changing its row.
  const std::string none = "[please define rule in str_tree_com (types_print)]";
  // The two dummies differ in their line number, so the expected texts show which sub-statement
  // was printed at which place.
  const tree_com d2 = TCDummy(2);
  const tree_com d3 = TCDummy(3);
  // The target type has two entries, which shows the separator between them and that TABMENT, the
  // first one given, is also printed first.
  const dtd target = {{"TABMENT", Coll_s(Set, Inj("a"))}, {"a", Inj("ZAHL")}};
  const std::vector<std::pair<tree_com, std::string>> table = {
      {TC({1, [](const Tabment& t) { return t; }}), "TC (1, _)"},
      {TCDummy(7), "TCDummy (7, _)"},
      {TCExpr(3, Time_ex), "TCExpr (3,\n    Time_ex\n)"},
      {TCOper(1, Opseq_then(Opseq_one(Op1_sum), Op1_max)), "TCOper (1, _)"},
      {TCOper2(2, Time_ex, Op2_plus), "TCOper2 (2,\n    Time_ex\n, _)"},
      {TCBlock(1, {d2, d3}), "TCBlock (1, [\nTCDummy (2, _);\nTCDummy (3, _)\n])"},
      {TCDefop({1, "F", {"x"}, d2}), none},
      {TCWhile({1, Time_ex, d2}), none},
      {TCIf({1, Time_ex, d2, d3}), "TCIf (1,\n    Time_ex,\nTCDummy (2, _), Some\nTCDummy (3, _)\n)"},
      {TCFor({1, d2, Time_ex, d2, d3}), none},
      {TCForeach({1, "x", Time_ex, d2}), none},
      {TCStroke({5, target, {{"a", Syntax_util::Sum, Time_ex}}, {"a"}}),
       "TCStroke (line:5,\ndtd:    [\"TABMENT\",Coll_s(Set,Inj \"a\");\n\"a\",Inj \"ZAHL\"],\n"
       "parl: [\n\n])"},
      {TCExt({1, Time_ex, {pa, pxb}, true}), "TCExt (1,\n    Time_ex,\n[a;x/b], true)"},
      {TCRecExt({1, {"n"}, Time_ex, Empty_ex, {"u", "v"}, false}),
       "TCRecExt(1[u;v],\n    Time_ex\n    Empty_ex,\n[u;v], false)"},
      {TCRecExtOnr({1, {"n"}, Time_ex, Empty_ex, {"u"}, true}),
       "TCRecExt(1[u],\n    Time_ex\n    Empty_ex,\n[u], true)"},
      {TCRecExt2({1, {"n"}, Time_ex, Empty_ex, Time_ex, {"u"}, true}),
       "TCRecExt2(1[u],\n    Time_ex\n    Empty_ex    Time_ex,\n[u], true)"},
      {TCInclude(1, File_ex("b.velk")), none},
      {TCSetVar({1, "v", true, Time_ex}), "TCSetVar(1,v,true,\n    Time_ex)"},
      {TCSelection3({1, false, {pa, pxb}, Time_ex, true}),
       "TCSelection3 (1,false, \"a;x/b\",\n    Time_ex\n, \"mit\")"},
      {TCReplace({1, pxb, Time_ex}), "TCReplace (1,\n    x/b    Time_ex\n)"},
      {TCReplace1c({1, Coll_s(List, Inj("A")), Time_ex}), "TCReplace (1,\n    Al    Time_ex\n)"},
      {TCRename({1, pa, "b"}), "TCRename(1,a,b)"},
      {TCDslash({1, {"a"}}), none},
      {TCSlash({1, {"a"}}), none},
      {TCForget({1, {pa, pxb}}), "TCForget (1,\n     a;x/b)"},
      {TCForget_minus({1, {pa}}), "TCForget_minus (1,\n     a)"},
      {TCTag0({1, "t"}), none},
      {TCSum3(1, Time_ex), none},
      {TCCnt3(1, Time_ex), none},
      {TCAvg3(1, Time_ex), none},
      {TCMax3(1, Time_ex), none},
      {TCMin3(1, Time_ex), none},
      {TCExi3(1, Time_ex), none},
      {TCAll3(1, Time_ex), none},
      {TCProd3(1, Time_ex), none},
      {TCMedian3(1, Time_ex), none},
      {TCVarianz3(1, Time_ex), none},
      {TCStreuung3(1, Time_ex), none},
  };
  std::set<tc_kind> kinds;
  // The kinds are collected from the statements and not from the texts, because texts repeat:
  // TCRecExtOnr prints as TCRecExt, TCReplace1c as TCReplace, and many rows share the fixed text.
  for (const auto& [t, want] : table) {
    EXPECT_EQ(str_tree_com(t), want) << static_cast<int>(t.kind());
    kinds.insert(t.kind());
  }
  EXPECT_EQ(kinds.size(), size_t{tc_kinds});
}

TEST(SyntaxPrint, StatementIndentationAndFlat) {
  // A sub-statement begins at the margin, but its inner lines are indented: in a block at 2 the
  // expression of a TCExpr stands at 2 + 4 + 4 = 10 and its closing parenthesis at 6. Flat
  // printing removes the break before an expression and keeps the one after it. A missing else
  // branch prints as None, and the last flag of a selection as mit or sans.
  check({
      {str_tree_com(true, "", TCExpr(3, Time_ex)), "TCExpr (3,     Time_ex\n)"},
      {str_tree_com(true, "", TCOper2(3, Time_ex, Op2_plus)), "TCOper2 (3,     Time_ex\n, _)"},
      {str_tree_com(false, "  ", TCBlock(1, {})), "TCBlock (1, [\n\n  ])"},
      {str_tree_com(false, "  ", TCIf({4, Time_ex, TCDummy(5), std::nullopt})),
       "TCIf (4,\n      Time_ex,\nTCDummy (5, _)\n  , None)"},
      {str_tree_com(false, "  ", TCBlock(1, {TCExpr(2, Time_ex)})),
       "TCBlock (1, [\nTCExpr (2,\n          Time_ex\n      )\n  ])"},
      // sub-statements are never flat
      {str_tree_com(true, "", TCBlock(1, {TCExpr(2, Time_ex)})),
       "TCBlock (1, [\nTCExpr (2,\n        Time_ex\n    )\n])"},
      {str_tree_com(false, "", TCSelection3({1, true, {}, Time_ex, false})),
       "TCSelection3 (1,true, \"\",\n    Time_ex\n, \"sans\")"},
  });
}

TEST(SyntaxPrint, ParametersNamesAndEnvironments) {
  check({
      {str_par("  ", {"col", Syntax_util::Cnt, Time_ex}), "  (\"col\", Cnt,\n      Time_ex\n  )"},
      {str_nae({"a", Syntax_util::Median}), "a, Median"},
  });
  // A null parent prints as empty braces, and an environment made without an argument shows an
  // underscore for it.
  const env top = Syntax_util::make_env(nullptr, "program");
  EXPECT_EQ(str_env(top), "PARENT: {}\nNAME: program\n\nARG: _\n");
  // The parent is a copy of top on the heap, held by shared pointer. Its whole text, final line
  // break included, is repeated inside the braces, so the output grows with each level of calls.
  // The tuple of one prints as [1;], which keeps it apart from a plain 1.
  const env call = Syntax_util::make_env(std::make_shared<env>(top), "F", Tuple_t({I(1)}));
  EXPECT_EQ(str_env(call), "PARENT: {PARENT: {}\nNAME: program\n\nARG: _\n}\nNAME: F\n\nARG: [1;]\n");
}

TEST(SyntaxPrint, DeepExpressionsEndWithStackOverflow) {
  ex e = Time_ex;
  // 500 levels are still within the limit of the printers. Only the beginnings are compared, since
  // the full texts repeat the same pattern at each level.
  for (int i = 0; i < 500; ++i) e = Generic1_ex(e, Op1_sum);
  EXPECT_EQ(str_ex_flat(e).substr(0, 6), "G1(G1(");
  EXPECT_EQ(str_ex(e).substr(0, 15), "Generic1_ex (\n ");
  // The same tree grows to 2500 levels, so the limit has to lie somewhere between 500 and 2500 for
  // both parts of the test to hold.
  for (int i = 0; i < 2000; ++i) e = Generic1_ex(e, Op1_sum);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { str_ex(e); }), "Types_print: nesting too deep");
  // The statement itself is shallow. The depth comes from its expression, and the failure has to
  // pass through the statement printer with its type and text unchanged.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { str_tree_com(TCExpr(1, e)); }), "Types_print: nesting too deep");
}

}  // namespace
