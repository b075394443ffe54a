/*
 * Checks operations that forget or keep names in schemes, remove empty and tuple layers, look for
 * components and derive the scheme of any-collections. Inputs are built with short helpers such as
 * T, C, A and I, and results are mostly compared as text printed by str, so order and brackets
 * count as well as content. Larger groups sit in tables whose loop streams a label that tells
 * which row failed. Failing calls go through fehler_text, which turns the failure into text for an
 * exact comparison. The last two tests use schemes nested 12000 deep, once on the normal stack and
 * once on a worker's.
 */
#include "core/scheme/scheme_forget.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "dtd_test_util.hpp"
#include "../test_builders.hpp"

using namespace Types;
using namespace Scheme_util;
using namespace dtd_test;

namespace {

using names_t = std::vector<std::string>;

// Fixes the second argument to a text that equals none of the messages expected below, so a call
// that does not fail cannot pass for one that did.
template <class F>
std::string fehler_text(F&& f) {
  return test_builders::text_of_failure(f, "(no failure)");
}

// ------------------------------------------------ forgetting and projecting

TEST(SchemeForget, ForgetProjectAndCollections) {
  using op_t = std::function<scheme(const scheme&, const names_t&)>;
  // The wrappers give four operations one signature, so a single table can hold them. no_coll
  // ignores the names because forget_coll_s takes just a scheme.
  const op_t forget = [](const scheme& s, const names_t& n) { return forget_s(s, n); };
  const op_t project = [](const scheme& s, const names_t& n) { return project_s(s, n); };
  const op_t mitdup = [](const scheme& s, const names_t& n) { return forgetmitdup_s(s, n); };
  const op_t no_coll = [](const scheme& s, const names_t&) { return forget_coll_s(s); };
  struct Case {
    const char* what;
    op_t op;
    scheme s;
    names_t names;
    std::string expected;
  };
  // Removing a leaf can leave a container with one member or none, and the expected texts show
  // what becomes of it. [a; b] without a is plain b, not a one-element tuple, and without both it
  // is E. Set and S1 around nothing vanish, while Any and AnySet stay as Any(E) and AnySet(E). The
  // rows with an empty name list show that this tidying also happens when no name is to be
  // forgotten.
  const std::vector<Case> cases = {
      {"one leaf left", forget, T({I("a"), I("b")}), {"a"}, "b"},
      {"all leaves gone", forget, T({I("a"), I("b")}), {"a", "b"}, "E"},
      {"set of nothing goes", forget, C(Set, I("a")), {"a"}, "E"},
      {"S1 of nothing goes", forget, C(S1, I("a")), {"a"}, "E"},
      {"any stays", forget, C(Any, I("a")), {"a"}, "Any(E)"},
      {"any-set stays", forget, C(AnySet, I("a")), {"a"}, "AnySet(E)"},
      {"alternative collapses", forget, A({I("a"), I("b"), I("c")}), {"a", "b"}, "c"},
      {"nested", forget, T({I("a"), C(Set, T({I("b"), I("c")}))}), {"b"}, "[a; Set(c)]"},
      {"repair without names: one element", forget, T({I("a")}), {}, "a"},
      {"repair without names: empty tuple", forget, T({}), {}, "E"},
      {"repair without names: bag of nothing", forget, T({I("a"), C(Bag, Empty_s), I("b")}), {},
       "[a; b]"},
      {"exact names only", forget, T({I("A"), I("a"), I("a*")}), {"a"}, "[A; a*]"},
      {"project", project, T({I("a"), C(List, I("b"))}), {"b"}, "List(b)"},
      {"project keeps any", project, T({I("a"), C(Any, I("c"))}), {"b"}, "Any(E)"},
      {"mitdup makes lists", mitdup, C(Set, T({I("a"), I("b")})), {"a"}, "List(b)"},
      {"mitdup minus symbol", mitdup, C(Bag_minus, I("a")), {}, "List(a)"},
      {"mitdup keeps top S1", mitdup, C(S1, I("a")), {"a"}, "S1(E)"},
      {"mitdup drops inner S1 of nothing", mitdup, T({I("x"), C(S1, I("a"))}), {"a"}, "x"},
      {"no collections", no_coll, T({I("a"), C(Bag, I("b")), C(S1, I("c"))}), {}, "[a; S1(c)]"},
      {"no any-collection", no_coll, C(Any, I("a")), {}, "E"},
      {"S1 over nothing kept", no_coll, C(S1, C(Set, I("a"))), {}, "S1(E)"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(c.op(c.s, c.names)), c.expected) << c.what;
}

TEST(SchemeForget, MixedSchemesFailWithTheOperationsName) {
  // Here a stands before Mixe_s, so project_s fails below although it finds its name first.
  // Neither an unknown name nor an empty name list avoids the failure.
  const scheme mixe = T({I("a"), Mixe_s});
  const scheme mix = C(Set, Mix_s);
  EXPECT_EQ(fehler_text([&] { forget_s(mixe, {"zzz"}); }), "forget_s");
  EXPECT_EQ(fehler_text([&] { forget_s(mix, {}); }), "forget_s");
  EXPECT_EQ(fehler_text([&] { project_s(mixe, {"a"}); }), "project_s");
  EXPECT_EQ(fehler_text([&] { forgetmitdup_s(mixe, {}); }), "forgetmitdup_s");
  EXPECT_EQ(fehler_text([&] { forget_coll_s(mixe); }), "forget_coll_s");
  EXPECT_EQ(fehler_text([&] { ext_n_s("a", I("ZAHL"), mix); }), "ext_n_s");
  // The text names forget_s, not forget_dtd, so a failure inside a rule carries the name of the
  // scheme operation.
  EXPECT_EQ(fehler_text([&] { forget_dtd({{"TABMENT", mixe}}, {"q"}); }), "forget_s");
}

TEST(SchemeForget, UnchangedSchemeIsShared) {
  const scheme s = T({I("a"), C(Set, T({I("b"), I("c")}))});
  // Comparing node() instead of printed text shows that the same node comes back. A rebuilt scheme
  // of equal content would fail here.
  EXPECT_EQ(forget_s(s, {"zzz"}).node(), s.node());
  // Without a the tuple has one member left and dissolves. The result is the old second component
  // itself, Set([b; c]), not a copy of it.
  const scheme f = forget_s(s, {"a"});
  EXPECT_EQ(f.node(), s.schemes()[1].node());
}

TEST(SchemeForget, ForgetDtdAndExtension) {
  // Forgetting a empties the rule of X, so the rule goes and X must then leave TABMENT too. [X; y]
  // thereby shrinks to y.
  EXPECT_EQ(str(forget_dtd({{"TABMENT", T({I("X"), I("y")})}, {"X", I("a")}}, {"a"})), "TABMENT ! y\n");
  // p holds only forgotten names, and then TABMENT holds only p.
  EXPECT_EQ(str(forget_dtd({{"TABMENT", C(Set, I("p"))}, {"p", T({I("a"), I("b")})}}, {"a", "b"})), "");
  // The counterpart: p still holds b, so its rule survives and Set(p) keeps its reference.
  EXPECT_EQ(str(forget_dtd({{"TABMENT", C(Set, I("p"))}, {"p", T({I("a"), I("b")})}}, {"a"})),
            "TABMENT ! Set(p)\np ! b\n");

  // The name is replaced by a tuple of itself and the new scheme. In a tuple this pair stays
  // nested, as [b; ZAHL] shows, and is not merged into the surrounding members.
  EXPECT_EQ(str(ext_n_s("a", I("ZAHL"), C(Set, I("a")))), "Set([a; ZAHL])");
  EXPECT_EQ(str(ext_n_s("b", I("ZAHL"), T({I("a"), I("b")}))), "[a; [b; ZAHL]]");
  EXPECT_EQ(str(ext_n_s("a", I("ZAHL"), A({I("a"), I("b")}))), "<[a; ZAHL] | b>");
}

// ------------------------------------------------ empty and tuple elimination

TEST(SchemeForget, EliminationOverSchemes) {
  const scheme x = I("x"), y = I("y"), z = I("z");
  // Four of the six members vanish: E, the set of E, the empty tuple and the empty alternative.
  // Any(E) stays, and [E; x] loses its E but keeps its brackets, so [x] is not reduced to x.
  EXPECT_EQ(str(elim_Empty_s({Empty_s, C(Set, Empty_s), C(Any, Empty_s), T({}), A({}), T({Empty_s, x})})),
            "{Any(E), [x]}");
  // This variant also opens tuples, including nested ones: [x; [y]] becomes the two entries x and
  // y.
  EXPECT_EQ(str(elim_Empty_s2({T({x, T({y})}), Empty_s})), "{x, y}");
  // One layer is removed per call. The tuple around an empty tuple yields that inner [], while the
  // empty tuple itself yields E.
  EXPECT_EQ(str(elim_Tuple_s(T({T({})}))), "[]");
  EXPECT_EQ(str(elim_Tuple_s(T({x}))), "x");
  EXPECT_EQ(str(elim_Tuple_s(T({}))), "E");
  EXPECT_EQ(str(elim_tup_s(Empty_s)), "{}");
  EXPECT_EQ(str(elim_tup_s(T({x, y}))), "{x, y}");
  EXPECT_EQ(fehler_text([&] { elim_tup_s(x); }), "elimtup_s nicht definiert");
  // The tuple is opened one level deep, so [y] stays a tuple in the result.
  EXPECT_EQ(str(elim_top_tup_s({T({x, T({y})}), z})), "{x, [y], z}");
  EXPECT_EQ(str(elim_top_alter_s(A({x, y}))), "{x, y}");
  EXPECT_EQ(str(elim_top_alter_s(Empty_s)), "{}");
  EXPECT_EQ(fehler_text([&] { elim_top_alter_s(Mixe_s); }), "elim_top_alter_s");
}

TEST(SchemeForget, EliminationOverTabments) {
  const Tabment a = zahl("1"), b = zahl("2"), x = text("x");
  EXPECT_EQ(str(elim_tup_t(Empty_t)), "{}");
  EXPECT_EQ(fehler_text([&] { elim_tup_t(a); }), "elimtup_t nicht definiert");
  const std::vector<Tabment> nested = {tup({a, tup({b})}), Empty_t};
  // elim_tup opens nested tuples at both levels here but keeps E as an entry; elim_Empty_t2 gives
  // the same list without E.
  EXPECT_EQ(str(elim_tup(nested)), "{1, 2, E}");
  EXPECT_EQ(str(elim_Empty_t2(nested)), "{1, 2}");
  // A tag directly around a tuple disappears together with the tuple, while the tag m around a
  // plain value stays.
  EXPECT_EQ(str(elim_tuptag({tag("n", tup({a, b})), tag("m", x)})), "{1, 2, m:\"x\"}");
  EXPECT_EQ(str(elim_top_tup_t(tup({a, tup({b, tup({x})})}))), "[1; 2; \"x\"]");

  // This set has an element, yet elim_Empty_t drops it below because its scheme is E. The
  // any-collection has no element and is still kept, so the scheme and the kind of collection
  // decide, not the contents.
  const Tabment full_set_of_nothing = coll(Set, Empty_s, {a});
  const Tabment any_of_nothing = coll(Any, Empty_s, {});
  EXPECT_EQ(str(elim_Empty_t({Empty_t, tup({}), full_set_of_nothing, any_of_nothing,
                              Alternate_t({I("ZAHL")}, Empty_t), tup({Empty_t, a})})),
            "{Any(E){}, [1]}");

  // Stacked tags come off down to the untagged value. A tag inside a tuple is left alone.
  EXPECT_EQ(str(elim_Tag0(tag("p", tag("q", a)))), "1");
  EXPECT_EQ(str(elim_Tag0(tup({tag("n", a)}))), "[n:1]");
  // The number of listed alternatives decides: none gives E even though a value is present, one
  // gives the bare value, and two leave the alternative as it is.
  EXPECT_EQ(str(elim_top_alter_t(Alternate_t({}, a))), "E");
  EXPECT_EQ(str(elim_top_alter_t(Alternate_t({I("ZAHL")}, a))), "1");
  EXPECT_EQ(str(elim_top_alter_t(Alternate_t({I("ZAHL"), I("TEXT")}, a))), "<{ZAHL, TEXT} 1>");
}

TEST(SchemeForget, PairAndListConversions) {
  const Tabment a = zahl("1"), b = zahl("2"), c = zahl("3");
  struct Case {
    Tabment a, b;
    std::string expected;
  };
  // A tuple contributes its direct members and another value contributes itself, so [1; [2]] with
  // 3 gives [1; [2]; 3]. When the second value is Empty_t the first comes back in its own form, 1
  // or [1]. An empty tuple is not treated that way: with 1 it gives [1], not 1.
  const std::vector<Case> cases = {
      {Empty_t, Empty_t, "E"},
      {tup({}), a, "[1]"},
      {tup({a}), tup({b}), "[1; 2]"},
      {tag("n", tup({a})), b, "[n:[1]; 2]"},
      {a, Empty_t, "1"},
      {tup({a}), Empty_t, "[1]"},
      {a, tup({b, c}), "[1; 2; 3]"},
      {tup({a, tup({b})}), c, "[1; [2]; 3]"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(pair_t(k.a, k.b)), k.expected) << k.expected;

  // The way through a list and back is not an identity: [1] becomes {1}, and a list of one turns
  // into the bare 1. Likewise Empty_t becomes a list holding E, while an empty list becomes E.
  EXPECT_EQ(str(list2tup_t(tup2list_t(tup({a})))), "1");
  EXPECT_EQ(str(tup2list_t(Empty_t)), "{E}");
  EXPECT_EQ(str(list2tup_t({})), "E");
  EXPECT_EQ(str(list2tup_t({a, b})), "[1; 2]");
}

// ------------------------------------------------------ names of a dtd

dtd abc_rules() {
  // The rules form a chain TABMENT, A, C and a shorter branch TABMENT, B, so C has two levels of
  // outer names and B has one.
  return {{"TABMENT", T({I("A"), I("B")})},
          {"A", T({I("C"), I("ZAHL")})},
          {"B", I("TEXT")},
          {"C", I("WORT")}};
}

TEST(SchemeForget, NamesOfADtd) {
  const dtd r = abc_rules();
  struct Case {
    const char* what;
    std::vector<std::string> got;
    std::string expected;
  };
  // Order and repeats are checked too. outer_tags starts with the given name and climbs, so C
  // gives C A TABMENT, while direct_outer_tags follows the order of the rules. new_names adds
  // rules whose right side consists of known names: WORT brings in C. With ZAHL also known,
  // all_names can then add A, because A holds C and ZAHL; C appears twice in that result. A rule
  // without names on its right side meets the condition trivially.
  const std::vector<Case> cases = {
      {"left_sides", left_sides(r), "TABMENT A B C"},
      {"rest_names keeps n", rest_names("x", {"x", "y"}), "x y"},
      {"outer C", outer_tags({"C"}, r), "C A TABMENT"},
      {"outer B", outer_tags({"B"}, r), "B TABMENT"},
      {"direct outer", direct_outer_tags({"C", "B"}, r), "TABMENT A"},
      {"inner C", inner_tags({"C"}, r), "WORT"},
      {"inner of base names", inner_tags({"ZAHL"}, r), "ZAHL"},
      {"direct inner of base names", direct_inner_tags({"ZAHL"}, r), ""},
      {"direct inner", direct_inner_tags({"C", "A"}, r), "C ZAHL WORT"},
      {"nur2weg C", nur2weg({"C"}, r), "B"},
      {"nur2weg B", nur2weg({"B"}, r), "A C"},
      // The rules below a kept tag stay with it.
      {"nur2weg A", nur2weg({"A"}, r), "B"},
      {"new_names", new_names({"WORT"}, r), "C WORT"},
      {"all_names", all_names({"WORT"}, r), "C C WORT"},
      {"all_names two passes", all_names({"WORT", "ZAHL"}, r), "A C C WORT ZAHL"},
      {"all_names nothing new", all_names({"BOOL"}, r), "BOOL"},
      {"empty rule always qualifies", new_names({}, {{"E0", Empty_s}, {"X", I("a")}}), "E0"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(c.got), c.expected) << c.what;
}

TEST(SchemeForget, FormatTagsInSchemes) {
  // The search goes into collections and alternatives. The names ending in a digit count as format
  // tags, while the bare _ROUND does not.
  EXPECT_TRUE(contains_format_tag_s(T({I("ZAHL"), C(Set, I("_ROUND2"))})));
  EXPECT_TRUE(contains_format_tag_s(A({I("a"), I("_APO3")})));
  EXPECT_FALSE(contains_format_tag_s(I("_ROUND")));
  // Unlike the forgetting operations, this search passes over Mixe_s and Mix_s without failing.
  EXPECT_FALSE(contains_format_tag_s(T({Mixe_s, Mix_s, Empty_s, I("a")})));
}

// --------------------------------------------- component tests against a dtd

TEST(SchemeForget, ComponentTestsAgainstADtd) {
  // With B expanded, a lies under no collection, b under one (the Set) and c under two (the Set
  // and the List). The table below rests on these depths.
  const dtd d = {{"TABMENT", T({I("a"), C(Set, I("B"))})}, {"B", T({I("b"), C(List, I("c"))})}};
  const scheme top = I("TABMENT");
  struct Case {
    const char* test;
    std::string name;
    bool expected;
  };
  // Test 2 wants as many stars as there are collections above the name: b* and c** hold, b and c*
  // do not. Test 3 accepts the plain name b under one collection, but neither a under none nor c
  // under two. Test 4 accepts b and c alike, and c* as well, since a second collection remains
  // after the star.
  const std::vector<Case> cases = {
      {"2", "a", true},   {"2", "b", false},  {"2", "b*", true},  {"2", "c*", false},
      {"2", "c**", true}, {"2", "B", false},  {"2", "B*", true},  {"3", "a", false},
      {"3", "b", true},   {"3", "c", false},  {"3", "b*", false}, {"4", "a", false},
      {"4", "b", true},   {"4", "c", true},   {"4", "c*", true},
  };
  for (const Case& c : cases) {
    const std::string t = c.test;
    // is_comp4_dtd takes the name and the dtd and returns a predicate, which is then applied to
    // top; the other two take the scheme as third argument.
    const bool got = t == "2"   ? is_comp2_dtd(c.name, d, top)
                     : t == "3" ? is_comp3_dtd(c.name, d, top)
                                : is_comp4_dtd(c.name, d)(top);
    EXPECT_EQ(got, c.expected) << "is_comp" << t << "_dtd " << c.name;
  }
  // One fitting name in the list is enough: x occurs nowhere, and b* alone makes the answer true.
  // The same holds for the variant of test 4, where a alone would fail and c succeeds.
  EXPECT_TRUE(is_comp2_dtd_names({"x", "b*"}, d, top));
  EXPECT_FALSE(is_comp2_dtd_names({"x", "b"}, d, top));
  EXPECT_TRUE(is_comp4_dtd_names({"a", "c"}, d, top));
  EXPECT_FALSE(is_comp4_dtd_names({"a", "x"}, d, top));

  // A star passes one collection; the name left empty passes no further one.
  EXPECT_FALSE(is_comp2_dtd("", {}, C(Set, Empty_s)));
  EXPECT_FALSE(is_comp2_dtd("*", {}, C(Set, C(Set, I("")))));
  EXPECT_TRUE(is_comp2_dtd("*", {}, C(Set, I(""))));

  // Mixe_s answers yes for a base type name and no for another name. Mix_s makes this test fail
  // instead, and tests 3 and 4 already fail on Mixe_s.
  EXPECT_TRUE(is_comp2_dtd("ZAHL", {}, Mixe_s));
  EXPECT_FALSE(is_comp2_dtd("a", {}, Mixe_s));
  EXPECT_FALSE(is_comp2_dtd("a", {}, Empty_s));
  EXPECT_EQ(fehler_text([] { is_comp2_dtd("a", {}, T({I("b"), Mix_s})); }), "is_comp2_dtd");
  EXPECT_EQ(fehler_text([] { is_comp3_dtd("a", {}, Mixe_s); }), "is_comp3_dtd");
  EXPECT_EQ(fehler_text([] { is_comp4_dtd("a", {})(Mixe_s); }), "is_comp4_dtd");
}

TEST(SchemeForget, CountingTopComponents) {
  // The direct a and the one in S1 count, the one in the Bag does not: 1 + 1 + 0 = 2.
  EXPECT_EQ(count_comp2("a", T({I("a"), C(S1, I("a")), C(Bag, I("a"))})), 2);
  // An alternative counts its richest branch, not the sum: the branches hold 1 and 2, so the
  // result is 2 and not 3.
  EXPECT_EQ(count_comp2("a", A({I("a"), T({I("a"), I("a")})})), 2);
  EXPECT_EQ(count_comp2("a", A({})), 0);
  EXPECT_EQ(fehler_text([] { count_comp2("a", T({Mixe_s})); }), "rec_count_comp2");
}

TEST(SchemeForget, FirstComponentsInData) {
  const Tabment x = zahl("1"), y = zahl("2");
  // The search goes through the tag m to the n inside it and returns the content without its tag.
  // The n inside m comes before the later one, hence 1.
  EXPECT_EQ(str(get_first_comp2("n", tup({tag("m", tag("n", x)), tag("n", y)}))), "1");
  // A Set is not entered, so the n after it answers. The next line shows that S1 is entered.
  EXPECT_EQ(str(get_first_comp2("n", tup({coll(Set, I("n"), {tag("n", x)}), tag("n", y)}))), "2");
  EXPECT_EQ(str(get_first_comp2("n", coll(S1, I("n"), {tag("n", x)}))), "1");
  EXPECT_EQ(str(get_first_comp2("n", Alternate_t({I("n")}, tag("n", y)))), "2");
  EXPECT_EQ(str(get_first_comp2("n", tup({x, y}))), "E");

  // The members themselves are tested, through S1 but not through a tuple or a Set. In the second
  // case n is found although it is not the first member of the list.
  EXPECT_FALSE(is_first_comp_in_list({tup({tag("n", x)})}, "n"));
  EXPECT_TRUE(is_first_comp_in_list({x, tag("n", x)}, "n"));
  EXPECT_TRUE(is_first_comp_in_list({coll(S1, I("n"), {tag("n", x)})}, "n"));
  EXPECT_FALSE(is_first_comp_in_list({coll(Set, I("n"), {tag("n", x)})}, "n"));
  EXPECT_TRUE(is_first_comp_in_list_names({tag("m", x)}, {"n", "m"}));
  EXPECT_FALSE(is_first_comp_in_list_names({tag("m", x)}, {"n"}));
}

// ------------------------------------ tuple components and list comparisons

TEST(SchemeForget, LeadingComponents) {
  const Tabment a = zahl("1"), b = zahl("2"), c = zahl("3");
  const Tabment abc = tup({a, b, c});
  // A count of 1 gives the bare component, not a tuple of one. Asking for more components than
  // there are gives E, not a shorter tuple. A value that is no tuple counts as one component.
  EXPECT_EQ(str(first_comps_of_tup_t(2, abc)), "[1; 2]");
  EXPECT_EQ(str(first_comps_of_tup_t(1, abc)), "1");
  EXPECT_EQ(str(first_comps_of_tup_t(4, abc)), "E");
  EXPECT_EQ(str(first_comps_of_tup_t(1, a)), "1");
  EXPECT_EQ(str(first_comps_of_tup_t(2, a)), "E");
  // Count 0 gives E for a filled tuple, but an empty tuple comes back as [].
  EXPECT_EQ(str(first_comps_of_tup_s(0, T({I("a"), I("b")}))), "E");
  EXPECT_EQ(str(first_comps_of_tup_s(0, T({}))), "[]");
  EXPECT_EQ(str(first_comps_of_tup_s(2, T({I("a"), I("b"), I("c")}))), "[a; b]");
  EXPECT_EQ(str(first_comps_of_tup_s(1, I("a"))), "a");
  EXPECT_EQ(str(rest_comps_of_tup(1, abc)), "{2, 3}");
  // For a plain value the two list functions complement each other: with count 1 the rest is
  // empty, with count 2 the value is in the rest and the leading part is empty.
  EXPECT_EQ(str(rest_comps_of_tup(1, a)), "{}");
  EXPECT_EQ(str(rest_comps_of_tup(2, a)), "{1}");
  EXPECT_EQ(str(first_comps_of_tup(2, a)), "{}");
  EXPECT_EQ(str(first_comps_of_tup(2, tup({a}))), "{1}");
  EXPECT_EQ(str(first_comp_of_tup_t(tup({}))), "E");
  EXPECT_EQ(str(first_comp_of_tup_t(abc)), "1");

  const std::vector<int> l = {1, 2, 3};
  // A count of 0 or less gives the whole list, and rest_comps_l(0, l) is empty. Callers cannot use
  // 0 to mean an empty leading part.
  EXPECT_EQ(first_comps_l(0, l), l);
  EXPECT_EQ(first_comps_l(-1, l), l);
  EXPECT_EQ(first_comps_l(2, l), (std::vector<int>{1, 2}));
  EXPECT_TRUE(rest_comps_l(0, l).empty());
  EXPECT_EQ(rest_comps_l(1, l), (std::vector<int>{2, 3}));
  EXPECT_TRUE(rest_comps_l(3, l).empty());
}

TEST(SchemeForget, ListComparisons) {
  // The first unequal pair decides by the order function. For {1, 3} and {1, 2} the ones are
  // equal, then 3 <= 2 is false. If one list ends first, the shorter one is the smaller.
  const auto le = le_list([](int a, int b) { return a <= b; }, [](int a, int b) { return a == b; });
  using v = std::vector<int>;
  EXPECT_TRUE(le(v{}, v{1}));
  EXPECT_TRUE(le(v{}, v{}));
  EXPECT_FALSE(le(v{1}, v{}));
  EXPECT_TRUE(le(v{1}, v{1, 2}));
  EXPECT_FALSE(le(v{1, 2}, v{1}));
  EXPECT_TRUE(le(v{1, 2}, v{1, 3}));
  EXPECT_FALSE(le(v{1, 3}, v{1, 2}));

  const auto eq = eq_list([](int a, int b) { return a == b; });
  EXPECT_TRUE(eq(v{1, 2}, v{1, 2}));
  EXPECT_FALSE(eq(v{1, 2}, v{1}));
  EXPECT_FALSE(eq(v{1, 2}, v{1, 3}));

  // The comparison is by structure, so a tuple of one element differs from the element itself.
  EXPECT_FALSE(equal_ss({T({I("x")})}, {I("x")}));
  EXPECT_TRUE(equal_ss({I("x"), C(Set, T({I("y")}))}, {I("x"), C(Set, T({I("y")}))}));
  EXPECT_FALSE(equal_ss({I("x")}, {I("x"), I("x")}));
}

// ------------------------------------------ true scheme of any-collections

TEST(SchemeForget, TrueSchemeOfAnyCollections) {
  const Tabment x = zahl("1"), y = text("t"), z = pzahl(1.5);
  struct Case {
    const char* what;
    Tabment t;
    std::string expected;
  };
  // The members' tuples are united: [ZAHL; TEXT] and [TEXT; PZAHL] add just PZAHL, since TEXT is
  // already there. Repeats within the first member stay. An empty collection yields Any([]) and
  // loses its declared scheme q, whereas inside a tuple the declared q is kept. Under AnySet a
  // List component counts as its element type.
  const std::vector<Case> cases = {
      {"union", coll(Any, Empty_s, {tup({x, y}), tup({y, z})}), "Any([ZAHL; TEXT; PZAHL])"},
      {"repeats of the first stay", coll(Any, Empty_s, {tup({x, x}), tup({x})}), "Any([ZAHL; ZAHL])"},
      {"S1 member", coll(Any, Empty_s, {coll(S1, I("ZAHL"), {x})}), "Any([ZAHL])"},
      {"empty", coll(Any, I("q"), {}), "Any([])"},
      {"any-set member", coll(AnySet, Empty_s, {tup({x, coll(List, I("TEXT"), {y})})}), "AnySet([ZAHL; TEXT])"},
      {"inside a tuple", tup({x, coll(Any, I("q"), {tup({y})})}), "[ZAHL; Any(q)]"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(true_type_t(c.t)), c.expected) << c.what;

  // The three messages belong to different steps: joining a tuple with a bare value, unwrapping a
  // Set where a List is needed, and a bare value directly under AnySet.
  EXPECT_EQ(fehler_text([&] { true_type_t(coll(Any, Empty_s, {tup({x}), x})); }),
            "{true_type_t}[Types_util] Union failed. Only Tuple_s and Coll_s(S1) expected");
  EXPECT_EQ(fehler_text([&] { true_type_t(coll(AnySet, Empty_s, {tup({x, coll(Set, I("TEXT"), {y})})})); }),
            "{true_type_t}[Types_util] Uncollecting failed. Only Coll_s(List) expected.");
  EXPECT_EQ(fehler_text([&] { true_type_t(coll(AnySet, Empty_s, {x})); }),
            "{true_type_t}[Types_util] Untupling failed. Only Tup_s expected.");
}

// ------------------------------------------------------------ deep schemes

TEST(SchemeForget, DeepSchemesEndWithStackOverflow) {
  scheme s = I("a");
  for (int i = 0; i < 12000; ++i) s = C(Set, s);
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { forget_s(s, {"a"}); }), "forget_s");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { contains_format_tag_s(s); }), "contains_format_tag_s");
  // The text names is_comp2_dtd although is_comp4_dtd was called, because the failure comes from
  // the test used inside it.
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { is_comp4_dtd("a", {})(s); }), "is_comp2_dtd");
  scheme t = I("a");
  // The nesting sits in the first member of each tuple, so these two walks go down through tuples
  // instead of collections.
  for (int i = 0; i < 12000; ++i) t = T({t, I("b")});
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { elim_Empty_s({t}); }), "elim_Empty_s");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { count_comp2("a", t); }), "count_comp2");
}

// The bound follows the thread's stack: a worker with a large stack walks
// data that the small main stack refuses.
TEST(SchemeForget, DeepSchemesOnALargeStack) {
  scheme s = I("a");
  for (int i = 0; i < 12000; ++i) s = C(Set, s);
  std::string result;
  // Forgetting and printing both run on the worker, and just the first eight characters are kept.
  // Reading result afterwards relies on the callable having finished when on_worker_stack returns.
  test_builders::on_worker_stack([&] { result = str(forget_s(s, {"b"})).substr(0, 8); });
  EXPECT_EQ(result, "Set(Set(");
}

}  // namespace
