/*
 * Checks the three-valued boolean operations, the quantifiers limited to a named column, and the
 * greatest common divisor on table values. The tests mostly run tables of operands and compare the
 * printed result, where "si" is true, "no" is false and "_" is the empty value; the operands are
 * streamed so that a failing row can be recognised. T and F are shared constants, and fehler_of
 * turns a failure into its message, so error texts are pinned exactly. The last suite feeds
 * over-deep tag chains to the operations and separates those that stop with an error from those
 * that loop through the tags.
 */
#include "core/tab_oper/logic.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;

const Tabment T = Bo(true);
const Tabment F = Bo(false);

std::string fehler_of(const std::function<void()>& f) { return test_builders::text_of_failure(f, "no failure"); }

struct case2 {
  Tabment a, b;
  std::string want;
};

TEST(AndT, RulesInOrder) {
  // The order of the rules shows in the mixed rows. A false operand decides first, even against a
  // tuple or Empty_t; then Empty_t decides, even against Z(3); two true booleans remain for "si".
  // Tags are looked through at any depth on either side.
  const case2 cases[]{
      {T, T, "si"},
      {T, F, "no"},
      {T, Empty_t, "_"},
      {Empty_t, F, "no"},
      {Empty_t, T, "_"},
      {F, Tu({Z(1), Z(2)}), "no"},
      {Tu({Z(1)}), F, "no"},
      {F, Empty_t, "no"},
      {Z(3), Empty_t, "_"},
      {Tg("a", T), Tg("b", F), "no"},
      {Tg("a", T), Tg("b", Tg("c", T)), "si"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::and_t(k.a, k.b)), k.want) << str(k.a) << " & " << str(k.b);
}

TEST(AndT, UndefinedOperandsFail) {
  // With neither a false nor an empty operand, both sides must be booleans beneath their tags. A
  // one-element tuple holding T is not unwrapped and fails as well.
  for (const auto& [a, b] : {std::pair{T, Z(3)}, std::pair{Tu({T}), T}, std::pair{Tg("x", Txt("a")), T}})
    EXPECT_EQ(fehler_of([&] { Tab_oper::and_t(a, b); }), "and_t (&) nicht definiert") << str(a) << str(b);
}

TEST(OrExT, SearchForATrueBoolean) {
  // or_t searches both operands for a true boolean and treats everything else as not found. Two
  // numbers therefore give "no" instead of failing as in and_t, and Empty_t does not spread. The
  // text "si" is no boolean, although a true one prints the same way.
  const case2 cases[]{
      {Z(1), Z(2), "no"},
      {Empty_t, T, "si"},
      {F, Li(I("BOOL"), {F, Tg("x", T)}), "si"},
      {Txt("si"), Empty_t, "no"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::or_t(k.a, k.b)), k.want) << str(k.a) << " | " << str(k.b);

  // The search enters tuples, collections and alternates. Finding nothing is "no", also for
  // Empty_t, for which all_t below answers "_".
  const struct {
    Tabment t;
    std::string want;
  } ex[]{
      {Li(I("BOOL"), {}), "no"},
      {Tu({Z(1), Li(I("BOOL"), {F, T})}), "si"},
      {Tr(Set, I("BOOL"), {F, T}), "si"},
      {Br(), "no"},
      {Al({I("BOOL"), I("ZAHL")}, T), "si"},
      {Empty_t, "no"},
  };
  for (const auto& k : ex) EXPECT_EQ(str(Tab_oper::ex_t(k.t)), k.want) << str(k.t);
}

