#include <gtest/gtest.h>

#include "driver_test_util.hpp"

using namespace stroke_test;

namespace {

// Rows (K k, S s) as a List source.
Tabment rows(const std::vector<std::pair<int, int>>& l) {
  std::vector<Tabment> out;
  for (auto [k, s] : l) out.push_back(Tu({TI("K", k), TI("S", s)}));
  return Cl(List, Ts({J("K"), J("S")}), out);
}

Tabment keys(const std::vector<int>& l) {
  std::vector<Tabment> out;
  for (int k : l) out.push_back(TI("K", k));
  return Cl(List, J("K"), out);
}

dtd target(const scheme& s) { return {{"TABMENT", s}}; }

}  // namespace

TEST(Occupy, KeysOfSourceParts) {
  Stroke::par p = injs({"A"});
  p.sum = {"S"};
  p.avg = {"V"};
  p.median = {"M"};
  p.max = {"X"};
  const dtd d = target(Empty_s);
  const Tabment src = Tu({TI("A", 1), TI("B", 2)});
  struct Case {
    scheme s;
    Tabment want;
  } cases[] = {
      {Ts({J("A"), J("S")}), Tu({TI("A", 1), TI("S", 0)})},
      {J("V"), Tg("V", Tu({I(0), I(0)}))},
      {J("M"), Tg("M", Tu({}))},
      {J("X"), Tg("X", Empty_t)},
      // A collection the target does not take whole is present and empty.
      {Ts({J("A"), Coll_s(Set, J("B"))}), Tu({TI("A", 1), Coll_t(Set, J("B"), Empty_c)})},
      // The reduced part is taken as it is for MIXE.
      {Mixe_s, TI("A", 1)},
      // No component fits the injected name: it drops out of the key.
      {Ts({J("S"), Alternate_s({J("A"), J("Q")})}),
       Tu({TI("S", 0), Alternate_t({J("A"), J("Q")}, TI("A", 1))})},
  };
  for (const Case& c : cases) expect_tbt(Stroke::occupy(p, d, src, c.s), c.want);
  // The name in both sum and max starts as a sum.
  p.max.push_back("S");
  expect_tbt(Stroke::occupy(p, d, src, J("S")), TI("S", 0));
  // No injected component: Empty_t.
  expect_tbt(Stroke::occupy(p, d, Tu({TI("B", 2), TI("C", 3)}), J("A")), Empty_t);
  try {
    Stroke::occupy(p, d, src, Mix_s);
    FAIL();
  } catch (const Fehler& e) {
    EXPECT_EQ(e.text(), "occu");
  }
}

TEST(Occupy, MembershipByInjectedParts) {
  Stroke::par p = injs({"A"});
  p.sum = {"S"};
  const dtd d = target(Empty_s);
  const scheme s = Ts({J("A"), J("S")});
  const Tabment src = Tu({TI("A", 1), TI("S", 4)});
  EXPECT_FALSE(Stroke::in2(p, s, src, {}, d));
  // Elements differing only in aggregate columns both match.
  EXPECT_TRUE(Stroke::in2(p, s, src, {Tu({TI("A", 1), TI("S", 9)})}, d));
  EXPECT_TRUE(Stroke::in2(p, s, src, {Tu({TI("A", 1), TI("S", 0)})}, d));
  EXPECT_FALSE(Stroke::in2(p, s, src, {Tu({TI("A", 2), TI("S", 4)})}, d));
}

TEST(Insert, CollectionSymbolsPlaceElements) {
  Stroke::par p = injs({"K"});
  const Tabment src = keys({1, 3, 2, 3});
  struct Case {
    collsym c;
    std::vector<int> want;
  } cases[] = {
      {List, {1, 3, 2, 3}},      {List_minus, {3, 2, 3, 1}}, {Set, {1, 2, 3}},
      {Bag, {1, 2, 3, 3}},       {Set_minus, {3, 2, 1}},     {Bag_minus, {3, 3, 2, 1}},
      {S1, {1}},
  };
  for (const Case& c : cases) {
    const dtd d = target(Coll_s(c.c, J("K")));
    const Tabment r = Stroke::insert(p, d, src, Coll_t(c.c, J("K"), Empty_c));
    std::vector<Tabment> want;
    for (int k : c.want) want.push_back(TI("K", k));
    const std::vector<Tabment> got = elems(r);
    ASSERT_EQ(got.size(), want.size()) << show(r);
    for (size_t i = 0; i < want.size(); ++i) expect_tbt(got[i], want[i]);
  }
}

