/*
 * Pins the results of addition and of the sum, product, difference and quotient steps beside it,
 * by comparing the printed form of each result with a literal. The tests work outwards:
 * plus_el_tab_t joins two single values, the folds reduce a whole structure to one value,
 * arith_step walks two structures under a configurable frame, and plus_t is the complete operator.
 * Failures are compared by exception type and exact text. Later tests look at node identity and
 * nesting depth, which a printed result cannot show.
 */
#include "core/tab_oper/add.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tab_oper/compare.hpp"
#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

using Case = Op2_case;
// Runs a table against one operator. A row holds a label, the left operand, the right operand and
// the printed result expected.
constexpr auto check = check_op2;

// Builds a list of n strokes. tally(0) is an empty list that can still be used as an operand.
Tabment tally(int n) { return bar_t(n); }

// ---- sums of single values --------------------------------------------------------

TEST(PlusElTab, PairsOfValues) {
  // An integer gives way to the other number: 1 + 2.5 is 3.5 and 1 + 1/2 is 3/2. Between a float
  // and a ratio the left side sets the kind, so 0.5 + 1/2 prints "1." but 1/2 + 0.5 prints "1/1".
  // Two texts are joined in the left operand's kind, and a blank turns into an underscore inside a
  // word. Where the kinds do not mix, the left operand comes back as it was.
  check(plus_el_tab_t,
        {
            {"integers", Z(2), Z(3), "5"},
            {"big integers", Zs("99999999999999999999"), Z(1), "100000000000000000000"},
            {"floats", P(0.5), P(0.25), "0.75"},
            {"ratios reduced", R(1, 2), R(1, 3), "5/6"},
            {"negative ratios", R(-1, 2), R(-1, 3), "-5/6"},
            {"ratios to zero", R(1, 2), R(-1, 2), "0/1"},
            {"zero denominator", R(1, 0), R(1, 2), "_"},
            {"integer to float", Z(1), P(2.5), "3.5"},
            {"integer to ratio", Z(1), R(1, 2), "3/2"},
            {"float with integer", P(0.5), Z(2), "2.5"},
            {"float with ratio", P(0.5), R(1, 2), "1."},
            {"ratio with float", R(1, 2), P(0.5), "1/1"},
            {"number with text", Z(3), Txt("x"), "3"},
            {"text with number", Txt("x"), Z(3), "\"x\""},
            {"text with word", Txt("a"), W("b"), "\"ab\""},
            {"word with text", W("a"), Txt("b c"), "'ab_c'"},
            {"order numbers", O("1.2"), O("3"), "'1.23'"},
            {"booleans", Bo(true), Bo(false), "si"},
            {"bar with integer", Br(), Z(5), "|"},
            {"number with bar", P(1.5), Br(), "1.5"},
        });
}

TEST(PlusElTab, Failures) {
  // A zero denominator gives "_" for 1/0 + 1/2 in the table above, but with two negative ratios it
  // raises.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_el_tab_t(R(-1, 0), R(-1, 2)); }), "falsches Ergebnis plus_el_tab");
  // The function takes single values, so an Empty_t or a tuple on either side raises instead of
  // being walked into or passed through.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_el_tab_t(Z(1), Empty_t); }), " plus_el_tab nicht def. ");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_el_tab_t(Tu({Z(1)}), Z(1)); }), " plus_el_tab nicht def. ");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([] { plus_el_tab_t(Empty_t, Z(1)); }), " plus_el_tab nicht def. ");
}

// ---- aggregates ---------------------------------------------------------------------

