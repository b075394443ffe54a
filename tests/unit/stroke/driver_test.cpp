/*
 * Restructures small key/value lists into target schemes and compares the results with hand-built
 * Tabments, schemes or failure texts. Most cases follow one path: kv_rows makes the source list,
 * target or a hand-written dtd gives the goal, and stroke receives both together with a parameter
 * record. The tests share no state beyond the two builders. Helper functions of the Stroke
 * namespace are also called directly, without a full restructuring.
 */
#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "driver_test_util.hpp"

using namespace stroke_test;

namespace {

// The goal scheme becomes the rule of TABMENT, the root name that the hand-written dtds below also
// put first.
dtd target(const scheme& s) { return {{"TABMENT", s}}; }

// Keeps the pairs in the given order, so a test can tell source order from sorted order. An empty
// list still carries the element scheme [K; V].
Tabment kv_rows(const std::vector<std::pair<int, int>>& l) {
  std::vector<Tabment> out;
  for (auto [k, v] : l) out.push_back(Tu({TI("K", k), TI("V", v)}));
  return Cl(List, Ts({J("K"), J("V")}), out);
}

}  // namespace

TEST(Stroke, RecursiveTargetIsRefused) {
  // One cycle closes inside a single rule (A holds a set of A), the other runs over two (A to B
  // and back), so checking each rule for its own name would miss the second.
  const dtd direct = {{"TABMENT", Coll_s(Set, J("A"))}, {"A", Ts({J("K"), Coll_s(Set, J("A"))})}};
  const dtd through = {{"TABMENT", J("A")}, {"A", Coll_s(List, J("B"))}, {"B", Ts({J("K"), J("A")})}};
  for (const dtd& d : {direct, through})
    EXPECT_EQ(test_builders::text_of_failure([&] {
                Stroke::stroke(kv_rows({{1, 2}}), Syntax_util::empty_par(), d);
              }),
              "[STROKE] Zielstruktur ist rekursiv.");
  // A dtd without rules goes straight to stroke0, and the failure is a Failure, so the expected
  // type is named.
  EXPECT_EQ(test_builders::text_of_failure<Failure>(
                [&] { Stroke::stroke0(kv_rows({}), Stroke::par{}, dtd{}); }),
            "tl");
}

TEST(Stroke, GroupsValuesUnderKeys) {
  // Every key once, with the list of its values in source order.
  const scheme el = Ts({J("K"), Coll_s(List, J("V"))});
  // Keys arrive as 2, 1, 2, 1 but leave as 1, 2, because the target is a set. Key 1 keeps 5 before
  // 4, which shows that the inner list is not sorted.
  const Tabment r = Stroke::stroke(kv_rows({{2, 1}, {1, 5}, {2, 3}, {1, 4}}),
                                   Syntax_util::empty_par(), target(Coll_s(Set, el)));
  const auto got = elems(r);
  // Stops the test here on a wrong count, since got[0] and got[1] are read next.
  ASSERT_EQ(got.size(), 2u) << show(r);
  expect_tbt(got[0], Tu({TI("K", 1), Cl(List, J("V"), {TI("V", 5), TI("V", 4)})}));
  expect_tbt(got[1], Tu({TI("K", 2), Cl(List, J("V"), {TI("V", 1), TI("V", 3)})}));
  // The same through a named structure of the target.
  const dtd named = {{"TABMENT", Coll_s(Set, J("G"))}, {"G", el}};
  // The element is now reached through the name G, so the expected tuple sits under a G tag.
  const Tabment rn = Stroke::stroke(kv_rows({{2, 1}, {2, 3}}), Syntax_util::empty_par(), named);
  expect_tbt(rn, Coll_t(Set, J("G"),
                        One_c(Tg("G", Tu({TI("K", 2), Cl(List, J("V"), {TI("V", 1), TI("V", 3)})})))));
}

TEST(Stroke, RootThatIsNoCollection) {
  // K decides before V in the last case: 3 beats 1 and 2 although the row with K 1 has the larger
  // V, 9.
  const scheme root = Ts({J("K"), J("V")});
  // An empty source gives the empty set of root elements.
  expect_tbt(Stroke::stroke(kv_rows({}), Syntax_util::empty_par(), target(root)),
             Coll_t(Set, root, Empty_c));
  // Two root values: the one with the greater injected parts wins.
  expect_tbt(Stroke::stroke(kv_rows({{1, 9}, {3, 2}, {2, 7}}), Syntax_util::empty_par(), target(root)),
             Tu({TI("K", 3), TI("V", 2)}));
}

