/*
 * Runs the operators that split schemes and Tabments by component, and those that turn collection
 * levels into optionals or remove them. Tables of cases compare printed results with expected
 * text, while node() comparisons pin that an input with nothing to change is handed back itself.
 * The split tests run forget and project against one reference scheme, so the two results together
 * account for the components. The strip tests use persons() for nested levels, and both groups end
 * with deep nesting, where the rebuilding walk must stop with a Stack_overflow.
 */
#include "core/tab_oper/split.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;

std::string failure_of(const std::function<void()>& f) {
  return test_builders::quiet_kind_and_text_of_failure(f);
}

std::string strs(const std::vector<scheme>& l) {
  std::vector<std::string> r;
  for (const scheme& s : l) r.push_back(str(s));
  return join(r, " ");
}

// ------------------------------------------------------------ component split

TEST(ComponentSplit, Schemes) {
  // B and D are the listed components: from [A; B; C] forget leaves [A; C] and project leaves B. A
  // single survivor loses its tuple brackets and no survivor gives E. A collection counts as one
  // component, so Set([B; D]) is kept whole although its element scheme equals l.
  const scheme l = Ts({I("B"), I("D")});
  struct Case {
    scheme s;
    std::string forget, project;
  };
  const std::vector<Case> cases{
      {Ts({I("A"), I("B"), I("C")}), "[A; C]", "B"},
      {Ts({I("B"), I("D")}), "E", "[B; D]"},
      {Ts({I("A"), I("C")}), "[A; C]", "E"},
      // Nested tuples come back flattened.
      {Ts({I("A"), Ts({I("C"), I("X")})}), "[A; C; X]", "E"},
      {Ts({I("A"), Ts({I("B"), I("X")})}), "[A; X]", "B"},
      {Ts({}), "E", "E"},
      {Empty_s, "E", "E"},
      {Cs(Set, Ts({I("B"), I("D")})), "Set([B; D])", "E"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(str(Tab_oper::forget_comp_s(k.s, l)), k.forget) << str(k.s);
    EXPECT_EQ(str(Tab_oper::project_comp_s(k.s, l)), k.project) << str(k.s);
  }
  // A scheme that is no tuple belongs when it equals the reference scheme.
  EXPECT_EQ(str(Tab_oper::forget_comp_s(I("B"), I("B"))), "E");
  EXPECT_EQ(str(Tab_oper::project_comp_s(I("B"), I("B"))), "B");
  // Neither A nor C is listed, so the result must be the same node and not just an equal scheme.
  const scheme s = Ts({I("A"), I("C")});
  EXPECT_EQ(Tab_oper::forget_comp_s(s, l).node(), s.node());
}

TEST(ComponentSplit, Tabments) {
  // The third entry lets an untagged collection be matched by its whole scheme, which the case
  // with the nested set needs.
  const scheme l = Ts({I("B"), I("D"), Cs(Set, I("ZAHL"))});
  struct Case {
    Tabment t;
    std::string forget, project;
  };
  const Tabment set = Tr(Set, I("ZAHL"), {Z(1), Z(2)});
  const std::vector<Case> cases{
      {Tu({Tg("A", Z(1)), Tg("B", Z(2)), Tg("C", Z(3))}), "[A:1; C:3]", "B:2"},
      {Tu({Tg("B", Z(2)), Tg("D", Z(4))}), "_", "[B:2; D:4]"},
      {Tu({Tg("A", Z(1)), Tu({Tg("C", Z(3)), set})}), "[A:1; C:3]", "Set(ZAHL){1; 2}"},
      {Tu({Tg("A", Z(1)), Z(5)}), "[A:1; 5]", "_"},
      {Empty_t, "_", "_"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(str(Tab_oper::forget_comp_t(k.t, l)), k.forget) << str(k.t);
    EXPECT_EQ(str(Tab_oper::project_comp_t(k.t, l)), k.project) << str(k.t);
  }
  const Tabment t = Tu({Tg("A", Z(1)), Tg("C", Z(3))});
  EXPECT_EQ(Tab_oper::forget_comp_t(t, l).node(), t.node());
  // Each round wraps the value in one more tuple, so the walk meets 20000 levels and has to fail
  // with its own name as the text.
  Tabment deep = Z(1);
  for (int i = 0; i < 20000; ++i) deep = Tu({deep, Z(2)});
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::forget_comp_t(deep, l); }), "forget_comp_t");
}