TEST(SumT, Folds) {
  // Each pair is the expected print and its input. Order matters for mixed kinds: {1/2, 0.5} sums
  // to the ratio 1/1, {0.5, 1/2} to the float "1.". One Empty_t inside makes the whole sum "_",
  // while an empty set or tuple sums to 0. A lone stroke counts 1 and three strokes tagged s count
  // 3, yet a bag declared of plain BAR sums to 0. Nesting is flattened: 1 + (2 + 3) + 4 = 10.
  const std::vector<std::pair<const char*, Tabment>> cases_in{
      {"_", Empty_t},
      {"0", Tr(Set, I("ZAHL"), {})},
      {"0", Tu({})},
      {"_", Tu({Z(1), Empty_t})},
      {"_", Li(Bag, I("ZAHL"), {Empty_t, Z(3)})},
      {"6.5", Li(I("MIXE"), {Z(1), P(2.5), Z(3)})},
      {"3/2", Li(I("MIXE"), {Z(1), R(1, 2)})},
      {"1/1", Li(I("RATIO"), {R(1, 2), R(1, 2)})},
      {"0/1", Li(I("RATIO"), {R(1, 2), R(-1, 2)})},
      {"1/1", Li(I("MIXE"), {R(1, 2), P(0.5)})},
      {"1.", Li(I("MIXE"), {P(0.5), R(1, 2)})},
      {"1", Br()},
      {"0", Tr(Bag, I("BAR"), {Br(), Br(), Br()})},
      {"0", Tr(Bag, Ts({I("BAR")}), {Tu({Br()}), Tu({Br()}), Tu({Br()})})},
      {"3", Tr(Bag, I("s"), {Tg("s", Br()), Tg("s", Br()), Tg("s", Br())})},
      {"0", Li(I("TEXT"), {Txt("a"), Txt("b")})},
      {"0", Txt("a")},
      {"7", Tg("x", Al({I("ZAHL")}, Z(7)))},
      {"10", Tu({Z(1), Li(I("ZAHL"), {Z(2), Z(3)}), Tu({Z(4)})})},
  };
  for (const auto& [want, t] : cases_in) EXPECT_EQ(str(sum_t(t)), want) << str(t);
}

TEST(SumT, PairwiseStep) {
  // Both operands are summed before they are added: (1 + 2) + (3 + 4) = 10. An Empty_t in either
  // one therefore empties the result.
  check(plus2_t, {
                     {"values", Z(1), Z(2), "3"},
                     {"structures summed", Li(I("ZAHL"), {Z(1), Z(2)}), Tu({Z(3), Z(4)}), "10"},
                     {"tuple with an empty part", Tu({Z(1), Empty_t}), Tu({Z(1)}), "_"},
                     {"empty right", Z(1), Empty_t, "_"},
                 });
}

TEST(ProdT, Folds) {
  // An empty list has the product 1, but an empty tuple gives "_", unlike in sum_t where both give
  // 0. Text counts as the factor 1, so 2, "x" and 1.5 multiply to 3.
  const std::vector<std::pair<const char*, Tabment>> cases_in{
      {"1", Li(I("ZAHL"), {})},
      {"_", Tu({})},
      {"3.", Li(I("MIXE"), {Z(2), Txt("x"), P(1.5)})},
      {"2/1", Li(I("MIXE"), {R(2, 3), Z(3)})},
      {"_", Tu({Z(2), Empty_t})},
      {"1", Br()},
      {"24", Tu({Z(2), Li(I("ZAHL"), {Z(3), Z(4)})})},
  };
  for (const auto& [want, t] : cases_in) EXPECT_EQ(str(prod_t(t)), want) << str(t);
  // As in addition, the left side chooses between float and ratio: 0.5 * 1/2 is 0.25, while 1/2 *
  // 0.5 is 1/4.
  check(mul2_t, {
                    {"ratio by zero", R(1, 3), Z(0), "0/1"},
                    {"ratios", R(2, 3), R(3, 4), "1/2"},
                    {"integer by float", Z(2), P(1.5), "3."},
                    {"float by ratio", P(0.5), R(1, 2), "0.25"},
                    {"ratio by float", R(1, 2), P(0.5), "1/4"},
                    {"text acts as 1", Txt("a"), Z(5), "5"},
                    {"empty right", Z(5), Empty_t, "_"},
                });
}

TEST(Minus2Div2, PairwiseSteps) {
  // The left operand is summed first: 5 + 4 - 2 = 7, and 1/2 + 1/2 - 1/4 = 3/4.
  check(minus2_t, {
                      {"list minus value", Li(I("ZAHL"), {Z(5), Z(4)}), Z(2), "7"},
                      {"floats", P(2.5), Z(1), "1.5"},
                      {"ratios exactly", R(1, 2), R(1, 3), "1/6"},
                      {"ratio minus integer", R(1, 2), Z(1), "-1/2"},
                      {"float minus ratio", P(0.75), R(1, 2), "0.25"},
                      {"ratio collection", Li(I("RATIO"), {R(1, 2), R(1, 2)}), R(1, 4), "3/4"},
                      {"zero denominator", R(1, 0), R(1, 2), "_"},
                  });
  // Here both operands are reduced by their product: (2 * 6) / (2 * 2) = 3, where sums would give
  // 8 / 4 = 2. Two integers divide without a remainder, so 7 by 2 is 3, and a float on the right
  // keeps the fraction, 3.5.
  check(div2_t, {
                    {"integers", Z(7), Z(2), "3"},
                    {"float", Z(7), P(2.0), "3.5"},
                    {"ratios exactly", R(1, 2), R(1, 4), "2/1"},
                    {"ratio by integer", R(1, 2), Z(-2), "-1/4"},
                    {"ratio by zero", R(1, 2), R(0, 1), "_"},
                    {"products", Tu({Z(2), Z(6)}), Li(I("ZAHL"), {Z(2), Z(2)}), "3"},
                });
  // An integer zero divisor raises the integer library's own Failure, whereas the ratio 0/1 in the
  // table gives "_".
  EXPECT_EQ(test_builders::text_of_failure<Failure>([&] { div2_t(Z(1), Z(0)); }), "{div}[strint] Division by 0 is not defined.");
}

