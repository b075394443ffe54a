// The gib and values operators and the list and letter views.

#include "core/stroke/gib.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tab_oper/norm_test_util.hpp"
#include "../test_builders.hpp"
#include "core/util/trace.hpp"

namespace {

using namespace tab_test;

// Both rows share A 1 and differ in B, so grouping by A leaves one element and listing B leaves
// two.
const scheme ab = Ts({I("A"), I("B")});
const Tabment rows = Li(List, ab, {Tu({Tg("A", Z(1)), Tg("B", Z(2))}), Tu({Tg("A", Z(1)), Tg("B", Z(3))})});

// The empty optional collection that carries a target scheme.
Tabment carrier(const scheme& s) { return Coll_t(S1, s, Empty_c); }

TEST(Gib, RestructuresIntoTheCarriedScheme) {
  EXPECT_EQ(str(Stroke::gib_t(rows, carrier(Cs(Set, I("A"))))), "Set(A){A:1}");
  EXPECT_EQ(str(Stroke::gib_t(rows, carrier(Cs(Bag, I("B"))))), "Bag(B){B:2; B:3}");
  // A target that is a tuple yields one tuple: A appears once and both B values gather in its
  // list.
  EXPECT_EQ(str(Stroke::gib_t(rows, carrier(Ts({I("A"), Cs(List, I("B"))})))), "[A:1; List(B){B:2; B:3}]");
  EXPECT_EQ(str(Stroke::gib_t(rows, Tu({}))), "_");
}

TEST(Gib, RefusesOtherTargets) {
  const std::string message = "<scheme_of_tbt> must be invoked on an empty collection.";
  // A filled S1, an empty Set and a plain value: the target must be both empty and an S1.
  const std::vector<Tabment> bad{Li(S1, I("ZAHL"), {Z(1)}), Li(Set, I("ZAHL"), {}), Z(1)};
  for (const Tabment& target : bad) {
    // A source that cannot be restructured: the target fails first.
    const test_builders::Printed_failure p =
        test_builders::printed_failure([&] { Stroke::gib_t(Tg("X", Z(1)), target); });
    // The source could not be restructured either, so this text proves that the target is checked
    // first.
    EXPECT_EQ(p.failure, message) << str(target);
    EXPECT_FALSE(p.printed.empty()) << str(target);
  }
}

TEST(Values, TaggedAtomicValuesInOrder) {
  // The empty tag only supplies the name that each value receives in the result.
  const Tabment n = Tg("n", Empty_t);
  struct Case {
    Tabment t;
    std::string want;
  };
  // Values lose their own tags and repeats stay. In the last case the set written 2, 1 is read as
  // 1, 2, and the alternative gives its inner 9.
  const std::vector<Case> cases{
      {Empty_t, "List(n){}"},
      {Tu({Li(Set, I("ZAHL"), {}), Li(List, I("ZAHL"), {})}), "List(n){}"},
      {Tu({Z(3), Z(3), Z(1)}), "List(n){n:3; n:3; n:1}"},
      {Tu({Tg("A", Txt("x")), Tr(Set, I("ZAHL"), {Z(2), Z(1)}), Al({I("ZAHL"), I("TEXT")}, Z(9))}),
       "List(n){n:\"x\"; n:1; n:2; n:9}"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(Stroke::values_t(c.t, n)), c.want) << str(c.t);
  const Tabment one = Stroke::values_t(Z(4), n);
  // The printout does not show how the contents are held, so the single-value case checks the form
  // too.
  EXPECT_EQ(form(one), "O");

  // The name operand must be a tag with empty content: a filled tag, a bare value and the empty
  // Tabment are refused.
  for (const Tabment& bad : {Tg("n", Z(1)), Z(1), Empty_t})
    EXPECT_EQ(test_builders::text_of_failure([&] { Stroke::values_t(Z(1), bad); }), "values_t")
        << str(bad);
}

TEST(Values, DeepDataIsWalkedWithoutRecursion) {
  on_worker_stack([] {
    // Three times the depth limit must still give a full result here, not an overflow failure.
    const Tabment deep = deep_tags(3 * Types::max_depth, Tu({Z(1), Z(2)}));
    EXPECT_EQ(str(Stroke::values_t(deep, Tg("n", Empty_t))), "List(n){n:1; n:2}");
  });
}

TEST(Gib, ListViews) {
  // S1 keeps its symbol while the set around it becomes a list.
  EXPECT_EQ(str(Stroke::tolists(Cs(Set, Cs(S1, I("ZAHL"))))), "List(S1(ZAHL))");
  EXPECT_EQ(str(Stroke::tolists(Ts({Cs(Bag, Mixe_s), Mix_s}))), "[List(MIXE); MIX]");

  const Tabment abba = Txt("abba");
  EXPECT_EQ(str(Stroke::letterm_t(abba)), "Set(WORT){'a'; 'b'}");
  EXPECT_EQ(str(Stroke::letterb_t(abba)), "Bag(WORT){'a'; 'a'; 'b'; 'b'}");
  // The two-byte letter counts as one, and the number 12 contributes its digits.
  EXPECT_EQ(str(Stroke::letterm_t(Tu({Txt("\xc3\xa4" "b"), Z(12)}))), "Set(WORT){'1'; '2'; 'b'; '\xc3\xa4'}");
}

}  // namespace
