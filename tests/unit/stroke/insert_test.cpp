#include <gtest/gtest.h>

#include "core/types/tab_tree.hpp"
#include "core/util/fast_ways.hpp"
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

// The case with every row left out (from the last on) that the failure
// does not need, to show a small case: same(c) tells whether c passes;
// keep(c) whether a smaller c may be tried at all.
template <class Case, class Same, class Keep>
Case fewest_rows(Case c, Same same, Keep keep) {
  for (size_t i = c.rows.size(); i-- > 0;) {
    Case smaller = c;
    smaller.rows.erase(smaller.rows.begin() + static_cast<std::ptrdiff_t>(i));
    if (keep(smaller) && !same(smaller)) c = std::move(smaller);
  }
  return c;
}
template <class Case, class Same>
Case fewest_rows(Case c, Same same) {
  return fewest_rows(std::move(c), same, [](const Case&) { return true; });
}

}  // namespace

TEST(Occupy, KeysOfSourceParts) {
  Stroke::par p = injs({"A"});
  p.list(Syntax_util::Sum) = {"S"};
  p.list(Syntax_util::Avg) = {"V"};
  p.list(Syntax_util::Median) = {"M"};
  p.list(Syntax_util::Max) = {"X"};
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
  p.list(Syntax_util::Max).push_back("S");
  expect_tbt(Stroke::occupy(p, d, src, J("S")), TI("S", 0));
  // No injected component: Empty_t.
  expect_tbt(Stroke::occupy(p, d, Tu({TI("B", 2), TI("C", 3)}), J("A")), Empty_t);
  EXPECT_EQ(test_builders::text_of_failure([&] { Stroke::occupy(p, d, src, Mix_s); }), "occu");
}

// The facts an insertion keeps of the schemes' nodes give the keys that
// occupy finds afresh, on the first call and on every later one, whatever
// the source: tags of other names, tuples, collections and alternatives
// among its components, parts made by rules, start values.
TEST(Occupy, KeptFactsGiveTheKeysFoundAfresh) {
  Stroke::par p = injs({"A", "B"});
  p.list(Syntax_util::Sum) = {"S"};
  p.rulenames = {"R"};
  const dtd d = {{"TABMENT", Empty_s}, {"R", Ts({J("A"), J("B")})}};
  const scheme open = Ts({J("A"), Coll_s(List, Ts({J("C"), J("D")}))});
  const scheme schemes[] = {
      Ts({J("A"), J("S")}),
      Ts({J("A"), J("B"), J("S")}),
      J("R"),
      Ts({J("S"), J("R")}),
      open,
      Ts({J("B"), Alternate_s({J("A"), J("Q")})}),
      Coll_s(Set, J("B")),
  };
  const Tabment sources[] = {
      Tu({TI("A", 1), TI("B", 2)}),
      Tu({TI("C", 1), TI("A", 3), TI("D", 4)}),
      Tu({TI("A", 1), Tu({TI("B", 2), TI("C", 3)})}),
      Tu({TI("A", 1), Cl(List, Ts({J("C"), J("D")}), {Tu({TI("C", 1), TI("D", 2)})})}),
      Tu({Alternate_t({J("A"), J("Q")}, TI("A", 5)), TI("B", 6)}),
      TI("A", 7),
      I(8),
  };
  Stroke::occupy_facts facts;
  for (int round = 0; round < 2; ++round)
    for (const Tabment& x : sources)
      for (size_t i = 0; i < std::size(schemes); ++i) {
        SCOPED_TRACE(show(x) + " in scheme " + std::to_string(i));
        expect_tbt(Stroke::occupy(p, d, x, schemes[i], false, &facts), Stroke::occupy(p, d, x, schemes[i]));
      }
  // Another record is not answered from the facts of the first.
  Stroke::par q = injs({"A"});
  const Tabment x = Tu({TI("A", 1), TI("S", 2)});
  expect_tbt(Stroke::occupy(q, d, x, Ts({J("A"), J("S")}), false, &facts),
             Stroke::occupy(q, d, x, Ts({J("A"), J("S")})));
}

TEST(Occupy, MembershipByInjectedParts) {
  Stroke::par p = injs({"A"});
  p.list(Syntax_util::Sum) = {"S"};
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
  p.list(Syntax_util::Sum) = {"S"};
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
  p.list(Syntax_util::Sum) = {"S"};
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
  for (const Tabment& bad : {I(1), Tu({I(1)}), Empty_t})
    EXPECT_EQ(
        test_builders::text_of_failure<Never>([&] { Stroke::ins_helper(into, Empty_t, bad); }),
        "{insert}[stroke] Assertion failure.")
        << show(bad);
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
  // Rows of cells stay the nodes they are; a collection in a row is still
  // put in order.
  const Tabment cells = Tu({TI("A", 2), TI("C", 1)});
  const Tabment nested = Tu({TI("A", 1), Tg("L", Cl(Set_minus, k, {TI("K", 1), TI("K", 2)}))});
  const Tabment rows = Cl(List, J("R"), {cells, nested});
  const auto sorted = elems(Stroke::sort_t2(p, rows));
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].node(), cells.node());
  const auto inner = elems(sorted[1].tuple()[1].tag_tbt());
  ASSERT_EQ(inner.size(), 2u);
  expect_tbt(inner[0], TI("K", 2));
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
  EXPECT_EQ(test_builders::text_of_failure<Fehler>(
                [&] { Stroke::omit_double_colls_s(Coll_s(Set, Mixe_s)); }),
            "omit_double_colls_s nicht definiert");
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
  EXPECT_EQ(
      test_builders::text_of_failure<Fehler>([&] { Stroke::add_frag_t(Alternate_t({J("a")}, a)); }),
      "add_frag_t nicht definiert");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>(
                [&] { Stroke::omit_frag_t(Alternate_t({J("a")}, a)); }),
            "omit_frag_t nicht definiert");
}