TEST(Insert, SetMergesEqualKeysBagKeepsThem) {
  Stroke::par p;
  p.sum = {"S"};
  const Tabment src = rows({{1, 2}, {1, 3}});
  const scheme el = Ts({J("K"), J("S")});
  const Tabment set = Stroke::stroke(src, p, target(Coll_s(Set, el)));
  expect_tbt(set, Coll_t(Set, el, One_c(Tu({TI("K", 1), TI("S", 5)}))));
  const Tabment bag = Stroke::stroke(src, p, target(Coll_s(Bag, el)));
  const auto got = elems(bag);
  ASSERT_EQ(got.size(), 2u) << show(bag);
  expect_tbt(got[0], Tu({TI("K", 1), TI("S", 2)}));
  expect_tbt(got[1], Tu({TI("K", 1), TI("S", 3)}));
}

TEST(Insert, SetMinusKeepsDescendingOrder) {
  // Without the ordering stage: the insertion itself keeps the order.
  const Tabment r = Stroke::gib_s(keys({1, 3, 2}), Coll_s(Set_minus, J("K")));
  expect_tbt(r, Cl(Set_minus, J("K"), {TI("K", 3), TI("K", 2), TI("K", 1)}));
  // Parts with equal keys both stay in a Bag_minus.
  const Tabment b = Stroke::gib_s(Cl(List, Ts({J("K"), J("N")}),
                                     {Tu({TI("K", 2), TI("N", 1)}), Tu({TI("K", 2), TI("N", 2)})}),
                                  Coll_s(Bag_minus, J("K")));
  expect_tbt(b, Cl(Bag_minus, J("K"), {TI("K", 2), TI("K", 2)}));
}

TEST(Insert, OptionalLevelTakesOneElement) {
  Stroke::par p = injs({"K"});
  p.sum = {"S"};
  const scheme el = Ts({J("K"), J("S")});
  const dtd d = target(Coll_s(S1, el));
  const Tabment start = Coll_t(S1, el, Empty_c);
  // Other injected parts: dropped; the same: merged.
  expect_tbt(Stroke::insert(p, d, rows({{1, 2}, {2, 5}}), start),
             Coll_t(S1, el, One_c(Tu({TI("K", 1), TI("S", 2)}))));
  expect_tbt(Stroke::insert(p, d, rows({{1, 2}, {1, 5}}), start),
             Coll_t(S1, el, One_c(Tu({TI("K", 1), TI("S", 7)}))));
}

TEST(Insert, AnyKeepsRestAndAnySetGroups) {
  // Any: every source part is its own element, newest first, with its rest.
  const scheme ks = J("K");
  const Tabment any = Stroke::gib_s(rows({{1, 2}, {1, 3}}), Coll_s(Any, ks));
  const auto a = elems(any);
  ASSERT_EQ(a.size(), 2u) << show(any);
  expect_tbt(a[0], Tu({TI("K", 1), TI("S", 3)}));
  // AnySet: parts that agree in what the target takes share an element.
  const Tabment aset = Stroke::gib_s(rows({{1, 2}, {1, 3}, {2, 4}}), Coll_s(AnySet, ks));
  EXPECT_EQ(elems(aset).size(), 2u) << show(aset);
}

