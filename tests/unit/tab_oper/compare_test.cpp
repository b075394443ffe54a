/*
 * Checks how two values are ordered, the operators built on that order, the result schemes of
 * plus_s, and a few small helpers for classes, element tuples and tallies. The order is tested
 * first as plain numbers. The operators then turn it into si, no or the empty value, so a pair's
 * row in the operator table follows from its answer in the first table. Results are compared as
 * printed text, which lets values, schemes and pairs that cannot be compared share one form of
 * table.
 */
#include "core/tab_oper/compare.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

// ---- value comparison ----------------------------------------------------------

// The answer of cmp_simple_t as a text: -1, 0, 1, 2, or "x" for a pair that
// cannot be compared.
std::string cmp(const Tabment& a, const Tabment& b) {
  // Found_entry_exception alone becomes "x". Any other failure, such as one from a conversion, is
  // not taken for a pair that cannot be compared.
  return test_builders::result_or<Found_entry_exception>(
      [&] { return std::to_string(cmp_simple_t(a, b)); },
      [](const Found_entry_exception&) { return std::string("x"); });
}

// The kinds of both sides pick the rule. A number against a WORT is compared as text, so 12 comes
// before 9 because "1" sorts before "9". Order numbers go part by part, so 1.10 is above 1.9, and
// a longer one follows its own prefix. Case is folded as soon as one side is a WORT; between two
// TEXT values "a" is above "A". The answer 2 means that exactly one side is empty.
TEST(CmpSimple, AcrossValueKinds) {
  // NaN gets a fixed place below the numbers and equals itself, unlike in the language's own
  // comparison, where each ordering test with it is false.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Tabment a, b;
    const char* want;
  };
  const std::vector<Case> cases{
      {"3 < 3.5", Z(3), P(3.5), "-1"},
      {"1/2 equals 0.5", R(1, 2), P(0.5), "0"},
      {"0.5 equals 1/2", P(0.5), R(1, 2), "0"},
      {"ratio against integer exactly", R(1, 3), Z(0), "1"},
      {"integer against ratio exactly", Z(2), R(5, 2), "-1"},
      {"ratios by cross products", R(2, 4), R(1, 2), "0"},
      {"zero denominator not comparable", R(1, 0), Z(1), "x"},
      {"zero denominator on the right", R(1, 2), R(1, 0), "x"},
      {"NaN before numbers", P(nan), Z(-5), "-1"},
      {"NaN equals NaN", P(nan), P(nan), "0"},
      {"ZAHL against WORT as texts", Z(12), W("9"), "-1"},
      {"WORT against PZAHL as texts", W("2."), P(2.0), "0"},
      {"ZAHL against TEXT", Z(12), Txt("9"), "x"},
      {"TEXT against ZAHL", Txt("9"), Z(12), "x"},
      {"TEXT against TEXT keeps case", Txt("abc"), Txt("ABC"), "1"},
      {"TEXT against WORT folds case", Txt("abc"), W("ABC"), "0"},
      {"WORT against WORT folds case", W("abc"), W("ABC"), "0"},
      {"only ASCII folds", W("\xc3\x84"), W("\xc3\xa4"), "-1"},
      {"prefix first", Txt("ab"), Txt("abc"), "-1"},
      {"order numbers by parts", O("1.10"), O("1.9"), "1"},
      {"ZAHL against ONR", Z(2), O("1.5"), "1"},
      {"TEXT against ONR", Txt("1.2"), O("1.2.0"), "-1"},
      {"ratio against text", R(1, 2), W("1/2"), "x"},
      {"booleans", Bo(false), Bo(true), "-1"},
      {"boolean against number", Bo(true), Z(1), "x"},
      {"bars", Br(), Br(), "0"},
      {"bar against number", Br(), Z(1), "x"},
      {"tags looked through", Tg("a", Tg("b", Z(2))), Tg("c", Z(3)), "-1"},
      {"value against empty", Z(1), Empty_t, "2"},
      {"empty against value", Empty_t, Z(1), "2"},
      {"empty against empty", Empty_t, Empty_t, "x"},
      {"tuple against value", Tu({Z(1), Z(2)}), Z(1), "x"},
  };
  for (const Case& k : cases) EXPECT_EQ(cmp(k.a, k.b), k.want) << k.name;
}

