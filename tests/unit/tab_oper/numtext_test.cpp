// Numbers read out of text, sign, ratio and mathematical functions, format
// tags, and the pattern match.
#include <gtest/gtest.h>

#include <cmath>

#include "../thread_time.hpp"
#include "core/tab_oper/like.hpp"
#include "core/tab_oper/math.hpp"
#include "core/tab_oper/numtext.hpp"
#include "norm_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using test_builders::quiet_kind_and_text_of_failure;
using test_builders::quiet_text_of_failure;
using test_builders::text_of_failure;

using Op1 = Tabment (*)(const Tabment&);

// Since want is compared with the str text, a case checks tags, schemes and element order along
// with the values.
struct Case {
  Tabment in;
  const char* want;
};

// A failed case reports its input in str form and the loop goes on, so one run shows every wrong
// row of a table.
void check(Op1 op, const std::vector<Case>& cases) {
  for (const Case& k : cases) EXPECT_EQ(str(op(k.in)), k.want) << str(k.in);
}

// Gives the raw number, for results whose last digits should not depend on how decimals are
// printed. The kind check does not stop the test, so el() is still called after a mismatch.
double float_of(const Tabment& t) {
  EXPECT_EQ(t.kind(), tbt_kind::El_tab);
  return t.el().as_float();
}

// ------------------------------------------------------------ numbers out of text

TEST(Zahl1de, GermanGrouping) {
  // Dots between digits are passed over and a comma ends the number, so 1.234,50 gives 1234. A
  // decimal goes the same way, which turns 2.5 into 25. The sign is dropped and an order number
  // stays as it is. A tag around an empty result disappears, while A:7 keeps its tag.
  check(Tab_oper::zahl1de_t, {
                                 {Txt("1.234.567"), "1234567"},
                                 {Txt("12,99"), "12"},
                                 {Txt("-8"), "8"},
                                 {Txt("1.234,50 EUR"), "1234"},
                                 {W("keine"), "_"},
                                 {P(2.5), "25"},
                                 {Z(7), "7"},
                                 {O("1.2"), "#1.2"},
                                 {Tg("A", Txt("x")), "_"},
                                 {Tg("A", Txt("x7")), "A:7"},
                             });
  // Five elements shrink to three because the result is a set again: a1 and 1 both give 1, x and y
  // both give the empty value, which sorts first.
  const Tabment s = Tr(Set, I("TEXT"), {Txt("a1"), Txt("1"), Txt("x"), Txt("y"), Txt("2")});
  EXPECT_EQ(str(Tab_oper::zahl1de_t(s)), "Set(ZAHL){_; 1; 2}");
}

TEST(Zahln, RunsOfDigits) {
  const Tabment t = Txt("10 x 20 x 30");
  struct K {
    Tabment p;
    const char* want;
  };
  // Positions count from 1. Past the last number the result is empty, while 0 and negative
  // positions give the first number. One tag around the position is looked through.
  const std::vector<K> cases{{Z(2), "20"}, {Z(4), "_"}, {Z(0), "10"}, {Z(-3), "10"}, {Tg("N", Z(3)), "30"}};
  for (const K& k : cases) EXPECT_EQ(str(Tab_oper::nthzahl_t(t, k.p)), k.want) << str(k.p);
  // An empty position hands back the operand itself, so the nodes are compared and not just the
  // texts.
  EXPECT_EQ(Tab_oper::nthzahl_t(t, Empty_t).node(), t.node());
  EXPECT_EQ(str(Tab_oper::nthzahl_t(O("3.14.15"), Z(3))), "15");
  EXPECT_EQ(str(Tab_oper::nthzahl_t(P(3.25), Z(2))), "25");
  EXPECT_EQ(str(Tab_oper::nthzahl_t(Txt("-7"), Z(1))), "7");
  // The position has to be an integer under at most one tag: a whole decimal, a second tag level
  // and a text of digits are all refused.
  for (const Tabment& p : {P(2.0), Tg("A", Tg("B", Z(1))), Txt("2")}) {
    EXPECT_EQ(quiet_text_of_failure([&] { Tab_oper::nthzahl_t(t, p); }),
              "nthzahl_t nicht definiert zweiter Inputwert muss Zahl sein");
  }
  // Leading zeros vanish, as 05 gives 5. For a tuple of texts the result is turned round: row i
  // holds the i-th number of each text, with empty values where a text has run out, so the texts 1
  // 2 and 3 give [1; 3], [2; _], [_; _].
  EXPECT_EQ(str(Tab_oper::zahltrip_t(Txt("2024-05-17"))), "[2024; 5; 17]");
  EXPECT_EQ(str(Tab_oper::zahltrip_t(Tu({Txt("1 2"), Txt("3")}))), "[[1; 3]; [2; _]; [_; _]]");
  // A word without digits keeps its place as an empty value, so the list does not get shorter.
  const Tabment l = Tab_oper::zahl1_t(Li(I("WORT"), {W("a5"), W("b")}));
  EXPECT_EQ(str(l), "List(ZAHL){5; _}");
}

