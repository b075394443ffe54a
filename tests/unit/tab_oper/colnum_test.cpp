/*
 * Checks the operations that address parts of a table by name or position: searching a scheme for
 * a component that is not repeated, numbering leaves, splicing and cutting tuples, prepending to
 * and reversing collections, and upper-casing names. Schemes and values come from the short
 * builders of the test utility, and results are mostly compared as printed text. Where the text
 * cannot tell, form shows how a collection is held and its size, and node shows whether a result
 * is the same shared object as the input. Walks near the depth limit run inside on_worker_stack
 * and have to end in Stack_overflow.
 */
#include "core/tab_oper/colnum.hpp"

#include <gtest/gtest.h>

#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

// x's rule leads back to x; y's rule holds x once.
const dtd rec_rules{{"x", Ts({I("ZAHL"), Cs(List, I("x"))})}};
// Neither rule leads back to itself, so x is reached exactly once through y.
const dtd plain_rules{{"y", Ts({I("x"), I("TEXT")})}, {"x", I("ZAHL")}};

// S1 means optional and does not count as repetition, so x under it passes both tests. A set or
// list is one level of repetition, which the second test alone accepts, and two levels fail both.
// A name whose own rule repeats it fails even when it is asked for directly.
TEST(IsUnrecComp, BothTests) {
  struct Case {
    const char* name;
    std::string asked;
    dtd rules;
    scheme s;
    // Expected from is_unrec_comp_s, which accepts no repeated collection on the way to the name.
    bool first;
    // Expected from is_unrec_comp2_s, which accepts one such level.
    bool second;
  };
  const std::vector<Case> cases{
      {"optional", "x", {}, Cs(S1, I("x")), true, true},
      {"set: one level allowed by the second", "x", {}, Cs(Set, I("x")), false, true},
      {"list of lists", "x", {}, Cs(List, Cs(List, I("x"))), false, false},
      {"recursive rule", "x", rec_rules, I("x"), false, false},
      {"base type with empty rules", "ZAHL", {}, I("ZAHL"), true, true},
      {"other base type", "TEXT", {}, I("ZAHL"), false, false},
      {"empty tuple", "x", {}, Ts({}), false, false},
      {"empty alternate", "x", {}, As({}), false, false},
      {"through a rule", "x", plain_rules, I("y"), true, true},
      {"name without rule", "x", {}, I("z"), false, false},
      {"alternate member", "b", {}, As({I("a"), I("b")}), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_unrec_comp_s(c.asked, c.rules, c.s), c.first) << c.name;
    EXPECT_EQ(is_unrec_comp2_s(c.asked, c.rules, c.s), c.second) << c.name;
  }
}

TEST(IsUnrecComp, MixedSchemeBeforeTheRepetitionFailsTheSecondTest) {
  const scheme s = Ts({Mixe_s, I("x")});
  // The first test passes over the mixed member and goes on to x; the second one raises at the
  // same member before it gets there.
  EXPECT_TRUE(is_unrec_comp_s("x", {}, s));
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { is_unrec_comp2_s("x", {}, s); }), "::is_unrec_comp2_s");
  // Below a repeated collection the first test decides: no failure.
  EXPECT_FALSE(is_unrec_comp2_s("x", {}, Cs(Set, Mix_s)));
}

// Rules that each name the next rule twice: every path is tried only once,
// so a name found nowhere is answered at once instead of after 2^40 paths.
TEST(IsUnrecComp, DoublingRulesAreTestedOncePerName) {
  dtd d;
  auto nm = [](int i) { return "r" + std::to_string(i); };
  for (int i = 0; i < 40; ++i) d.push_back({nm(i), Ts({I(nm(i + 1)), Cs(S1, I(nm(i + 1)))})});
  // The chain ends in a rule that contains itself, so the walk has to cope with a cycle as well as
  // with the doubled paths.
  d.push_back({nm(40), Ts({I("ZAHL"), Cs(List, I("loop"))})});
  d.push_back({"loop", Ts({I("TEXT"), Cs(Set, I("loop"))})});
  EXPECT_FALSE(is_unrec_comp_s("nothing", d, I(nm(0))));
  EXPECT_FALSE(is_unrec_comp2_s("nothing", d, I(nm(0))));
  EXPECT_TRUE(is_unrec_comp_s("ZAHL", d, I(nm(0))));
  // The Bag is the one repeated level the second test allows. The way from r0 to r40 adds only
  // tuples and S1, so r40 is still found.
  EXPECT_TRUE(is_unrec_comp2_s(nm(40), d, Cs(Bag, I(nm(0)))));
  // From r40 only one list leads to loop, which alone would be allowed, but the rule of loop
  // repeats loop itself.
  EXPECT_FALSE(is_unrec_comp2_s("loop", d, I(nm(0))));
}