// ---- rows into a fresh set: all at once versus one by one -----------------

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>

#include "../test_builders.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"

namespace {

// Key kinds: integers, integers written with leading zeros, the same as
// text, text, floats (signed zeros, infinities and NaN among them), and a
// mix of all of them in one column.
enum class key_kind { Int, Padded_int, Padded_text, Text, Float, Mixed };

Tabment key_of(key_kind k, std::mt19937& g) {
  const auto pick = [&](int n) { return static_cast<int>(g() % static_cast<unsigned>(n)); };
  static const char* const padded[] = {"7", "07", "007", "0", "00", "-3", "-03", "12", "012", "-0"};
  static const char* const texts[] = {"", "a", "b", "ab", "B", "a ", "\xc3\xa4", "10", "9"};
  const double inf = std::numeric_limits<double>::infinity();
  const double floats[] = {-1.5, 0.0, -0.0, 2.0, 2.5, 1e300, -inf, inf,
                           std::numeric_limits<double>::quiet_NaN()};
  switch (k) {
    case key_kind::Int: return I(pick(9) - 3);
    case key_kind::Padded_int:
      return El_tab(Int_v(Strint::strint_of_string(padded[pick(std::size(padded))])));
    case key_kind::Padded_text: return El_tab(String_v(padded[pick(std::size(padded))]));
    case key_kind::Text: return El_tab(String_v(texts[pick(std::size(texts))]));
    case key_kind::Float: return F(floats[pick(std::size(floats))]);
    case key_kind::Mixed: return key_of(static_cast<key_kind>(pick(5)), g);
  }
  return I(0);
}

struct batch_case {
  collsym values;  // the collection of V in every element
  bool sum;        // S is summed per element
  std::vector<Tabment> rows;
};

scheme element_of(const batch_case& c) {
  std::vector<scheme> l = {J("A"), J("B"), Coll_s(c.values, J("V"))};
  if (c.sum) l.push_back(J("S"));
  return Ts(std::move(l));
}

// A flat row (A, B, V[, S]) or, when nested, a row that holds only A and a
// list of (B, V[, S]): the key does not fit, so the row is lengthened first.
Tabment random_row(const batch_case& c, key_kind ka, key_kind kb, bool nested, std::mt19937& g) {
  const auto part = [&](bool with_a) {
    std::vector<Tabment> l;
    if (with_a) l.push_back(Tg("A", key_of(ka, g)));
    l.push_back(Tg("B", key_of(kb, g)));
    l.push_back(g() % 4 == 0 ? Tg("V", El_tab(String_v("v"))) : TI("V", g() % 4));
    if (c.sum) l.push_back(TI("S", static_cast<int>(g() % 15) - 5));
    return Tu(std::move(l));
  };
  if (!nested) return part(true);
  std::vector<Tabment> inner;
  for (unsigned n = g() % 4; n > 0; --n) inner.push_back(part(false));
  std::vector<scheme> ps = {J("B"), J("V")};
  if (c.sum) ps.push_back(J("S"));
  return Tu({Tg("A", key_of(ka, g)), Cl(List, Ts(std::move(ps)), std::move(inner))});
}

batch_case random_case(unsigned seed) {
  std::mt19937 g(seed);
  const collsym vals[] = {List, Set, Bag};
  batch_case c{vals[g() % 3], g() % 2 == 0, {}};
  const auto ka = static_cast<key_kind>(g() % 6);
  const auto kb = static_cast<key_kind>(g() % 6);
  const bool with_nested = g() % 4 == 0;
  const unsigned n = g() % 50;
  // The first row is flat, so that the one-by-one insertion never starts
  // with a collection of rows into the fresh set.
  for (unsigned i = 0; i < n; ++i)
    c.rows.push_back(random_row(c, ka, kb, with_nested && i > 0 && g() % 6 == 0, g));
  return c;
}

Stroke::par sum_par(const batch_case& c) {
  Stroke::par p;
  if (c.sum) p.list(Syntax_util::Sum) = {"S"};
  return p;
}

dtd case_dtd(const batch_case& c) { return {{"TABMENT", Coll_s(Set, element_of(c))}}; }

Tabment source_of(const batch_case& c) {
  std::vector<scheme> l = {J("A"), J("B"), J("V")};
  if (c.sum) l.push_back(J("S"));
  return Cl(List, Ts(std::move(l)), c.rows);
}

// The insertion stage run on the whole source: rows into the fresh set.
Tabment all_at_once(const batch_case& c) {
  if (!c.sum) return Stroke::gib_s(source_of(c), Coll_s(Set, element_of(c)));
  return Stroke::stroke0(source_of(c), sum_par(c), Scheme_util::normal_dtd(case_dtd(c)));
}

// The same insertion with each row handed over on its own: a single row is
// placed into the set directly and never goes through a run of rows.
Tabment one_by_one(const batch_case& c) {
  const dtd d = Scheme_util::normal_dtd(case_dtd(c));
  Stroke::par p = sum_par(c);
  std::vector<std::string> injnames;
  for (const std::string& n : Stroke::names_rightsides(d))
    if (n != "TABMENT" && !(c.sum && n == "S")) injnames.push_back(n);
  p.injs = Stroke::inj(injnames);
  Tabment acc = Scheme_util::emptys(Scheme_util::type_n("TABMENT", d));
  for (const Tabment& row : c.rows) acc = Stroke::insert(p, d, row, acc);
  return acc;
}

// The first fault of a tree-held collection anywhere in t (heights,
// balance, count), or "". The order of a target set is that of its
// injected parts, which the placements keep; this looks at the rest.
std::string tree_faults(const Tabment& t) {
  const Tab_tree::Cmp unordered = [](const Tabment&, const Tabment&) { return 0; };
  std::string f;
  const std::function<void(const Tabment&)> go = [&](const Tabment& x) {
    if (!f.empty()) return;
    switch (x.kind()) {
      case tbt_kind::Tuple_t:
        for (const Tabment& c : x.tuple()) go(c);
        return;
      case tbt_kind::Tag0: go(x.tag_tbt()); return;
      case tbt_kind::Alternate_t: go(x.alt_tbt()); return;
      case tbt_kind::Coll_t: break;
      default: return;
    }
    const tabc& c = x.coll_contents();
    if (c.kind() == tabc_kind::One_c) go(c.one());
    if (c.kind() == tabc_kind::List_c)
      for (const Tabment& e : c.list().elems) go(e);
    if (c.kind() != tabc_kind::Tree_c) return;
    f = Tab_tree::check(c.tree().tree, unordered, false);
    if (f.empty() && Tab_tree::count(c.tree().tree) != c.tree().count) f = "count differs";
    Tab_tree::iter(go, c.tree().tree);
  };
  go(t);
  return f;
}

// The result or the failure text; both are compared.
template <class F>
std::string outcome(F&& f, Tabment& out) {
  return test_builders::result_or<std::exception>(
      [&] {
        out = f();
        return std::string();
      },
      [](const std::exception& e) { return std::string("failure: ") + e.what(); });
}

// The first collection in t that notes rows of single values while its
// rows, looked at, are not such rows (empty: none).
std::string false_notes(const Tabment& t, int depth = 0) {
  if (depth > 64) return "";
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple())
        if (std::string w = false_notes(x, depth + 1); !w.empty()) return w;
      return "";
    case tbt_kind::Tag0: return false_notes(t.tag_tbt(), depth + 1);
    case tbt_kind::Alternate_t: return false_notes(t.alt_tbt(), depth + 1);
    case tbt_kind::Coll_t: {
      if (t.coll_knows(coll_facts::value_rows) &&
          !Types_util::rows_of_single_values(Coll_t(t.coll_sym(), t.coll_scheme(), t.coll_contents())))
        return "noted as rows of single values: " + show(t);
      std::string w;
      Types_util::tabc_iter(
          [&](const Tabment& x) {
            if (w.empty()) w = false_notes(x, depth + 1);
          },
          t.coll_contents());
      return w;
    }
    default: return "";
  }
}