TEST(AllT, ConjunctionAtAnyDepth) {
  // Parts that are not boolean are ignored inside a structure, so a tuple of numbers and an empty
  // list both give "si". A lone atom is different: Z(5) is returned as it is.
  const struct {
    Tabment t;
    std::string want;
  } cases[]{
      {Li(I("BOOL"), {}), "si"},
      {Li(I("BOOL"), {T, Empty_t}), "_"},
      {Tu({Z(1), Z(2)}), "si"},
      {Z(5), "5"},
      {Empty_t, "_"},
      {Tu({T, Empty_t}), "_"},
      {Tu({T, Li(I("BOOL"), {T, Tg("a", F)}), Txt("x")}), "no"},
      {Tr(Set, I("BOOL"), {T, F}), "no"},
      {Tg("a", Tu({T, Tu({T, T})})), "si"},
      // A nested part whose own conjunction is Empty_t.
      {Tu({T, Tu({T, Li(I("BOOL"), {Empty_t, T})})}), "_"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::all_t(k.t)), k.want) << str(k.t);
}

TEST(AndT2, FoldStep) {
  // The operands are not interchangeable. A non-boolean first operand is handed on, so (1, T)
  // gives 1, while a non-boolean second one is ignored, so (T, 1) gives "si". Empty_t wins here
  // even over a tuple containing F, whereas and_t lets a plain F win over Empty_t.
  const case2 cases[]{
      {Empty_t, T, "_"},
      {Tu({T, F}), Empty_t, "_"},
      {Tu({T, Empty_t}), Tu({T}), "_"},
      {Tu({T, T}), Tu({T, F}), "no"},
      {Z(1), T, "1"},
      {T, Z(1), "si"},
      {T, Tu({T, F}), "no"},
      {Li(I("BOOL"), {T}), T, "si"},
      {Tg("a", T), Empty_t, "_"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::and2_t(k.a, k.b)), k.want) << str(k.a) << ", " << str(k.b);
}

Tabment rows(const std::vector<Tabment>& xs) {
  std::vector<Tabment> l;
  // Each row pairs a text under n, such as "row0", with the value under test under x. Column n
  // holds no boolean, so a query for the wrong column is noticed.
  for (std::size_t i = 0; i < xs.size(); ++i) l.push_back(Tu({Tg("n", Txt("row" + std::to_string(i))), Tg("x", xs[i])}));
  return Li(Ts({I("n"), I("x")}), l);
}

TEST(TypedQuantifiers, ExistsUnderTheColumn) {
  // An empty column and Empty_t both count as "nothing true found" and give "no".
  const struct {
    Tabment t;
    std::string name, want;
  } cases[]{
      {rows({F, F, T}), "x", "si"},
      {rows({F, F, F}), "x", "no"},
      {rows({F, F, F}), "n", "no"},
      // Outside the column only the name BOOL counts booleans.
      {Tu({T, Tg("x", F)}), "x", "no"},
      {Tu({Tg("y", T), Tg("x", F)}), "BOOL", "si"},
      {Empty_t, "x", "no"},
      {Li(I("x"), {}), "x", "no"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::exi3_t(k.t, k.name)), k.want) << str(k.t) << " " << k.name;
}

TEST(TypedQuantifiers, AllUnderTheColumn) {
  // An empty column gives "si", as no value contradicts it, but Empty_t stays "_". In the two rows
  // with an untagged F, asking for x ignores it and gives "si", while asking for BOOL includes it
  // and gives "no". The last row shows that everything below the tag belongs to the column,
  // through tuples and lists.
  const struct {
    Tabment t;
    std::string name, want;
  } cases[]{
      {Li(I("x"), {Tg("x", T), Tg("x", T)}), "x", "si"},
      {Li(I("x"), {Tg("x", T), Tg("x", F)}), "x", "no"},
      {Li(I("x"), {}), "x", "si"},
      {Empty_t, "x", "_"},
      // Other columns of the rows do not decide the answer.
      {rows({T, T}), "x", "si"},
      {rows({T, F}), "x", "no"},
      {Tu({F, Tg("x", T)}), "x", "si"},
      {Tu({F, Tg("x", T)}), "BOOL", "no"},
      {Tu({Z(3), T}), "BOOL", "si"},
      {Tg("x", Tu({T, Li(I("BOOL"), {T, T})})), "x", "si"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::all3_t(k.t, k.name)), k.want) << str(k.t) << " " << k.name;
}