// ---- the frame with the other operators' choices ----------------------------------

// A frame as the integer operators set it up: zero divisors give Empty_t at
// every step, tuples pair up to the shorter one, schemes stay, no vector form.
TEST(ArithStep, ZeroDivisorShortestTuplesUnchangedSchemes) {
  arith_frame f;
  f.undefined = "Argumente nicht vom gleichen Typ";
  // Zero divisors are caught by the frame before the value rule has a say. The rule below would
  // hand back 7, so a "_" in the results can come from the frame alone.
  f.zero_divisor = true;
  f.strict_tuples = false;
  // Returning the left value unchanged leaves visible just what the frame does to shapes, tags and
  // schemes.
  f.value_rule = [](const Tabment& a, const Tabment&) { return a; };
  const auto step = [&f](const Tabment& a, const Tabment& b) { return arith_step(f, a, b); };
  EXPECT_EQ(str(step(Z(7), Z(0))), "_");
  // Negative zero counts as zero, and the tag on the right operand is looked through to find it.
  EXPECT_EQ(str(step(Z(7), Tg("t", P(-0.0)))), "_");
  // The third component has no partner and is dropped: 7 meets 2 and stays, 8 meets 0 and becomes
  // "_".
  EXPECT_EQ(str(step(Tu({Z(7), Z(8), Z(9)}), Tu({Z(2), Z(0)}))), "[7; _]");
  // The scheme stays ZAHL although the right operand is a float. plus_t would move it to PZAHL, as
  // its row "set + float" shows.
  EXPECT_EQ(str(step(Li(I("ZAHL"), {Z(1), Z(2)}), P(0.5))), "List(ZAHL){1; 2}");
  EXPECT_EQ(str(step(Al({I("ZAHL"), I("TEXT")}, Z(1)), Al({I("PZAHL")}, Z(2)))), "<ZAHL | TEXT>(1)");
  // The frame keeps a _ROUND2 tag unless told otherwise, while plus_t drops it between numbers.
  EXPECT_EQ(str(step(Tg("_ROUND2", Z(1)), Z(2))), "_ROUND2:1");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { step(Z(1), Tu({Z(1)})); }), "Argumente nicht vom gleichen Typ");
}

// ---- the addition operator ------------------------------------------------------------