bool same_insertion(const batch_case& c, std::string& why) {
  Tabment a, b;
  const std::string ea = outcome([&] { return all_at_once(c); }, a);
  const std::string eb = outcome([&] { return one_by_one(c); }, b);
  if (!ea.empty() || !eb.empty()) {
    why = "at once: " + (ea.empty() ? show(a) : ea) + "\nby rows: " + (eb.empty() ? show(b) : eb);
    return ea == eb;
  }
  if (generic_compare(a, b) != 0) {
    why = "at once: " + show(a) + "\n  shape " + tree_shape(a) + "\nby rows: " + show(b) +
          "\n  shape " + tree_shape(b);
    return false;
  }
  for (const Tabment* r : {&a, &b}) {
    why = tree_faults(*r);
    if (!why.empty()) {
      why = "unsound tree (" + why + ") in " + show(*r);
      return false;
    }
    why = false_notes(*r);
    if (!why.empty()) return false;
  }
  if (!c.sum) return true;
  // The rest of the pipeline on top: ordering and the final aggregates.
  const Stroke::par p = sum_par(c);
  const Tabment full = Stroke::stroke(source_of(c), p, case_dtd(c));
  const Tabment want = Stroke::allaggs_t(p, Stroke::sort_t2(p, b));
  if (generic_compare(full, want) == 0) return true;
  why = "stroke:  " + show(full) + "\nby rows: " + show(want);
  return false;
}

}  // namespace

TEST(Insert, RowsIntoFreshSetAtOnceEqualOneByOne) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    batch_case c = random_case(seed);
    std::string why;
    if (same_insertion(c, why)) continue;
    // The first row stays a flat one (nested rows have two parts).
    c = fewest_rows(
        c, [](const batch_case& x) { std::string w; return same_insertion(x, w); },
        [](const batch_case& x) { return !x.rows.empty() && x.rows.front().tuple().size() != 2; });
    same_insertion(c, why);
    ADD_FAILURE() << "seed " << seed << " values " << static_cast<int>(c.values) << " sum "
                  << c.sum << "\nsource  " << show(source_of(c)) << "\n" << why;
  }
}

// The same with every fast way off: the rows of a run then go through the
// insertion's own batch (keys found by their hash, floats among them, and
// elements whose merged aggregate columns leave their keys as they were).
TEST(Insert, RowsIntoFreshSetAtOnceEqualOneByOneWithTheWaysOff) {
  const Fast_ways::switched_off off;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    const batch_case c = random_case(seed);
    std::string why;
    if (!same_insertion(c, why))
      ADD_FAILURE() << "seed " << seed << " values " << static_cast<int>(c.values) << " sum " << c.sum
                    << "\nsource  " << show(source_of(c)) << "\n" << why;
  }
}

// ---- grouping rows into a fresh set: the run of rows against the rows one
// by one, for elements of key parts, lists and aggregate columns, and for
// near misses (other collections, rows the grouping does not take).

