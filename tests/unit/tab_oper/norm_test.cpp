/*
 * Checks the normal form of tabments as built by norm_t, normal2_t and normal3_t, together with
 * dupl_elim2, norm_frag_s and values. Tables of inputs are compared by printed text. The text does
 * not tell whether a collection holds a list, a tree or a single element, so form is compared
 * where that matters. Node comparisons show that unchanged parts are shared and not rebuilt.
 */
#include "core/tab_oper/norm.hpp"

#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using Tab_oper::norm_t;
using Tab_oper::normal2_t;
using Tab_oper::normal3_t;

// name appears only in the message of a failed comparison; want is the text that str gives for the
// result.
struct Case {
  const char* name;
  Tabment in;
  std::string want;
};

// Empty components vanish from tuples, but empty elements of a collection stay. A lone alternative
// keeps its content untouched, so [1] is not reduced to 1; inside a tuple the same kind of content
// is spliced in and cleaned, giving [1; 2; 3].
TEST(NormT, TuplesAlternatesTagsAndSchemes) {
  const Tabment a = Z(1), b = Z(2), c = Z(3);
  const std::vector<Case> cases{
      {"empty tuple", Tu({}), "_"},
      {"one component", Tu({Tu({a, b})}), "[1; 2]"},
      {"only empties", Tu({Empty_t, Empty_t}), "_"},
      {"nested with empties", Tu({a, Tu({Empty_t, b, Tu({c})})}), "[1; 2; 3]"},
      {"inner one-tuple", Tu({a, Tu({b})}), "[1; 2]"},
      {"doubly wrapped", Tu({Tu({a})}), "1"},
      {"alternate without alternatives", Al({}, a), "_"},
      {"one alternative kept as is", Al({I("A")}, Tu({a})), "[1]"},
      {"nested alternates merge", Al({I("A"), I("B")}, Al({I("C"), I("D")}, Tu({a}))),
       "<A | B | C | D>(1)"},
      {"alternate schemes normalised", Al({Ts({I("A")}), I("B")}, a), "<A | B>(1)"},
      {"tag content", Tg("n", Tu({Empty_t, a})), "n:1"},
      {"collection scheme and elements", Li(Ts({I("ZAHL"), Empty_s}), {Tu({a}), Tu({b, Empty_t})}),
       "List(ZAHL){1; 2}"},
      {"empty elements stay", Tr(Set, I("ZAHL"), {Empty_t, a}), "Set(ZAHL){_; 1}"},
      {"set elements that become equal merge", Tr(Set, I("ZAHL"), {Tu({a}), a, Tu({b, Empty_t})}),
       "Set(ZAHL){1; 2}"},
      {"one alternative inside a tuple is spliced",
       Tu({a, Al({I("A")}, Tu({Empty_t, Tu({b, Tu({c})})}))}), "[1; 2; 3]"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(norm_t(k.in)), k.want) << k.name;
}

// [1] and 1 become equal once normalised, so the set shrinks to one element and must also switch
// to the single-element form, which the printed text would not reveal.
TEST(NormT, MergedSetIsOneElement) {
  const Tabment t = norm_t(Tr(Set, I("ZAHL"), {Tu({Z(1)}), Z(1)}));
  EXPECT_EQ(form(t), "O");
}

// Input that is normal already must come back as the same node. The samples cover a plain value,
// tuple, list, set, bag, tag, alternate and nested collections, since a rebuild in any one of
// these branches would go unnoticed in the text.
TEST(NormT, ReturnsTheSameNodeWhenNothingChanges) {
  const Tabment list = Li(I("ZAHL"), {Z(1), Z(2), Z(3)});
  const std::vector<Tabment> normal{
      Z(1),
      Tu({Z(1), Txt("a")}),
      list,
      Tr(Set, I("ZAHL"), {Z(3), Z(1), Z(2)}),
      Tr(Bag, I("ZAHL"), {Z(1), Z(1)}),
      Tg("n", Tu({Z(1), list})),
      Al({I("A"), I("B")}, Tu({Z(1), Z(2)})),
      Li(Cs(Set, I("ZAHL")), {Tr(Set, I("ZAHL"), {Z(1), Z(2)}), Li(Set, I("ZAHL"), {Z(4)})}),
  };
  for (const Tabment& t : normal) EXPECT_EQ(norm_t(t).node(), t.node()) << str(t);
}

TEST(NormT, SharesUnchangedSubtrees) {
  const Tabment kept = Li(I("ZAHL"), {Z(1), Z(2)});
  const Tabment e1 = Tu({Z(5), Txt("x")});
  const Tabment r = norm_t(Tu({kept, Tg("n", Tu({Z(3)}))}));
  ASSERT_EQ(str(r), "[List(ZAHL){1; 2}; n:3]");
  EXPECT_EQ(r.tuple()[0].node(), kept.node());

  // Only the middle element changes, from [6] to 6. Its neighbours must keep their node although
  // the list around them is rebuilt.
  const Tabment l = norm_t(Li(I("X"), {e1, Tu({Z(6)}), e1}));
  ASSERT_EQ(form(l), "L3");
  EXPECT_EQ(l.coll_contents().list().elems[0].node(), e1.node());
  EXPECT_EQ(l.coll_contents().list().elems[2].node(), e1.node());
}

// The lists nested in the rows of one table: each gets the normal form of
// its own scheme, whether the row before held a list of the same scheme
// node, of another node, or of a scheme that is normal already.
TEST(NormT, NestedListsEachTakeTheNormalFormOfTheirScheme) {
  const scheme odd = Ts({I("ZAHL"), Empty_s});  // normalises to ZAHL
  const scheme normal = I("WORT");
  std::vector<Tabment> rows;
  for (int i = 0; i < 6; ++i) {
    // True for rows 2 and 5, so the inner schemes run odd, odd, normal, odd, odd, normal. That
    // gives both a repeat of the same scheme node and a switch in each direction.
    const bool w = i % 3 == 2;
    const Tabment inner = w ? Li(normal, {Txt("w")}) : Li(odd, {Tu({Z(i)})});
    rows.push_back(Tu({Tg("ID", Z(i)), inner}));
  }
  // The outer scheme announces lists of odd for all rows, yet rows 2 and 5 hold WORT lists; the
  // expected text shows that an inner list goes by its own scheme.
  const Tabment t = Li(Ts({I("ID"), Cs(List, odd)}), rows);
  EXPECT_EQ(str(norm_t(t)),
            "List([ID; List(ZAHL)]){[ID:0; List(ZAHL){0}]; [ID:1; List(ZAHL){1}]; "
            "[ID:2; List(WORT){\"w\"}]; [ID:3; List(ZAHL){3}]; [ID:4; List(ZAHL){4}]; "
            "[ID:5; List(WORT){\"w\"}]}");
  // A normal list scheme keeps its node, also right after a list whose
  // scheme changed.
  const Tabment r = norm_t(t);
  EXPECT_EQ(r.coll_contents().list().elems[2].tuple()[1].node(), rows[2].tuple()[1].node());
}

TEST(NormT, AListInATreeSymbolIsRebuiltAsATree) {
  // List contents under a set symbol take the tree form even when no
  // element changes, as every contents mapping does.
  const Tabment t = Li(Set, I("ZAHL"), {Z(2), Z(1), Z(2)});
  const Tabment r = norm_t(t);
  EXPECT_EQ(str(r), "Set(ZAHL){1; 2}");
  EXPECT_EQ(form(r), "T2");
}

// Tags, tuples and collections are each nested ten levels past Types::max_depth, so the depth has
// to be counted on all three recursive paths. The 5000 tags must stay below that limit, or the
// first call would fail.
TEST(NormT, DeepDataEndsWithStackOverflow) {
  on_worker_stack([] {
    const Tabment r = norm_t(deep_tags(5000, Tu({Z(1)})));
    int levels = 0;
    // Walks down by pointer, without recursion and without copying a level; r has to outlive p.
    const Tabment* p = &r;
    for (; p->kind() == tbt_kind::Tag0; p = &p->tag_tbt()) ++levels;
    EXPECT_EQ(levels, 5000);
    EXPECT_EQ(str(*p), "1");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>(
                  [&] { norm_t(deep_tags(Types::max_depth + 10, Z(1))); }),
              "norm_t");
    Tabment x = Z(1);
    for (int i = 0; i < Types::max_depth + 10; ++i) x = Tu({x, Empty_t});
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { norm_t(x); }), "norm_t");
    Tabment c = Z(1);
    for (int i = 0; i < Types::max_depth + 10; ++i) c = Li(I("X"), {Z(0), c});
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { norm_t(c); }), "norm_t");
    // An unnormalised part handed over by a one-alternative alternate is
    // spliced without recursion, however deep.
    Tabment y = Z(2);
    for (int i = 0; i < 50000; ++i) y = Tu({Empty_t, y});
    EXPECT_EQ(str(norm_t(Tu({Z(1), Al({I("A")}, y)}))), "[1; 2]");
  });
}