TEST(CmpSimple, FailuresOfConversionsPassThrough) {
  // The number is beyond the signed 64-bit range, whose top is about 9.22e18, so a correct answer
  // needs arithmetic of arbitrary size.
  const Tabment big = Zs("12345678901234567890");
  const Tabment big_ratio = El_tab(
      Ratio_v(Velk_int::big_int_of_string("12345678901234567890"), Velk_int::big_int_of_int(3)));
  // Integers and ratios of any size compare exactly, also with floats.
  EXPECT_EQ(cmp(big, P(1.5)), "1");
  // Both directions are tested, as the mixed pair has to give mirrored answers.
  EXPECT_EQ(cmp(P(1.5), big), "-1");
  EXPECT_EQ(cmp(big_ratio, P(1.5)), "1");
  EXPECT_EQ(cmp(P(12345678901234567168.0), Zs("12345678901234567168")), "0");
  // The integer is 2^53 + 1, which no double can hold. Converting it to a float would round it to
  // 2^53 and give 0, and only the exact comparison gives -1.
  EXPECT_EQ(cmp(P(9007199254740992.0), Zs("9007199254740993")), "-1");
  EXPECT_EQ(cmp(big, Zs("12345678901234567891")), "-1");
  EXPECT_EQ(cmp(big, R(1, 2)), "1");
  // A float whose text has an exponent is no order number.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { cmp_simple_t(P(1e20), O("1.2")); }),
            "kein ONR-Wort (1)");
}

// ---- comparison operators --------------------------------------------------------

TEST(CompareOps, ResultsOfTheSixOperators) {
  using Op = Tabment (*)(const Tabment&, const Tabment&);
  // The order of the operators has to match the order of the answers in want, since the loop pairs
  // them by index.
  const std::vector<std::pair<const char*, Op>> ops{{"lt", lt_new}, {"le", le_new}, {"eq", eq_new},
                                                   {"gt", gt_new}, {"ge", ge_new}, {"ne", ne_new}};
  struct Case {
    const char* name;
    Tabment a, b;
    std::vector<const char*> want;  // lt le eq gt ge ne
  };
  const Tabment set = Tr(Set, I("ZAHL"), {Z(1), Z(2)});
  // An order of -1, as for 3 and 3.5, makes lt, le and ne si. With one empty side only ne is si. A
  // pair that cannot be compared gives the empty value for all six, not no. A tuple with one
  // element is opened before comparing, at any depth, so [2] and [[2]] are equal.
  const std::vector<Case> cases{
      {"3 and 3.5", Z(3), P(3.5), {"si", "si", "no", "no", "no", "si"}},
      {"1/2 and 0.5", R(1, 2), P(0.5), {"no", "si", "si", "no", "si", "no"}},
      {"ZAHL and TEXT", Z(12), Txt("9"), {"_", "_", "_", "_", "_", "_"}},
      {"bool no and si", Bo(false), Bo(true), {"si", "si", "no", "no", "no", "si"}},
      {"value and empty", Z(1), Empty_t, {"no", "no", "no", "no", "no", "si"}},
      {"empty and value", Empty_t, Z(1), {"no", "no", "no", "no", "no", "si"}},
      {"empty and empty", Empty_t, Empty_t, {"_", "_", "_", "_", "_", "_"}},
      {"two collections", set, set, {"_", "_", "_", "_", "_", "_"}},
      // ne_new alone takes its operands as they are.
      {"one-tuples", Tu({Z(2)}), Tu({Tu({Z(2)})}), {"no", "si", "si", "no", "si", "_"}},
      {"tags", Tg("x", Z(3)), Z(3), {"no", "si", "si", "no", "si", "no"}},
  };
  for (const Case& k : cases) {
    for (std::size_t i = 0; i < ops.size(); ++i)
      EXPECT_EQ(str(ops[i].second(k.a, k.b)), k.want[i]) << k.name << " " << ops[i].first;
  }
}