namespace {

struct group_case {
  std::vector<scheme> parts;  // the element scheme's components
  std::vector<Tabment> rows;
};

const std::vector<std::string>& group_aggs() {
  static const std::vector<std::string> l = {"S", "X"};
  return l;
}

Stroke::par group_par() {
  Stroke::par p;
  p.list(Syntax_util::Sum) = {"S"};
  p.list(Syntax_util::Max) = {"X"};
  return p;
}

dtd group_dtd(const group_case& c) {
  return Scheme_util::normal_dtd({{"TABMENT", Coll_s(Set, Ts(c.parts))}});
}

Tabment group_source(const group_case& c) {
  return Cl(List, Ts({J("A"), J("B"), J("V"), J("W"), J("S"), J("X")}), c.rows);
}

group_case random_group_case(unsigned seed) {
  std::mt19937 g(seed);
  const auto pick = [&](unsigned n) { return g() % n; };
  group_case c;
  // One or two keys, one or two lists (now and then a set or bag instead),
  // now and then aggregate columns, in any order.
  c.parts.push_back(J("A"));
  const bool with_b = pick(3) == 0;
  const bool with_w = pick(2) == 0;
  if (with_b) c.parts.push_back(J("B"));
  const collsym syms[] = {List, List, List_minus, List_minus, Set, Bag};
  c.parts.push_back(Coll_s(syms[pick(6)], J("V")));
  if (with_w) c.parts.push_back(Coll_s(syms[pick(4)], J("W")));
  if (pick(2) == 0) c.parts.push_back(J("S"));
  if (pick(3) == 0) c.parts.push_back(J("X"));
  std::shuffle(c.parts.begin(), c.parts.end(), g);
  const auto ka = pick(3) == 0 ? static_cast<key_kind>(pick(6)) : key_kind::Int;
  const auto kb = static_cast<key_kind>(pick(6));
  const unsigned misses = pick(4);  // 0: every row is a plain one
  for (unsigned n = pick(40); n > 0; --n) {
    std::vector<Tabment> l;
    l.push_back(Tg("A", key_of(ka, g)));
    if (with_b) l.push_back(Tg("B", key_of(kb, g)));
    // Values may be missing or doubled; the first of a name counts.
    for (unsigned k = pick(3); k > 0; --k) l.push_back(TI("V", pick(100)));
    if (with_w && pick(2) == 0) l.push_back(TI("W", pick(100)));
    for (unsigned k = pick(3); k > 0; --k) l.push_back(TI("S", static_cast<int>(pick(9)) - 4));
    if (pick(2) == 0) l.push_back(TI("X", pick(50)));
    std::shuffle(l.begin(), l.end(), g);
    if (misses != 0 && pick(8) == 0) {
      switch (misses) {
        case 1: l.erase(l.begin()); break;           // a key may be missing
        case 2: l.push_back(TI("W", 1)); break;      // perhaps a name the target does not take
        default: l.push_back(I(7)); break;           // a part that is no tag
      }
    }
    c.rows.push_back(Tu(std::move(l)));
  }
  return c;
}

// The rows inserted one by one, each placed into the set directly.
Tabment group_one_by_one(const group_case& c) {
  const dtd d = group_dtd(c);
  Stroke::par p = group_par();
  std::vector<std::string> injnames;
  for (const std::string& n : Stroke::names_rightsides(d))
    if (n != "TABMENT" && !Stroke::mem_name(n, group_aggs())) injnames.push_back(n);
  p.injs = Stroke::inj(injnames);
  Tabment acc = Scheme_util::emptys(Scheme_util::type_n("TABMENT", d));
  for (const Tabment& row : c.rows) acc = Stroke::insert(p, d, row, acc);
  return acc;
}

// The rest of the pipeline on top of an insertion: final values, ordering
// and the aggregate numbering.
Tabment group_finish(const Tabment& inserted) { return finish_insertion(group_par(), inserted); }

bool same_grouping(const group_case& c, std::string& why) {
  Tabment a, b;
  const dtd d = group_dtd(c);
  const std::string ea = outcome([&] { return Stroke::stroke0(group_source(c), group_par(), d); }, a);
  const std::string eb = outcome([&] { return group_one_by_one(c); }, b);
  if (!ea.empty() || !eb.empty()) {
    why = "at once: " + (ea.empty() ? show(a) : ea) + "\nby rows: " + (eb.empty() ? show(b) : eb);
    return ea == eb;
  }
  if (generic_compare(a, b) != 0) {
    why = "at once: " + show(a) + "\n  shape " + tree_shape(a) + "\nby rows: " + show(b) +
          "\n  shape " + tree_shape(b);
    return false;
  }
  for (const Tabment* r : {&a, &b}) {
    why = tree_faults(*r);
    if (!why.empty()) {
      why = "unsound tree (" + why + ") in " + show(*r);
      return false;
    }
  }
  Tabment full, want;
  const std::string ef = outcome([&] { return Stroke::stroke(group_source(c), group_par(), d); }, full);
  const std::string ew = outcome([&] { return group_finish(b); }, want);
  if (ef == ew && (!ef.empty() || generic_compare(full, want) == 0)) return true;
  why = "stroke:  " + (ef.empty() ? show(full) : ef) + "\nby rows: " + (ew.empty() ? show(want) : ew);
  return false;
}

}  // namespace

// Every case of the seeds 1 to last (made by make) groups as its rows one
// by one; a case that does not is told with its fewest rows that still
// differ.
template <class Make>
void expect_grouped_as_one_by_one(unsigned last, Make make) {
  for (unsigned seed = 1; seed <= last; ++seed) {
    group_case c = make(seed);
    std::string why;
    if (same_grouping(c, why)) continue;
    c = fewest_rows(c, [](const group_case& x) { std::string w; return same_grouping(x, w); });
    same_grouping(c, why);
    ADD_FAILURE() << "seed " << seed << "\nelement " << Types_print::ppscheme(Ts(c.parts))
                  << "\nsource  " << show(group_source(c)) << "\n" << why;
  }
}

TEST(Insert, GroupedRowsEqualRowsOneByOne) { expect_grouped_as_one_by_one(600, random_group_case); }

// The same with every fast way off: the insertion's own batch, its keys of
// every kind and its elements' sums, maxima and lists merged row by row.
TEST(Insert, GroupedRowsEqualRowsOneByOneWithTheWaysOff) {
  const Fast_ways::switched_off off;
  for (unsigned seed = 1; seed <= 600; ++seed) {
    const group_case c = random_group_case(seed);
    std::string why;
    if (!same_grouping(c, why))
      ADD_FAILURE() << "seed " << seed << "\nelement " << Types_print::ppscheme(Ts(c.parts))
                    << "\nsource  " << show(group_source(c)) << "\n" << why;
  }
}