TEST(Zahlen, SignedIntegerLists) {
  // A minus counts as a sign when a digit follows directly, even right after another number: 7-3
  // gives 7 and -3. A minus standing alone is skipped, and a comma separates two integers. Without
  // any digits the result is the empty value and not an empty list, and an integer operand stays a
  // bare integer.
  check(Tab_oper::zahlenl_t, {
                                 {Txt("a-12 x 7-3"), "List(ZAHL){-12; 7; -3}"},
                                 {Txt("5--3"), "List(ZAHL){5; -3}"},
                                 {Txt("2,5"), "List(ZAHL){2; 5}"},
                                 {Txt("x - y 3"), "List(ZAHL){3}"},
                                 {Txt("-"), "_"},
                                 {Txt("007 und 0"), "List(ZAHL){7; 0}"},
                                 {Z(4), "4"},
                             });
  EXPECT_EQ(str(Tab_oper::zahlenl_t(Li(I("TEXT"), {Txt("1 2")}))), "List(List(ZAHL)){List(ZAHL){1; 2}}");
  // The first number keeps its decimal part, but the later 2.5 is read as the two numbers 2. and
  // 5. Unlike zahlenl_t, a single integer becomes a list of one.
  check(Tab_oper::pzahlenl_t, {
                                  {Txt("-1.5 und 2.5"), "List(PZAHL){-1.5; 2.; 5.}"},
                                  {Z(3), "List(PZAHL){3.}"},
                                  {Txt("- 4"), "List(PZAHL){4.}"},
                                  {Txt("nichts"), "_"},
                              });
}

TEST(PowerNumbers, DecimalPointAndComma) {
  // The comma is the decimal sign here and the exponent stands in sup tags with the typographic
  // minus: 2.5 times 10 to the -3 is 0.0025. The comparison allows for rounding in the scaling.
  EXPECT_DOUBLE_EQ(float_of(Tab_oper::pzahl1de_t(Txt("2,5 · 10<sup>−3</sup> m"))), 0.0025);
  EXPECT_DOUBLE_EQ(float_of(Tab_oper::expzahl_t(Txt("6.022*10^23"))), 6.022e23);
  EXPECT_DOUBLE_EQ(float_of(Tab_oper::expzahl_t(Txt("x 1.5 * 10^-2"))), 0.015);
  struct K {
    Op1 op;
    Tabment in;
    const char* want;
  };
  // expzahl_t takes the dot as decimal sign and stops at the comma; pzahl1de_t does the reverse,
  // so 1.234,5 gives 1.234 and 1. respectively. A power of ten that is incomplete, such as 10^
  // without digits or an unclosed sup, is ignored and the mantissa stands alone. The sign × does
  // not introduce a power either, so −4.5 × 10^2 stays -4.5.
  const std::vector<K> cases{
      {Tab_oper::expzahl_t, Txt("1.234,5"), "1.234"},
      {Tab_oper::pzahl1de_t, Txt("1.234,5"), "1."},
      {Tab_oper::expzahl_t, Txt("x-5"), "-5."},
      {Tab_oper::expzahl_t, Txt("5-3"), "5."},
      {Tab_oper::expzahl_t, Txt("−4.5 × 10^2"), "-4.5"},
      {Tab_oper::expzahl_t, Txt("7 * 10^"), "7."},
      {Tab_oper::expzahl_t, Txt("3 · 10<sup>2"), "3."},
      {Tab_oper::pzahl1de_t, Txt("etwa 3,5 Mio."), "3.5"},
      {Tab_oper::expzahl_t, Txt("etwa 3,5 Mio."), "3."},
      {Tab_oper::expzahl_t, Z(12), "12."},
      {Tab_oper::expzahl_t, P(2.5), "2.5"},
      {Tab_oper::expzahl_t, Txt("ohne"), "_"},
  };
  for (const K& k : cases) EXPECT_EQ(str(k.op(k.in)), k.want) << str(k.in);
  // The scheme ZAHL survives although the elements are now decimals; TEXT is replaced by PZAHL.
  EXPECT_EQ(str(Tab_oper::expzahl_t(Li(I("ZAHL"), {Z(1), Z(2)}))), "List(ZAHL){1.; 2.}");
  EXPECT_EQ(str(Tab_oper::expzahl_t(Li(I("TEXT"), {Txt("1")}))), "List(PZAHL){1.}");
}

