/*
 * Fixes the behaviour of comparison, negation, power, subtraction, multiplication, division and
 * integer division, and of the scheme rules that go with them. Tables cover single values first,
 * then strokes, tuples, collections, tags and alternates, then the failures with their exact
 * texts. Separate tests guard numeric limits: a million digits for exact results, the machine
 * range of pot, and rounding to the nearest float. The closing part runs pairs of numbers through
 * the general frame, the direct road arith_numbers and the public operator, and demands the same
 * outcome from the three.
 */
#include "core/tab_oper/arith.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/types/types_print.hpp"
#include "core/types/velk_int.hpp"
#include "core/value/value_convert.hpp"
#include "norm_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

using Case = Op2_case;
constexpr auto check = check_op2;

// The kind and text of the failure f raises, or "none"; a kind of the
// operators' own unit under its short name.
template <class F>
std::string failure_of(F f) {
  // Turns a raised Velk::Exn into a string that can be compared like a result. An exception of
  // another family is not caught by this type, and a call that raises nothing gives "none", so an
  // expected failure that does not come shows up as a mismatch.
  return test_builders::failure_as<Velk::Exn>(
      f,
      [](const Velk::Exn& e) {
        const std::string kind = e.identity();
        // Searching from position 0 makes rfind a test for the prefix. "Types." has six
        // characters, so "Types.Fehler" becomes "Fehler", while names from other units stay whole.
        const std::string shown = kind.rfind("Types.", 0) == 0 ? kind.substr(6) : kind;
        // Without a text the kind stands alone, as in "Division_by_zero".
        return e.text().empty() ? shown : shown + ": " + e.text();
      },
      std::string("none"));
}

Tabment tally(int n) { return bar_t(n); }
// A list of scheme ZAHL. Whether the values fit that scheme is left to the caller.
Tabment zahlen(std::vector<Tabment> l) { return Li(I("ZAHL"), std::move(l)); }

// ====================================================== element-wise comparison

TEST(RelT, ComparesValueByValue) {
  const Tabment list123 = zahlen({Z(1), Z(2), Z(3)});
  const Tabment texts = Li(I("TEXT"), {Txt("a"), Txt("b")});
  // A comparison answers in place: the shape stays and each comparable value becomes a truth
  // value. Comparing the set {1, 2, 3} with 2 gives no, si, no, and the set merges the equal
  // answers to {no; si}. Values that cannot be compared stay, as the texts against 1 do, and then
  // the scheme stays TEXT too. Empty_t on either side gives "_", also below a tag.
  check(eq_new2, {
                     {"list with value", list123, Z(2), "List(BOOL){no; si; no}"},
                     {"lists in step", list123, zahlen({Z(3), Z(2), Z(1)}), "List(BOOL){no; si; no}"},
                     {"set answers merge", Tr(Set, I("ZAHL"), {Z(1), Z(2), Z(3)}), Z(2), "Set(BOOL){no; si}"},
                     {"texts against a number stay", texts, Z(1), "List(TEXT){\"a\"; \"b\"}"},
                     {"float with ratio", P(0.5), R(1, 2), "si"},
                     {"empty left", Empty_t, Tg("t", Z(1)), "_"},
                     {"empty right", Z(1), Tg("t", Empty_t), "_"},
                     {"left tag stays, right tag goes", Tg("n", Z(2)), Tg("m", Z(2)), "n:si"},
                     {"alternate with value", Al({I("ZAHL"), I("TEXT")}, Z(2)), Z(2), "<BOOL | TEXT>(si)"},
                 });
  // Tuples pair up to the shorter one instead of failing. Order numbers compare component by
  // component, so 1.10 is not below 1.9, because 10 is greater than 9.
  check(lt_new2, {
                     {"tuples pairwise", Tu({Z(1), Txt("x"), Z(3)}), Tu({Z(2), Txt("y"), Z(1)}), "[si; si; no]"},
                     {"shorter tuple decides", Tu({Z(1), Z(2), Z(3)}), Tu({Z(2), Z(2)}), "[si; no]"},
                     {"tuple with value", Tu({Z(1), Txt("x")}), Z(2), "[si; \"x\"]"},
                     {"order numbers with words", Li(I("ONR"), {O("1.2"), O("1.10")}), W("1.9"),
                      "List(BOOL){si; no}"},
                 });
  check(ne_new2, {{"same value", Z(4), Z(4), "no"}, {"value and empty", Z(4), Tg("e", Empty_t), "_"}});
  // Nothing was comparable, so the original node must come back and not a copy.
  EXPECT_EQ(eq_new2(texts, Z(1)).node(), texts.node());
}

TEST(RelT, ShapesThatDoNotMatch) {
  // A single value cannot be compared with a tuple, nor a tuple with a list, and lists must have
  // equal length. A list of scheme Mixe_s fails in the scheme rule although its values are
  // numbers.
  const Tabment list2 = zahlen({Z(1), Z(2)});
  EXPECT_EQ(failure_of([] { eq_new2(Z(1), Tu({Z(1), Z(2)})); }), "Fehler: rel_t nicht definiert");
  EXPECT_EQ(failure_of([&] { eq_new2(Tu({Z(1)}), list2); }), "Fehler: rel_t nicht definiert");
  EXPECT_EQ(failure_of([&] { eq_new2(list2, zahlen({Z(1), Z(2), Z(3)})); }),
            "Invalid_argument: tabc_map2_cont");
  EXPECT_EQ(failure_of([] { eq_new2(Li(Mixe_s, {Z(1), Z(2)}), Z(1)); }), "Fehler: rel_s");
}

TEST(RelS, ResultSchemes) {
  // rel_s works out the result scheme from the two schemes alone, without values. Comparable types
  // give BOOL and others keep the left scheme, so TEXT against ZAHL stays TEXT. A name that is no
  // basic type, like preis, also leaves the left side as it is. In <ZAHL | BOOL> against <BOOL |
  // BOOL> the first position stays ZAHL, since a number does not compare with a truth value, and
  // the second gives BOOL.
  const std::vector<std::tuple<scheme, scheme, const char*>> cases{
      {Empty_s, Mix_s, "E"},
      {I("ZAHL"), I("PZAHL"), "BOOL"},
      {I("ONR"), I("WORT"), "BOOL"},
      {I("TEXT"), I("ZAHL"), "TEXT"},
      {I("ZAHL"), I("preis"), "ZAHL"},
      {I("preis"), I("ZAHL"), "preis"},
      {Cs(Set, I("ZAHL")), Cs(List, I("RATIO")), "Set(BOOL)"},
      {Cs(Set, I("ZAHL")), I("preis"), "Set(ZAHL)"},
      {Ts({I("ZAHL"), I("TEXT")}), I("ZAHL"), "[BOOL; TEXT]"},
      {Ts({I("ZAHL"), I("TEXT"), I("BOOL")}), Ts({I("ZAHL"), I("WORT")}), "[BOOL; BOOL]"},
      {As({I("ZAHL"), I("BOOL")}), As({I("BOOL"), I("BOOL")}), "<ZAHL | BOOL>"},
  };
  for (const auto& [sa, sb, want] : cases) EXPECT_EQ(str(rel_t_::rel_s(sa, sb)), want) << str(sa);
  // These pairs have no result scheme: a mixed left side, a basic type against a tuple, a tuple
  // against a collection, and a collection against the empty scheme.
  for (const auto& [sa, sb] : std::vector<std::pair<scheme, scheme>>{
           {Mixe_s, I("ZAHL")}, {I("ZAHL"), Ts({I("ZAHL")})}, {Ts({I("ZAHL")}), Cs(Set, I("ZAHL"))},
           {Cs(Set, I("ZAHL")), Empty_s}}) {
    EXPECT_EQ(failure_of([&] { rel_t_::rel_s(sa, sb); }), "Fehler: rel_s") << str(sa);
  }
}