// Rows that are no rows of cells (a tag over a tuple of values, bare
// values among the parts, a column met again inside such a tuple), most of
// one shape and some of others: the grouping that reads each shape's
// merges and keys once, against the rows one by one, with every way off.
namespace {

group_case random_nested_case(unsigned seed) {
  std::mt19937 g(seed);
  const auto pick = [&](unsigned n) { return g() % n; };
  group_case c;
  const bool keyed = pick(3) != 0;
  if (keyed) c.parts.push_back(J("A"));
  if (pick(3) == 0) c.parts.push_back(Coll_s(pick(2) == 0 ? List : Set, J("W")));
  c.parts.push_back(J("S"));
  if (pick(2) == 0) c.parts.push_back(J("X"));
  std::shuffle(c.parts.begin(), c.parts.end(), g);
  const auto ka = static_cast<key_kind>(pick(6));
  const unsigned inner = 1 + pick(3);  // the values under V
  const bool s_inside = pick(2) == 0;
  for (unsigned n = pick(40); n > 0; --n) {
    const bool other = pick(6) == 0;  // a row of another shape
    std::vector<Tabment> v;
    for (unsigned k = inner + (other ? 1 : 0); k > 0; --k) v.push_back(I(static_cast<int>(pick(20)) - 5));
    if (s_inside) v.push_back(TI("S", static_cast<int>(pick(9)) - 4));
    std::vector<Tabment> l;
    l.push_back(Tg("A", key_of(ka, g)));
    l.push_back(Tg("V", Tu(std::move(v))));
    l.push_back(TI("S", static_cast<int>(pick(9)) - 4));
    if (pick(2) == 0 || !other) l.push_back(TI("X", pick(50)));
    if (pick(3) == 0) l.push_back(TI("W", pick(100)));
    if (other && pick(2) == 0) l.push_back(I(7));
    c.rows.push_back(Tu(std::move(l)));
  }
  return c;
}

}  // namespace

TEST(Insert, RowsOfNestedValuesGroupAsRowsOneByOne) {
  const Fast_ways::switched_off off;
  expect_grouped_as_one_by_one(400, random_nested_case);
}

// Tree-held contents come out rebuilt as the container operations rebuild
// them (shape included), and a list keeps its node unless an element
// changes; elements here are numbers and tuples holding an unordered set.
TEST(Ordering, RebuildsAsTheContainerOperations) {
  const Stroke::par p;
  const scheme es = Ts({J("ZAHL"), Coll_s(Set, J("ZAHL"))});
  std::mt19937 g(7);
  // Each element with its ordered form.
  std::map<const void*, Tabment> ordered;
  const auto element = [&](bool nested) {
    const Tabment n = I(static_cast<int>(g() % 20));
    if (!nested) {
      ordered[n.node()] = n;
      return n;
    }
    // A set held as a list in any order: the ordering makes it a tree.
    std::vector<Tabment> in = {I(static_cast<int>(g() % 5) + 3), I(1)};
    if (g() % 2 == 0) std::swap(in[0], in[1]);
    const Tabment inner = Cl(Set, J("ZAHL"), in);
    const Tabment t = Tu({n, inner});
    const auto same = [](const Tabment& x) { return x; };
    ordered[t.node()] =
        Tu({n, Coll_t(Set, J("ZAHL"), Types_util::tabc_map_cont(same, Set, inner.coll_contents()))});
    return t;
  };
  const auto ordered_of = [&](const Tabment& x) { return ordered.at(x.node()); };
  for (const collsym c : {Set, Set_minus, Bag, Bag_minus, AnySet, List, List_minus}) {
    for (int round = 0; round < 20; ++round) {
      const bool nested = round % 2 == 1;
      const scheme s = nested ? es : J("ZAHL");
      std::vector<Tabment> l;
      for (unsigned n = g() % 12 + 2; n > 0; --n) l.push_back(element(nested && g() % 3 != 0));
      Tabment t;
      if (c == List || c == List_minus) {
        t = Cl(c, s, l);
      } else {
        const bool set_like = c == Set || c == Set_minus;
        const ctree r = set_like ? Tab_tree::list_to_ctree(l, c) : Tab_tree::list_to_ctree_bag(l, c);
        t = Coll_t(c, s, Types_util::ctree_to_tabcont(r));
      }
      const Tabment want = Coll_t(c, s, Types_util::tabc_map_cont(ordered_of, c, t.coll_contents()));
      const Tabment got = Stroke::sort_t2(p, t);
      EXPECT_EQ(generic_compare(got, want), 0)
          << "symbol " << static_cast<int>(c) << "\ngot  " << show(got) << "\nwant " << show(want);
      if (!nested && (c == List || c == List_minus)) {
        EXPECT_EQ(got.node(), t.node());
      }
    }
  }
}

// A set whose tree has the shape that ordering builds (its elements added
// ascending) comes out with that tree itself; built in another order it is
// rebuilt in that shape.
TEST(Ordering, SetBuiltAscendingKeepsItsTree) {
  const Stroke::par p;
  std::vector<Tabment> up;
  for (int i = 1; i <= 100; ++i) up.push_back(I(i));
  std::vector<Tabment> down(up.rbegin(), up.rend());
  const ctree asc = Tab_tree::list_to_ctree(up, Set);
  const Tabment a = Coll_t(Set, J("ZAHL"), Types_util::ctree_to_tabcont(asc));
  const Tabment got_a = Stroke::sort_t2(p, a);
  EXPECT_EQ(got_a.coll_contents().tree().tree.get(), asc.tree.get());
  const Tabment d = Coll_t(Set, J("ZAHL"), Types_util::ctree_to_tabcont(Tab_tree::list_to_ctree(down, Set)));
  const Tabment got_d = Stroke::sort_t2(p, d);
  EXPECT_EQ(generic_compare(got_d, got_a), 0);
  EXPECT_NE(generic_compare(d, a), 0);  // the two shapes differ
}

