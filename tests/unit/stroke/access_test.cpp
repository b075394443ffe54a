#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "core/stroke/running_numbers.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "driver_test_util.hpp"

using namespace stroke_test;

TEST(Views, WhatEachViewKeeps) {
  Stroke::par p = injs({"A", "B", "C"});
  p.list(Syntax_util::Sum) = {"S"};
  p.rulenames = {"R"};
  const Tabment a = TI("A", 1), b = TI("B", 2), c = TI("C", 3), s = TI("S", 4), x = TI("X", 5);
  const Tabment e1 = Coll_t(S1, J("A"), Empty_c);
  const Tabment o1 = Coll_t(S1, J("A"), One_c(a));
  const Tabment set = Cl(Set, Ts({J("A"), J("X")}), {Tu({a, x})});
  const Tabment alt = Alternate_t({J("A"), J("X")}, a);
  using View = Tabment (*)(const Stroke::par&, const Tabment&);
  struct Case {
    Tabment in;
    Tabment tt, st, non, att, ast;  // at_comp_tt, at_comp_st, non_at_coll_st, at_agg_comp_tt, at_agg_comp_st
  } cases[] = {
      {Empty_t, Empty_t, Empty_t, Empty_t, Empty_t, Empty_t},
      {Tu({a, Tu({b, c})}), Tu({a, b, c}), Tu({a, b, c}), Empty_t, Tu({a, b, c}), Tu({a, b, c})},
      {Tu({a, x}), a, a, Empty_t, a, a},
      {e1, Empty_t, e1, Empty_t, Empty_t, e1},
      {o1, Empty_t, a, Empty_t, Empty_t, a},
      {set, Empty_t, Cl(Set, Ts({J("A"), J("X")}), {a}), set, Empty_t, Empty_t},
      {alt, a, a, Empty_t, alt, a},
      {Tg("X", a), Empty_t, a, Empty_t, Empty_t, a},
      {Tg("R", a), a, a, Empty_t, Empty_t, a},
      {Tu({s, a}), a, a, Empty_t, Tu({s, a}), Tu({s, a})},
  };
  const View views[] = {Stroke::at_comp_tt, Stroke::at_comp_st, Stroke::non_at_coll_st,
                        Stroke::at_agg_comp_tt, Stroke::at_agg_comp_st};
  for (const Case& k : cases) {
    const Tabment want[] = {k.tt, k.st, k.non, k.att, k.ast};
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE("view " + std::to_string(i) + " of " + show(k.in));
      expect_tbt(views[i](p, k.in), want[i]);
    }
  }
  EXPECT_TRUE(Stroke::agg_n(p, "S"));
  EXPECT_FALSE(Stroke::agg_n(p, "A"));
}

// The rebuilt tuple is the splice of its parts without empties, one part
// alone as itself, none as Empty_t, at every depth of nesting.
TEST(RebuildTuple, SplicesPartsAsTheGeneralSplice) {
  const Tabment a = TI("A", 1), b = TI("B", 2), c = TI("C", 3);
  const std::vector<std::vector<Tabment>> cases = {
      {},
      {Empty_t},
      {a},
      {a, Empty_t},
      {Tu({a, b}), c},
      {Tu({a, Empty_t}), Empty_t},
      {Tu({a, b}), Tu({c, a})},
      {Tu({a, Tu({b, c})}), a},
      {Tu({Tu({Tu({a})}), b})},
      {Cl(List, J("A"), {a}), Tu({b, c})},
  };
  for (const auto& l : cases) {
    const Tabment want = Scheme_util::elim_Tuple_t(Tuple_t(Scheme_util::elim_Empty_t2(l)));
    expect_tbt(Stroke::rebuild_tuple(l), want);
  }
}

