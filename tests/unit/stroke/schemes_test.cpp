// Intermediate schemes, top-level scheme services, restructuring into
// derived schemes, and the connection graph of tuple components.

#include "core/stroke/schemes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tab_oper/norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using names = std::vector<std::string>;
using nodes = std::vector<int64_t>;

// Runs f and gives the text of its failure. The fallback "no failure" equals none of the messages
// expected below, so it can't pass for one of them.
template <class F>
std::string fehler_of(F f) {
  return test_builders::text_of_failure(f, "no failure");
}

const scheme set_ka = Cs(Set, Ts({I("K"), I("A")}));
const scheme set_kb = Cs(Set, Ts({I("K"), I("B")}));

TEST(Schemes, IntermediateScheme) {
  // Comparing nodes instead of printed text shows that the scheme itself comes back, not a rebuilt
  // copy. A lone collection, a tuple of one and a tuple with Set(B) between the keyed sets all
  // stay as they are.
  for (const scheme& s : {set_ka, Ts({set_ka}), Ts({set_ka, Cs(Set, I("B")), set_kb})}) {
    EXPECT_EQ(Stroke::intermediate_s(s).node(), s.node()) << str(s);
  }
  // Both sets begin with K, so K is taken out once and the rests, A and B, become inner sets side
  // by side under it.
  EXPECT_EQ(str(Stroke::intermediate_s(Ts({set_ka, set_kb}))), "Set([K; [Set(A); Set(B)]])");
}

TEST(Schemes, TopLevel) {
  // The names have to cover the atomic components: B counts although it sits in an inner tuple,
  // while C inside the Set does not. In [A; B] the uncovered B alone gives false.
  EXPECT_TRUE(Stroke::is_atcomp_s({"A", "B"}, Ts({I("A"), Ts({I("B"), Cs(Set, I("C"))})})));
  EXPECT_FALSE(Stroke::is_atcomp_s({"A"}, Ts({I("A"), I("B")})));
  EXPECT_TRUE(Stroke::is_atcomp_s({}, As({I("A"), I("B")})));
  EXPECT_EQ(fehler_of([] { Stroke::is_atcomp_s({"A"}, Ts({I("A"), Mixe_s})); }), "is_atcomp_s");

  // A collection yields an empty string, so the result keeps one entry per component.
  EXPECT_EQ(Stroke::topnames_s(Ts({I("A"), Cs(Set, I("B"))})), (names{"A", ""}));
  EXPECT_EQ(Stroke::topnames_s(Empty_s), (names{""}));
  EXPECT_EQ(fehler_of([] { Stroke::topnames_s(Mix_s); }), "topnames_s");

  EXPECT_EQ(Stroke::dbname_dtd({{"TABMENT", I("DB")}, {"DB", I("ZAHL")}}), "DB");
  EXPECT_EQ(Stroke::dbname_dtd({{"TABMENT", Ts({I("A"), I("B")})}}), "");
  EXPECT_EQ(Stroke::dbname_dtd({{"X", I("DB")}}), "");
}

TEST(Schemes, HighestCollections) {
  using nl = std::vector<names>;
  const scheme opt_x = Cs(S1, I("x"));
  EXPECT_EQ(Stroke::highest_colls_s(opt_x), nl{});
  EXPECT_EQ(Stroke::highest_colls_s(Ts({I("y"), opt_x})), (nl{{"x"}}));
  // broad has no atom beside its inner sets, so it is passed over and a and b form separate
  // entries. The Bag below holds the atom a and is itself the highest, with b listed in its entry.
  const scheme broad = Cs(Set, Ts({Cs(Set, I("a")), Cs(Set, I("b"))}));
  EXPECT_EQ(Stroke::highest_colls_s(broad), (nl{{"a"}, {"b"}}));
  EXPECT_EQ(Stroke::highest_colls_s(Cs(Bag, Ts({I("a"), Cs(Set, I("b"))}))), (nl{{"a", "b"}}));
  EXPECT_EQ(fehler_of([] { Stroke::highest_colls_s(Ts({I("a"), Ts({I("b")})})); }), "highest_colls_s");
  EXPECT_EQ(fehler_of([] { Stroke::highest_colls_s(As({I("a")})); }), "highest_colls_s");

  const scheme two = Ts({I("k"), Cs(Set, I("a")), Cs(Bag, I("b"))});
  // The index counts collections, not components: 0 picks Set(a) although k stands before it. An
  // index past the last collection, here 2, leaves k alone.
  EXPECT_EQ(str(Stroke::forgetallexcepti_s(two, 0)), "[k; Set(a)]");
  EXPECT_EQ(str(Stroke::forgetallexcepti_s(two, 1)), "[k; Bag(b)]");
  EXPECT_EQ(str(Stroke::forgetallexcepti_s(two, 2)), "k");
}

TEST(Schemes, Retag) {
  const Tabment pair = Tu({Z(1), Z(2)});
  // An empty name leaves its component untagged. When the number of names differs from that of the
  // components, a single name tags the whole tuple.
  EXPECT_EQ(str(Stroke::retag1({"", "B"}, pair)), "[1; B:2]");
  EXPECT_EQ(str(Stroke::retag1({"A"}, Tu({Z(1)}))), "[A:1]");
  EXPECT_EQ(str(Stroke::retag1({"A"}, pair)), "A:[1; 2]");
  const Tabment one = Z(1);
  EXPECT_EQ(Stroke::retag1({"A", "B"}, one).node(), one.node());
  EXPECT_EQ(Stroke::retag1({""}, one).node(), one.node());
}