// A row that already has the element scheme, inner list included, is
// placed once: its list starts empty in the key and the insertion fills
// it, so the values are not taken twice.
TEST(Occupy, RowOfTheTargetSchemeKeepsItsListOnce) {
  const scheme el = Ts({J("A"), Coll_s(List, J("B"))});
  const Tabment row = Tu({TI("A", 1), Cl(List, J("B"), {TI("B", 7), TI("B", 8)})});
  const Tabment src = Cl(List, el, {row});
  const Tabment got = Stroke::stroke(src, injs({"A", "B"}), target(Coll_s(List, el)));
  expect_tbt(got, src);
}

TEST(Insert, NestedRowsFlattenedIntoAListKeepEveryRowInOrder) {
  // Customers each with a list of orders, taken apart into one list row per
  // order; the list grows over many customers. The rows come in source
  // order, and neither the source nor a start target the caller keeps
  // change.
  const scheme order_s = Ts({J("SKU"), J("QTY")});
  std::vector<Tabment> custs;
  std::vector<std::vector<int64_t>> want;
  for (int64_t id = 1; id <= 400; ++id) {
    std::vector<Tabment> orders;
    for (int64_t j = 0; j < id % 4; ++j) {
      orders.push_back(Tu({TI("SKU", 1000 * id + j), TI("QTY", j)}));
      want.push_back({id, 1000 * id + j, j, id % 7});
    }
    custs.push_back(Tu({TI("ID", id), TI("CITY", id % 7), Cl(List, order_s, orders)}));
  }
  const Tabment src = Cl(List, Ts({J("ID"), J("CITY"), Coll_s(List, order_s)}), custs);
  const std::string src_text = show(src);
  const scheme row_s = Ts({J("ID"), J("SKU"), J("QTY"), J("CITY")});
  const auto row = [](const std::vector<int64_t>& v) {
    return Tu({TI("ID", v[0]), TI("SKU", v[1]), TI("QTY", v[2]), TI("CITY", v[3])});
  };
  const std::vector<Tabment> got = elems(Stroke::gib_s(src, Coll_s(List, row_s)));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) expect_tbt(got[i], row(want[i]));
  EXPECT_EQ(show(src), src_text);
  const Tabment start = Cl(List, row_s, {row({0, 1, 2, 3}), row({0, 4, 5, 6})});
  const std::string start_text = show(start);
  const Tabment r =
      Stroke::insert(injs({"ID", "SKU", "QTY", "CITY"}), {{"TABMENT", Coll_s(List, row_s)}}, src, start);
  const std::vector<Tabment> all = elems(r);
  ASSERT_EQ(all.size(), want.size() + 2);
  expect_tbt(all[1], row({0, 4, 5, 6}));
  expect_tbt(all.back(), row(want.back()));
  EXPECT_EQ(show(start), start_text);
}

// Rows as a reader makes them (rows of tags, whose members are handed out
// as copies of their tags) are grouped as the same rows made of plain tags
// are: under one key into a nested list, with a sum per key, and with a sum
// and no key at all (the key of the whole table). Rows of another form
// between them are met once on the way.
TEST(Insert, RowsOfTagsGroupAsPlainRows) {
  const shared_name k("K"), a("A"), b("B");
  const uint16_t names[] = {k.number(), a.number(), b.number()};
  ASSERT_NE(names[0], 0);
  std::vector<Tabment> reader_rows, plain_rows;
  for (int64_t i = 0; i < 40; ++i) {
    const int64_t kv = i % 3, av = i, bv = 100 + i % 5;
    std::vector<Tabment> cells{I(kv), I(av), I(bv)};
    reader_rows.push_back(Tag_row_moved(names, cells));
    plain_rows.push_back(Tu({TI("K", kv), TI("A", av), TI("B", bv)}));
    if (i == 17) {
      // A row of another form: no B.
      reader_rows.push_back(Tu({TI("K", 1), TI("A", 99)}));
      plain_rows.push_back(reader_rows.back());
    }
  }
  const scheme row_s = Ts({J("K"), J("A"), J("B")});
  const Tabment from_reader = Tg("T", Cl(List, row_s, reader_rows));
  const Tabment from_plain = Tg("T", Cl(List, row_s, plain_rows));
  struct Case {
    const char* what;
    Stroke::par p;
    scheme target;
  };
  Stroke::par sums = injs({"K"});
  sums.list(Syntax_util::Sum) = {"B"};
  Stroke::par no_key;
  no_key.list(Syntax_util::Sum) = {"B"};
  const Case cases[] = {
      {"key and nested list", injs({"K", "A", "B"}), Coll_s(Set, Ts({J("K"), Coll_s(List, Ts({J("A"), J("B")}))}))},
      {"sum per key", sums, Coll_s(Set, Ts({J("K"), J("B")}))},
      {"sum without key", no_key, J("B")},
  };
  // With every way off: the general insertion itself.
  const Fast_ways::switched_off general;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tabment want = Stroke::stroke(from_plain, c.p, target(c.target));
    expect_tbt(Stroke::stroke(from_reader, c.p, target(c.target)), want);
  }
}