TEST(TypedQuantifiers, AllFailsOnATaggedPartWithoutBoolean) {
  // A part that does carry the tag must contain a boolean. An x holding 3 or Empty_t is an error
  // and is not skipped like the untagged Z(3) in the table above.
  EXPECT_EQ(fehler_of([] { Tab_oper::all3_t(Li(I("x"), {Tg("x", T), Tg("x", Z(3))}), "x"); }), "all3_t");
  EXPECT_EQ(fehler_of([] { Tab_oper::all3_t(Tu({Tg("x", Empty_t)}), "x"); }), "all3_t");
}

TEST(BoolToInt, FalseZeroTrueOne) {
  EXPECT_EQ(Tab_oper::bool_to_int(false), 0);
  EXPECT_EQ(Tab_oper::bool_to_int(true), 1);
}

TEST(GgtT, GreatestCommonDivisor) {
  // The sign is dropped, so -12 and 18 give 6, and tags are taken off both operands. In the first
  // large row, a power of ten leaves remainder 1 when divided by 3, which settles the answer at 1.
  const case2 cases[]{
      {Z(12), Z(18), "6"},
      {Z(-12), Z(18), "6"},
      {Z(7), Z(7), "7"},
      {Z(1), Z(30), "1"},
      {Tg("a", Z(12)), Tg("b", Z(8)), "4"},
      {Z(12), Tg("b", Tg("c", Z(8))), "4"},
      // Large operands with a huge first quotient: the remainders end this
      // at once, where repeated subtraction would not end in any useful time.
      {Zs("1000000000000000000000000000000000000000"), Z(3), "1"},
      {Zs("123456789012345678901234567890"), Zs("987654321098765432109876543210"), "9000000000900000000090"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::ggt_t(k.a, k.b)), k.want) << str(k.a) << ", " << str(k.b);
}

TEST(GgtT, OnlyIntegers) {
  const std::string msg = "<tab_oper.ggt_t> Nur für ganze Zahlen definiert.";
  // The kind of the number counts and not its value: 4.0 and 4/1 are refused although both equal
  // an integer. The tag in the last pair is looked through, but the text "4" beneath it is not
  // converted.
  for (const auto& [a, b] : {std::pair{P(4.0), Z(2)}, std::pair{Z(2), R(4, 1)}, std::pair{Empty_t, Z(2)},
                             std::pair{Tu({Z(1), Z(2)}), Z(2)}, std::pair{Tg("a", Txt("4")), Z(2)}})
    EXPECT_EQ(fehler_of([&] { Tab_oper::ggt_t(a, b); }), msg) << str(a) << ", " << str(b);
  // A zero first operand passes the integer check and fails later, in the integer arithmetic, with
  // another exception type and message.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Tab_oper::ggt_t(Z(0), Z(5)); }), "<velk_int>{gcd_big_int} 0 is not a valid input.");
}

TEST(DeepTabments, WalksAreBounded) {
  // Ten tags beyond the depth limit. The four walks must stop with Stack_overflow carrying their
  // own name before the real stack runs out.
  const Tabment deep = deep_tags(Types::max_depth + 10, T);
  on_worker_stack([&] {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::ex_t(deep); }), "ex_t");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::all_t(deep); }), "all_t");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::exi3_t(deep, "x"); }), "exi3_t");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::all3_t(deep, "x"); }), "all3_t");
    // and_t and ggt_t take tags off in a loop.
    EXPECT_EQ(str(Tab_oper::and_t(deep, T)), "si");
    // The same depth is no obstacle to a loop: beneath the tags is 6, and the divisor of 6 and 4
    // is 2.
    EXPECT_EQ(str(Tab_oper::ggt_t(deep_tags(Types::max_depth + 10, Z(6)), Z(4))), "2");
  });
}

}  // namespace
