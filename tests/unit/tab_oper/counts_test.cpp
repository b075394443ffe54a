/*
 * Checks how many columns a scheme or a tabment has, how a list is split at a position, and which
 * tabments pass as numbers or tuples of numbers. Cases sit in local tables that one loop feeds to
 * the function, with the printed input as the message on a mismatch. Expected failures are
 * compared by their text. Rules for tag names are handed over as a dtd, so the same name can count
 * differently under another set of rules.
 */
#include "core/tab_oper/counts.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norm_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using Tab_oper::col_anz;

std::string fehler_of(const std::function<void()>& f) { return test_builders::quiet_text_of_failure(f); }

TEST(ColAnz, ValueColumnsOfSchemes) {
  // P brings two columns and RGBx three, so Q counts 2 + 3 = 5. The list around them adds nothing,
  // and a name without a rule counts 0 instead of failing.
  const dtd d{{"TABMENT", I("P")}, {"P", Ts({I("ZAHL"), I("ZAHL")})}, {"Q", Cs(List, Ts({I("P"), I("RGBx")}))}};
  const struct {
    scheme s;
    int64_t want;
  } cases[]{
      {Ts({I("ZAHL"), Cs(List, I("PZAHL"))}), 2},
      {I("RGB"), 3},
      {I("P"), 2},
      {I("Q"), 5},
      {I("missing"), 0},
      {Mixe_s, 1},
      {Mix_s, 0},
      {Empty_s, 0},
      {Ts({}), 0},
      {Ts({I("BAR"), I("ONR"), Cs(Set, Ts({I("BOOL"), Mixe_s}))}), 4},
  };
  for (const auto& k : cases) EXPECT_EQ(col_anz(k.s, d), k.want) << str(k.s);
}

TEST(ColAnz, AlternatesAndRecursiveRulesFail) {
  // A leads to B and B back to A, so expansion would not end. The message names A, the rule that
  // is entered a second time.
  const dtd rec{{"A", Cs(List, Ts({I("ZAHL"), I("B")}))}, {"B", Ts({I("TEXT"), I("A")})}};
  EXPECT_EQ(fehler_of([&] { col_anz(Ts({I("ZAHL"), As({I("A"), I("B")})}), {}); }),
            " colanz nicht definiert");
  EXPECT_EQ(fehler_of([&] { col_anz(I("A"), rec); }), "colanz: rekursive Regel A");
  // A name met twice side by side is no recursion.
  const dtd twice{{"A", I("ZAHL")}, {"B", Ts({I("A"), I("A")})}};
  EXPECT_EQ(col_anz(I("B"), twice), 2);

  // The failing scheme is also printed, apart from the exception text, and both parts are
  // compared.
  EXPECT_EQ(test_builders::printed_failure([&] { col_anz(As({I("A"), I("B")}), {}); }),
            (test_builders::Printed_failure{" colanz nicht definiert", "(A|B)\n"}));
}

TEST(ColNb, LeafNamesOfTheExpandedScheme) {
  // A tag whose rule holds only base types stays one name; a tag whose
  // rule holds other tags is expanded into them.
  const Tabment q = Tg("Q", Tu({Tg("a", Z(1)), Tg("b", Txt("x"))}));
  // Q gives a and b, and with the bare number that makes 3. A list counts the columns of its
  // element scheme, so two elements of Q still give 2.
  const struct {
    Tabment t;
    int64_t want;
  } cases[]{
      {Tu({Tg("P", Tu({Z(1), Z(2)})), Txt("a")}), 2},
      {Tu({q, Z(5)}), 3},
      {Li(I("Q"), {q, q}), 2},
      {Li(I("ZAHL"), {Z(1), Z(2)}), 1},
      {Empty_t, 0},
  };
  for (const auto& k : cases) EXPECT_EQ(Tab_oper::col_nb_t(k.t), k.want) << str(k.t);
  const dtd d{{"P", Ts({I("X"), I("TEXT")})}, {"X", I("ZAHL")}};
  // The count follows the rule passed in, X and TEXT, although the value under P is a single
  // number.
  EXPECT_EQ(Tab_oper::col_no_t(Tg("P", Z(1)), d), 2);
}

TEST(FirstsLasts, SplitAtAPosition) {
  const std::vector<int> l{1, 2, 3};
  // A position below 0 acts like 0 and one past the end like the length, so f and r put together
  // give l in each case.
  const struct {
    int64_t n;
    std::vector<int> f, r;
  } cases[]{
      {2, {1, 2}, {3}}, {5, {1, 2, 3}, {}}, {0, {}, {1, 2, 3}}, {-1, {}, {1, 2, 3}}, {3, {1, 2, 3}, {}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Tab_oper::firsts(l, k.n), k.f) << k.n;
    EXPECT_EQ(Tab_oper::lasts(l, k.n), k.r) << k.n;
  }
}

TEST(IsElem, NumbersAndTuplesOfNumbers) {
  // The two checks part at tags: is_elem looks inside them, while is_elem0 answers false. The
  // empty value passes both, the empty tuple neither.
  const struct {
    Tabment t;
    bool elem0, elem;
  } cases[]{
      {Tu({Z(1), P(2.5)}), true, true},
      {Tu({}), false, false},
      {Empty_t, true, true},
      {Tu({Z(1), Tu({P(1.0), Empty_t})}), true, true},
      {Tu({Li(I("ZAHL"), {}), Txt("a")}), false, false},
      {Tg("a", Z(1)), false, true},
      {Tu({Z(1), Tg("a", Z(2))}), false, true},
      {Al({I("A"), I("B")}, Z(1)), false, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Tab_oper::is_elem0(k.t), k.elem0) << str(k.t);
    EXPECT_EQ(Tab_oper::is_elem(k.t), k.elem) << str(k.t);
  }
  // A text raises here instead of giving false, yet the tuple above that starts with a list gives
  // false although a text follows.
  EXPECT_EQ(fehler_of([] { Tab_oper::is_elem0(Tu({Z(1), Txt("a")})); }), "no numbertype1");
  EXPECT_EQ(fehler_of([] { Tab_oper::is_elem(Tg("a", R(1, 2))); }), "no numbertype2");
  EXPECT_EQ(fehler_of([] { Tab_oper::is_elem0(Br()); }), "no numbertype1");
  on_worker_stack([] {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::is_elem(deep_tags(Types::max_depth + 10, Z(1))); }), "is_elem");
    // col_anz walks schemes, not values, so the depth is built from nested lists.
    scheme s = I("ZAHL");
    for (int i = 0; i < Types::max_depth + 10; ++i) s = Cs(List, s);
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { col_anz(s, {}); }), "col_anz");
  });
}

}  // namespace