// A group's running values are merged where they sit while the grouping
// alone holds the group: rows of tags of numbered names, a sum and a
// maximum per key (integers summed beyond 64 bits, decimals), give what the
// same rows of plain tags give. A set handed to a later insertion keeps its
// groups as they were: the groups it holds are not merged into in place.
TEST(Insert, RunningValuesMergedInPlaceStayTheGroupings) {
  const shared_name k("K"), s("S"), m("M");
  const uint16_t names[] = {k.number(), s.number(), m.number()};
  ASSERT_NE(names[1], 0);
  // Sums of integers that grow beyond 64 bits, maxima of decimals.
  const auto sum_value = [](int64_t i) -> Tabment {
    return i % 3 == 1 ? El_tab(Int_v(Strint::strint_of_string("9223372036854775000"))) : I(i);
  };
  std::vector<Tabment> reader_rows, plain_rows;
  for (int64_t i = 0; i < 60; ++i) {
    std::vector<Tabment> cells{I(i % 4), sum_value(i), F(0.5 * static_cast<double>((i * 7) % 23))};
    plain_rows.push_back(Tu({Tg("K", cells[0]), Tg("S", cells[1]), Tg("M", cells[2])}));
    reader_rows.push_back(Tag_row_moved(names, cells));
  }
  const scheme row_s = Ts({J("K"), J("S"), J("M")});
  Stroke::par p = injs({"K"});
  p.list(Syntax_util::Sum) = {"S"};
  p.list(Syntax_util::Max) = {"M"};
  const dtd d = target(Coll_s(Set, Ts({J("K"), J("S"), J("M")})));
  const Fast_ways::switched_off general;
  const Tabment want = Stroke::stroke(Tg("T", Cl(List, row_s, plain_rows)), p, d);
  expect_tbt(Stroke::stroke(Tg("T", Cl(List, row_s, reader_rows)), p, d), want);

  const std::vector<Tabment> first(reader_rows.begin(), reader_rows.begin() + 30);
  const std::vector<Tabment> second(reader_rows.begin() + 30, reader_rows.end());
  const Tabment empty = Cl(Set, Ts({J("K"), J("S"), J("M")}), {});
  const Tabment held = Stroke::insert(p, d, Cl(List, row_s, first), empty);
  const std::string held_text = show(held);
  const Tabment more = Stroke::insert(p, d, Cl(List, row_s, second), held);
  EXPECT_EQ(show(held), held_text);
  const std::vector<Tabment> plain_first(plain_rows.begin(), plain_rows.begin() + 30);
  const std::vector<Tabment> plain_second(plain_rows.begin() + 30, plain_rows.end());
  expect_tbt(more, Stroke::insert(p, d, Cl(List, row_s, plain_second),
                                  Stroke::insert(p, d, Cl(List, row_s, plain_first), empty)));
}

// ---- rows into a fresh descending set or bag: all at once versus one by one.
// A single row is placed into the collection directly, each at its place in
// the list; a run of rows is placed at once. Equal keys and keys of mixed
// kinds (whose order is not transitive) must give the same list.

namespace {

struct minus_case {
  collsym target;  // Set_minus or Bag_minus
  batch_case rows;
};

dtd minus_dtd(const minus_case& c) {
  return Scheme_util::normal_dtd({{"TABMENT", Coll_s(c.target, element_of(c.rows))}});
}

Tabment minus_at_once(const minus_case& c) {
  return Stroke::stroke0(source_of(c.rows), sum_par(c.rows), minus_dtd(c));
}

Tabment minus_one_by_one(const minus_case& c) {
  const dtd d = minus_dtd(c);
  Stroke::par p = sum_par(c.rows);
  std::vector<std::string> injnames;
  for (const std::string& n : Stroke::names_rightsides(d))
    if (n != "TABMENT" && !(c.rows.sum && n == "S")) injnames.push_back(n);
  p.injs = Stroke::inj(injnames);
  Tabment acc = Scheme_util::emptys(Scheme_util::type_n("TABMENT", d));
  for (const Tabment& row : c.rows.rows) acc = Stroke::insert(p, d, row, acc);
  return acc;
}

bool same_minus_insertion(const minus_case& c, std::string& why) {
  Tabment a, b;
  const std::string ea = outcome([&] { return minus_at_once(c); }, a);
  const std::string eb = outcome([&] { return minus_one_by_one(c); }, b);
  why = "at once: " + (ea.empty() ? show(a) : ea) + "\nby rows: " + (eb.empty() ? show(b) : eb);
  if (!ea.empty() || !eb.empty()) return ea == eb;
  return generic_compare(a, b) == 0;
}

Tabment decimal(int num, int den) { return El_tab(Ratio_v(Strint::of_int(num), Strint::of_int(den))); }
Tabment text(const char* s) { return El_tab(String_v(s)); }
Tabment word(const char* s) { return El_tab(Stringi_v(s)); }

}  // namespace

TEST(Insert, RowsIntoFreshDescendingCollectionAtOnceEqualOneByOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Key columns A and B; V numbers the rows, so that the list shows which
  // row went where.
  struct Case {
    const char* what;
    std::vector<std::pair<Tabment, Tabment>> keys;
  } cases[] = {
      {"equal integers", {{I(1), I(0)}, {I(2), I(0)}, {I(1), I(0)}, {I(1), I(1)}, {I(2), I(0)}, {I(1), I(0)}}},
      {"integers, decimals and floats of equal value",
       {{I(1), I(0)}, {decimal(3, 2), I(0)}, {F(1.0), I(0)}, {decimal(2, 2), I(0)}, {F(-0.0), I(0)},
        {I(0), I(0)}, {F(nan), I(0)}, {F(nan), I(0)}, {F(1.5), I(0)}}},
      {"texts equal but for case", {{text("a"), I(0)}, {text("B"), I(0)}, {text("A"), I(0)}, {text("b"), I(0)}}},
      {"integers against texts", {{I(10), I(0)}, {text("10"), I(0)}, {text("9"), I(0)}, {I(9), I(0)}, {I(10), I(0)}}},
      {"texts then integers", {{text("9"), I(0)}, {text("10"), I(0)}, {I(10), I(0)}, {I(9), I(0)}, {text("9"), I(0)}}},
      {"texts against words", {{text("a"), I(0)}, {word("B"), I(0)}, {word("a"), I(0)}, {text("b"), I(0)}, {word("A"), I(0)}}},
      {"kinds mixed in the second column",
       {{I(1), I(2)}, {I(1), text("2")}, {I(1), text("10")}, {I(1), I(10)}, {I(1), I(2)}}},
  };
  for (const collsym target : {Set_minus, Bag_minus})
    for (const collsym values : {List, List_minus, Set_minus, Bag_minus})
      for (const bool sum : {false, true})
        for (const Case& k : cases) {
          minus_case c{target, batch_case{values, sum, {}}};
          int v = 0;
          for (const auto& [a, b] : k.keys) {
            std::vector<Tabment> l = {Tg("A", a), Tg("B", b), TI("V", v++ % 3)};
            if (sum) l.push_back(TI("S", v));
            c.rows.rows.push_back(Tu(std::move(l)));
          }
          std::string why;
          EXPECT_TRUE(same_minus_insertion(c, why))
              << k.what << ", target " << static_cast<int>(target) << ", values " << static_cast<int>(values)
              << (sum ? ", summed" : "") << "\n" << why;
        }
  // Random rows (now and then one that is lengthened first, so that the
  // rows after it go one by one) of every key kind.
  for (unsigned seed = 1; seed <= 200; ++seed)
    for (const collsym target : {Set_minus, Bag_minus}) {
      const minus_case c{target, random_case(seed)};
      std::string why;
      EXPECT_TRUE(same_minus_insertion(c, why)) << "seed " << seed << " target " << static_cast<int>(target)
                                                << "\nsource  " << show(source_of(c.rows)) << "\n" << why;
    }
}