// A name already answered near the top and met again near the depth limit
// still ends the walk there, as testing its rules again would.
TEST(IsUnrecComp, NameMetAgainNearTheLimitStopsTheWalk) {
  dtd d;
  auto nm = [](int i) { return "k" + std::to_string(i); };
  // The chain of 20 names has to be longer than the 5 levels left under the wrapped scheme;
  // otherwise the second visit of k0 would end below the limit and nothing would be raised.
  for (int i = 0; i < 20; ++i) d.push_back({nm(i), I(nm(i + 1))});
  scheme deep = I(nm(0));
  for (int i = 0; i < Types::max_depth - 5; ++i) deep = Cs(S1, deep);
  // The order matters: the bare k0 is answered first, near the top, and is then met again at the
  // bottom of deep.
  const scheme s = Ts({I(nm(0)), deep});
  on_worker_stack([&] {
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { is_unrec_comp_s("nothing", d, s); }), "is_unrec_comp_s");
    // The same repeated meeting far from the limit does no harm, and k20 is found at the end of
    // the chain.
    EXPECT_TRUE(is_unrec_comp_s(nm(20), d, Ts({I(nm(0)), Cs(S1, I(nm(0)))})));
  });
}

// The number is padded to three digits but not cut to them, so 1000 stays whole. MIXE uses up a
// number without showing it: after 003 the next leaf is 005. The empty scheme uses none, hence
// 098, E, 099, 100.
TEST(ColuScheme1, NumbersLeavesLeftToRight) {
  const scheme ex = Ts({I("a"), Cs(List, Ts({I("b"), I("ZAHL")})), Mixe_s, I("c")});
  struct Case {
    int64_t from;
    scheme s;
    std::string want;
  };
  const std::vector<Case> cases{
      {1, ex, "[001a; List([002b; 003ZAHL]); MIXE; 005c]"},
      {1, As({I("a"), I("b")}), "<001a | 002b>"},
      {1, Empty_s, "E"},
      {1000, I("x"), "1000x"},
      {12, I("x"), "012x"},
      {98, Ts({I("a"), Empty_s, I("b"), I("c")}), "[098a; E; 099b; 100c]"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(colu_scheme1(c.from, c.s)), c.want) << c.want;
}

// Empty_t is neutral and returns the other operand, while an empty tuple is a real tuple: with 7
// it gives [7]. Only the outermost tuple of each side is opened, so [2; 3] inside the left operand
// stays whole, and a tagged tuple counts as one element.
TEST(CommaT, SplicesOneLevel) {
  struct Case {
    Tabment a, b;
    std::string want;
  };
  const std::vector<Case> cases{
      {Empty_t, Empty_t, "_"},
      {Z(1), Empty_t, "1"},
      {Empty_t, Z(1), "1"},
      {Tu({Z(1), Z(2)}), Tu({Z(3)}), "[1; 2; 3]"},
      {Tu({Z(1), Tu({Z(2), Z(3)})}), Z(4), "[1; [2; 3]; 4]"},
      {Z(0), Tu({Z(1), Z(2)}), "[0; 1; 2]"},
      {Tu({}), Z(7), "[7]"},
      {Tg("t", Tu({Z(1)})), Z(2), "[t:[1]; 2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(comma_t(c.a, c.b)), c.want);
  EXPECT_EQ(str(comma_t(comma_t(Z(1), Txt("y")), Z(3))), "[1; \"y\"; 3]");
  // comma_pure_t opens nothing and drops nothing: two operands make a tuple of two, even when both
  // are empty.
  EXPECT_EQ(str(comma_pure_t(Tu({Z(1)}), Tu({Z(2)}))), "[[1]; [2]]");
  EXPECT_EQ(str(comma_pure_t(Empty_t, Empty_t)), "[_; _]");
}

// The run goes from the first element with the first name to the last element with the second. For
// a and b it therefore ends at b:4 and not at b:2. A missing name, or an end that lies before the
// start as for c and a, gives the empty tuple.
TEST(CddcommaT, CutsTheRunBetweenNames) {
  const Tabment t = Tu({Tg("a", Z(1)), Tg("b", Z(2)), Tg("c", Z(3)), Tg("b", Z(4))});
  // The names travel as tags over empty values; a real value under such a tag is refused further
  // down.
  const auto names = [](const char* x, const char* y) {
    return Tu({Tg(x, Empty_t), Tg(y, Empty_t)});
  };
  struct Case {
    Tabment names;
    std::string want;
  };
  const std::vector<Case> cases{
      {names("a", "b"), "[a:1; b:2; c:3; b:4]"},
      {names("c", "a"), "[]"},
      {names("b", "b"), "[b:2; c:3; b:4]"},
      {names("q", "b"), "[]"},
      {names("c", "c"), "[c:3]"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(cddcomma_t(t, c.names)), c.want);
  // Untagged values carry their base type name.
  EXPECT_EQ(str(cddcomma_t(Tu({Txt("x"), Z(1), Z(2)}), names("ZAHL", "ZAHL"))), "[1; 2]");
  const Tabment coll = Li(I("ZAHL"), {Z(1), Z(2)});
  // A collection is not cut but handed back as the same node.
  EXPECT_EQ(cddcomma_t(coll, names("a", "b")).node(), coll.node());
  for (const Tabment& bad :
       {Tu({Tg("a", Empty_t)}), Tu({Tg("a", Z(1)), Tg("b", Empty_t)}), Tg("a", Empty_t)})
    EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { cddcomma_t(t, bad); }), "cddcomma_t *");
}

// The kind of collection decides what a duplicate does: the list grows from 2 to 3 when 1 is added
// again, the set stays at 3 for a second 2, and the bag grows to 4. A tuple is no collection and
// is refused.
TEST(Add2T, PrependsByTheContentsRule) {
  EXPECT_EQ(str(add2_t(Z(5), Li(I("ZAHL"), {}))), "List(ZAHL){5}");
  EXPECT_EQ(str(add2_t(Z(5), Li(I("ZAHL"), {Z(1)}))), "List(ZAHL){5; 1}");
  const Tabment l = add2_t(Z(1), Li(I("ZAHL"), {Z(1), Z(2)}));
  EXPECT_EQ(str(l), "List(ZAHL){1; 1; 2}");
  EXPECT_EQ(form(l), "L3");
  const Tabment set = Tr(Set, I("ZAHL"), {Z(1), Z(2), Z(3)});
  EXPECT_EQ(form(add2_t(Z(2), set)), "T3");
  EXPECT_EQ(form(add2_t(Z(4), set)), "T4");
  EXPECT_EQ(form(add2_t(Z(2), Tr(Bag, I("ZAHL"), {Z(1), Z(2), Z(3)}))), "T4");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { add2_t(Z(1), Tu({Z(1)})); }), "add2_t");
}