TEST(PlusT, WorkedExamples) {
  const Tabment set12 = Tr(Set, I("ZAHL"), {Z(1), Z(2)});
  const Tabment list123 = Li(I("ZAHL"), {Z(1), Z(2), Z(3)});
  const Tabment pairs = Li(Ts({I("ZAHL"), I("ZAHL")}), {Tu({Z(1), Z(2)}), Tu({Z(3), Z(4)})});
  // A collection passes the right value to its elements, and the element scheme follows the sum:
  // ZAHL plus PZAHL gives PZAHL. A tuple on the right is added column by column to a list of
  // pairs, 3 + 10 and 4 + 20 in the second row. Tuples whose lengths differ give "_" and do not
  // raise. For alternates the schemes are joined position by position, ZAHL with PZAHL to PZAHL
  // and TEXT with WORT to TEXT.
  check(plus_t,
        {
            {"empty left", Empty_t, Z(1), "_"},
            {"empty right", list123, Empty_t, "_"},
            {"2 + 3", Z(2), Z(3), "5"},
            {"2 + 0.5", Z(2), P(0.5), "2.5"},
            {"1/2 + 1/3", R(1, 2), R(1, 3), "5/6"},
            {"text + word", Txt("a"), W("b"), "\"ab\""},
            {"bool + number", Bo(true), Z(1), "si"},
            {"number + text", Z(1), Txt("2"), "1"},
            {"set + value", set12, Z(10), "Set(ZAHL){11; 12}"},
            {"set + float", set12, P(0.5), "Set(PZAHL){1.5; 2.5}"},
            {"lists pairwise", list123, Li(I("ZAHL"), {Z(10), Z(20), Z(30)}), "List(ZAHL){11; 22; 33}"},
            {"set + list", set12, Li(I("PZAHL"), {P(0.5), P(0.5)}), "Set(PZAHL){1.5; 2.5}"},
            {"pairs", Tu({Z(1), Z(2)}), Tu({Z(10), Z(20)}), "[11; 22]"},
            {"tuples of unequal length", Tu({Z(1), Z(2)}), Tu({Z(1), Z(2), Z(3)}), "_"},
            {"tuple + value", Tu({Z(1), Z(2)}), Z(5), "[6; 7]"},
            {"tuple with an empty part", Tu({Z(1), Empty_t}), Tu({Z(1), Z(2)}), "_"},
            {"value + one-tuple", Z(5), Tu({Z(1)}), "6"},
            {"value + pair", Z(5), Tu({Z(1), Z(2)}), "_"},
            {"list of pairs + pair", pairs, Tu({Z(10), Z(20)}), "List([ZAHL; ZAHL]){[11; 22]; [13; 24]}"},
            {"list of pairs + triple", pairs, Tu({Z(10), Z(20), Z(30)}), "_"},
            {"colours take three values",
             Li(I("RGB1"), {Tg("RGB1", Tu({Z(1), Z(2), Z(3)})), Tg("RGB1", Tu({Z(4), Z(5), Z(6)}))}),
             Tu({Z(10), Z(20), Z(30)}), "List(RGB1){RGB1:[11; 22; 33]; RGB1:[14; 25; 36]}"},
            {"tag on the left stays", Tg("preis", Z(3)), Z(2), "preis:5"},
            {"tag on the right goes", Z(3), Tg("x", Z(2)), "5"},
            {"rounding tag goes", Tg("_ROUND2", P(1.25)), Z(1), "2.25"},
            {"alternate + value", Al({I("ZAHL"), I("TEXT")}, Z(1)), Z(2), "<ZAHL | TEXT>(3)"},
            {"alternates pairwise", Al({I("ZAHL"), I("TEXT")}, Z(1)), Al({I("PZAHL"), I("WORT")}, P(0.5)),
             "<PZAHL | TEXT>(1.5)"},
        });
}

TEST(PlusT, StrokesAndTallies) {
  // The left operand decides whether the result is a count or a number: a stroke + 2 is three
  // strokes, 2 + a stroke is the number 3. Two single strokes stay one stroke, since neither side
  // is a tally or a number.
  const std::vector<Case> cases{
      {"bar + 2", Br(), Z(2), "List(BAR){|; |; |}"},
      {"2 + bar", Z(2), Br(), "3"},
      {"bar + bar", Br(), Br(), "|"},
      {"2 + tally", Z(2), tally(3), "5"},
      {"tally + 3", tally(2), Z(3), "List(BAR){|; |; |; |; |}"},
      {"tally + bar", tally(2), Br(), "List(BAR){|; |; |}"},
      {"tally + tally", tally(2), tally(3), "List(BAR){|; |; |; |; |}"},
      {"empty tally + one stroke", tally(0), tally(1), "List(BAR){|}"},
  };
  check(plus_t, cases);
  EXPECT_EQ(form(plus_t(tally(0), tally(1))), "O");
  // A tally cannot take a negative count, so -1 raises here.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_t(tally(2), Z(-1)); }), " keine natrliche Zahl");
  // The strokes must come as a list: 2 + tally(3) is 5, but a set of strokes on the right is
  // refused.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_t(Z(2), Tr(Set, I("BAR"), {Br()})); }), "<Tab_oper.plus_t> Addition (+) nicht definiert");
}

TEST(PlusT, FormatTagsBelowATextAreWritten) {
  // The format tag is applied before the join, so 3.14159 enters the text as 3.14.
  const Tabment sum = plus_t(Txt("Summe "), Tg("_ROUND2", P(3.14159)));
  EXPECT_EQ(str(sum), "\"Summe 3.14\"");
}