// Only a bare false selects greater or equal: for 2 and 3 that is no. Other selectors, even 0 or a
// tagged false, select less or equal and give si.
TEST(CompareOps, LegeChoosesTheDirection) {
  const Tabment pair = Tu({Z(2), Z(3)});
  EXPECT_EQ(str(lege_new(Bo(false), pair)), "no");
  EXPECT_EQ(str(lege_new(Bo(true), pair)), "si");
  EXPECT_EQ(str(lege_new(Z(0), pair)), "si");
  EXPECT_EQ(str(lege_new(Tg("t", Bo(false)), pair)), "si");
  EXPECT_EQ(str(lege_new(Bo(false), Tu({Z(2), Txt("a")}))), "_");
  // The operands have to be an untagged tuple of exactly two. Three members, or a tag around the
  // pair, raise instead of giving the empty value.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] {
              lege_new(Bo(true), Tu({Z(1), Z(2), Z(3)}));
            }),
            "lege_new nicht definiert");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { lege_new(Bo(true), Tg("p", pair)); }),
            "lege_new nicht definiert");
}

// le_t looks through the tag and folds case here, so abc stands before ABD. Unlike the operators
// above it does not open a tuple with one element: [1] against 2 gives the empty value.
TEST(CompareOps, LeTUsesTheValueOrder) {
  EXPECT_EQ(str(le_t(Tg("a", Txt("abc")), W("ABD"))), "si");
  EXPECT_EQ(str(le_t(Z(3), Z(2))), "no");
  EXPECT_EQ(str(le_t(Tu({Z(1)}), Z(2))), "_");
  // A number against a bar raises Type_mis, so le_t does not answer each unfitting pair with the
  // empty value.
  EXPECT_EQ(test_builders::text_of_failure<Type_mis>([&] { le_t(Z(1), Br()); }),
            "kleiner gleich (Value)");
}

// ---- result schemes --------------------------------------------------------------

TEST(PlusS, ResultSchemes) {
  struct Case {
    const char* name;
    scheme a, b;
    const char* want;
  };
  // The left operand sets the structure and the right one can only change base types within it, so
  // swapping the sides changes the result: TEXT with ZAHL is TEXT, ZAHL with TEXT is ZAHL. A
  // single value is applied to each member of a tuple: with RATIO, [ZAHL; TEXT] becomes [PZAHL;
  // TEXT]. Tuples of unequal length are paired up to the shorter one.
  const std::vector<Case> cases{
      {"ZAHL ZAHL", I("ZAHL"), I("ZAHL"), "ZAHL"},
      {"ZAHL PZAHL", I("ZAHL"), I("PZAHL"), "PZAHL"},
      {"RATIO ZAHL", I("RATIO"), I("ZAHL"), "PZAHL"},
      {"RATIO RATIO", I("RATIO"), I("RATIO"), "RATIO"},
      {"TEXT WORT", I("TEXT"), I("WORT"), "TEXT"},
      {"WORT ONR", I("WORT"), I("ONR"), "TEXT"},
      {"TEXT ZAHL", I("TEXT"), I("ZAHL"), "TEXT"},
      {"ZAHL TEXT", I("ZAHL"), I("TEXT"), "ZAHL"},
      {"BOOL BOOL", I("BOOL"), I("BOOL"), "BOOL"},
      {"tag with value", I("preis"), I("ZAHL"), "preis"},
      {"value with tag", I("ZAHL"), I("preis"), "ZAHL"},
      {"list with value", Cs(List, I("ZAHL")), I("PZAHL"), "List(PZAHL)"},
      {"set with list", Cs(Set, I("ZAHL")), Cs(List, I("PZAHL")), "Set(PZAHL)"},
      {"tuple with value", Ts({I("ZAHL"), I("TEXT")}), I("RATIO"), "[PZAHL; TEXT]"},
      {"tuples of unequal length", Ts({I("ZAHL"), I("ZAHL")}), Ts({I("PZAHL"), I("ZAHL"), I("TEXT")}),
       "[PZAHL; ZAHL]"},
      {"alternates pairwise", As({I("ZAHL"), I("TEXT")}), As({I("ZAHL"), I("WORT")}), "<ZAHL | TEXT>"},
      {"structure with tag name", Ts({I("ZAHL")}), I("x"), "[ZAHL]"},
      {"empty left", Empty_s, Mix_s, "E"},
      {"MIXE left", Mixe_s, Ts({}), "MIXE"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(plus_s(k.a, k.b)), k.want) << k.name;
}

// E is accepted on the left but not on the right, and MIX is refused also inside a list. The
// failure text is the same for all pairs, so the schemes are printed to tell them apart.
TEST(PlusS, UnknownPairsFail) {
  const std::vector<std::pair<scheme, scheme>> bad{
      {Mix_s, I("ZAHL")},
      {I("ZAHL"), Ts({I("ZAHL")})},
      {Ts({I("ZAHL")}), Cs(List, I("ZAHL"))},
      {I("ZAHL"), Empty_s},
      {Cs(List, Mix_s), I("ZAHL")},
  };
  for (const auto& [a, b] : bad)
    EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_s(a, b); }), "plus_s")
        << str(a) << " " << str(b);
}