// Outer and inner lists are both turned: {1; 2}, {3; 4} becomes {4; 3}, {2; 1}. A set still prints
// in ascending order but comes back held as a list, which is why its form is checked.
TEST(RevTabment, ReversesListsAtEveryDepth) {
  EXPECT_EQ(str(rev_tabment(Li(I("ZAHL"), {Z(1), Z(2), Z(3)}))), "List(ZAHL){3; 2; 1}");
  const Tabment ll =
      Li(Cs(List, I("ZAHL")), {Li(I("ZAHL"), {Z(1), Z(2)}), Li(I("ZAHL"), {Z(3), Z(4)})});
  EXPECT_EQ(str(rev_tabment(ll)), "List(List(ZAHL)){List(ZAHL){4; 3}; List(ZAHL){2; 1}}");
  const Tabment set = rev_tabment(Tr(Set, I("ZAHL"), {Z(3), Z(1), Z(2)}));
  EXPECT_EQ(str(set), "Set(ZAHL){1; 2; 3}");
  EXPECT_EQ(form(set), "L3");
  EXPECT_EQ(str(rev_tabment(Tu({Tg("a", Li(I("ZAHL"), {Z(1), Z(2)})), Z(9)}))),
            "[a:List(ZAHL){2; 1}; 9]");
}