// ---- rows into an any-set: the run of rows against the rows one by one
// (each by an insertion of its own, which learns nothing from the rows
// before it), for keys of mixed kinds, equal keys, rows of changing forms
// and any-sets inside the groups.

namespace {

struct aset_case {
  scheme element;
  std::vector<Tabment> rows;
};

Tabment aset_source(const aset_case& c) {
  return Cl(List, Ts({J("A"), J("B"), J("V"), J("W")}), c.rows);
}

// lists: now and then a row holds a list W of its own, which the groups'
// lists of rows then hold.
aset_case random_aset_case(unsigned seed, bool lists = false) {
  std::mt19937 g(seed);
  const auto pick = [&](unsigned n) { return g() % n; };
  aset_case c;
  // The key A, perhaps with B; the groups may hold an any-set of their own.
  std::vector<scheme> parts = {J("A")};
  const bool with_b = pick(2) == 0;
  if (with_b) parts.push_back(J("B"));
  switch (pick(3)) {
    case 0: break;
    case 1: parts.push_back(Coll_s(AnySet, J("V"))); break;
    default: parts.push_back(Coll_s(List, J("V"))); break;
  }
  c.element = parts.size() == 1 ? parts.front() : Ts(std::move(parts));
  const auto ka = static_cast<key_kind>(pick(6));
  const auto kb = static_cast<key_kind>(pick(6));
  const unsigned changes = pick(3);  // 0: every row of one form
  for (unsigned n = pick(40); n > 0; --n) {
    std::vector<Tabment> l;
    l.push_back(Tg("A", key_of(ka, g)));
    if (with_b) l.push_back(Tg("B", key_of(kb, g)));
    l.push_back(TI("V", pick(4)));
    if (changes != 0 && pick(4) == 0) {
      if (changes == 1) l.push_back(TI("W", pick(3)));  // a part the target does not take
      else std::swap(l.front(), l.back());             // the same names elsewhere
    }
    if (lists && pick(3) == 0) {
      std::vector<Tabment> w;
      for (unsigned k = pick(3) + 1; k > 0; --k) w.push_back(pick(5) == 0 ? Tg("X", key_of(ka, g)) : TI("X", pick(4)));
      l.push_back(Tg("W", Cl(List, J("X"), std::move(w))));
    }
    c.rows.push_back(Tu(std::move(l)));
  }
  return c;
}

bool same_aset_insertion(const aset_case& c, std::string& why) {
  const dtd d = Scheme_util::normal_dtd({{"TABMENT", Coll_s(AnySet, c.element)}});
  Stroke::par p;
  std::vector<std::string> injnames;
  for (const std::string& n : Stroke::names_rightsides(d))
    if (n != "TABMENT") injnames.push_back(n);
  p.injs = Stroke::inj(injnames);
  const Tabment start = Scheme_util::emptys(Scheme_util::type_n("TABMENT", d));
  Tabment a, b;
  const std::string ea = outcome([&] { return Stroke::insert(p, d, aset_source(c), start); }, a);
  const std::string eb = outcome(
      [&] {
        Tabment acc = start;
        for (const Tabment& row : c.rows) acc = Stroke::insert(p, d, row, acc);
        return acc;
      },
      b);
  if (ea == eb && !ea.empty()) return true;
  if (ea == eb && generic_compare(a, b) == 0 && tree_shape(a) == tree_shape(b)) {
    // What the lists of the groups note of their rows holds.
    why = false_notes(a);
    if (why.empty()) why = false_notes(b);
    return why.empty();
  }
  why = "at once: " + (ea.empty() ? show(a) + "\n  shape " + tree_shape(a) : ea) +
        "\nby rows: " + (eb.empty() ? show(b) + "\n  shape " + tree_shape(b) : eb);
  return false;
}

}  // namespace

TEST(Insert, RowsIntoAnySetAtOnceEqualOneByOne) {
  for (unsigned seed = 1; seed <= 600; ++seed) {
    // From 401 on, rows holding lists of their own among them.
    aset_case c = random_aset_case(seed, seed > 400);
    std::string why;
    if (same_aset_insertion(c, why)) continue;
    c = fewest_rows(c, [](const aset_case& x) { std::string w; return same_aset_insertion(x, w); });
    same_aset_insertion(c, why);
    ADD_FAILURE() << "seed " << seed << "\nelement " << Types_print::ppscheme(c.element)
                  << "\nsource  " << show(aset_source(c)) << "\n" << why;
  }
}