TEST(Similar, ValuesSchemesAndRules) {
  // similar_v asks about kinds and not values, so 1 and 2.0 are similar while true and 1 are not.
  EXPECT_TRUE(similar_v(Int_v(Velk_int::big_int_of_int(1)), Float_v(2.0)));
  EXPECT_TRUE(similar_v(String_v("a"), Onr_v("1.2")));
  EXPECT_FALSE(similar_v(Bool_v(true), Int_v(Velk_int::big_int_of_int(1))));
  EXPECT_TRUE(similar_s(I("RATIO"), I("ZAHL")));
  EXPECT_TRUE(similar_s(I("ONR"), I("ONR")));
  EXPECT_FALSE(similar_s(I("BAR"), I("ZAHL")));
  // Without a dtd a tag name cannot be resolved to a basic type, so it raises and does not answer
  // false.
  EXPECT_EQ(failure_of([] { similar_s(I("preis"), I("ZAHL")); }), "Fehler:  similar_s");
  const dtd d{{"TABMENT", I("preis")}, {"preis", I("PZAHL")}, {"name", I("TEXT")}};
  // The dtd resolves preis to PZAHL and name to TEXT, which makes both columns similar. Set
  // against List does not matter.
  EXPECT_TRUE(similar_dtd(Cs(Set, Ts({I("preis"), I("TEXT")})), Cs(List, Ts({I("ZAHL"), I("name")})), d));
  EXPECT_FALSE(similar_dtd(As({I("preis"), I("BOOL")}), As({I("ZAHL"), I("ZAHL")}), d));
  // Resolving both names gives PZAHL and TEXT, but two different names raise here before they
  // would be compared as types. A basic type against a collection raises as well, and a name with
  // no rule in the dtd falls through to the failure of similar_s.
  EXPECT_EQ(failure_of([&] { similar_dtd(I("preis"), I("name"), d); }), "Fehler: similar_dtd");
  EXPECT_EQ(failure_of([&] { similar_dtd(I("ZAHL"), Cs(Set, I("ZAHL")), d); }), "Fehler: similar_dtd");
  EXPECT_EQ(failure_of([&] { similar_dtd(I("ZAHL"), I("fehlt"), d); }), "Fehler:  similar_s");
}

// =========================================================== negation and power

TEST(NotT, NegatesEveryBoolean) {
  // Numbers between the truth values pass through untouched, and the walk also enters collections,
  // tags and alternates.
  EXPECT_EQ(str(not_t(Tu({Bo(true), Z(5), Bo(false)}))), "[no; 5; si]");
  EXPECT_EQ(str(not_t(Tr(Set, I("BOOL"), {Bo(true), Bo(false)}))), "Set(BOOL){no; si}");
  EXPECT_EQ(str(not_t(Tg("t", Al({I("BOOL")}, Bo(true))))), "t:<BOOL>(no)");
  EXPECT_EQ(str(not_t(Empty_t)), "_");
  const Tabment numbers = zahlen({Z(1), Z(2)});
  // With no truth value inside, the operand's own node is returned.
  EXPECT_EQ(not_t(numbers).node(), numbers.node());
}

TEST(BeT, Powers) {
  // Integer powers are exact while the exponent is not negative; 2 ^ -1 gives the float 0.5.
  // Ratios are computed as floats: 1/4 ^ 1/2 is 0.5. The huge exponent of -1 is odd, so the answer
  // is -1, and it has to be found without multiplying that often. A list keeps the scheme ZAHL
  // even where its elements become floats. Tuples stop at the shorter one: 2^3 = 8, 3^2 = 9.
  check(be_t, {
                  {"2 ^ 10", Z(2), Z(10), "1024"},
                  {"2 ^ -1", Z(2), Z(-1), "0.5"},
                  {"10 ^ 30 exact", Z(10), Z(30), "1000000000000000000000000000000"},
                  {"-1 to a huge power", Z(-1), Zs("1000000000000000000001"), "-1"},
                  {"ratios as floats", R(1, 4), R(1, 2), "0.5"},
                  {"integer to a float", Z(4), P(0.5), "2."},
                  {"floats 0 ^ 0", P(0.0), P(0.0), "1."},
                  {"zero to a negative power", Z(0), Z(-1), "inf"},
                  {"text stays", Txt("a"), Z(2), "\"a\""},
                  {"tuple with value", Tu({Z(2), Z(3)}), Z(2), "[4; 9]"},
                  {"tuples to the shorter", Tu({Z(2), Z(3)}), Tu({Z(3), Z(2), Z(5)}), "[8; 9]"},
                  {"list keeps its scheme", zahlen({Z(1), Z(2)}), Z(-1), "List(ZAHL){1.; 0.5}"},
                  {"lists in step", zahlen({Z(2), Z(3)}), zahlen({Z(3), Z(2)}), "List(ZAHL){8; 9}"},
                  {"alternate", Al({I("ZAHL"), I("TEXT")}, Z(3)), Z(2), "<ZAHL | TEXT>(9)"},
                  {"empty base", Empty_t, Z(2), "_"},
                  {"empty exponent", Z(2), Tg("e", Empty_t), "_"},
                  {"tags", Tg("n", Z(3)), Tg("e", Z(2)), "n:9"},
              });
}

TEST(BeT, Failures) {
  // be_t prints the schemes of both operands before it raises, so this helper checks the output as
  // well as the failure.
  const auto fails_printing = [](const Tabment& a, const Tabment& b, const char* printed) {
    // Empties the trace buffer first, so that earlier output does not land in the capture. The
    // flush after the call pushes out what be_t traced before the capture is read.
    Trace::flush();
    testing::internal::CaptureStdout();
    const std::string f = failure_of([&] { be_t(a, b); });
    Trace::flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), printed) << str(a);
    EXPECT_EQ(f, "Fehler: Potenz (hoch) nicht definiert") << str(a);
  };
  fails_printing(Z(2), Txt("a"), "ZAHL\nTEXT\n");
  fails_printing(Bo(true), R(1, 2), "BOOL\nRATIO\n");
  fails_printing(Tu({Z(1), Z(2)}), zahlen({Z(1), Z(2)}), "ZAHL,ZAHL\nZAHLl\n");
  // Integers refuse 0 ^ 0, while the float row "floats 0 ^ 0" gives 1.
  EXPECT_EQ(failure_of([] { be_t(Z(0), Z(0)); }), "Failure: {pot}[strint] 0^0 is not defined.");
  EXPECT_EQ(failure_of([] { be_t(zahlen({Z(1), Z(2)}), zahlen({Z(1)})); }),
            "Invalid_argument: tabc_map2_cont");
}

// Exact powers and products of more than a million digits are refused
// before they are computed (computing them, and writing their digits, would
// take seconds that no limit of the run can cut); up to the limit they are
// exact.
TEST(BeT, ExactResultsOfMoreThanAMillionDigitsAreRefused) {
  const std::string power = "Fehler: Potenz (hoch): Ergebnis zu gross (mehr als 1000000 Ziffern)";
  const std::string product = "Fehler: Multiplikation: Ergebnis zu gross (mehr als 1000000 Ziffern)";
  // The length of the print equals the number of digits only for a non-negative single integer,
  // which the results measured here are.
  const auto digits = [](const Tabment& t) { return str(t).size(); };
  const auto ones = [](size_t n) { return Zs(std::string(n, '1')); };
  const Tabment e400 = Zs("1" + std::string(400, '0'));  // 401 digits, no machine integer
  // The limit is exact: 10^1000000 has 1000001 digits and is refused. e400 is 10^400, so its power
  // 2500 is the same number reached from a large base. The other rows are far above the limit,
  // 2^1000000000 with about 301 million digits, and must be refused without the work. The exponent
  // of -3 does not even fit a machine integer.
  for (const auto& [a, b] : std::vector<std::pair<Tabment, Tabment>>{
           {Z(2), Z(1000000000)}, {Z(-3), Zs("100000000000000000000")}, {Z(3), Z(20000000)},
           {Z(10), Z(1000000)}, {e400, Z(100000)}, {e400, Z(2500)}}) {
    EXPECT_EQ(failure_of([&] { be_t(a, b); }), power) << str(b);
  }
  // 10^999999, and powers of a large base near the limit: exact.
  EXPECT_EQ(digits(be_t(Z(10), Z(999999))), 1000000u);
  // 10^400 - 1 raised to 2500 lies just below 10^1000000 and so has exactly a million digits. An
  // estimate that rounds the base up to 10^400 would refuse it.
  EXPECT_EQ(digits(be_t(Zs(std::string(400, '9')), Z(2500))), 1000000u);
  // 10^400 to the power 2494 is a 1 with 997600 zeros, hence 997601 digits.
  EXPECT_EQ(digits(be_t(e400, Z(2494))), 997601u);
  // Products: two factors of half a million digits, one large factor and
  // a machine integer, the product of a collection, exact ratios.
  EXPECT_EQ(digits(mul2_t(ones(500000), ones(500000))), 999999u);
  // A number of 500001 ones is about 1.11 * 10^500000; its square is about 1.23 * 10^1000000 and
  // has one digit too many. With 500000 ones the square has 999999 digits and passes.
  EXPECT_EQ(failure_of([&] { mul2_t(ones(500001), ones(500001)); }), product);
  // 2^62 adds 18 digits to the 999990, which is too many, while the factor 10^9 below adds 9 and
  // stays within the limit.
  EXPECT_EQ(failure_of([&] { mul2_t(ones(999990), Z(int64_t{1} << 62)); }), product);
  EXPECT_EQ(digits(mul2_t(ones(999990), Z(1000000000))), 999999u);
  EXPECT_EQ(failure_of([&] { mult_t(ones(600000), ones(600000)); }), product);
  // The first two factors fit; the fold has to stop at the third, which would bring about 1.2
  // million digits.
  EXPECT_EQ(failure_of([&] { prod_t(Li(Inj("ZAHL"), {ones(600000), Z(3), ones(600000)})); }), product);
  // For ratios the limit applies to the parts: the two numerators of 600000 digits would multiply
  // to 1200000.
  const Tabment big_ratio = El_tab(Ratio_v(Velk_int::big_int_of_string(std::string(600000, '7')), Velk_int::big_int_of_int(3)));
  EXPECT_EQ(failure_of([&] { mul2_t(big_ratio, big_ratio); }), product);
}