TEST(Insert, HelperRefusesBrokenPair) {
  const auto into = [](const Tabment& e) { return e; };
  for (const Tabment& bad : {I(1), Tu({I(1)}), Empty_t}) {
    try {
      Stroke::ins_helper(into, Empty_t, bad);
      FAIL() << show(bad);
    } catch (const Never& e) {
      EXPECT_EQ(e.text(), "{insert}[stroke] Assertion failure.");
    }
  }
  expect_tbt(Stroke::ins_helper(into, TI("R", 1), Tu({Empty_t, TI("K", 1)})),
             Tu({TI("K", 1), Cl(List, J("R"), {TI("R", 1)})}));
}

TEST(Insert, SourceCollectionTakenWholeIsOneValue) {
  const scheme inner = Coll_s(List, J("V"));
  Stroke::par p;
  p.injs = {inner};
  const Tabment v = Cl(List, J("V"), {TI("V", 1), TI("V", 2)});
  const Tabment r = Stroke::insert(p, target(Coll_s(Set, inner)), v, Coll_t(Set, inner, Empty_c));
  expect_tbt(r, Coll_t(Set, inner, One_c(v)));
}

TEST(Lengthen, PushesOuterValuesIntoElements) {
  Stroke::par p = injs({"A", "B", "C"});
  const scheme bc = Ts({J("B"), J("C")});
  const Tabment x =
      Tu({TI("A", 7), Cl(List, bc, {Tu({TI("B", 1), TI("C", 2)}), Tu({TI("B", 3), TI("C", 4)})})});
  expect_tbt(Stroke::lengthen(p, x),
             Cl(List, bc,
                {Tu({TI("A", 7), TI("B", 1), TI("C", 2)}), Tu({TI("A", 7), TI("B", 3), TI("C", 4)})}));
  // Nothing nested: nothing left, and the insertion leaves its target alone.
  EXPECT_TRUE(Stroke::empty_s1(Stroke::lengthen(p, Tu({TI("A", 7), TI("B", 1)}))));
  const Tabment e1 = Coll_t(S1, J("A"), Empty_c);
  EXPECT_TRUE(Stroke::empty_s1(Tu({e1, e1})));
  EXPECT_TRUE(Stroke::empty_s1(Tu({})));
  EXPECT_FALSE(Stroke::empty_s1(Coll_t(List, J("A"), Empty_c)));
}

TEST(Ordering, BySymbol) {
  Stroke::par p;
  const scheme k = J("K");
  const std::vector<Tabment> l = {TI("K", 2), TI("K", 1), TI("K", 3)};
  struct Case {
    collsym c;
    std::vector<int> want;
  } cases[] = {{Set, {1, 2, 3}}, {AnySet, {1, 2, 3}}, {Set_minus, {3, 2, 1}},
               {List, {2, 1, 3}}, {List_minus, {2, 1, 3}}, {S1, {2}}};
  for (const Case& c : cases) {
    const Tabment r = Stroke::sort_t2(p, Cl(c.c, k, l));
    std::vector<Tabment> want;
    for (int x : c.want) want.push_back(TI("K", x));
    const auto got = elems(r);
    ASSERT_EQ(got.size(), want.size()) << show(r);
    for (size_t i = 0; i < want.size(); ++i) expect_tbt(got[i], want[i]);
  }
  // A tag named in the record's injections is left as it is.
  p.injs = {J("G")};
  const Tabment g = Tg("G", Cl(Set_minus, k, {TI("K", 1), TI("K", 2)}));
  EXPECT_EQ(Stroke::sort_t2(p, g).node(), g.node());
}

