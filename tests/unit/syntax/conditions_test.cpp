// What the runner and the extension read off the syntax trees: the
// condition words joined into one condition, the operands of a condition,
// the segment paths of an extension's condition, a statement's line.
#include "core/syntax/conditions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"

using namespace Types;
using namespace Syntax;
using namespace Syntax_util;

namespace {

Tabment W(const std::string& w) { return El_tab(Stringi_v(w)); }

// printed defaults to the empty string, so a caller that leaves it out also demands that the
// failing call prints nothing.
template <class F>
void expect_fehler(F f, const std::string& msg, const std::string& printed = "") {
  EXPECT_EQ(test_builders::printed_failure(f), (test_builders::Printed_failure{msg, printed}));
}

TEST(Conditions, CondWordsNestToTheRight) {
  const std::vector<Tabment> words{W("a"), W("b"), W("c"), W("d")};
  for (const auto& [build, op] : {std::pair{&build_condwords2_and, Op2_and},
                                  std::pair{&build_condwords2_or, Op2_or}}) {
    ex e = build(words);
    // Each turn checks one operator node and steps into its right operand, as in a and (b and (c
    // and d)). After three turns e is the last word, which has no operator of its own.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      ASSERT_EQ(e.kind(), ex_kind::Generic2_ex);
      const auto& g = e.as<generic2_r>();
      EXPECT_EQ(g.op, op);
      ASSERT_EQ(g.arg1.kind(), ex_kind::C_ex);
      EXPECT_EQ(g.arg1.as<c_r>().tbt.node(), words[i].node());
      const ex next = g.arg2;  // g lives in e's node
      e = next;
    }
    ASSERT_EQ(e.kind(), ex_kind::C_ex);
    EXPECT_EQ(e.as<c_r>().tbt.node(), words.back().node());
    EXPECT_EQ(build({W("x")}).kind(), ex_kind::C_ex);
  }
  // There is no neutral condition for an empty word list, so both builders fail under their own
  // names.
  expect_fehler([] { build_condwords2_and({}); }, "build_condwords2_and");
  expect_fehler([] { build_condwords2_or({}); }, "build_condwords2_or");
}

TEST(Conditions, ArgumentsOfACondition) {
  const ex a = Temp_ex(false, "a"), b = Temp_ex(false, "b"), c = Temp_ex(false, "c"),
           d = Temp_ex(false, "d");
  const ex three = C_ex(El_tab(String_v("3"))), five = C_ex(El_tab(String_v("5")));
  const ex bc = Generic2_ex(b, c, Op2_eq);
  // The tree is not ((a < 3) and ((b = c) or (5 > d))). A comparison with a constant gives just
  // its other side, a or d, whichever side the constant is on; b = c has no constant and is kept
  // whole.
  const ex cond =
      Generic1_ex(Generic2_ex(Generic2_ex(a, three, Op2_lt),
                              Generic2_ex(bc, Generic2_ex(five, d, Op2_gt), Op2_or), Op2_and),
                  Op1_not);
  const auto args = get_argmuments_from_boolean_expression(cond);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].node(), a.node());
  EXPECT_EQ(args[1].node(), bc.node());
  EXPECT_EQ(args[2].node(), d.node());

  // Where nothing can be taken apart, the list holds the expression itself, so it is not empty
  // even for two constants.
  const ex constants = Generic2_ex(three, five, Op2_eq);
  const ex minus = Generic1_ex(a, Op1_minus);
  for (const ex& e : {constants, a, minus, Empty_ex, Time_ex}) {
    const auto l = get_argmuments_from_boolean_expression(e);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].node(), e.node());
  }

  EXPECT_TRUE(is_boolean_expression(cond));
  EXPECT_TRUE(is_boolean_expression(Generic2_ex(a, b, Op2_or)));
  // Only the outermost operator decides: a comparison is not boolean here, and a function that
  // happens to be named "not" is different from Op1_not.
  EXPECT_FALSE(is_boolean_expression(bc));
  EXPECT_FALSE(is_boolean_expression(minus));
  EXPECT_FALSE(is_boolean_expression(Generic1_ex(a, Funname("not"))));
  EXPECT_EQ(tree_com_line(TCExpr(42, a)), 42);
}

TEST(Conditions, ImplicitAtPaths) {
  const mpath p1 = std::make_shared<std::vector<mstep>>(1, mstep{mstep_kind::Mchild, "A"});
  const mpath p2 = std::make_shared<std::vector<mstep>>(1, mstep{mstep_kind::Mchild, "B"});
  const ex seg = Vseg_ex(vseg_r{{p1}, Empty_t, 0});
  const ex tup = Vtup_ex(vseg_r{{p1, p2}, Empty_t, 0});
  const ex e = Generic2_ex(Generic1_ex(seg, Op1_not), Generic2_ex(C_ex(W("x")), tup, Op2_plus),
                           Op2_and);
  // The search goes down through operators of either kind, Op2_plus as well as the logical ones.
  // It gives one path list per segment or tuple expression, from left to right, and the constant
  // adds none.
  const auto got = spezial_at(e);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::vector<mpath>{p1}));
  EXPECT_EQ(got[1], (std::vector<mpath>{p1, p2}));
  EXPECT_TRUE(spezial_at(C_ex(W("x"))).empty());
}

}  // namespace