TEST(Pot, MachineIntegerPowers) {
  // pot works on machine integers and, unlike be_t, takes 0^0 as 1. The powers of 1 and -1 have
  // exponents near 10^18, so repeated multiplication by the base would not finish.
  const std::vector<std::tuple<int64_t, int64_t, int64_t>> cases{
      {2, 10, 1024}, {3, 0, 1}, {0, 0, 1}, {0, 5, 0}, {-2, 3, -8}, {2, 61, int64_t{1} << 61},
      {-2, 61, -(int64_t{1} << 61)}, {1, 1000000000000000000, 1}, {-1, 999999999999999999, -1},
  };
  for (const auto& [x, n, want] : cases) EXPECT_EQ(pot(x, n), want) << x << "^" << n;
  // 2^61 is still accepted above and 2^62 is refused, although int64_t could hold it: the range
  // allowed ends at 2^62 - 1. The check must also stop 3^(10^18) early.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { pot(2, 62); }), "pot: Ergebnis zu gross");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { pot(3, 1000000000000000000); }), "pot: Ergebnis zu gross");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { pot(2, -1); }), "pot: negativer Exponent");
}

// ================================================================ subtraction

TEST(MinusT, Values) {
  // Float and ratio follow the left side: 0.75 - 1/2 is 0.25 and 3/4 - 0.5 is 1/4. Whole results
  // of ratios stay ratios, 3/2 - 1/2 = 1/1. Where no difference is defined the left operand is
  // handed back, even for true - true.
  check(minus_t, {
                     {"5 - 7", Z(5), Z(7), "-2"},
                     {"5 - 0.5", Z(5), P(0.5), "4.5"},
                     {"5.5 - 5", P(5.5), Z(5), "0.5"},
                     {"1/2 - 1/3", R(1, 2), R(1, 3), "1/6"},
                     {"1/3 - 1/3", R(1, 3), R(1, 3), "0/1"},
                     {"3/2 - 1/2", R(3, 2), R(1, 2), "1/1"},
                     {"1 - 1/2", Z(1), R(1, 2), "1/2"},
                     {"1/2 - 1", R(1, 2), Z(1), "-1/2"},
                     {"zero denominator", R(1, 0), R(1, 2), "_"},
                     {"0.75 - 1/2", P(0.75), R(1, 2), "0.25"},
                     {"3/4 - 0.5", R(3, 4), P(0.5), "1/4"},
                     {"number - bar", Z(3), Br(), "3"},
                     {"bar - number", Br(), Z(1), "|"},
                     {"bool - bool", Bo(true), Bo(true), "si"},
                     {"text - number", Txt("x"), Z(1), "\"x\""},
                 });
}

TEST(MinusT, TextRemoval) {
  // Subtracting a text removes its occurrences and repeats until none is left: "aabb" loses the
  // inner "ab", becomes "ab", and ends empty. The result is a word unless a blank remains. An
  // order number changes if what remains is still one: 10.2.3 without "0" is 1.2.3, but 1.2.3
  // without "3" would end in a dot and so stays as it was.
  check(minus_t, {
                     {"blank stays: TEXT", Txt("Haus und Hof"), Txt(" und"), "\"Haus Hof\""},
                     {"words", W("Haustuer"), W("tuer"), "'Haus'"},
                     {"no blank left: WORT", Txt("a b"), Txt(" "), "'ab'"},
                     {"removal joins a new occurrence", Txt("aabb"), Txt("ab"), "''"},
                     {"order number - word", O("1.2.3"), W(".3"), "'1.2'"},
                     {"order number - number", O("10.2.3"), Z(0), "#1.2.3"},
                     {"no order number left", O("1.2.3"), Z(3), "#1.2.3"},
                     {"text - order number", Txt("1.2"), O("1.2"), "\"1.2\""},
                     // Removing the empty text removes nothing (and ends).
                     {"empty removed text", Txt("a b"), Txt(""), "\"a b\""},
                     {"empty from an order number", O("1.2.3"), Txt(""), "#1.2.3"},
                 });
}

TEST(MinusT, TalliesAndShapes) {
  // A tally does not go below zero: two strokes minus 5 leave an empty list. With a number on the
  // left the strokes are counted, 10 - 3 = 7. Subtracting a float moves a list from ZAHL to PZAHL,
  // while an alternate keeps its schemes.
  check(minus_t, {
                     {"10 - tally", Z(10), tally(3), "7"},
                     {"tally - 2", tally(5), Z(2), "List(BAR){|; |; |}"},
                     {"tally - 5", tally(2), Z(5), "List(BAR){}"},
                     {"tally - tally", tally(5), tally(2), "List(BAR){|; |; |}"},
                     {"list - value", zahlen({Z(5), Z(6)}), Z(1), "List(ZAHL){4; 5}"},
                     {"list - float", zahlen({Z(5), Z(6)}), P(0.5), "List(PZAHL){4.5; 5.5}"},
                     {"tuples of unequal length", Tu({Z(5), Z(6)}), Tu({Z(1), Z(2), Z(3)}), "_"},
                     {"alternate keeps its schemes", Al({I("ZAHL"), I("TEXT")}, Z(5)), Z(2), "<ZAHL | TEXT>(3)"},
                     {"tags", Tg("n", Z(5)), Tg("m", Z(2)), "n:3"},
                 });
  // Subtraction does not unwrap a one-tuple on the right as plus_t does, where 5 + [1] is 6.
  EXPECT_EQ(failure_of([] { minus_t(Z(5), Tu({Z(1)})); }), "Fehler: Subtraktion (-) nicht definiert");
  EXPECT_EQ(failure_of([] { minus_t(Z(5), Tr(Set, I("BAR"), {Br()})); }),
            "Fehler: Subtraktion (-) nicht definiert");
  // The right side of a tally is read as a whole number, so a text fails with its own content in
  // the message.
  EXPECT_EQ(failure_of([] { minus_t(tally(2), Txt("x")); }), "Fehler: x ist keine ganze Zahl");
  EXPECT_EQ(failure_of([] { minus_el_tab_t(Z(1), Empty_t); }), "Fehler:  minus_el_tab nicht def. ");
}