// The first element decides even when later ones differ: 1 followed by "a" gives List(ZAHL). An
// Any collection and an empty one keep the scheme they came with.
TEST(Normal2T, SchemeFromTheFirstElement) {
  const std::vector<Case> cases{
      {"list takes the first element's scheme", Li(I("MIXE"), {Z(1), Txt("a")}), "List(ZAHL){1; \"a\"}"},
      {"any keeps its scheme", Li(Any, I("MIXE"), {Z(1), Txt("a")}), "Any(MIXE){1; \"a\"}"},
      {"one element", Li(Set, I("MIXE"), {Txt("a")}), "Set(TEXT){\"a\"}"},
      {"scheme read before normalising", Li(I("X"), {Tu({Z(1)}), Tu({Z(2)})}),
       "List(ZAHL){1; 2}"},
      {"tree takes its root", Tr(Set, I("MIXE"), {Z(1), Z(2), Z(3)}), "Set(ZAHL){1; 2; 3}"},
      {"empty keeps its scheme", Li(I("MIXE"), {}), "List(MIXE){}"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(normal2_t(k.in)), k.want) << k.name;
}

TEST(Normal2T, MalformedContentsFail) {
  // Li without elements yields Empty_c contents, which are valid. A list or tree that claims to
  // have contents but holds none must therefore be built by hand with Coll_t.
  const Tabment no_elems = Coll_t(List, I("ZAHL"), List_c(clist{0, {}}));
  const Tabment no_node = Coll_t(Set, I("ZAHL"), Tree_c(ctree{0, Set, {}}));
  for (const Tabment& t : {no_elems, no_node})
    EXPECT_EQ(test_builders::text_of_failure([&] { normal2_t(t); }), "norm_t");
}

// Rows known as rows of single values pass the normaliser without a look at
// each, and come out as any other rows: the scheme from the first row, list
// contents under a set symbol made a set, tree contents under a list symbol
// made a list.
TEST(Normal2T, RowsKnownAsValueRowsNormaliseAsAnyOther) {
  const std::vector<Tabment> tables{
      Li(I("MIXE"), {Tu({Tg("A", Z(2)), Tg("B", Txt("b"))}), Tu({Tg("A", Z(1)), Tg("B", Txt("a"))})}),
      Tr(Set, I("ZAHL"), {Z(3), Z(1), Z(2)}),
      Li(Set, I("ZAHL"), {Z(2), Z(1), Z(2)}),
      Li(Bag, I("MIXE"), {Tg("A", Z(2)), Tg("A", Z(1)), Tg("A", Z(2))}),
      Tr(Set, I("MIXE"), {Tu({Z(2), Txt("x")}), Tu({Z(1), Txt("y")})}),
      Coll_t(List, I("ZAHL"), Types_util::ctree_to_tabcont(Tab_tree::list_to_ctree({Z(2), Z(1)}, Set))),
  };
  for (const Tabment& t : tables) {
    const Tabment known = Types_util::with_value_rows_known(t);
    // Without the mark, both sides of the comparisons below would take the same path and the test
    // would prove nothing.
    ASSERT_TRUE(known.coll_knows(coll_facts::value_rows)) << str(t);
    EXPECT_EQ(str(normal2_t(known)), str(normal2_t(t)));
    EXPECT_EQ(form(normal2_t(known)), form(normal2_t(t))) << str(t);
    EXPECT_EQ(str(norm_t(known)), str(norm_t(t)));
    EXPECT_EQ(form(norm_t(known)), form(norm_t(t))) << str(t);
  }
  // Rows of mixed forms are not noted.
  for (const Tabment& t : {Li(I("MIXE"), {Z(1), Txt("a")}), Li(I("MIXE"), {Tu({Z(1), Z(2)}), Z(3)}),
                           Li(I("MIXE"), {Tg("A", Z(1)), Tg("B", Z(1))}), Li(I("X"), {Tu({Z(1)}), Tu({Z(2)})})})
    EXPECT_EQ(Types_util::with_value_rows_known(t).node(), t.node()) << str(t);
}

// Empty elements are removed once, before normalising. Al({}, 5) is not empty at that moment and
// turns into an empty value only afterwards, so it stays in the result. A tuple element is spliced
// into the list: 1, _, [2; 3] becomes 1, 2, 3.
TEST(Normal3T, RemovesEmptyElementsFirst) {
  const std::vector<Case> cases{
      {"set of empty and value", Tr(Set, I("ZAHL"), {Empty_t, Z(1)}), "Set(ZAHL){1}"},
      {"list cleaned and tuples spliced", Li(I("ZAHL"), {Z(1), Empty_t, Tu({Z(2), Z(3)})}),
       "List(ZAHL){1; 2; 3}"},
      {"only empty", Li(I("ZAHL"), {Empty_t}), "List(ZAHL){}"},
      {"becoming empty later stays", Li(I("ZAHL"), {Z(1), Al({}, Z(5))}), "List(ZAHL){1; _}"},
      {"bag keeps repeated elements", Tr(Bag, I("ZAHL"), {Z(1), Empty_t, Z(1), Z(2)}),
       "Bag(ZAHL){1; 1; 2}"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(normal3_t(k.in)), k.want) << k.name;
  // The stored form must follow the number of elements left: two remain a list, while one takes
  // the single-element form.
  EXPECT_EQ(form(normal3_t(Li(I("ZAHL"), {Z(1), Empty_t, Z(2)}))), "L2");
  EXPECT_EQ(form(normal3_t(Li(I("ZAHL"), {Z(1), Empty_t}))), "O");
}

// Only neighbours are compared, so 1, 2, 1 keeps all three; equal elements have to stand side by
// side to merge. The node check proves that the first of a run survives and not a later equal one.
TEST(DuplElim2, KeepsTheFirstOfEachRunOfEqualNeighbours) {
  const Tabment first = Z(1);
  const auto r = Tab_oper::dupl_elim2({first, Z(1), Z(1)});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].node(), first.node());
  EXPECT_EQ(Tab_oper::dupl_elim2({Z(1), Z(2), Z(1)}).size(), 3u);
  EXPECT_EQ(Tab_oper::dupl_elim2({Z(1), Z(1), Z(2), Z(2), Z(3)}).size(), 3u);
  EXPECT_TRUE(Tab_oper::dupl_elim2({}).empty());
}

