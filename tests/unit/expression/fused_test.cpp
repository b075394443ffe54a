// Fused aggregates over generated sequences: the one-pass value agrees with
// the ordinary evaluation, integers stay exact, maximum and minimum see
// every element, and whatever fusion cannot compute is left to the ordinary
// evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/types/types_print.hpp"
#include "core/types/velk_int.hpp"
#include "expression/expression.hpp"
#include "expression/fused.hpp"
#include "parser/velk_parser.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using Expression::fused_aggregate;
using test_builders::quiet_kind_and_text_of_failure;

Strint::t big(const std::string& s) { return Strint::strint_of_string(s); }
Tabment I(const std::string& s) { return El_tab(Int_v(big(s))); }
Tabment F(double x) { return El_tab(Float_v(x)); }
ex C(const Tabment& t) { return C_ex(t); }

std::string text(const Tabment& t) { return Types_print::pptbt(t, true); }

// The expression of the last statement of a program.
ex expr_of(const std::string& program) {
  const tree_com block = Velk_parser::parse_string(program + "\n");
  return block.as<tc_block_r>().body.back().as<tc_ex_r>().expr;
}

// The fused value as text, "-" when fusion leaves the expression alone, or
// "kind: text" of its failure.
std::string fused_text(const ex& x, const env& e = env{}) {
  std::string r;
  const std::string failure = quiet_kind_and_text_of_failure([&] {
    const std::optional<Tabment> v = fused_aggregate(e, x);
    r = v ? text(*v) : "-";
  });
  return failure == "no failure" ? r : failure;
}

// sum (start ... end ! step), built directly for operands no literal gives.
ex stepped_sum(const Tabment& start, const Tabment& end, const Tabment& step,
               oper1 agg = Op1_sum) {
  return Generic1_ex(
      Generic2_ex(C(start), Generic2_ex(C(end), C(step), Op2_comma_pure), Op3_bisschritt), agg);
}

// ------------------------------------------------------------ main paths

// Aggregates the ordinary evaluation computes the same way: fusion must give
// exactly its value (same kind of number, same digits).
TEST(FusedAggregate, AgreesWithOrdinaryEvaluation) {
  const std::vector<std::string> programs{
      "1 .. 10 ++",                               // 55
      "1 .. 10 * 2 ++",                           // 110
      "10 ... 1 ! -3 ++",                         // 10 + 7 + 4 + 1
      "1 .. 10 **",                               // product
      "1 .. 10 max", "1 .. 10 min",               //
      "-5 .. 5 abs ++",                           // abs stays exact
      "1 .. 5 - 3 ++",                            // the element stays on the left
      "1 .. 4 ^ 2 ++",                            // squares
      "1 .. 3 * 100000000000000000000 ++",        // beyond 64 bits, exact
      "1.0 .. 3.0 * 2 ++",                        // decimal bounds: floating point
      "-3 .. 3 * -1 max", "-3 .. 3 * -1 min",     //
  };
  for (const std::string& p : programs) {
    SCOPED_TRACE(p);
    const ex x = expr_of(p);
    const std::optional<Tabment> fused = fused_aggregate(env{}, x);
    ASSERT_TRUE(fused.has_value());
    // The ordinary way: build the sequence, then apply the aggregate to it.
    const auto& r = x.as<generic1_r>();
    EXPECT_EQ(text(*fused), text(Expression::apply_oper1(r.op, Expression::val_ex(env{}, r.arg))));
  }
}

TEST(FusedAggregate, Values) {
  struct row {
    const char* program;
    std::string expected;
  };
  const std::vector<row> rows{
      {"1 .. 10 ++", text(I("55"))},
      {"1 .. 10 * 2 ++", text(I("110"))},
      {"10 ... 1 ! -3 ++", text(I("22"))},
      // A ratio operand computes in floating point: 0.5 + 1.5 + 2.5.
      {"1/2 ... 3 ! 1 ++", text(F(4.5))},
      // Integer bounds with a decimal step.
      {"1 ... 2 ! 0.5 ++", text(F(4.5))},
      // A float function forces floating point; abs alone does not.
      {"0 .. 0 cos ++", text(F(1.0))},
      {"1 .. 3 ^ 2 sqrt + 1 ++", text(F(9.0))},  // 2 + 3 + 4
      {"3 .. 3 poly [2 0 1] ++", text(I("19"))},
      {"1 .. 2 poly [1.5 0] ++", text(F(4.5))},
      {"1 .. 2 * 2 poly [1 2.5] ++", text(F(11.0))},  // (2 + 2.5) + (4 + 2.5)
      // Empty sequences give the start values.
      {"1 ... 10 ! -1 ++", text(I("0"))},
      {"10 ... 1 ! 1 **", text(I("1"))},
      {"10 .. 1 max", text(I("-" + std::string(99, '9')))},
      {"10 .. 1 min", text(I(std::string(99, '9')))},
      {"10.0 .. 1.0 max", text(F(-std::numeric_limits<double>::max()))},
      {"1 ..x 6 ! 0 ++", text(I("0"))},
      // A zero step is harmless while start lies beyond the end.
      {"3 ... 1 ! 0 ++", text(I("0"))},
  };
  for (const row& r : rows) EXPECT_EQ(fused_text(expr_of(r.program)), r.expected) << r.program;
}