TEST(MinusminusT, FirstMinusTheRest) {
  // The first value is the start and the rest are taken from it: 10 - 3 - 2 = 5 and 1/2 - 1 - 1 =
  // -3/2. A stroke counts as 1, so the last row is 1 - 4 - 1 = -4. An empty list and a list of
  // texts both give 0.
  const std::vector<std::pair<Tabment, const char*>> cases{
      {zahlen({Z(10), Z(3), Z(2)}), "5"},
      {Li(Mixe_s, {Z(10), P(2.5)}), "7.5"},
      {Li(Mixe_s, {Z(1), R(1, 2)}), "1/2"},
      {Li(Mixe_s, {R(1, 2), Z(1), Z(1)}), "-3/2"},
      {Li(I("TEXT"), {Txt("a"), Txt("b")}), "0"},
      {zahlen({}), "0"},
      {R(2, 3), "2/3"},
      {Tu({Br(), Z(4), Tg("t", Z(1))}), "-4"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(str(minusminus_t(t)), want) << str(t);
  EXPECT_EQ(str(minusminusratio({})), "0/1");
}

TEST(FirstElTab, FirstSingleValue) {
  // The walk enters nested tuples, tags and alternates, so [[1; 2]; 3] gives 1. From a collection
  // it takes the first element as it stands, which for a list of pairs is the whole pair [1; 2].
  // An empty structure gives "_".
  const std::vector<std::pair<Tabment, const char*>> cases{
      {Tu({Tu({Z(1), Z(2)}), Z(3)}), "1"},
      {Li(Ts({I("ZAHL"), I("ZAHL")}), {Tu({Z(1), Z(2)}), Tu({Z(3), Z(4)})}), "[1; 2]"},
      {Tg("a", Z(7)), "7"},
      {Tr(Set, I("ZAHL"), {}), "_"},
      {Tu({}), "_"},
      {Al({I("TEXT")}, Txt("x")), "\"x\""},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(str(first_el_tab(t)), want) << str(t);
}

TEST(MinusplusT, TextReplacement) {
  const Tabment dashes = Txt("a-b-c");
  // The right operand of -+ is a pair: the text to look for and the text to put in its place.
  const auto pair = [](Tabment x, Tabment y) { return Tu({std::move(x), std::move(y)}); };
  // The result is a word unless it holds a blank, even where nothing was replaced, as with "z".
  // Numbers and order numbers pass through. An Empty_t in the pair empties the result. Text that
  // was put in is not searched again, so "a-b" with "--" for "-" gives a--b.
  check(minusplus_t, {
                         {"dash to blank", dashes, pair(Txt("-"), Txt(" ")), "\"a b c\""},
                         {"dash removed", dashes, pair(Txt("-"), Txt("")), "'abc'"},
                         {"every element", Li(I("TEXT"), {Txt("x-y"), Txt("z")}), pair(W("-"), W(" ")),
                          "List(TEXT){\"x y\"; 'z'}"},
                         {"numbers stay", Z(1), pair(Txt("1"), Txt("2")), "1"},
                         {"order numbers stay", O("1.2.3"), pair(Txt("1"), Txt("2")), "#1.2.3"},
                         {"tags", Tg("n", W("a-b")), pair(Tg("s", Txt("-")), Tg("r", Txt("+"))), "n:'a+b'"},
                         {"empty part", dashes, pair(Txt("-"), Empty_t), "_"},
                         // Both would search forever if the new text were searched again.
                         {"empty searched text", dashes, pair(Txt(""), Txt("x")), "'a-b-c'"},
                         {"replacement holds the searched text", Txt("a-b"), pair(Txt("-"), Txt("--")),
                          "'a--b'"},
                     });
  // The right side must be a bare pair. Three parts, or a tag around the pair, are refused,
  // although tags inside the pair are looked through.
  EXPECT_EQ(failure_of([&] { minusplus_t(dashes, Tu({Txt("-"), Txt(" "), Txt("x")})); }),
            "Fehler: -+ nicht definiert");
  EXPECT_EQ(failure_of([&] { minusplus_t(dashes, Tg("t", pair(Txt("-"), Txt(" ")))); }),
            "Fehler: -+ nicht definiert");
  // A tuple where the searched text should stand fails deeper in the walk, hence the other
  // message.
  EXPECT_EQ(failure_of([&] { minusplus_t(Tu({dashes}), pair(Tu({Txt("-")}), Txt(" "))); }),
            "Fehler: minusplus_t");
}

// ============================================================= multiplication

TEST(MultT, Values) {
  // The kind follows the same rule as in subtraction: 0.5 * 1/2 is the float 0.25, 2/3 * 3 the
  // ratio 2/1. Ratios are reduced, -2/3 * 3/4 = -6/12 = -1/2, and a zero product becomes 0/1. A
  // text or truth value on either side leaves the left operand as it is.
  check(mult_t, {
                    {"6 * 7", Z(6), Z(7), "42"},
                    {"2 * 1.5", Z(2), P(1.5), "3."},
                    {"0.5 * 1/2", P(0.5), R(1, 2), "0.25"},
                    {"2/3 * 3", R(2, 3), Z(3), "2/1"},
                    {"2/3 * 3/4", R(2, 3), R(3, 4), "1/2"},
                    {"-2/3 * 3/4", R(-2, 3), R(3, 4), "-1/2"},
                    {"-2/3 * -3/4", R(-2, 3), R(-3, 4), "1/2"},
                    {"-1/2 * 0/5", R(-1, 2), R(0, 5), "0/1"},
                    {"zero denominator", R(1, 0), R(1, 2), "_"},
                    {"text * number", Txt("ab"), Z(3), "\"ab\""},
                    {"number * text", Z(3), Txt("ab"), "3"},
                    {"bool * bool", Bo(true), Bo(false), "si"},
                });
  EXPECT_EQ(failure_of([] { mult_t(R(-1, 0), R(1, 2)); }), "Fehler: falsches Ergebnis mul_t");
  // An Empty_t on the right is answered before the left side is looked at, so even a tuple gives
  // "_" here, while a tuple against a number raises.
  EXPECT_EQ(str(mult_el_tab_t(Tu({Z(1)}), Empty_t)), "_");
  EXPECT_EQ(failure_of([] { mult_el_tab_t(Tu({Z(1)}), Z(2)); }), "Fehler:  mult_el_tab_t nicht def. ");
}

// An integer beside a float is the float the integer converts to (PZAHL),
// for +, - and * in both orders: those a double holds exactly, and those
// beyond 2^53 and beyond the machine range, which round on conversion.
TEST(MixedNumbers, IntegerBesideFloatIsItsConvertedFloat) {
  const auto big = [](const char* digits) { return El_tab(Int_v(Strint::strint_of_string(digits))); };
  // Up to 2^53 = 9007199254740992 a double holds integers exactly; the two near neighbours beyond
  // it must round. 4611686018427387903 is 2^62 - 1, the top of the machine range, and the last two
  // lie outside it.
  const std::vector<Tabment> ints = {Z(0), Z(3), Z(-7), Z(40), Z(9007199254740992), Z(-9007199254740992),
                                     Z(9007199254740993), Z(-9007199254740995), Z(4611686018427387903),
                                     big("123456789012345678901234567890"), big("-98765432109876543210987")};
  // The floats include negative zero, whose sign can get lost, the value 3.0e-310 below the normal
  // range of a double, and 1e300, which overflows to infinity when multiplied by the 30-digit
  // integer.
  const std::vector<Tabment> floats = {P(0.1), P(-205.03), P(1e300), P(-0.0), P(3.0e-310)};
  const auto converted = [](const Tabment& n) { return Value_util::to_new_el_type(nullptr, n, "PZAHL"); };
  using op = Tabment (*)(const Tabment&, const Tabment&);
  for (const auto& [name, f] : std::vector<std::pair<std::string, op>>{
           {"+", plus_el_tab_t}, {"-", minus_el_tab_t}, {"*", mult_el_tab_t}})
    for (const Tabment& n : ints)
      for (const Tabment& x : floats) {
        const std::string at = str(n) + " " + name + " " + str(x);
        const Tabment left = f(n, x);
        const Tabment right = f(x, n);
        // The kinds are asserted first, because as_float below is meant for a float.
        ASSERT_EQ(left.el().kind(), value_kind::Float_v) << at;
        ASSERT_EQ(right.el().kind(), value_kind::Float_v) << at;
        const double want_left = f(converted(n), x).el().as_float();
        const double want_right = f(x, converted(n)).el().as_float();
        const double got_left = left.el().as_float(), got_right = right.el().as_float();
        // Comparing the bytes and not with == tells 0.0 from -0.0, which count as equal otherwise.
        EXPECT_EQ(std::memcmp(&want_left, &got_left, sizeof(double)), 0) << at;
        EXPECT_EQ(std::memcmp(&want_right, &got_right, sizeof(double)), 0) << at;
      }
}

TEST(MultT, StrokesAndTallies) {
  // As in addition, the left side decides between strokes and a number: a stroke * 3 is three
  // strokes, 3 * a tally of two is 6. Two tallies multiply their lengths, 2 * 3 = 6 strokes. Two
  // single strokes stay one.
  check(mult_t, {
                    {"bar * 3", Br(), Z(3), "List(BAR){|; |; |}"},
                    {"3 * bar", Z(3), Br(), "3"},
                    {"bar * bar", Br(), Br(), "|"},
                    {"3 * tally", Z(3), tally(2), "6"},
                    {"tally * tally", tally(2), tally(3), "List(BAR){|; |; |; |; |; |}"},
                    {"one stroke * tally", tally(1), tally(3), "List(BAR){|; |; |}"},
                    {"tally * 1", tally(3), Z(1), "List(BAR){|; |; |}"},
                    {"tally * 2", tally(3), Z(2), "List(BAR){|; |; |; |; |; |}"},
                });
  EXPECT_EQ(failure_of([] { mult_t(tally(3), Z(0)); }), "Invalid_argument: tabc_map2_cont");
}

// Strokes times a value that makes no tally would repeat the same step
// without end; it is refused.
TEST(MultT, StrokesTimesOtherValuesAreRefused) {
  for (const Tabment& b : {P(1.5), R(1, 2), Bo(true), Txt("x"), W("y"), O("1.2.3")}) {
    EXPECT_EQ(failure_of([&] { mult_t(tally(2), b); }), "Fehler: Multiplikation (*) nicht definiert ")
        << str(b);
  }
  // The refusal does not depend on the strokes being a list; a bag of them is refused too.
  EXPECT_EQ(failure_of([] { mult_t(Tr(Bag, I("BAR"), {Br(), Br()}), P(2.0)); }),
            "Fehler: Multiplikation (*) nicht definiert ");
}

TEST(MultT, ShapesAndVectors) {
  const Tabment pairs = Li(Ts({I("ZAHL"), I("ZAHL")}), {Tu({Z(1), Z(2)}), Tu({Z(3), Z(4)})});
  // A pair on the right scales the columns of each point: [3; 4] * [10; 100] = [30; 400]. Two
  // tuples multiply part by part, [1; 2] * [3; 4] = [3; 8], and give "_" if their lengths differ.
  // A _ROUND2 tag stays in a product, whereas plus_t drops it.
  check(mult_t, {
                    {"list * value", zahlen({Z(1), Z(2), Z(3)}), Z(2), "List(ZAHL){2; 4; 6}"},
                    {"tuples pair directly", Tu({Z(1), Z(2)}), Tu({Z(3), Z(4)}), "[3; 8]"},
                    {"tuples of unequal length", Tu({Z(1), Z(2)}), Tu({Z(3), Z(4), Z(5)}), "_"},
                    {"points * pair", pairs, Tu({Z(10), Z(100)}), "List([ZAHL; ZAHL]){[10; 200]; [30; 400]}"},
                    {"value * one-tuple", Z(2), Tu({Z(3)}), "6"},
                    {"left tag stays", Tg("x", Z(3)), Z(2), "x:6"},
                    {"rounding tag stays", Tg("_ROUND2", P(1.5)), Z(2), "_ROUND2:3."},
                });
  // Two columns against three raise here, while plus_t answers "_" for the same shapes.
  const std::string misfit = failure_of([&] { mult_t(pairs, Tu({Z(10), Z(100), Z(1000)})); });
  // the failure names both operands in full
  EXPECT_EQ(misfit, "Fehler: <vec_multl>t nicht definiert f\xC3\xBCr " + Types_print::pptbt(pairs) + " & " +
                        Types_print::pptbt(Tu({Z(10), Z(100), Z(1000)})));
  // A single value accepts a one-tuple, as in the table, but not a pair. The expected text
  // includes the line breaks of the printed tuple.
  EXPECT_EQ(failure_of([] { mult_t(Z(2), Tu({Z(3), Z(4)})); }),
            "Fehler: <vec_multl>t nicht definiert f\xC3\xBCr El_tab (Int_v (2))\n"
            " & Tuple_t [\n   El_tab (Int_v (3));\n   El_tab (Int_v (4))\n]\n");
  EXPECT_EQ(failure_of([] { mult_t(Li(Ts({}), {Tu({}), Tu({})}), Tu({})); }),
            "Fehler: <vec_multl> not of number type6: Tuple_t [\n\n]\n & Tuple_t [\n\n]\n");
  // A value on the left is not spread over a collection on the right; the reverse order works.
  EXPECT_EQ(failure_of([] { mult_t(Z(2), Tr(Set, I("ZAHL"), {Z(1), Z(2)})); }),
            "Fehler: Multiplikation (*) nicht definiert ");
}

// ================================================================== division

TEST(DivT, Values) {
  // Two integers give a float even when they divide evenly, 6 : 3 = "2.". A zero divisor gives "_"
  // for integers, floats and ratios. Ratios are multiplied by the inverse and reduced, -1/2 : 1/4
  // = -4/2 = -2/1. The name is qualified because the C library also declares a type div_t.
  check(Tab_oper::div_t, {
                   {"7 : 2", Z(7), Z(2), "3.5"},
                   {"6 : 3", Z(6), Z(3), "2."},
                   {"1 : 0", Z(1), Z(0), "_"},
                   {"1.0 : 0.0", P(1.0), P(0.0), "_"},
                   {"5 : 2.0", Z(5), P(2.0), "2.5"},
                   {"5.0 : 2", P(5.0), Z(2), "2.5"},
                   {"1/2 : 1/4", R(1, 2), R(1, 4), "2/1"},
                   {"-1/2 : 1/4", R(-1, 2), R(1, 4), "-2/1"},
                   {"-1/2 : -1/4", R(-1, 2), R(-1, 4), "2/1"},
                   {"1/2 : 0/1", R(1, 2), R(0, 1), "_"},
                   {"1 : 1/3", Z(1), R(1, 3), "3/1"},
                   {"1 : 1/0", Z(1), R(1, 0), "_"},
                   {"1/2 : 2", R(1, 2), Z(2), "1/4"},
                   {"1/0 : 2", R(1, 0), Z(2), "_"},
                   {"1.5 : 1/2", P(1.5), R(1, 2), "3."},
                   {"1.5 : 0/1", P(1.5), R(0, 1), "_"},
                   {"1/2 : 0.25", R(1, 2), P(0.25), "2/1"},
                   {"text : 2", Txt("a"), Z(2), "\"a\""},
                   {"6 : bar", Z(6), Br(), "6"},
                   {"bar : 2", Br(), Z(2), "|"},
                   {"bool : bool", Bo(true), Bo(true), "si"},
               });
  // With a negative left ratio the zero divisor raises, where 1/2 : 0/1 in the table gives "_".
  EXPECT_EQ(failure_of([] { Tab_oper::div_t(R(-1, 2), R(0, 1)); }), "Fehler: falsches Ergebnis div_t");
  EXPECT_EQ(str(div_el_tab_t(R(1, 2), P(0.25))), "2/1");
  // For two integers this inner step hands back the left one. The quotient "2." in the table is
  // made by div_t itself.
  EXPECT_EQ(str(div_el_tab_t(Z(6), Z(3))), "6");
  EXPECT_EQ(failure_of([] { div_el_tab_t(Z(6), Tu({})); }), "Fehler:  div_el_tab nicht def. ");
}

// Integers beyond the machine range are divided exactly: the nearest float
// to the quotient (as Python's true division gives it), an infinity beyond
// the largest float, a zero below the smallest.
TEST(DivT, IntegersBeyondTheMachineRange) {
  const auto power = [](int64_t b, int64_t e) { return El_tab(Int_v(Velk_int::power_int_positive_int(b, e))); };
  const auto plus = [](const Tabment& a, int64_t n) {
    return El_tab(Int_v(Strint::add(a.el().as_int(), Velk_int::big_int_of_int(n))));
  };
  const auto minus = [](const Tabment& a) { return El_tab(Int_v(Strint::inv(a.el().as_int()))); };
  // 3^200 is about 2.7 * 10^95, beyond the machine range but well within that of a double.
  const Tabment p200 = power(3, 200);
  struct Quotient {
    const char* name;
    Tabment a, b;
    // Written as hexadecimal floats in the table, so the expected value is given to the last bit
    // without decimal rounding.
    double want;
  };
  // 7 : 2^70 is 1.75 * 2^-68, which is 0x1.cp-68. In the row with 10^400 neither operand fits a
  // double, yet the quotient 10/3 does, so converting the operands first would not work. 3^700 is
  // about 10^334: divided by 3 it still exceeds the largest double and becomes infinity with the
  // sign of the quotient, and its inverse is too small and becomes 0.
  const std::vector<Quotient> cases = {
      {"3^200 + 17 : 3", plus(p200, 17), Z(3), 0x1.539042829cadap+315},
      {"-3^200 : 7", minus(p200), Z(7), -0x1.230defddaaddfp+314},
      {"7 : 2^70", Z(7), power(2, 70), 0x1.cp-68},
      {"2^62 : 3 (one past the machine range)", power(2, 62), Z(3), 0x1.5555555555555p+60},
      {"10^400 : 3 * 10^399 (both beyond the floats)", power(10, 400),
       El_tab(Int_v(Strint::mul(Velk_int::big_int_of_int(3), Velk_int::power_int_positive_int(10, 399)))),
       0x1.aaaaaaaaaaaabp+1},
      {"3^700 : 3", power(3, 700), Z(3), HUGE_VAL},
      {"-3^700 : 3", minus(power(3, 700)), Z(3), -HUGE_VAL},
      {"1 : 3^700", Z(1), power(3, 700), 0.0},
      {"5.0 : 3^200", P(5.0), p200, 0x1.41aaf8643fd91p-315},
      {"3^200 : 1.5", p200, P(1.5), 0x1.539042829cadap+316},
  };
  for (const Quotient& c : cases) {
    const Tabment r = Tab_oper::div_t(c.a, c.b);
    // The kind of the tabment and then of its value are asserted before as_float reads it. The
    // comparison after that is exact, with no tolerance.
    ASSERT_EQ(r.kind(), tbt_kind::El_tab) << c.name;
    ASSERT_EQ(r.el().kind(), value_kind::Float_v) << c.name;
    EXPECT_EQ(r.el().as_float(), c.want) << c.name;
  }
}

TEST(DivT, TalliesAndShapes) {
  // A tally divides to whole strokes: 7 : 2 leaves 3, and a negative quotient leaves none. A
  // number by a tally divides by its length, 12 : 3 = "4.". A zero in a tuple empties just its own
  // part, [6; 8] : [2; 0] = [3.; _]. The list keeps ZAHL although its elements are now floats.
  check(Tab_oper::div_t, {
                   {"tally : 2", tally(7), Z(2), "List(BAR){|; |; |}"},
                   {"tally : tally", tally(7), tally(2), "List(BAR){|; |; |}"},
                   {"tally : 0", tally(7), Z(0), "_"},
                   {"tally : -2", tally(7), Z(-2), "List(BAR){}"},
                   {"12 : tally", Z(12), tally(3), "4."},
                   {"list keeps ZAHL", zahlen({Z(2), Z(4)}), Z(2), "List(ZAHL){1.; 2.}"},
                   {"zero component", Tu({Z(6), Z(8)}), Tu({Z(2), Z(0)}), "[3.; _]"},
                   {"tuples of unequal length", Tu({Z(6), Z(8)}), Tu({Z(2), Z(4), Z(5)}), "_"},
                   {"tag on the left stays", Tg("x", Z(6)), Z(3), "x:2."},
                   {"tag on the right goes", Z(6), Tg("x", Z(3)), "2."},
                   {"tagged zero", Z(6), Tg("x", Z(0)), "_"},
               });
  // For a tally, false and an empty tally as divisor raise Division_by_zero, unlike the plain 0,
  // which gives "_".
  EXPECT_EQ(failure_of([] { Tab_oper::div_t(tally(7), Bo(false)); }), "Division_by_zero");
  EXPECT_EQ(failure_of([] { Tab_oper::div_t(tally(7), tally(0)); }), "Division_by_zero");
  EXPECT_EQ(failure_of([] { Tab_oper::div_t(Z(6), Tu({Z(2), Z(3)})); }), "Fehler: Division : nicht definiert");
}

// ========================================================== integer division

TEST(IntegerDivision, QuotientsAndRemainders) {
  // One pair of operands with the expected print of three operators: quotient with remainder,
  // remainder alone, and quotient alone.
  struct Row {
    const char* name;
    Tabment a, b;
    const char *divrest, *mod, *div;
  };
  // Quotients are cut towards zero and the remainder takes the sign of the left side: -7 = -3 * 2
  // - 1, and 7 = -3 * -2 + 1. divrest_t and mod_t leave a float or ratio as it is, while
  // div_big_int_t cuts it first, -7.9 to -7 and then to -3. A float divisor leaves the left side
  // unchanged in the three of them. For a tuple the pairs of divrest_t run together into one row,
  // [3; 1; 4; 1].
  const std::vector<Row> rows{
      {"7 and 2", Z(7), Z(2), "[3; 1]", "1", "3"},
      {"-7 and 2", Z(-7), Z(2), "[-3; -1]", "-1", "-3"},
      {"7 and -2", Z(7), Z(-2), "[-3; 1]", "1", "-3"},
      {"7.5 and 2", P(7.5), Z(2), "7.5", "7.5", "3"},
      {"-7.9 and 2", P(-7.9), Z(2), "-7.9", "-7.9", "-3"},
      {"15/2 and 2", R(15, 2), Z(2), "15/2", "15/2", "3"},
      {"bar and 1", Br(), Z(1), "|", "|", "1"},
      {"7 and 2.0", Z(7), P(2.0), "7", "7", "7"},
      {"(7, 9) and 2", Tu({Z(7), Z(9)}), Z(2), "[3; 1; 4; 1]", "[1; 1]", "[3; 4]"},
      {"(7, 8, 9) and (2, 3)", Tu({Z(7), Z(8), Z(9)}), Tu({Z(2), Z(3)}), "[3; 1; 2; 2]", "[1; 2]", "[3; 2]"},
      {"(7, 8) and (2, 0)", Tu({Z(7), Z(8)}), Tu({Z(2), Z(1)}), "[3; 1; 8; 0]", "[1; 0]", "[3; 8]"},
      {"list and 2", zahlen({Z(7), Z(9)}), Z(2), "List([ZAHL; ZAHL]){[3; 1]; [4; 1]}", "List(ZAHL){1; 1}",
       "List(ZAHL){3; 4}"},
      {"tagged and 2", Tg("n", Z(7)), Z(2), "[3; 1]", "n:1", "n:3"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(str(divrest_t(r.a, r.b)), r.divrest) << r.name;
    EXPECT_EQ(str(mod_t(r.a, r.b)), r.mod) << r.name;
    EXPECT_EQ(str(div_big_int_t(r.a, r.b)), r.div) << r.name;
  }
  // The second part is divided by zero and gives Empty_t, which adds no columns to the row: only
  // the [3; 1] from 7 and 2 remains.
  EXPECT_EQ(str(divrest_t(Tu({Z(7), Z(8)}), Tu({Z(2), Z(0)}))), "[3; 1]");
  // 2 and 3 both give 1, and the set keeps it once.
  EXPECT_EQ(str(div_big_int_t(Tr(Set, I("ZAHL"), {Z(2), Z(3)}), Z(2))), "Set(ZAHL){1}");
  // divrest_t drops the tag n, so the scheme has to change from n to the pair [ZAHL; ZAHL].
  const Tabment tagged = Li(I("n"), {Tg("n", Z(7)), Tg("n", Z(9))});
  EXPECT_EQ(str(divrest_t(tagged, Z(2))), "List([ZAHL; ZAHL]){[3; 1]; [4; 1]}");
}

TEST(IntegerDivision, ZeroDivisorsAndShapes) {
  // divrest_t and mod_t answer a zero divisor with "_", also when it is tagged, whereas
  // div_big_int_t raises the Failure of the integer library.
  EXPECT_EQ(str(divrest_t(Z(7), Z(0))), "_");
  EXPECT_EQ(str(mod_t(Z(7), Tg("t", Z(0)))), "_");
  const std::string by_zero = failure_of([] { div_big_int_t(Z(7), Z(0)); });
  EXPECT_EQ(by_zero, "Failure: {div}[strint] Division by 0 is not defined.");
  // A single value against a pair is refused by the three operators; div_big_int_t puts its name
  // before the text.
  const Tabment pair = Tu({Z(2), Z(3)});
  EXPECT_EQ(failure_of([&] { divrest_t(Z(7), pair); }), "Fehler: Argumente nicht vom gleichen Typ");
  EXPECT_EQ(failure_of([&] { mod_t(Z(7), pair); }), "Fehler: Argumente nicht vom gleichen Typ");
  EXPECT_EQ(failure_of([&] { div_big_int_t(Z(7), pair); }),
            "Fehler: div_big_int Argumente nicht vom gleichen Typ");
  EXPECT_EQ(failure_of([] { divrest_t(Li(As({I("ZAHL"), I("TEXT")}), {Z(1), Z(2)}), Z(2)); }),
            "Fehler: :rest_s nicht definiert");
}

TEST(DivrestS, SchemesOfPairs) {
  const dtd d{{"TABMENT", Cs(List, I("n"))}, {"n", I("ZAHL")}, {"t", I("TEXT")}};
  // A scheme becomes a pair where the left side is an integer type, either directly or through the
  // dtd as n is. The tag t resolves to TEXT and stays, and a divisor of PZAHL changes nothing.
  // Inside a tuple the pair replaces just its own column.
  const std::vector<std::tuple<scheme, scheme, const char*>> cases{
      {I("ZAHL"), I("ZAHL"), "[ZAHL; ZAHL]"},
      {I("n"), I("ZAHL"), "[ZAHL; ZAHL]"},
      {I("t"), I("ZAHL"), "t"},
      {I("ZAHL"), I("PZAHL"), "ZAHL"},
      {Cs(Set, Ts({I("ZAHL"), I("TEXT")})), I("ZAHL"), "Set([[ZAHL; ZAHL]; TEXT])"},
  };
  for (const auto& [s, s2, want] : cases) EXPECT_EQ(str(divrest_s(s, s2, d)), want) << str(s);
  // A mixed scheme, a tuple as divisor and a set with an empty element scheme have no pair form.
  for (const auto& [s, s2] : std::vector<std::pair<scheme, scheme>>{
           {Mixe_s, I("ZAHL")}, {I("ZAHL"), Ts({I("ZAHL")})}, {Cs(Set, Empty_s), I("ZAHL")}}) {
    EXPECT_EQ(failure_of([&] { divrest_s(s, s2, d); }), "Fehler: :rest_s nicht definiert") << str(s);
  }
}

TEST(DivdivT, FirstDividedByTheRest) {
  // The first value sets the kind: a float start gives 2.0 : 4 = 0.5, an integer start gives a
  // ratio even with a float divisor, 1 : 2.0 = 1/2. The last row runs 12 : 2 = 6, the stroke
  // leaves 6, and 6 : 1/2 = 12. A zero divisor gives "_", and so does a list with no number in it.
  const std::vector<std::pair<Tabment, const char*>> cases{
      {Li(Mixe_s, {P(2.0), Z(4)}), "0.5"},
      {zahlen({Z(12), Z(2), Z(3)}), "2/1"},
      {zahlen({Z(1), Z(3)}), "1/3"},
      {Li(Mixe_s, {Z(1), P(2.0)}), "1/2"},
      {Z(5), "5/1"},
      {Li(I("TEXT"), {Txt("a"), Txt("b")}), "_"},
      {zahlen({Z(1), Z(0)}), "_"},
      {Tu({P(12.0), Z(2), Br(), R(1, 2)}), "12."},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(str(divdiv_t(t)), want) << str(t);
}

TEST(ProperColl, CollectionsThatAreNotOptional) {
  // A collection of kind S1 holding one plain value counts as optional and not as proper. An empty
  // one is proper, and so is one whose element is itself a list. A collection anywhere inside a
  // tuple is enough.
  const Tabment one_opt = Li(S1, I("ZAHL"), {Z(1)});
  EXPECT_TRUE(proper_coll_t(Tu({Z(1), Tr(Set, I("ZAHL"), {Z(2)})})));
  EXPECT_FALSE(proper_coll_t(one_opt));
  EXPECT_TRUE(proper_coll_t(Li(S1, I("ZAHL"), {})));
  EXPECT_TRUE(proper_coll_t(Li(S1, Cs(List, I("ZAHL")), {zahlen({Z(1), Z(2)})})));
  EXPECT_FALSE(proper_coll_t(Tg("t", Al({I("ZAHL")}, Z(1)))));
  // On schemes the search goes down through tuples, alternates and S1 until it meets another kind
  // of collection, here the bag. With nothing but S1 on the way the answer is false.
  EXPECT_TRUE(proper_coll_s(Ts({I("ZAHL"), Cs(S1, As({I("TEXT"), Cs(Bag, I("ZAHL"))}))})));
  EXPECT_FALSE(proper_coll_s(Cs(S1, Ts({I("ZAHL"), Cs(S1, I("TEXT"))}))));
}

// ==================================================================== deep data

TEST(Arith, DeepTabmentsAreBounded) {
  // Twice the limit, so that the walks run into max_depth well before the value 4 at the bottom.
  const Tabment deep = deep_tags(2 * max_depth, Z(4));
  // each operator with the walk that reaches the limit
  const std::vector<std::tuple<const char*, std::function<void()>, const char*>> walks{
      {"rel_t", [&] { eq_new2(deep, Z(1)); }, "rel_t"},
      {"be_t", [&] { be_t(deep, Z(2)); }, "be_t"},
      {"not_t", [&] { not_t(deep); }, "not_t"},
      {"minus_t", [&] { minus_t(deep, Z(1)); }, "arith_step"},
      {"mult_t", [&] { mult_t(deep, Z(2)); }, "arith_step"},
      {"div_t", [&] { Tab_oper::div_t(deep, Z(2)); }, "arith_step"},
      {"mod_t", [&] { mod_t(deep, Z(3)); }, "arith_step"},
      {"minusminus_t", [&] { minusminus_t(deep); }, "contains"},
      {"minusplus_t", [&] { minusplus_t(deep, Tu({Txt("a"), Txt("b")})); }, "minusplus_t"},
      {"proper_coll_t", [&] { proper_coll_t(deep); }, "proper_coll_t"},
  };
  for (const auto& [name, f, walk] : walks)
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { f(); }), walk) << name;
  // A depth of 1000 is still computed: 2^3 = 8 below the same tags.
  EXPECT_EQ(str(be_t(deep_tags(1000, Z(2)), Z(3))), str(deep_tags(1000, Z(8))));
  // first_el_tab reads through the deep nest without raising.
  EXPECT_EQ(str(first_el_tab(deep)), "4");
}

TEST(Arith, DeepSchemesAreBounded) {
  // The same limit for the walks over schemes, reached with nested S1 collections. An empty dtd
  // will do, as ZAHL needs no rule.
  scheme deep = I("ZAHL");
  for (int i = 0; i < 2 * max_depth; ++i) deep = Cs(S1, deep);
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { rel_t_::rel_s(deep, I("ZAHL")); }), "rel_s");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { divrest_s(deep, I("ZAHL"), {}); }), "divrest_s");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { proper_coll_s(deep); }), "proper_coll_s");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { similar_dtd(deep, deep, {}); }), "similar_dtd");
}