TEST(Levels, CombiningAndMovingOptionalLevels) {
  EXPECT_EQ(Stroke::best_c(Set, Bag), List);
  EXPECT_EQ(Stroke::best_c(S1, Bag), Bag);
  EXPECT_EQ(Stroke::best_c(Set, Set), Set);
  const scheme a = J("a"), b = J("b"), c = J("c");
  struct Case {
    scheme in, want;
  } doubles[] = {
      {Coll_s(Set, Coll_s(Set, Ts({a, b}))), Coll_s(Set, Ts({a, b}))},
      {Coll_s(Set, Coll_s(Bag, Ts({a, b}))), Coll_s(List, Ts({a, b}))},
      {Coll_s(Set, Coll_s(S1, a)), Coll_s(Set, a)},
      {Coll_s(Set, Ts({Coll_s(List, a), Coll_s(List, b)})), Ts({Coll_s(List, a), Coll_s(List, b)})},
      {Coll_s(Bag, Empty_s), Empty_s},
  };
  for (const Case& x : doubles) expect_scheme(Stroke::omit_double_colls_s(x.in), x.want);
  expect_scheme(Stroke::add_frag_s(Ts({a, Ts({b, Coll_s(List, c)})})),
                Ts({Coll_s(S1, a), Ts({Coll_s(S1, b), Coll_s(List, c)})}));
  expect_scheme(Stroke::omit_frag_s(Coll_s(S1, Ts({a, Coll_s(List, c)}))),
                Ts({Coll_s(S1, a), Coll_s(List, c)}));
  expect_scheme(Stroke::omit_frag_s(Coll_s(S1, Coll_s(S1, Ts({a, b})))), Coll_s(S1, Ts({a, b})));
  const auto tops =
      Stroke::top_colls_s(Ts({a, Coll_s(S1, Coll_s(List, b)), Coll_s(Set, c)}));
  ASSERT_EQ(tops.size(), 2u);
  expect_scheme(tops[0], b);
  expect_scheme(tops[1], c);
  EXPECT_THROW(Stroke::omit_double_colls_s(Coll_s(Set, Mixe_s)), Fehler);
}

TEST(Insert, LongListsAreExtendedWithoutTouchingTheCallersValues) {
  // Many values per key go through the cheap append; the result lists hold
  // every value in source order, and neither source nor start target change.
  std::vector<Tabment> l;
  for (int i = 0; i < 300; ++i) l.push_back(Tu({TI("K", i % 3), TI("V", i)}));
  const Tabment src = Cl(List, Ts({J("K"), J("V")}), l);
  const std::string src_text = show(src);
  const scheme el = Ts({J("K"), Coll_s(List, J("V"))});
  const Tabment r = Stroke::gib_s(src, Coll_s(Set, el));
  const auto groups = elems(r);
  ASSERT_EQ(groups.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const auto vs = elems(groups[static_cast<size_t>(k)].tuple()[1]);
    ASSERT_EQ(vs.size(), 100u);
    for (int j = 0; j < 100; ++j) expect_tbt(vs[static_cast<size_t>(j)], TI("V", 3 * j + k));
  }
  EXPECT_EQ(show(src), src_text);
  // A start target that already holds a list keeps it.
  Stroke::par p = injs({"V"});
  const Tabment start = Cl(List, J("V"), {TI("V", -1), TI("V", -2)});
  const std::string start_text = show(start);
  const Tabment r2 =
      Stroke::insert(p, {{"TABMENT", Coll_s(List, J("V"))}}, Cl(List, J("V"), {TI("V", 1), TI("V", 2)}), start);
  EXPECT_EQ(elems(r2).size(), 4u);
  EXPECT_EQ(show(start), start_text);
}

TEST(Levels, OptionalLevelsOfData) {
  const Tabment a = TI("a", 1), b = TI("b", 2);
  const Tabment oa = Coll_t(S1, J("a"), One_c(a)), ob = Coll_t(S1, J("b"), One_c(b));
  expect_tbt(Stroke::add_frag_t(Tu({a, Tu({b})})), Tu({oa, Tu({ob})}));
  expect_tbt(Stroke::add_frag_t(I(3)), Coll_t(S1, J("ZAHL"), One_c(I(3))));
  // An optional tuple hands its optional level down to its fields.
  expect_tbt(Stroke::omit_frag_t(Coll_t(S1, Ts({J("a"), J("b")}), One_c(Tu({a, b})))), Tu({oa, ob}));
  EXPECT_THROW(Stroke::add_frag_t(Alternate_t({J("a")}, a)), Fehler);
  EXPECT_THROW(Stroke::omit_frag_t(Alternate_t({J("a")}, a)), Fehler);
}