// Maximum and minimum start from the first element: values beyond the
// 99-nines and DBL_MAX start values are found, not hidden behind them.
TEST(FusedAggregate, SearchesSeeEveryElement) {
  const std::string e100 = "1" + std::string(100, '0');
  EXPECT_EQ(fused_text(expr_of("1 .. 3 * -" + e100 + " max")), text(I("-" + e100)));
  EXPECT_EQ(fused_text(expr_of("1 .. 3 * " + e100 + " min")), text(I(e100)));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(fused_text(stepped_sum(F(1), F(2), F(1), Op1_max)), text(F(2)));
  EXPECT_EQ(fused_text(expr_of("2.0 .. 3.0 ^ 2000 * -1 max")), text(F(-inf)));
  EXPECT_EQ(fused_text(expr_of("2.0 .. 3.0 ^ 2000 min")), text(F(inf)));
}

TEST(FusedAggregate, RandomSequences) {
  for (int i = 0; i < 3; ++i) {
    const Tabment hi = *fused_aggregate(env{}, expr_of("1 ..x 6 ! 200 max"));
    const Tabment lo = *fused_aggregate(env{}, expr_of("1 ..x 6 ! 200 min"));
    EXPECT_EQ(text(hi), text(I("6")));
    EXPECT_EQ(text(lo), text(I("1")));
  }
  const Tabment u = *fused_aggregate(env{}, expr_of("0.0 ..x 1.0 ! 1000 max"));
  ASSERT_EQ(u.el().kind(), value_kind::Float_v);
  EXPECT_GE(u.el().as_float(), 0.9);
  EXPECT_LT(u.el().as_float(), 1.0);
  // A count is truncated toward zero.
  EXPECT_EQ(fused_text(expr_of("2.0 ..x 2.0 ! 3.9 ++")), text(F(6.0)));
}

// ------------------------------------------- left to the ordinary evaluation

TEST(FusedAggregate, LeavesWhatItCannotComputeToTheOrdinaryEvaluation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    const char* what;
    ex x;
  };
  const std::vector<row> rows{
      {"not an aggregate", expr_of("3 .. 5")},
      {"not over a generator", expr_of("[1, 2] ++")},
      {"integer range times a decimal", expr_of("1 .. 10 * 0.5 ++")},
      {"integer division", expr_of("1 .. 10 : 2 ++")},
      {"negative integer power", expr_of("1 .. 10 ^ -1 ++")},
      {"computed chain operand", expr_of("1 .. 10 * (2 + 3) ++")},
      {"generator right of an operator", expr_of("5 + (1 .. 3) ++")},
      {"nested aggregate", expr_of("1 .. 3 ++ max")},
      {"zero step that never passes the end", expr_of("1 ... 3 ! 0 ++")},
      {"zero step on a single element", expr_of("3 ... 3 ! 0 ++")},
      {"NaN step", stepped_sum(F(1), F(3), F(nan))},
      {"step below the precision of the elements", stepped_sum(F(1e20), F(2e20), F(1))},
      {"random bound below 1", expr_of("6 ..x 1 ! 3 ++")},
      {"zero to the power zero", expr_of("0 .. 2 ^ 0 ++")},
      {"coefficients that are no numbers", expr_of("1 .. 2 poly [2, 0, 1] ++")},
  };
  for (const row& r : rows) EXPECT_EQ(fused_text(r.x), "-") << r.what;
}

// An unbound path reference is no constant: such an operand is not fused.
TEST(FusedAggregate, UnboundPathIsNotFused) {
  const ex path = V_ex(v_r{empty_mpath(), Empty_t, 0});
  const ex x = Generic1_ex(Generic2_ex(C(I("1")), path, Op2_bis), Op1_sum);
  EXPECT_FALSE(Expression::opti_beg(x.as<generic1_r>().arg));
  EXPECT_EQ(fused_text(x), "-");
  const ex bound = V_ex(v_r{empty_mpath(), Tag0("A", I("4")), 0});
  EXPECT_EQ(fused_text(Generic1_ex(Generic2_ex(C(I("1")), bound, Op2_bis), Op1_sum)),
            text(I("10")));
}

// Program variables are read from the environment; an integer variable in a
// floating-point sequence is left to the ordinary evaluation.
TEST(FusedAggregate, ProgramVariables) {
  env e;
  (*e.vars)["x"] = F(3.0);
  (*e.global->globals)["n"] = I("3");
  const ex x = Temp_ex(false, "x"), n = Temp_ex(true, "n");
  EXPECT_EQ(fused_text(Generic1_ex(Generic2_ex(C(F(1)), x, Op2_bis), Op1_sum), e), text(F(6)));
  EXPECT_EQ(fused_text(Generic1_ex(Generic2_ex(C(F(1)), n, Op2_bis), Op1_sum), e), "-");
  EXPECT_EQ(fused_text(Generic1_ex(Generic2_ex(C(F(1)), Temp_ex(false, "y"), Op2_bis), Op1_sum), e),
            "-");
}

