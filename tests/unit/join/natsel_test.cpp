// Natural selection: which elements survive at the top and in nested
// collections, how lists, bags and sets keep their survivors, the
// one-element rule, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/trace.hpp"
#include "join_builders.hpp"

namespace {

using namespace join_builders;
using namespace Gibplus;
using test_builders::schemes::M;

const scheme AB = Tuple_s({Inj("A"), Inj("B")});
const scheme BC = Tuple_s({Inj("B"), Inj("C")});

TEST(NatSel, CollectionsWithoutSharedNamesStayAsTheyAre) {
  const Tabment r = table(Set, {"A", "B"}, {{1, 2}, {3, 4}});
  const Tabment s = table(List, {"X"}, {{1}, {1}});
  EXPECT_EQ(show(natsel_t(G("R", r))), show(r));
  EXPECT_EQ(show(natsel_t(T({G("R", r), G("S", s)}))), show(T({r, s})));
  EXPECT_EQ(natsel_t(Empty_t).kind(), tbt_kind::Empty_t);
}

TEST(NatSel, TwoCollectionsSharingOneName) {
  const Tabment r = table(Set, {"A", "B"}, {{1, 10}, {2, 20}, {3, 30}, {4, 20}});
  const Tabment s = table(List, {"B", "C"}, {{20, 7}, {50, 8}, {10, 9}, {20, 6}});
  EXPECT_EQ(bare(natsel_t(T({r, s}))), "(m{(1,10),(2,20),(4,20)},l{(20,7),(10,9),(20,6)})");
  EXPECT_EQ(bare(natsel_t(T({s, r}))), "(l{(20,7),(10,9),(20,6)},m{(1,10),(2,20),(4,20)})");
  const Tabment s1 = table(List, {"B", "C"}, {{20, 7}, {50, 8}});
  const Tabment one = natsel_t(T({r, s1}));
  EXPECT_EQ(bare(one), "(m{(2,20),(4,20)},l{(20,7)})");
  EXPECT_EQ(one.tuple()[1].coll_contents().kind(), tabc_kind::One_c);
  EXPECT_EQ(one.tuple()[0].coll_contents().tree().count, 2);
  // No partner at all: both become empty, keeping symbol and scheme.
  const Tabment none = natsel_t(T({r, table(Bag, {"B"}, {{99}})}));
  EXPECT_EQ(show(none), "(m{},b{})");
  EXPECT_EQ(scheme_text(none.tuple()[1].coll_scheme()), "B");
}

TEST(NatSel, RefusesTopLevelAtoms) {
  const Tabment r = table(Set, {"A"}, {{1}});
  const std::string refusal = "Jede Komponente muss eine Kollektion sein ";
  EXPECT_EQ(fails([&] { natsel_t(T({r, Z(1)})); }), refusal);
  EXPECT_EQ(fails([&] { natsel_t(T({r, G("A", Z(1))})); }), refusal);
  EXPECT_EQ(fails([&] { natsel_t(T({r, C(S1, Inj("A"), {G("A", Z(1))})})); }), refusal);
  EXPECT_EQ(show(joincore_t(T({r, G("A", Z(1))}))), "l{<A>1}");
}

TEST(NatSel, NestedCollectionsAreSelectedInTheSurvivors) {
  const scheme s = Tuple_s({Inj("A"), M(Inj("B"))});
  const auto bs = [](std::vector<int64_t> l) {
    std::vector<Tabment> e;
    for (int64_t v : l) e.push_back(G("B", Z(v)));
    return C(Set, Inj("B"), e);
  };
  const Tabment r = C(Set, s, {T({G("A", Z(1)), bs({10, 11})}), T({G("A", Z(2)), bs({12})}),
                               T({G("A", Z(3)), bs({13, 14})})});
  const Tabment t = table(Set, {"B", "C"}, {{10, 5}, {12, 6}, {14, 7}, {15, 8}});
  EXPECT_EQ(bare(natsel_t(T({r, t}))), "(m{(1,m{10}),(2,m{12}),(3,m{14})},m{(10,5),(12,6),(14,7)})");
  // An empty nested collection stays; an S1 collection is not entered.
  const Tabment opt = C(Set, Tuple_s({Inj("B"), Coll_s(S1, Inj("D"))}),
                        {T({G("B", Z(10)), C(S1, Inj("D"), {G("D", Z(1))})}),
                         T({G("B", Z(11)), C(S1, Inj("D"), {})})});
  EXPECT_EQ(bare(natsel_t(T({opt, t}))), "(m{(10,?{1})},m{(10,5)})");
}

TEST(NatSel, OneElementCollections) {
  const Tabment t = table(Set, {"B", "C"}, {{10, 5}, {12, 6}});
  // Without a partner: the empty collection of the same symbol and scheme.
  const Tabment lone = natsel_t(T({table(List, {"A", "B"}, {{1, 99}}), t}));
  EXPECT_EQ(show(lone.tuple()[0]), "l{}");
  EXPECT_EQ(scheme_text(lone.tuple()[0].coll_scheme()), "[A; B]");
  EXPECT_EQ(bare(natsel_t(T({table(List, {"A", "B"}, {{1, 12}}), t}))), "(l{(1,12)},m{(12,6)})");
}

TEST(NatSel, ListsBagsAndSetsKeepTheirSurvivors) {
  const Tabment t = table(Set, {"B"}, {{1}, {2}});
  // A list keeps order and repetitions and carries the new count.
  const Tabment l = table(List, {"B", "X"}, {{2, 0}, {3, 0}, {1, 0}, {2, 0}});
  const Tabment sl = natsel_t(T({l, t})).tuple()[0];
  EXPECT_EQ(bare(sl), "l{(2,0),(1,0),(2,0)}");
  EXPECT_EQ(sl.coll_contents().list().count, 3);
  // A bag in tree form keeps each surviving element once.
  const Tabment b = table(Bag, {"B", "X"}, {{2, 0}, {1, 0}, {2, 0}, {3, 0}});
  const Tabment sb = natsel_t(T({b, t})).tuple()[0];
  EXPECT_EQ(bare(sb), "b{(1,0),(2,0)}");
  EXPECT_EQ(sb.coll_contents().tree().count, 2);
  // A set whose survivors become equal once their nested collections are
  // selected keeps them once.
  const scheme s = Tuple_s({Inj("X"), M(Inj("B"))});
  const auto elem = [](std::vector<int64_t> l) {
    std::vector<Tabment> e;
    for (int64_t v : l) e.push_back(G("B", Z(v)));
    return T({G("X", Z(0)), C(Set, Inj("B"), e)});
  };
  const Tabment m = C(Set, s, {elem({1, 3}), elem({1, 4}), elem({2})});
  const Tabment sm = natsel_t(T({m, t})).tuple()[0];
  EXPECT_EQ(bare(sm), "m{(0,m{1}),(0,m{2})}");
  EXPECT_EQ(sm.coll_contents().tree().count, 2);
}

TEST(NatSel, AlternatesAndMixedElementsFail) {
  const Tabment t = table(Set, {"B"}, {{1}});
  const scheme alt = Alternate_s({Inj("B"), Inj("D")});
  const Tabment withalt =
      C(Set, Tuple_s({Inj("B"), M(alt)}),
        {T({G("B", Z(1)), C(Set, alt, {Alternate_t({Inj("B"), Inj("D")}, G("B", Z(1)))})}),
         T({G("B", Z(2)), C(Set, alt, {})})});
  Trace::flush();
  EXPECT_EQ(fails([&] { natsel_t(T({withalt, t})); }), "nsel");
  const Tabment mixed = C(Set, Mixe_s, {Z(1)});
  EXPECT_EQ(fails([&] { natsel_t(T({mixed, t})); }), "narrow_s nicht definiert");
}

}  // namespace