TEST(Schemes, ListsInsteadOfCollections) {
  EXPECT_EQ(str(Stroke::tolists_s(Cs(Bag, Cs(Set, I("A"))))), "List(List(A))");
  const scheme opt = Cs(S1, Ts({I("A"), Cs(List, I("B"))}));
  EXPECT_EQ(Stroke::tolists_s(opt).node(), opt.node());
  EXPECT_EQ(fehler_of([] { Stroke::tolists_s(Cs(Set, Mixe_s)); }), "to_lists_s");
}

TEST(Schemes, ForgettingThroughRestructuring) {
  const scheme ab = Ts({I("A"), I("B")});
  const Tabment t = Tr(Set, ab, {Tu({Tg("A", Z(1)), Tg("B", Z(1))}), Tu({Tg("A", Z(1)), Tg("B", Z(2))})});
  // Without B both rows become A:1. The set result merges them into one, the two mitdup forms give
  // a List that keeps both.
  EXPECT_EQ(str(Stroke::forgetdurchstroke_t(t, {"B"})), "Set(A){A:1}");
  EXPECT_EQ(str(Stroke::forgetmitdup_t(t, {"B"})), "List(A){A:1; A:1}");
  EXPECT_EQ(str(Stroke::projectmitdup_t(t, {"A"})), "List(A){A:1; A:1}");
  EXPECT_EQ(Stroke::names_t(t), (names{"A", "B"}));

  // Neither the order nor the repeated 2 matters, but a missing value does.
  EXPECT_TRUE(Stroke::eq_stroke(Tr(Set, I("ZAHL"), {Z(1), Z(2)}), Li(List, I("ZAHL"), {Z(2), Z(1), Z(2)})));
  EXPECT_FALSE(Stroke::eq_stroke(Tr(Set, I("ZAHL"), {Z(1), Z(2)}), Li(List, I("ZAHL"), {Z(1)})));
}

TEST(Schemes, DeepSchemesEndInStackOverflow) {
  on_worker_stack([] {
    scheme deep = I("A");
    for (int i = 0; i < 3 * Types::max_depth; ++i) deep = Cs(Bag, deep);
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { Stroke::tolists_s(deep); }),
              "tolists_s");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>(
                  [&] { Stroke::highest_colls_s(Cs(S1, deep)); }),
              "Stackoverflow");
  });
}

TEST(Schemes, ConnectionGraph) {
  using edges = std::vector<Stroke::edge>;
  EXPECT_EQ(Stroke::scheme2graph(I("A")), edges{});
  EXPECT_EQ(Stroke::scheme2graph(Ts({I("A")})), edges{});
  const scheme three = Ts({Ts({I("A"), I("B")}), Cs(Set, I("A")), Ts({I("C"), I("A")})});
  // All three components contain A, even the one inside a Set, so each pair of positions gets an
  // edge.
  EXPECT_EQ(Stroke::scheme2graph(three), (edges{{1, 2}, {0, 2}, {0, 1}}));

  const edges star{{0, 1}, {0, 2}};
  EXPECT_TRUE(Stroke::is_connected({}, star));
  EXPECT_TRUE(Stroke::is_connected({2}, star));
  // The order of the list counts: with 0 in front, 1 has no edge to the later 2. With 0 at the
  // end, 1 and 2 each have one to it.
  EXPECT_FALSE(Stroke::is_connected({0, 1, 2}, star));
  EXPECT_TRUE(Stroke::is_connected({1, 2, 0}, star));
  EXPECT_TRUE(Stroke::is_connected2(1, 0, star));

  const edges square{{0, 1}, {0, 3}, {1, 2}, {2, 3}, {0, 2}};
  // Nodes 0 and 2 share an edge and need no link between them. Nodes 1 and 3 can meet over 0 or 2:
  // the higher one is taken, and a last argument of 2 rules out node 2 and leaves 0.
  EXPECT_EQ(Stroke::connect1(0, 2, square, 4), nodes{});
  EXPECT_EQ(Stroke::connect1(1, 3, square, 4), nodes{2});
  EXPECT_EQ(Stroke::connect1(1, 3, square, 2), nodes{0});
  const edges diamond{{0, 1}, {0, 3}, {1, 2}, {2, 3}};
  EXPECT_EQ(Stroke::connect1(0, 2, diamond, 4), nodes{3});

  EXPECT_EQ(Stroke::connect1_i({1, 2, 0}, star, 3), (nodes{1, 2, 0}));
  // No edge joins 1 and 2, so node 0, which has one to both, is added and stands first.
  const nodes linked = Stroke::connect1_i({1, 2}, star, 3);
  EXPECT_EQ(linked, (nodes{0, 1, 2}));
}

TEST(Schemes, ComponentsByPosition) {
  const std::vector<scheme> l{I("A"), I("B"), I("C")};
  // The order of the positions, the repeated 2 and the 5 beyond the end make no difference: the
  // chosen components come out last one first, C before A.
  for (const nodes& p : {nodes{0, 2}, nodes{2, 0, 2}, nodes{2, 0, 5}}) {
    const std::vector<scheme> r = Stroke::proj_comps_is_ss(l, p);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(str(r[0]) + str(r[1]), "CA");
  }
  const scheme s = Ts({I("A"), I("B"), I("C")});
  // One matching name at a listed position is enough, so the unknown X does no harm. For a scheme
  // that is no tuple, as in the last case, the positions may be empty.
  EXPECT_TRUE(Stroke::is_contained({"X", "C"}, {2}, s));
  EXPECT_FALSE(Stroke::is_contained({"C"}, {0, 1}, s));
  EXPECT_FALSE(Stroke::is_contained({"A"}, {}, s));
  EXPECT_FALSE(Stroke::is_contained({}, {0, 1, 2}, s));
  EXPECT_TRUE(Stroke::is_contained({"B"}, {}, Cs(Set, I("B"))));
}

}  // namespace