TEST(Auslesen, ParameterWords) {
  const Tabment t = Txt("Temperatur -3 bis 12,5 Grad");
  // The parameter words may come as one text split at blanks, as a single word or as a tuple of
  // words. With both zahl and zahlen given, zahlen decides. The word also decides about the sign:
  // zahl reads 3 where pzahl reads -3. An unknown word beside a known one does no harm.
  EXPECT_EQ(str(Tab_oper::auslesen_t(t, Txt("zahl zahlen"))), "List(ZAHL){-3; 12; 5}");
  EXPECT_EQ(str(Tab_oper::auslesen_t(t, W("zahl"))), "3");
  EXPECT_EQ(str(Tab_oper::auslesen_t(t, W("pzahl"))), "-3.");
  EXPECT_EQ(str(Tab_oper::auslesen_t(t, Tu({W("x"), W("expzahl")}))), "-3.");
  EXPECT_EQ(str(Tab_oper::auslesen_t(Txt("nichts"), W("zahlen"))), "_");
  const auto failure = [&](const Tabment& p) {
    return quiet_kind_and_text_of_failure([&] { Tab_oper::auslesen_t(t, p); });
  };
  // There are three ways to fail. An element of the wrong kind fails in getparam, and inside a
  // tuple even a text is wrong, as words are needed there. An operand that is neither an element
  // nor a tuple fails in getparams. Words that are well formed but contain no known one are
  // insufficient; Zahl with a capital is not known.
  EXPECT_EQ(failure(Z(1)), "Failure: auslesen_t.getparam: value mismatch");
  EXPECT_EQ(failure(Tu({W("zahl"), Txt("x")})), "Failure: auslesen_t.getparam: value mismatch");
  EXPECT_EQ(failure(Empty_t), "Failure: auslesen_t.getparams: tabment mismatch");
  EXPECT_EQ(failure(Tg("A", W("zahl"))), "Failure: auslesen_t.getparams: tabment mismatch");
  EXPECT_EQ(failure(Txt("Zahl x")), "Failure: auslesen_t: insufficient parameters");
}

// ------------------------------------------------------------ sign and ratios

TEST(Sign, AbsAndMinus) {
  // A ratio with a negative denominator also loses its sign, so 3/-4 becomes 3/4. Tags and tuples
  // are walked through, and texts and the bar come back unchanged.
  check(Tab_oper::abs_t, {
                             {Z(-7), "7"},
                             {P(-0.5), "0.5"},
                             {R(-3, 4), "3/4"},
                             {R(3, -4), "3/4"},
                             {Tg("A", Z(-2)), "A:2"},
                             {Tu({Txt("x"), Br()}), "[\"x\"; |]"},
                         });
  // Positive zero comes back as negative zero. The two compare equal, so the sign bit has to be
  // read.
  EXPECT_TRUE(std::signbit(float_of(Tab_oper::abs_t(P(0.0)))));
  check(Tab_oper::uminus_t, {{R(3, 4), "-3/4"}, {Z(5), "-5"}, {P(1.5), "-1.5"}, {Txt("a"), "\"a\""}});
}