TEST(Stroke, TallyStrokesAndCallersRecordUnchanged) {
  Syntax_util::par p = Syntax_util::empty_par();
  Syntax_util::par_add(p, "C", Syntax_util::Cntstrich);
  p.list(Syntax_util::Sum) = {};  // only the tally list names the column
  // Copied after the Sum list is cleared, so the comparisons at the end show what stroke itself
  // changed.
  const Syntax_util::par before = p;
  // The count comes from C columns of the source (each 1).
  std::vector<Tabment> l;
  // Three rows with K 1 and C 1 add up to 3, which the result shows as three bars.
  for (int i = 0; i < 3; ++i) l.push_back(Tu({TI("K", 1), TI("C", 1)}));
  const Tabment src = Cl(List, Ts({J("K"), J("C")}), l);
  const Tabment r = Stroke::stroke(src, p, target(Coll_s(Set, Ts({J("K"), J("C")}))));
  const Tabment bars = Cl(List, J("BAR"), {El_tab(Bar), El_tab(Bar), El_tab(Bar)});
  expect_tbt(r, Coll_t(Set, Ts({J("K"), J("C")}), One_c(Tu({TI("K", 1), Tg("C", bars)}))));
  EXPECT_EQ(p.list(Syntax_util::Sum), before.list(Syntax_util::Sum));
  EXPECT_EQ(p.list(Syntax_util::Cntstrich), before.list(Syntax_util::Cntstrich));
  // Names worked out during the run must not leak into the caller's record.
  EXPECT_TRUE(p.injs.empty());
  EXPECT_TRUE(p.rulenames.empty());
}

TEST(Stroke, AnyTargetTakesSourceAtomicRules) {
  // The K values are the source's atomic rules: taken by name into the any-set.
  const Tabment r = Stroke::stroke(kv_rows({{1, 2}, {1, 3}}), Syntax_util::empty_par(),
                                   target(Coll_s(Any, J("K"))));
  // Both rows have K 1, so two elements mean that equal values are not merged as in a set.
  EXPECT_EQ(elems(r).size(), 2u) << show(r);
}

TEST(Stroke, SmallHelpers) {
  // No name gives the empty scheme and one name stays bare; a tuple starts at two names.
  expect_scheme(Stroke::inj2({}), Empty_s);
  expect_scheme(Stroke::inj2({"A"}), J("A"));
  expect_scheme(Stroke::inj2({"A", "B"}), Ts({J("A"), J("B")}));
  const dtd d = {{"TABMENT", Coll_s(Set, J("G"))}, {"G", Ts({J("K"), J("V")})}, {"K", J("ZAHL")}};
  // K is reported because its rule is a bare name, while G stands for a tuple and TABMENT for a
  // collection.
  EXPECT_EQ(Stroke::additional_atomic(d), std::vector<std::string>{"K"});
  EXPECT_EQ(Stroke::omit_eles(d).size(), 2u);
  EXPECT_EQ(Stroke::names_rightsides(d), (std::vector<std::string>{"G", "K", "V", "ZAHL"}));
  // K is wrapped in S1 at the top and inside the set; the set itself stays.
  expect_scheme(Stroke::frag({"K"}, Ts({J("K"), Coll_s(Set, J("K"))})),
                Ts({Coll_s(S1, J("K")), Coll_s(Set, Coll_s(S1, J("K")))}));
  EXPECT_TRUE(Stroke::sub_set(std::vector<std::string>{}, std::vector<std::string>{"a"}));
  EXPECT_FALSE(Stroke::sub_set(std::vector<std::string>{"b"}, std::vector<std::string>{"a"}));
}

TEST(Stroke, InsertOneIntoAnother) {
  // b goes into the structure of a: a set of K with a new K value.
  const Tabment a = Cl(Set, J("K"), {TI("K", 1), TI("K", 3)});
  const Tabment r = Stroke::insertstroke_t(a, TI("K", 2));
  EXPECT_EQ(elems(r).size(), 3u) << show(r);
}

TEST(Stroke, DeepSourceEndsWithStackOverflow) {
  Tabment t = TI("V", 1);
  // Built in a loop, so the construction needs no deep call stack. The walk over the 200000 tags
  // must end in a catchable exception.
  for (int i = 0; i < 200000; ++i) t = Tg("W", t);
  const Tabment src = Cl(List, J("W"), {t});
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>(
                [&] { Stroke::gib_s(src, Coll_s(Set, J("V"))); }),
            "at_comp_st");
}