// --------------------------------------------- the pieces of a fusion

TEST(FusedPieces, ShapeOfTheExpression) {
  using namespace Expression;
  const ex x = bis2tobis3(expr_of("1.0 .. 4.0 sqrt + 1 min"));
  EXPECT_EQ(genop(x), Op3_bisschritt);
  EXPECT_EQ(el_type_ex(x), "f");
  EXPECT_EQ(el_type_ex(bis2tobis3(expr_of("1 .. 4 abs ++"))), "i");
  EXPECT_EQ(el_type_ex(bis2tobis3(expr_of("1/2 .. 4 ++"))), "r");
  EXPECT_EQ(el_type_ex(bis2tobis3(expr_of("1 .. 4 poly [1 1/2] ++"))), "f");
  const chain c = op1list(x);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_TRUE(c[0].unary && c[0].op1 == oper1(Op1_sqrt));
  EXPECT_TRUE(!c[1].unary && c[1].op2 == Op2_plus);
  EXPECT_TRUE(c[2].unary && c[2].op1 == oper1(Op1_min));
  // The step of a rewritten plain range is the integer 1.
  const auto [a, b, s] = first3_ex(bis2tobis3(expr_of("1 .. 4 ++")));
  EXPECT_EQ(text(expr2el_tab(s)), text(I("1")));
  EXPECT_EQ(text(expr2el_tab(b)), text(I("4")));
}

TEST(FusedPieces, ElementFunctionsAndAccumulators) {
  using namespace Expression;
  const ex three = C(I("3"));
  EXPECT_EQ(Strint::string_of_strint(
                op1listfun_int({Step2(Op2_minus, three), Step1(Op1_sum)})(big("10"))),
            "7");
  EXPECT_EQ(Strint::string_of_strint(op1listfun_int({Step1(Op1_sum)})(big("10"))), "10");
  EXPECT_EQ(op1listfun({Step1(Op1_sqrt), Step2(Op2_plus, C(F(1))), Step1(Op1_sum)})(9.0), 4.0);
  EXPECT_EQ(Strint::string_of_strint(intpolynom(big("3"), expr_of("[2 0 1]"))), "19");
  EXPECT_TRUE(std::isnan(a1(Op1_max)(1.0, std::nan(""))));
  EXPECT_EQ(a1(Op1_max)(std::nan(""), 2.0), 2.0);
  EXPECT_EQ(neutral(Op1_prod), 1.0);
  EXPECT_EQ(Strint::string_of_strint(neutral_int(Op1_max)), "-" + std::string(99, '9'));
}

TEST(FusedPieces, Failures) {
  using namespace Expression;
  struct row {
    const char* what;
    std::function<void()> run;
    std::string expected;
  };
  const ex three = C(I("3"));
  const std::vector<row> rows{
      {"nested aggregate in the chain", [] { op1listfun({Step1(Op1_sum), Step1(Op1_max)}); },
       "Types.Fehler: floatfun1 nicht definiert"},
      {"float function over integers", [] { op1listfun_int({Step1(Op1_sin), Step1(Op1_sum)}); },
       "Types.Fehler: intfun1 nicht definiert"},
      {"integer division", [&] { op1listfun_int({Step2(Op2_div, three), Step1(Op1_sum)}); },
       "Types.Fehler: intfun21 nicht definiert"},
      {"negative power", [] { intfun21(Op2_be, big("-1")); },
       "Types.Fehler: intfun21 nicht definiert"},
      {"decimal operand in an integer chain",
       [] { op1listfun_int({Step2(Op2_mult, C(F(0.5))), Step1(Op1_sum)}); },
       "Types.Fehler: op1listfun_int nicht definiert"},
      {"computed operand", [] { op1listfun({Step2(Op2_mult, expr_of("2.0 + 3.0")), Step1(Op1_sum)}); },
       "Types.Fehler: op1listfun 1 nicht definiert"},
      {"mixed coefficients", [] { intpolynom(big("1"), expr_of("[1 2.5]")); },
       "Types.Fehler: intpolynom 0"},
      {"no aggregate", [] { a1(Op1_count); }, "Types.Fehler:  a1 nicht definiert"},
      {"no aggregate", [] { neutral_int(Op1_avg); }, "Types.Fehler: neutral_int nicht definiert"},
      {"generator not on the spine", [] { genop(expr_of("5 + (1 .. 3)")); },
       "Types.Fehler:  generierende Operation für Optimierung existiert nicht "},
      {"not an aggregate node", [] { opti(expr_of("1 .. 3"), env{}); },
       "Types.Fehler: opti nicht moeglich "},
      {"integer variable in a float sequence",
       [] {
         env e;
         (*e.vars)["n"] = I("3");
         opti(Generic1_ex(Generic2_ex(C(F(1)), Temp_ex(false, "n"), Op2_bis), Op1_sum), e);
       },
       "Types.Fehler: opti nicht definiert float"},
  };
  for (const row& r : rows) EXPECT_EQ(quiet_kind_and_text_of_failure(r.run), r.expected) << r.what;
}

}  // namespace