// ------------------------------------------------------------ strip

TEST(Strip, ElementSchemesOfLevels) {
  // A is found under List and Bag but listed once. C is absent because its level is already an S1,
  // yet the next line shows that the walk still looks inside an S1.
  const scheme s = Cs(Set, Ts({Cs(List, I("A")), Cs(Set, I("B")), Cs(S1, I("C")), Cs(Bag, I("A"))}));
  EXPECT_EQ(strs(Tab_oper::all_eltyps_s(s)), "B A [List(A); Set(B); S1(C); Bag(A)]");
  EXPECT_EQ(strs(Tab_oper::all_eltyps_s(Cs(S1, Cs(Bag, I("D"))))), "D");
  EXPECT_EQ(strs(Tab_oper::all_eltyps_s(Ts({I("A"), Mixe_s}))), "");
  const dtd d{{"TABMENT", Cs(Set, I("P"))}, {"P", Ts({I("N"), Cs(Bag, I("A"))})}, {"Q", Cs(List, I("P"))}};
  EXPECT_EQ(strs(Tab_oper::all_eltyps(d)), "P A");
}

// Persons as untagged tuples of a name and a bag of addresses.
Tabment persons(const std::vector<std::vector<int64_t>>& addresses) {
  const scheme elem = Ts({I("N"), Cs(Bag, I("A"))});
  std::vector<Tabment> ps;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    std::vector<Tabment> as;
    for (int64_t a : addresses[i]) as.push_back(Tg("A", Z(a)));
    // The scheme A is passed with the bag, so a person without addresses still has a typed Bag(A).
    // Names run a, b, c by position.
    ps.push_back(Tu({Tg("N", Txt(std::string(1, static_cast<char>('a' + i)))), Tr(Bag, I("A"), as)}));
  }
  return Tr(Set, elem, ps);
}