// Adding strokes to a value that gives no tally, or a text to a part under a
// "_" tag that is no format tag, would repeat the same step without end;
// both are refused.
TEST(PlusT, EndlessStepsAreRefused) {
  // The last two rows put the format tag below and above a "_" tag of another name. Both orders
  // are refused, so a format tag elsewhere in the nest does not help.
  const std::vector<std::pair<Tabment, Tabment>> refused{
      {tally(2), P(1.5)},
      {tally(2), R(1, 2)},
      {tally(2), Bo(true)},
      {tally(2), Txt("x")},
      {Tr(Set, I("BAR"), {Br()}), W("x")},
      {Txt("a"), Tg("_x", Z(1))},
      {W("a"), Tg("_x", Tg("_ROUND2", P(1.25)))},
      {Txt("a"), Tg("_ROUND2", Tg("_y", P(1.25)))},
  };
  for (const auto& [a, b] : refused) {
    EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_t(a, b); }),
              "<Tab_oper.plus_t> Addition (+) nicht definiert")
        << str(a) << " + " << str(b);
  }
}

TEST(PlusT, UndefinedShapes) {
  // Addition is not symmetric in shape: set + 10 works in the examples above, while 5 + set and
  // tuple + set raise.
  const Tabment set1 = Tr(Set, I("ZAHL"), {Z(1)});
  const Tabment list2 = Li(I("ZAHL"), {Z(1), Z(2)});
  const Tabment list3 = Li(I("ZAHL"), {Z(1), Z(2), Z(3)});
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_t(Z(5), set1); }), "<Tab_oper.plus_t> Addition (+) nicht definiert");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_t(Tu({Z(1)}), set1); }), "<Tab_oper.plus_t> Addition (+) nicht definiert");
  // Lists of unequal length raise Invalid_argument, in contrast to unequal tuples, which give "_".
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([&] { plus_t(list3, list2); }), "tabc_map2_cont");
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([&] { plus_t(Al({I("ZAHL")}, Z(1)), Al({I("ZAHL"), I("TEXT")}, Z(1))); }), "List.map2");
  // The values 1 and 2 could be added, but the scheme Mix_s has no rule for a sum, so the failure
  // comes from the scheme side.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_t(Li(Mix_s, {Z(1), Z(2)}), Z(1)); }), "plus_s");
  // Empty tuples in a collection meet an operand without value columns.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_t(Li(Ts({}), {Tu({}), Tu({})}), Tu({})); }), "not of number type6");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_t(Li(As({I("ZAHL"), I("TEXT")}), {Z(1), Z(2)}), Tu({Z(1)})); }), " colanz nicht definiert");
}

TEST(PlusT, UnchangedNodesAreShared) {
  // Adding a number leaves texts as they are, so plus_t must return the very same node and not an
  // equal copy. The print would be the same in both cases, hence the comparison of nodes. The
  // second case checks this through a tag and a tuple.
  const Tabment texts = Li(I("TEXT"), {Txt("a"), Txt("b"), Txt("c")});
  EXPECT_EQ(plus_t(texts, Z(3)).node(), texts.node());
  const Tabment tagged = Tg("t", Tu({Txt("a"), Bo(true)}));
  EXPECT_EQ(plus_t(tagged, Z(3)).node(), tagged.node());
}

TEST(PlusT, DeepTabmentsAreBounded) {
  // A nest of 1000 tags still adds normally, 1 + 2 = 3 at the bottom. Twice max_depth must end in
  // a Stack_overflow exception whose text names the walk that met the limit.
  EXPECT_EQ(str(plus_t(deep_tags(1000, Z(1)), Z(2))), str(deep_tags(1000, Z(3))));
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { plus_t(deep_tags(2 * max_depth, Z(1)), Z(2)); }), "arith_step");
  Tabment tuples = Z(1);
  // Nests on the left, [[[1; 0]; 0]; 0] and so on, so that depth is reached through tuples as well
  // as tags.
  for (int i = 0; i < 2 * max_depth; ++i) tuples = Tu({tuples, Z(0)});
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { plus_t(tuples, Z(1)); }), "arith_step");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { sum_t(tuples); }), "sum_t");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { prod_t(tuples); }), "prod_t");
  // With the deep nest on the right the answer is settled at the outermost pair, as in the row
  // "value + pair", so no overflow arises.
  EXPECT_EQ(str(plus_t(Z(1), tuples)), "_");
}

}  // namespace
