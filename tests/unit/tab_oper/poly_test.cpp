// Polynomial evaluation, the range test and percentages.
#include "core/tab_oper/poly.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/tab_oper/percent.hpp"
#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}

// The coefficients start with the highest power, so 1, 0, -1 stands for x^2 - 1.
Tabment coeffs(std::vector<Tabment> l) { return Li(I("ZAHL"), std::move(l)); }

TEST(PolynomT, EveryNumberReplaced) {
  const Tabment x2_minus_1 = coeffs({Z(1), Z(0), Z(-1)});
  // The steps for x = 2 are 1, then 1*2+0 = 2, then 2*2-1 = 3. In the set both -1 and 1 give 1 and
  // become one element. Ratios stay exact: 2*1/2 is 1/1. Empty coefficients matter only once a
  // number is met, so a text or an empty operand passes.
  check_op2(polynom_t, {
                           {"x^2 - 1 at 2", Z(2), x2_minus_1, "3"},
                           {"constant", Z(5), coeffs({Z(7)}), "7"},
                           {"x over a list", Li(I("ZAHL"), {Z(1), Z(2), Z(3)}),
                            coeffs({Z(1), Z(0)}), "List(ZAHL){1; 2; 3}"},
                           {"set elements merge", Tr(Set, I("ZAHL"), {Z(-1), Z(1)}),
                            coeffs({Z(1), Z(0), Z(0)}), "Set(ZAHL){1}"},
                           {"texts stay", Tu({Txt("a"), Z(2)}), coeffs({Z(1), Z(1)}), "[\"a\"; 3]"},
                           {"ratio", R(1, 2), coeffs({Z(2), Z(0)}), "1/1"},
                           {"tagged coefficients and number", Tg("n", Z(3)),
                            Tg("c", coeffs({Z(1), Z(1)})), "n:4"},
                           {"text with empty coefficients", Txt("a"), coeffs({}), "\"a\""},
                           {"empty", Empty_t, coeffs({}), "_"},
                       });
  EXPECT_DOUBLE_EQ(polynom_t(P(0.5), x2_minus_1).el().as_float(), -0.75);
  // The coefficients must be a list with at least one element. A set is refused, as its own
  // ordering would decide which power a coefficient belongs to.
  EXPECT_EQ(fehler_of([] { polynom_t(Z(1), coeffs({})); }), "polynom_t nicht definiert");
  EXPECT_EQ(fehler_of([] {
              polynom_t(Z(1), Tr(Set, I("ZAHL"), {Z(1), Z(2)}));
            }),
            "polynom_t nicht definiert");
  EXPECT_EQ(fehler_of([] { polynom_t(Z(1), Z(2)); }), "polynom_t nicht definiert");
}

TEST(InsideT, RangeTestOnNumbers) {
  const auto in = [](const Tabment& x, const Tabment& lo, const Tabment& hi) {
    return str(inside_t(x, Tu({lo, hi})));
  };
  // Both bounds belong to the range.
  EXPECT_EQ(in(Z(5), Z(1), Z(10)), "si");
  EXPECT_EQ(in(Z(1), Z(1), Z(10)), "si");
  EXPECT_EQ(in(Z(10), Z(1), Z(10)), "si");
  EXPECT_EQ(in(P(10.5), Z(1), Z(10)), "no");
  EXPECT_EQ(in(Li(I("ZAHL"), {Z(1), Z(5), Z(20)}), Z(1), Z(10)), "List(ZAHL){si; si; no}");
  // A set keeps the element scheme of its numbers.
  EXPECT_EQ(in(Tr(Set, I("ZAHL"), {Z(1), Z(5), Z(20)}), Z(1), Z(10)), "Set(ZAHL){no; si}");
  // Ratios and words are not tested and come back unchanged, even with bounds of a suitable kind.
  EXPECT_EQ(in(R(1, 2), Z(0), Z(1)), "1/2");
  EXPECT_EQ(in(W("b"), W("a"), W("c")), "'b'");
  EXPECT_EQ(in(Tg("n", Z(5)), Z(1), Z(10)), "n:si");
  // A tagged bound leaves a bare number as it is; below a collection the
  // bounds are looked through.
  EXPECT_EQ(in(Z(5), Tg("lo", Z(1)), Z(10)), "5");
  EXPECT_EQ(in(Li(I("ZAHL"), {Z(5), Z(50)}), Tg("lo", Z(1)), Z(10)), "List(ZAHL){si; no}");
  // The bounds have to be a tuple of exactly two.
  EXPECT_EQ(fehler_of([] { inside_t(Z(1), Tu({Z(1), Z(2), Z(3)})); }), "inside_t nicht definiert");
  EXPECT_EQ(fehler_of([] { inside_t(Z(1), Z(1)); }), "inside_t nicht definiert");
}

double f(const Tabment& t) { return t.el().as_float(); }

// The results are compared exactly, so reordering the arithmetic can break this test: 1.1 has no
// exact binary form, which makes 110 / 1.1 fall just below 100 and 100 * 1.1 just above 110. At
// -100 percent the divisor of net_t is zero and the result is empty.
TEST(Percentages, BinaryFloatingPoint) {
  EXPECT_EQ(f(prozent_t(Z(200), Z(15))), 30.0);
  EXPECT_EQ(f(plusprozent_t(Z(200), Z(19))), 238.0);
  EXPECT_EQ(f(minusprozent_t(Z(200), Z(19))), 162.0);
  EXPECT_EQ(f(net_t(Z(119), Z(19))), 100.0);
  EXPECT_EQ(f(net_t(Z(100), Z(25))), 80.0);
  EXPECT_EQ(f(net_t(Z(110), Z(10))), 99.99999999999999);
  EXPECT_EQ(f(plusprozent_t(Z(100), Z(10))), 110.00000000000001);
  EXPECT_EQ(str(net_t(Z(100), Z(-100))), "_");
}

TEST(Percentages, TuplesPairUp) {
  // The tag around the first operand is gone from the result, which is a plain tuple. Its
  // components are paired by position, 100 with 10 and 200 with (50).
  const Tabment r = plusprozent_t(Tg("a", Tu({Z(100), Z(200)})), Tu({Z(10), Tu({Z(50)})}));
  // This has to stop the test on a mismatch, since the lines below index into the tuple.
  ASSERT_EQ(r.kind(), tbt_kind::Tuple_t);
  EXPECT_EQ(f(r.tuple()[0]), 110.00000000000001);
  // 200 with the one-component tuple (50): the arithmetic's tuple result,
  // normalised to its component.
  EXPECT_EQ(str(r.tuple()[1]), "300.");
  // Two values against three percentages cannot be paired.
  EXPECT_EQ(test_builders::quiet_kind_and_text_of_failure([] {
              plusprozent_t(Tu({Z(100), Z(200)}), Tu({Z(10), Z(20), Z(30)}));
            }),
            "Invalid_argument: List.map2");
  // A single percentage goes to the arithmetic with the whole tuple.
  EXPECT_EQ(str(minusprozent_t(Tu({Z(100), Z(200)}), Z(50))), "[50.; 100.]");
  EXPECT_EQ(str(prozent_t(Tu({Z(100), Z(200)}), Z(50))), "[50.; 100.]");
}

}  // namespace