TEST(Ratio, RatAndZahlratio) {
  // The ratio is reduced by the common divisor, 6/8 to 3/4, and a zero numerator gives 0/1 even
  // over zero. Tags of both operands are dropped. An empty operand makes the result empty before
  // the other one is examined, even if that is a tuple.
  Op2_case cases[] = {
      {"6 rat 8", Z(6), Z(8), "3/4"},
      // The sign goes to the numerator, as every ratio of the system keeps it.
      {"6 rat -8", Z(6), Z(-8), "-3/4"},
      {"0 rat 5", Z(0), Z(5), "0/1"},
      {"0 rat 0", Z(0), Z(0), "0/1"},
      {"tags", Tg("A", Z(2)), Tg("B", Tg("C", Z(4))), "1/2"},
      {"empty", Z(1), Empty_t, "_"},
      {"empty first", Empty_t, Tu({Z(1), Z(2)}), "_"},
  };
  check_op2(Tab_oper::rat_t, {std::begin(cases), std::end(cases)});
  EXPECT_EQ(text_of_failure([] { Tab_oper::rat_t(P(1.5), Z(2)); }, "none"), "rat nicht definiert");
  EXPECT_EQ(text_of_failure([] { Tab_oper::rat_t(Z(1), Txt("2")); }, "none"), "rat nicht definiert");
  // A zero denominator under a nonzero numerator fails in the integer arithmetic and not in rat_t,
  // so the failure has another type and must be named here.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Tab_oper::rat_t(Z(5), Z(0)); }), "<velk_int>{gcd_big_int} 0 is not a valid input.");
  // The two parts add up to the operand: -7/2 is -2 plus -3/2, so the rest of a negative ratio can
  // be larger than one. A number that is no ratio is its own whole part with the rest 0/1. A text
  // is read as a ratio, and an alternate around the operand is dropped.
  check(Tab_oper::zahlratio_t, {
                                   {R(7, 2), "[3; 1/2]"},
                                   {R(-7, 2), "[-2; -3/2]"},
                                   {R(-1, 2), "[0; -1/2]"},
                                   {Z(5), "[5; 0/1]"},
                                   {P(2.5), "[2.5; 0/1]"},
                                   {Txt("7/2"), "[3; 1/2]"},
                                   {Al({I("RATIO")}, R(1, 3)), "[0; 1/3]"},
                                   {Li(I("RATIO"), {R(5, 4)}), "List(RATIO){[1; 1/4]}"},
                               });
  EXPECT_EQ(test_builders::kind_and_text_of_failure([&] { Tab_oper::zahlratio_t(Bo(true)); }), "Types.Fehler: to_ratio");
}

// ------------------------------------------------------------ float functions

TEST(FloatFunctions, ValuesAndSchemes) {
  // The bar counts as 1 for the cosine, while the sine leaves it as it is.
  EXPECT_EQ(str(Tab_oper::sin_t(Br())), "|");
  EXPECT_DOUBLE_EQ(float_of(Tab_oper::cos_t(Br())), std::cos(1.0));
  EXPECT_EQ(str(Tab_oper::sin_t(Z(0))), "0.");
  EXPECT_EQ(str(Tab_oper::cos_t(Z(0))), "1.");
  EXPECT_DOUBLE_EQ(float_of(Tab_oper::tan_t(R(1, 2))), std::tan(0.5));
  EXPECT_DOUBLE_EQ(float_of(Tab_oper::arctan_t(Z(1))), std::atan(1.0));
  EXPECT_DOUBLE_EQ(float_of(Tab_oper::exp_t(Z(1))), std::exp(1.0));
  // The cosine changes the element scheme to PZAHL. The sine keeps ZAHL although its elements are
  // decimals, so the value kind is checked separately from the scheme.
  const Tabment s = Tr(Set, I("ZAHL"), {Z(0), Z(1)});
  EXPECT_EQ(str(Tab_oper::cos_t(s).coll_scheme()), "PZAHL");
  const Tabment sn = Tab_oper::sin_t(s);
  EXPECT_EQ(str(sn.coll_scheme()), "ZAHL");
  EXPECT_EQ(Types_util::tabc_to_array(sn.coll_contents()).front().el().kind(), value_kind::Float_v);
  EXPECT_EQ(str(Tab_oper::cos_t(Txt("x"))), "\"x\"");
}

TEST(FloatFunctions, LogarithmsAndRoots) {
  // Zero is treated by place: alone it gives the empty value, inside a list -inf. A negative
  // number is empty in both places. A tag around an empty result goes at the top but stays inside
  // a tuple. The bar counts as 1, whose logarithm is 0.
  check(Tab_oper::ln_t, {
                            {Z(0), "_"},
                            {Tg("A", Z(-1)), "_"},
                            {Li(I("ZAHL"), {Z(1), Z(0), Z(-1)}), "List(PZAHL){0.; -inf; _}"},
                            {Tu({Tg("A", Z(-1)), Br()}), "[A:_; 0.]"},
                        });
  // The second operand is the base: 2 to the power 3 is 8.
  EXPECT_DOUBLE_EQ(float_of(Tab_oper::log_t(Z(8), Z(2))), 3.0);
  // Small integers give a decimal root, but the two long ones give an integer rounded down: the
  // root of 10000000000001 is about 3162277.66 and becomes 3162277.
  check(Tab_oper::sqrt_t, {
                              {Z(16), "4."},
                              {Z(-4), "_"},
                              {Zs("100000000000000"), "10000000"},
                              {Zs("10000000000001"), "3162277"},
                              {Li(I("ZAHL"), {Z(4), Z(-9)}), "List(PZAHL){2.; _}"},
                              {Tg("A", P(-1.0)), "_"},
                              {R(1, 4), "0.5"},
                          });
}