// ==================================================== two single numbers

// A result told exactly: every value with its kind and its digits as held
// (a float by its bits), every tag by its name.
std::string exact(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return "_";
    // Goes down through the tags, so the outcome lists the names from the outside in.
    case tbt_kind::Tag0: return t.tag_name() + ":" + exact(t.tag_tbt());
    case tbt_kind::El_tab: {
      const value& v = t.el();
      switch (v.kind()) {
        case value_kind::Int_v: return "ZAHL " + Strint::string_of_strint(v.as_int());
        case value_kind::Ratio_v:
          return "RATIO " + Strint::string_of_strint(v.as_ratio().num) + "/" +
                 Strint::string_of_strint(v.as_ratio().den);
        case value_kind::Float_v: {
          // The format %a writes the hexadecimal value, which loses no digit and shows the sign of
          // a zero; str could print two different floats alike. The buffer is far longer than such
          // a number needs.
          char buf[64];
          std::snprintf(buf, sizeof buf, "PZAHL %a", v.as_float());
          return buf;
        }
        default: return "other " + str(t);
      }
    }
    default: return "structure " + str(t);
  }
}

// What an operator gives, told exactly, or its failure; "(the left operand)"
// where it hands back the left operand itself.
template <class F>
std::string outcome(const Tabment& a, F f) {
  try {
    const Tabment r = f();
    // The mark compares nodes and is set for tagged operands alone. For an untagged number it does
    // not matter whether the same node or an equal one is returned.
    return exact(r) + (r.node() == a.node() && a.kind() == tbt_kind::Tag0 ? " (the left operand)" : "");
  } catch (const Velk::Exn& e) {
    // A failure becomes text like a result, so two roads that both raise can be compared by kind
    // and message.
    return std::string("failure ") + e.identity() + ": " + e.text();
  } catch (const std::exception& e) {
    return std::string("failure ") + typeid(e).name() + ": " + e.what();
  }
}