// Tag names and the names in schemes change, the values do not: the text "preis" under the tag
// PREIS stays lower case. Only ASCII letters are raised, so the middle of GRößE keeps its letters.
TEST(RebuildUppercaseTags, NamesOnly) {
  const Tabment t =
      Tu({Tg("preis", Txt("preis")), Tg("größe", Z(1)), Li(I("preis"), {Tg("preis", W("wort"))})});
  EXPECT_EQ(str(rebuild_uppercase_tags(t)),
            "[PREIS:\"preis\"; GRößE:1; List(PREIS){PREIS:'wort'}]");
  EXPECT_EQ(str(rebuild_uppercase_tags(Al({I("a"), Cs(Set, I("ZAHL"))}, Tg("a", Z(1))))),
            "<A | Set(ZAHL)>(A:1)");
  // Tags that differ only in case merge in a set.
  const Tabment set = Tr(Set, I("a"), {Tg("a", Z(1)), Tg("A", Z(1))});
  // a:1 and A:1 are two elements until the names agree; the set then has to shrink to one, so
  // changing the names in place without rebuilding it would break its uniqueness.
  EXPECT_EQ(form(set), "T2");
  EXPECT_EQ(form(rebuild_uppercase_tags(set)), "O");
  // Schemes that do not change stay shared.
  const scheme s = Cs(List, Ts({I("ZAHL"), I("TEXT")}));
  EXPECT_EQ(rebuild_uppercase_tags(Li(s, {})).coll_scheme().node(), s.node());
  // A file's table: its lower-case name changes, the collection under it
  // stays the same node; a lower-case name deep in the last element of a
  // collection whose scheme is upper case is still found.
  const Tabment rows = Li(I("A"), {Tg("A", Z(1)), Tg("A", Z(2))});
  EXPECT_EQ(rebuild_uppercase_tags(Tg("big", rows)).tag_tbt().node(), rows.node());
  EXPECT_EQ(str(rebuild_uppercase_tags(Li(I("A"), {Tg("A", Z(1)), Tg("A", Tu({Tg("b", Z(2))}))}))),
            "List(A){A:1; A:[B:2]}");
  EXPECT_EQ(str(rebuild_uppercase_tags(Tr(Set, I("A"), {Tg("A", Z(1)), Tg("A", Tu({Tg("b", Z(2))}))}))),
            "Set(A){A:1; A:[B:2]}");
  EXPECT_EQ(str(rebuild_uppercase_tags(Empty_t)), "_");
  EXPECT_EQ(str(rebuild_uppercase_tags(Z(5))), "5");
}

// Both the tagged value and the S1 scheme are ten levels beyond the limit, and each failure
// carries the name of the walk that met it. The last check shows that 100 levels pass unharmed.
TEST(DeepData, WalksStopWithStackOverflow) {
  const Tabment deep = deep_tags(Types::max_depth + 10, Z(1));
  scheme s = I("x");
  for (int i = 0; i < Types::max_depth + 10; ++i) s = Cs(S1, s);
  on_worker_stack([&] {
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { rev_tabment(deep); }), "rev_tabment");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { rebuild_uppercase_tags(deep); }), "rebuild_uppercase_tags");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { is_unrec_comp_s("x", {}, s); }), "is_unrec_comp_s");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { colu_scheme1(1, s); }), "colu_scheme1");
    EXPECT_EQ(str(rev_tabment(deep_tags(100, Z(1)))), str(deep_tags(100, Z(1))));
  });
}

}  // namespace