TEST(Agg, MergesSourceIntoRunningValues) {
  Stroke::par p;
  p.list(Syntax_util::Sum) = {"s"};
  p.list(Syntax_util::Min) = {"k"};
  p.list(Syntax_util::Median) = {"m"};
  // Each target tag takes the whole source tuple; other tags are passed over.
  expect_tbt(Stroke::agg(p, Tu({TI("s", 10), TI("k", 1)}), Tu({TI("s", 5), TI("k", 3)})),
             Tu({TI("s", 15), TI("k", 1)}));
  // Every occurrence in a list is merged.
  const Tabment l = Cl(List, Ts({J("s"), J("x")}),
                       {Tu({TI("s", 1), TI("x", 0)}), Tu({TI("s", 1), TI("x", 0)}),
                        Tu({TI("s", 1), TI("x", 0)})});
  expect_tbt(Stroke::agg(p, TI("s", 10), l), TI("s", 13));
  // Collected numbers: the new ones in front (read flat; the running value
  // holds them in chunks).
  const Tabment m = Stroke::agg(p, Tg("m", Tu({I(1)})), TI("m", 2));
  ASSERT_EQ(m.kind(), tbt_kind::Tag0);
  expect_tbt(Tg("m", Stroke::numbers_flat(m.tag_tbt())), Tg("m", Tu({I(2), I(1)})));
  // Nothing of that name: unchanged.
  const Tabment t = TI("s", 10);
  expect_tbt(Stroke::agg(p, t, TI("q", 4)), t);
  // A name in both sum and max is a sum.
  p.list(Syntax_util::Max) = {"s"};
  expect_tbt(Stroke::agg(p, TI("s", 10), TI("s", 2)), TI("s", 12));
  // An aggregate name that is a base type met as a bare value.
  p.list(Syntax_util::Sum).push_back("ZAHL");
  EXPECT_EQ(test_builders::text_of_failure<Never>([&] { Stroke::agg(p, TI("ZAHL", 0), I(3)); }),
            "agg");
}

TEST(ExtractComp, SearchesOneElementAndNoAlternatives) {
  std::vector<Tabment> l;
  for (int i = 1; i <= 7; ++i) l.push_back(TI("A", i));
  // Seven elements held as a tree: its root is not its least element.
  const Tabment set = Coll_t(Set, J("A"), Types_util::tabc_map_cont([](const Tabment& x) { return x; },
                                                                   Set, Cl(List, J("A"), l).coll_contents()));
  ASSERT_EQ(set.coll_contents().kind(), tabc_kind::Tree_c);
  const Tabment root = set.coll_contents().tree().tree->elem;
  EXPECT_FALSE(generic_equal(root, TI("A", 1)));
  expect_tbt(Stroke::extract_comp_n(set, "A"), root);
  expect_tbt(Stroke::extract_comp_n(Alternate_t({J("A")}, TI("A", 1)), "A"), Empty_t);
  expect_tbt(Stroke::extract_comp_n(Tu({TI("B", 1), Tg("C", TI("A", 4))}), "A"), TI("A", 4));
}

TEST(AtAggCompStS, SchemeCounterpart) {
  Stroke::par p = injs({"A"});
  p.list(Syntax_util::Sum) = {"S"};
  const Tabment t = Tu({TI("A", 1), Tg("G", Tu({TI("S", 1), TI("B", 2)}))});
  expect_scheme(Stroke::at_agg_comp_st_s(p, t, Ts({J("A"), J("ZAHL"), J("G")})),
                Ts({J("A"), J("S")}));
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { Stroke::at_agg_comp_st_s(p, t, Mix_s); }),
            "at_agg_comp_st_s");
}

// A table of many columns restructured into its own scheme: every tag of
// every row is looked up among the target's names (by an index: looked up
// one after the other, twenty thousand columns took seconds).
TEST(Views, WideTableTakesEveryColumn) {
  constexpr int n = 20000;
  std::vector<std::string> names;
  std::vector<scheme> cols;
  for (int i = 0; i < n; ++i) {
    names.push_back("C" + std::to_string(i));
    cols.push_back(J(names.back()));
  }
  std::vector<Tabment> rows;
  for (int r = 0; r < 3; ++r) {
    std::vector<Tabment> cells;
    for (int i = 0; i < n; ++i) cells.push_back(TI(names[i], r * n + i));
    rows.push_back(Tu(std::move(cells)));
  }
  // A set is grouped by its rows' tags in one pass, a list goes through the
  // views; the rows are in ascending order either way.
  for (const collsym c : {List, Set}) {
    const Tabment r = Stroke::gib_s(Cl(c, Ts(cols), rows), Coll_s(c, Ts(cols)));
    ASSERT_EQ(r.kind(), tbt_kind::Coll_t);
    EXPECT_EQ(r.coll_sym(), c);
    const std::vector<Tabment> got = elems(r);
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_TRUE(generic_equal(got[i], rows[i])) << "row " << i;
  }
}