// ------------------------------------------------------------ format tags

TEST(FormatTags, RoundMantStandard) {
  // The value is rounded and the number of places is also kept in the tag name. Negative places
  // count to the left of the decimal point, and halves go up: 1250 at -2 gives 1300. Only numbers
  // get the tag, each one separately within a tuple. Tags around the places are looked through.
  Op2_case rounds[] = {
      {"pzahl", P(3.14159), Z(2), "_ROUND2:3.14"},
      {"down", Z(1234), Z(-2), "_ROUND-2:1200"},
      {"half up", Z(1250), Z(-2), "_ROUND-2:1300"},
      {"whole", Z(7), Z(2), "_ROUND2:7"},
      {"text", Txt("a"), Z(2), "\"a\""},
      {"no places", P(3.14159), Empty_t, "3.14159"},
      {"tagged places", P(2.5), Tg("A", Tg("B", Z(0))), "_ROUND0:3."},
      {"walk", Tu({Z(1), Tg("T", P(1.25))}), Z(1), "[_ROUND1:1; T:_ROUND1:1.3]"},
  };
  check_op2(Tab_oper::round_t, {std::begin(rounds), std::end(rounds)});
  // Unlike rounding, this leaves the digits alone and only adds tags, to texts as well. Places
  // given as a text have no effect.
  Op2_case mants[] = {
      {"mant", Z(123456), Z(3), "_NORM10M:_MANT3:123456"},
      {"all atoms", Tu({Txt("a"), Z(1)}), Z(2), "[_NORM10M:_MANT2:\"a\"; _NORM10M:_MANT2:1]"},
      {"text digits", Z(5), Txt("3"), "5"},
  };
  check_op2(Tab_oper::mant_t, {std::begin(mants), std::end(mants)});
  // Positive integers get the mantissa tags from six digits on: 99999 has only _APO3, 100000 has
  // all three. Among the decimals 1234.5 goes without them and 12345.6 gets them. Texts stay
  // untagged.
  check(Tab_oper::standard_t, {
                                  {Z(99999), "_APO3:99999"},
                                  {Z(-5000000), "_APO3:-5000000"},
                                  {Z(100000), "_NORM10M:_MANT5:_APO3:100000"},
                                  {P(1234.5), "_APO3:1234.5"},
                                  {P(12345.6), "_NORM10M:_MANT5:_APO3:12345.6"},
                                  {P(-123.45), "_NORM10M:_MANT5:_APO3:-123.45"},
                                  {R(1, 3), "_APO3:1/3"},
                                  {Tg("A", Txt("x")), "A:\"x\""},
                              });
  EXPECT_EQ(str(Tab_oper::pzahl2wort_s(Cs(Set, Ts({I("PZAHL"), As({I("ZAHL"), I("PZAHL")})})))),
            "Set([WORT; <ZAHL | WORT>])");
  using L = std::vector<int>;
  // The lists shrink from the front, so {1} does not occur.
  EXPECT_EQ(Tab_oper::hoch_set(L{1, 2}), (std::vector<L>{{1, 2}, {2}, {}}));
}

// ------------------------------------------------------------ like

TEST(Like, Wildcards) {
  struct K {
    const char* t;
    const char* p;
    bool want;
  };
  // The pattern must cover the whole text, and case matters. A question mark stands for one byte,
  // so ä, two bytes in UTF-8, needs two of them. A backslash makes the next character literal, and
  // at the end of the pattern it stands for itself.
  const std::vector<K> cases{
      {"abc", "abc", true},   {"abc", "a*", true},    {"abc", "*c", true},     {"abc", "*", true},
      {"abc", "a?c", true},   {"abc", "???", true},   {"abc", "*b*", true},    {"abc", "a*b*c*", true},
      {"abc", "**", true},    {"abc", "ab", false},   {"abc", "abcd", false},  {"abc", "?", false},
      {"abc", "A*", false},   {"abc", "*x*", false},  {"abc", "a?", false},    {"", "", true},
      {"", "*", true},        {"", "***", true},      {"", "?", false},        {"", "a", false},
      {"a*b", "a\\*b", true}, {"axb", "a\\*b", false}, {"a?c", "a\\?c", true}, {"abc", "a\\?c", false},
      {"a\\b", "a\\\\b", true}, {"ab\\", "ab\\", true}, {"ä", "?", false},     {"ä", "??", true},
      {"", "\\*", false},     {"x*", "*\\*", true},
  };
  for (const K& k : cases) {
    EXPECT_EQ(str(Tab_oper::like_t(Txt(k.t), W(k.p))), k.want ? "si" : "no") << k.t << " like " << k.p;
  }
}