TEST(PlusS, DeepSchemesAreBounded) {
  scheme s = I("ZAHL");
  // Each list costs plus_s one level, so twice the limit must end in its own failure and not in an
  // exhausted native stack.
  for (int i = 0; i < 2 * max_depth; ++i) s = Cs(List, s);
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { plus_s(s, I("ZAHL")); }),
            "plus_s");
}

// ---- classes, element tuples and tallies --------------------------------------

TEST(GrobN, CoarseClasses) {
  // ONR belongs to the text class although it looks like a number. Names outside the table's base
  // types, and MIXE too, give an empty class.
  const std::vector<std::pair<const char*, const char*>> cases{
      {"ZAHL", "Zahl"}, {"PZAHL", "Zahl"}, {"RATIO", "Zahl"}, {"TEXT", "Text"}, {"WORT", "Text"},
      {"ONR", "Text"},  {"BOOL", "Bool"},  {"BAR", "Bar"},    {"preis", ""},    {"MIXE", ""}};
  for (const auto& [n, want] : cases) EXPECT_EQ(grob_n(n), want) << n;
}

// Tags are looked through and an empty tuple counts, but one collection or empty value at any
// place makes the whole tuple fail, and so does an alternate.
TEST(IsEletupT, ValuesAndTuplesOfValues) {
  EXPECT_TRUE(is_eletup_t(Tu({Z(1), Tu({Z(2), Z(3)})})));
  EXPECT_TRUE(is_eletup_t(Tu({})));
  EXPECT_TRUE(is_eletup_t(Tg("x", Tu({Tg("y", Z(1))}))));
  EXPECT_FALSE(is_eletup_t(Tu({Z(1), Tr(Set, I("ZAHL"), {Z(1)})})));
  EXPECT_FALSE(is_eletup_t(Empty_t));
  EXPECT_FALSE(is_eletup_t(Tu({Z(1), Empty_t})));
  EXPECT_FALSE(is_eletup_t(Al({I("ZAHL")}, Z(1))));
  // Deep nesting costs no native stack.
  Tabment deep = Z(1);
  for (int i = 0; i < 100000; ++i) deep = Tu({deep});
  EXPECT_TRUE(is_eletup_t(deep));
}

// Zero and negative counts give the empty list instead of a failure. One bar is held in the form
// for a single element, several in list form.
TEST(Bars, TalliesFromCounts) {
  EXPECT_EQ(str(bar_t(0)), "List(BAR){}");
  EXPECT_EQ(form(bar_t(0)), "E");
  EXPECT_EQ(form(bar_t(-3)), "E");
  EXPECT_EQ(form(bar_t(1)), "O");
  EXPECT_EQ(str(bar_t(4)), "List(BAR){|; |; |; |}");
  EXPECT_EQ(form(bar_t(4)), "L4");
  // The tally has as many bars as the product of the two lengths: 2 * 3 = 6.
  EXPECT_EQ(mult_bars({Z(1), Z(2)}, {Z(1), Z(2), Z(3)}).size(), 6u);
  EXPECT_TRUE(bar_l(-1).empty());
}

}  // namespace