// S1 over a tuple moves onto its components, and an inner one-tuple is flattened along with it:
// S1([A; [B]]) becomes [S1(A); S1(B)]. Doubled S1 collapses over a plain name but stays doubled
// over Set(ZAHL).
TEST(NormFragS, OptionalTuplesAndLevels) {
  const struct {
    scheme in;
    std::string want;
  } cases[]{
      {Cs(S1, Ts({I("ZAHL"), I("TEXT")})), "[S1(ZAHL); S1(TEXT)]"},
      {Cs(S1, Cs(S1, I("ZAHL"))), "S1(ZAHL)"},
      {Cs(S1, Cs(S1, Cs(Set, I("ZAHL")))), "S1(S1(Set(ZAHL)))"},
      {Cs(Set, Cs(S1, Ts({I("A"), Ts({I("B")})}))), "Set([S1(A); S1(B)])"},
      {As({I("A"), Cs(S1, Cs(S1, I("B")))}), "<A | S1(B)>"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::norm_frag_s(k.in)), k.want) << str(k.in);
}

// One wrapper is removed per value: n:m:1 keeps the tag m, and an alternate around b:2 leaves b:2.
// Elements lose their tag while the collection scheme still says a. In the last case the nested
// tuples must be normalised away first, or the tag would lie too deep to be reached.
TEST(Values, UnwrapsOneLevelOfTagsAndAlternates) {
  const std::vector<Case> cases{
      {"one tag of two", Tg("n", Tg("m", Z(1))), "m:1"},
      {"tuple components", Tu({Tg("a", Z(1)), Al({I("A"), I("B")}, Tg("b", Z(2))), Z(3)}),
       "[1; b:2; 3]"},
      {"collection elements", Li(I("a"), {Tg("a", Z(1)), Tg("a", Z(2))}), "List(a){1; 2}"},
      {"normalised first", Tu({Tu({Tg("a", Z(1))})}), "1"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(Tab_oper::values(k.in)), k.want) << k.name;
}

}  // namespace