TEST(Like, OperandKinds) {
  // Numbers are matched by their text, so the decimal 2., printed with its dot, is not like 2. For
  // a collection of patterns one match is enough, and without patterns the answer is no. A tuple
  // as text, in the pattern scheme or as a pattern element makes the result empty, as does a
  // collection as text.
  Op2_case cases[] = {
      {"numbers", Z(123), Txt("1*"), "si"},
      {"zahl and text", Z(12), Txt("12"), "si"},
      {"pzahl text", P(2.0), Z(2), "no"},
      {"tags", Tg("A", Tg("B", Txt("abc"))), Tg("P", W("a*")), "si"},
      {"pattern list", Txt("abc"), Li(I("WORT"), {W("x*"), W("*c")}), "si"},
      {"pattern set", Txt("abc"), Tr(Set, I("WORT"), {W("x*"), W("y*"), W("z")}), "no"},
      {"one pattern", Txt("abc"), Li(I("WORT"), {W("a*")}), "si"},
      {"no patterns", Txt("abc"), Li(I("WORT"), {}), "no"},
      {"tuple patterns", Txt("abc"), Li(Ts({I("WORT")}), {W("a*")}), "_"},
      {"tuple element", Txt("abc"), Li(I("WORT"), {Tu({W("a*"), W("b")})}), "_"},
      {"tuple text", Tu({Txt("a"), Txt("b")}), W("*"), "_"},
      {"collection text", Li(I("TEXT"), {Txt("a")}), W("*"), "_"},
      {"empty pattern", Txt("a"), Empty_t, "_"},
  };
  check_op2(Tab_oper::like_t, {std::begin(cases), std::end(cases)});
}

// The matcher works in time |text| * |pattern|: many stars against a long
// text that almost matches end at once.
TEST(Like, ManyStarsStayFast) {
  const std::string text(2000, 'a');
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
  // With about 40 pattern characters the bound means some 80000 steps, far below the limit of two
  // seconds. Trying every split of the text among the stars would never finish.
  const double start = Test_time::thread_seconds();
  EXPECT_EQ(str(Tab_oper::like_t(Txt(text), W(pattern))), "no");
  EXPECT_EQ(str(Tab_oper::like_t(Txt(text + "b"), W(pattern))), "si");
  EXPECT_LT(Test_time::thread_seconds() - start, 2.0);
}

TEST(Liketup, ComponentWise) {
  // Each component is matched with the pattern at its own position, and a single mismatch makes
  // the answer no, even beside a pair of empty values.
  EXPECT_EQ(str(Tab_oper::liketup_t(Tu({Txt("abc"), Z(12)}), Tu({W("a*"), W("1?")}))), "si");
  EXPECT_EQ(str(Tab_oper::liketup_t(Tu({Txt("abc"), Z(12)}), Tu({W("a*"), W("2?")}))), "no");
  EXPECT_EQ(str(Tab_oper::liketup_t(Tu({Txt("abc"), Empty_t}), Tu({W("x*"), Empty_t}))), "no");
  EXPECT_EQ(str(Tab_oper::liketup_t(Empty_t, Tu({}))), "_");
  EXPECT_EQ(text_of_failure([] {
              Tab_oper::liketup_t(Tu({Txt("a"), Txt("b"), Txt("c")}), Tu({W("a*"), W("b*")}));
            }, "none"),
            "verschieden lange Komponenten bei liketup_t");
  // Output still waiting in the trace must leave before the capture begins, or it would be taken
  // for output of the failing call. The second flush brings that call's own trace into the capture
  // before it is read.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(text_of_failure([] { Tab_oper::liketup_t(Tu({Txt("a"), Txt("b")}), Li(I("WORT"), {W("a")})); }, "none"),
            "liketup_t");
  Trace::flush();
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