// A level becomes S1 when no collection with its element scheme holds more than one element. Bags
// of 1, 0 and 1 addresses qualify, while the Set of three persons around them does not; with a
// single person both levels change.
TEST(Strip, MakesSingleElementLevelsOptional) {
  const std::vector<std::pair<Tabment, std::string>> cases{
      {persons({{1}, {}, {2}}),
       "Set([N; S1(A)]){[N:\"a\"; S1(A){A:1}]; [N:\"b\"; S1(A){}]; [N:\"c\"; S1(A){A:2}]}"},
      {persons({{1}}), "S1([N; S1(A)]){[N:\"a\"; S1(A){A:1}]}"},
      {Li(Set, I("ZAHL"), {Z(1)}), "S1(ZAHL){1}"},
      // Collections with the same element scheme are one level.
      {Tu({Li(I("ZAHL"), {Z(1)}), Tg("X", Li(Bag, I("ZAHL"), {Z(2)}))}),
       "[S1(ZAHL){1}; X:S1(ZAHL){2}]"},
      {Tu({Li(I("ZAHL"), {Z(1)}), Tg("X", Li(Bag, I("ZAHL"), {Z(2), Z(3)}))}),
       "[List(ZAHL){1}; X:Bag(ZAHL){2; 3}]"},
      // The alternatives keep their schemes.
      {Al({Cs(Bag, I("A")), I("B")}, Li(Bag, I("A"), {Tg("A", Z(1))})),
       "<Bag(A) | B>(S1(A){A:1})"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(str(Tab_oper::strip_t(t)), want) << str(t);
  // Nothing to strip: the Tabment itself comes back.
  for (const Tabment& t : {persons({{1}, {2, 3}}), Tu({Z(1), Txt("x")}), Li(S1, I("ZAHL"), {Z(1)})}) {
    EXPECT_EQ(Tab_oper::strip_t(t).node(), t.node()) << str(t);
  }
  // The second person's two addresses rule out A; with one address each, A is reported, but the
  // Set holds two persons and stays out.
  EXPECT_EQ(strs(Tab_oper::strip_test_t(persons({{1}, {2, 3}}))), "");
  EXPECT_EQ(strs(Tab_oper::strip_test_t(persons({{1}, {2}}))), "A");
}

TEST(Strip, ListedLevelsAndFailures) {
  const std::vector<scheme> a{I("A")};
  // The same list gives S1(A) from strip_s and a bare A from strip2_s. The outer List stays
  // because its element scheme is Bag(A), which is not listed.
  EXPECT_EQ(str(Tab_oper::strip_s(a, Cs(List, Cs(Bag, I("A"))))), "List(S1(A))");
  EXPECT_EQ(str(Tab_oper::strip2_s(a, Cs(List, Cs(Bag, I("A"))))), "List(A)");
  EXPECT_EQ(str(Tab_oper::strip2_s(a, Ts({I("B"), Cs(S1, I("A"))}))), "[B; A]");
  // A listed level becomes optional whatever it holds.
  EXPECT_EQ(str(Tab_oper::hstrip_t(a, Li(Bag, I("A"), {Tg("A", Z(1)), Tg("A", Z(2))}))),
            "S1(A){A:1; A:2}");
  EXPECT_EQ(failure_of([] { Tab_oper::strip_t(Li(Set, Mixe_s, {Z(1), Txt("x")})); }),
            "Types.Fehler: strip_s");
  EXPECT_EQ(failure_of([] { Tab_oper::strip2_t(Li(Set, Mixe_s, {Z(1), Txt("x")})); }),
            "Types.Fehler: strip2_s");
  EXPECT_EQ(failure_of([&] { Tab_oper::strip_s(a, Cs(Set, Ts({I("A"), Mix_s}))); }),
            "Types.Fehler: strip_s");
}

TEST(Strip, RemovingLevels) {
  // The one address moves up in place of its bag. A person without addresses has no element to put
  // there, so the empty Bag(A) remains although the scheme now says A.
  EXPECT_EQ(str(Tab_oper::strip2_t(persons({{1}, {}}))),
            "Set([N; A]){[N:\"a\"; A:1]; [N:\"b\"; Bag(A){}]}");
  // The top collection itself is never removed.
  const Tabment one = Li(Set, I("ZAHL"), {Z(1)});
  EXPECT_EQ(Tab_oper::strip2_t(one).node(), one.node());
  // The inner bags hold one number each and vanish, leaving 1 and 2 directly in the outer List,
  // which has two elements.
  const Tabment nested = Li(Cs(Bag, I("ZAHL")), {Li(Bag, I("ZAHL"), {Z(1)}), Li(Bag, I("ZAHL"), {Z(2)})});
  EXPECT_EQ(str(Tab_oper::strip2_t(nested)), "List(ZAHL){1; 2}");
  EXPECT_EQ(str(Tab_oper::hstrip2_t({I("ZAHL")}, Tg("T", Li(I("ZAHL"), {Z(4)})))), "T:4");
}

TEST(Strip, DeepTabments) {
  // The test walks without recursion; the rebuilding walk is bounded.
  const Tabment deep = deep_tags(20000, Li(Set, I("ZAHL"), {Z(1), Z(2)}));
  EXPECT_EQ(strs(Tab_oper::strip_test_t(deep)), "");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::hstrip_t({I("ZAHL")}, deep); }), "hstrip_t");
}

}  // namespace