// Ties the public operator to its frame: op is handed to frame_of, and fun is what callers use.
struct number_op {
  const char* name;
  arith_op op;
  Tabment (*fun)(const Tabment&, const Tabment&);
  // True where the operator normalises what the frame step gives. The comparison must then apply
  // norm_t to the frame's result as well, or the two would differ for a reason that is no error.
  bool normalised;
};

const std::vector<number_op>& number_ops() {
  // Built at the first call and shared by both tests below.
  static const std::vector<number_op> l{
      {"+", arith_op::Plus, plus_t, true},          {"-", arith_op::Minus, minus_t, false},
      {"*", arith_op::Mult, mult_t, true},          {"/", arith_op::Div, Tab_oper::div_t, false},
      {"rest", arith_op::Mod, mod_t, false},        {"div", arith_op::Div_big_int, div_big_int_t, false},
  };
  return l;
}

// Every number kind against every other, alone and under tags (a tag of its
// own, a format tag that addition drops, a member of a row of tags, a tag
// over a held element), through each operator: the short road gives what
// the element-wise frame gives, to the bit, with the same failures and the
// same tagged operand handed back.
TEST(ArithNumbers, EveryKindAgainstEveryOtherAsTheFrameGives) {
  // The 21 numbers cover both sides of the exact range of a double, integers beyond the machine
  // range, one written with leading zeros, signed zeros, NaN, infinity, ratios that are not
  // reduced, and a zero denominator.
  const std::vector<Tabment> numbers{
      Z(0), Z(7), Z(-3), Z(9007199254740993), Z(4611686018427387903), Zs("123456789012345678901234567890"),
      Zs("-98765432109876543210987"), Zs("007"), P(0.0), P(-0.0), P(2.5), P(-1e300), P(1e-300),
      P(std::nan("")), P(HUGE_VAL), R(1, 2), R(4, 2), R(-3, 4), R(0, 1), R(1, 0), R(6, 3)};
  std::vector<uint16_t> names;
  std::vector<Tabment> elems;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The names alternate between M0 and M1, so members with the same name and with different
    // names both meet. names and elems must stay equally long, as the row pairs them by index.
    names.push_back(shared_name("M" + std::to_string(i % 2)).number());
    elems.push_back(numbers[i]);
  }
  const Tabment row = Tag_row_moved(names.data(), elems);
  // Makes sure the row really holds member tags. If it were stored in another way, the cases below
  // would pass without testing that form.
  ASSERT_TRUE(row.tuple()[0].is_member_tag());
  std::vector<Tabment> lefts, rights;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const Tabment& x = numbers[i];
    // Five forms on the left and three on the right. _ROUND2 and the tag over a held element
    // appear on the left alone, where the tag can survive into the result.
    lefts.insert(lefts.end(), {x, Tg("t", x), Tg("_ROUND2", x), row.tuple()[i], Tag0_el(shared_name("N"), x.el())});
    rights.insert(rights.end(), {x, Tg("u", x), row.tuple()[i]});
  }
  int compared = 0;
  for (const number_op& o : number_ops()) {
    const arith_frame& f = frame_of(o.op);
    for (const Tabment& a : lefts)
      for (const Tabment& b : rights) {
        // The reference: the step of the general frame, followed by norm_t where the operator
        // applies it.
        const std::string general = outcome(a, [&] {
          const Tabment r = arith_step(f, a, b, 0);
          return o.normalised ? norm_t(r) : r;
        });
        const std::string short_road = outcome(a, [&] {
          std::optional<Tabment> r = arith_numbers(f, a, b);
          // An empty optional means the direct road declined the pair. Raising here turns that
          // into an outcome that cannot match, so a number pair it refuses fails the test.
          if (!r) throw Types::Fehler("not taken");
          return *r;
        });
        // The public operator is run as well, which shows that it behaves the same whichever road
        // it takes inside.
        const std::string whole = outcome(a, [&] { return o.fun(a, b); });
        ASSERT_EQ(short_road, general) << exact(a) << " " << o.name << " " << exact(b);
        ASSERT_EQ(whole, general) << exact(a) << " " << o.name << " " << exact(b);
        ++compared;
      }
  }
  // 21 numbers in 5 left forms make 105, in 3 right forms 63, and with 6 operators 39690
  // comparisons. The count fails if a table or a form is lost.
  EXPECT_EQ(compared, 6 * 105 * 63);
}

// The short road takes two single numbers only: texts, strokes, truth
// values, tuples, collections, Empty_t and numbers under two tags go the
// frame's way (with its own rules for strokes and texts); a product that
// would be too large fails on either road.
TEST(ArithNumbers, OtherOperandsGoTheFramesWay) {
  const std::vector<std::pair<const char*, Tabment>> others{
      {"text", Txt("a")},          {"word", W("b")},
      {"stroke", Br()},            {"truth", Bo(true)},
      {"tuple", Tu({Z(1), Z(2)})}, {"list", zahlen({Z(1)})},
      {"tally", tally(2)},         {"empty", Empty_t},
      {"two tags", Tg("a", Tg("b", Z(2)))}, {"tag over nothing", Tg("a", Empty_t)}};
  // Each operand is tried on both sides of a plain 2, since one side that is no single number must
  // be enough to decline.
  for (const number_op& o : number_ops())
    for (const auto& [name, x] : others) {
      EXPECT_FALSE(arith_numbers(frame_of(o.op), x, Z(2)).has_value()) << name << " " << o.name;
      EXPECT_FALSE(arith_numbers(frame_of(o.op), Z(2), x).has_value()) << name << " " << o.name;
    }
  check(plus_t, {{"a stroke and an integer make a tally", Br(), Z(2), "List(BAR){|; |; |}"},
                 {"a text and a number stay the text", Txt("a"), Tg("t", Z(2)), "\"a\""},
                 {"a text takes a tagged text", Txt("a"), Tg("t", Txt("b")), "\"ab\""},
                 {"numbers under two tags keep the outer tag", Tg("a", Tg("b", Z(2))), Z(3), "a:b:5"}});
  // 10^600000 has 600001 digits and is allowed by itself; the product would have 1200001. The loop
  // tries the left factor both bare and tagged.
  const Tabment huge = El_tab(Int_v(Velk_int::power_int_positive_int(10, 600000)));
  for (const Tabment& a : {huge, Tg("t", huge)})
    EXPECT_EQ(failure_of([&] { mult_t(a, Tg("u", huge)); }),
              "Fehler: Multiplikation: Ergebnis zu gross (mehr als 1000000 Ziffern)");
  // Division by zero under two tags has to fail with the same kind and text as the frame gives for
  // bare numbers.
  EXPECT_EQ(failure_of([&] { div_big_int_t(Tg("t", Z(7)), Tg("u", Z(0))); }),
            failure_of([&] { arith_step(frame_of(arith_op::Div_big_int), Z(7), Z(0), 0); }));
  // Both sides of the comparison above would also agree if neither raised; this rules that out.
  EXPECT_NE(failure_of([&] { div_big_int_t(Z(7), Z(0)); }), "none");
}

}  // namespace
