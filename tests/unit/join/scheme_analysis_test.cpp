// The scheme analyses of the join: component pairs, narrow parts, keys and
// aggregate splits, paths, components and single keys, connected hulls,
// separation and the name lists of narrow parts, and the scheme side of
// the merge on a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/util/trace.hpp"
#include "join_builders.hpp"

namespace {

using namespace join_builders;
using namespace Gibplus;
using namespace test_builders::schemes;

// These sit at namespace scope, so the captureless lambdas below can name them; schemes built
// inside a test body need a capture.
const scheme a = I("a"), b = I("b"), c = I("c"), k = I("k"), o = I("o"), x = I("x"), y = I("y");
// Prints as List(...), next to M, which prints as Set(...), and Q, which prints as S1(...).
scheme L(const scheme& e) { return C(List, e); }

// The lines f writes through the trace, and the failure it raises.
template <class F>
std::pair<std::string, std::string> traced(F&& f) {
  // Takes Velk::Exn only; tests below that expect Velk::Failure or Velk::Invalid_argument go
  // through text_of_failure instead.
  const test_builders::Printed_failure p = test_builders::printed_failure<Velk::Exn>(f);
  return {p.printed, p.failure};
}

TEST(ComponentPairs, SharedNamesOfTupleComponents) {
  // A lone collection is no tuple, so there is nothing to pair. In the next case a triple reads
  // (first position, second position, shared names), positions counted from 0.
  EXPECT_EQ(trips_text(trips0i(M(T({a, b})))), "");
  EXPECT_EQ(trips_text(trips0i(T({M(T({a, b})), M(T({b, c})), M(T({c, a}))}))),
            "(0,1,[b]) (0,2,[a]) (1,2,[c])");
  // At any depth; a name twice in the first component once, at its last place.
  EXPECT_EQ(trips_text(trips0i(T({M(T({a, M(b)})), M(T({b, c}))}))), "(0,1,[b])");
  // Keeping a at its first place would give [a,b] instead.
  EXPECT_EQ(trips_text(trips0i(T({M(T({a, b, a})), M(T({b, a}))}))), "(0,1,[b,a])");
  // A component that branches puts its leading element name in front.
  const scheme wide = M(T({x, M(a), M(b)}));
  // Only a is shared; x is added because wide branches into Set(a) and Set(b), although the other
  // component has no x. The next case shows that the side on which wide stands makes no
  // difference.
  EXPECT_EQ(trips_text(tripsi(T({wide, M(T({a, c}))}))), "(0,1,[x,a])");
  EXPECT_EQ(trips_text(tripsi(T({M(T({a, c})), wide}))), "(0,1,[x,a])");
  // One branching component is handled, two are refused.
  EXPECT_EQ(fails([&] { tripsi(T({wide, M(T({x, M(c), M(a)}))})); }), "tripsi nicht definiert");
  // The branching component starts with a collection, so it has no leading element name to put in
  // front; that ends in the list failure "hd", a Velk::Failure.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>(
                [&] { tripsi(T({M(T({M(a), M(b)})), M(a)})); }, "none"),
            "hd");
  // Where no component branches, tripsi has to agree with trips0i.
  const scheme narrow3 = T({M(T({a, b})), M(T({b, c})), M(T({c, a}))});
  EXPECT_EQ(trips_text(tripsi(narrow3)), trips_text(trips0i(narrow3)));
}

TEST(NarrowParts, SplitsAlongChainsOfCollections) {
  // The atom x is repeated in both parts, so each still holds what stood beside its collection.
  EXPECT_EQ(schemes_text(narrows_l(M(T({x, M(a), M(b)})))), "Set([x; Set(a)]) Set([x; Set(b)])");
  // In a top-level tuple with two collections y becomes a part of its own; with a single
  // collection, as in the next case, y is copied into each part that collection splits into.
  EXPECT_EQ(schemes_text(narrows_l(T({y, M(a), M(b)}))), "y Set(a) Set(b)");
  EXPECT_EQ(schemes_text(narrows_l(T({y, M(T({x, M(a), M(b)}))}))),
            "[y; Set([x; Set(a)])] [y; Set([x; Set(b)])]");
  EXPECT_EQ(schemes_text(narrows_l(M(T({M(a), M(b)})))), "Set([Set(a)]) Set([Set(b)])");
  EXPECT_EQ(schemes_text(narrows_l(M(T({a, b})))), "Set([a; b])");
  EXPECT_EQ(fails([] { narrows_l(A({T({M(a), M(b)})})); }), "narrows_l nicht definiert");
  // Later parts lose the names of the optional atoms before them; the
  // first part comes last.
  EXPECT_EQ(schemes_text(narrows_s(T({Q(o), M(T({a, o})), M(b)}))), "Set(b) Set(a) S1(o)");
  EXPECT_EQ(schemes_text(narrows_s(M(T({a, b})))), "Set([a; b])");
  EXPECT_EQ(fails([] { narrows_s(M(Mix_s)); }), "narrow_s nicht definiert");
}

TEST(Keys, KeyPartsRestsAndAggregateSplits) {
  // The key part is made of the key names given.
  EXPECT_EQ(scheme_text(key_s(T({a, x, M(b)}), {"a"})), "a");
  // Two key atoms stay a tuple, while the single one above comes back without it.
  EXPECT_EQ(scheme_text(key_s(T({a, x, M(b)}), {"a", "x"})), "[a; x]");
  // b occurs only inside a nested collection, which adds nothing to the key part, so the empty
  // scheme E remains.
  EXPECT_EQ(scheme_text(key_s(T({a, x, M(b)}), {"b"})), "E");
  EXPECT_EQ(scheme_text(key_s(Q(a), {"a"})), "S1(a)");
  EXPECT_EQ(scheme_text(key_s(Q(a), {"b"})), "E");
  EXPECT_EQ(fails([] { key_s(T({a, Mix_s}), {"a"}); }), "key_s");
  // Inner tuples are flattened. List(b) stays although b is not named, x stays because it is
  // named, and a is dropped. An optional atom follows the rule for atoms, as the next two cases
  // show.
  EXPECT_EQ(schemes_text(rest_key_l(T({a, T({L(b), x})}), {"x"})), "List(b) x");
  EXPECT_EQ(schemes_text(rest_key_l(Q(a), {"a"})), "S1(a)");
  EXPECT_EQ(schemes_text(rest_key_l(Q(a), {})), "");
  EXPECT_EQ(fails([] { rest_key_l(A({a}), {}); }), "key_s");
  EXPECT_EQ(aggsanz(T({x, M(x)}), {"x", "y"}), 1);
  // Each part keeps the atoms that are not aggregated and one aggregate.
  EXPECT_EQ(schemes_text(narrows_aggs3_s(T({k, x, y}), {"x", "y"})), "[k; x] [k; y]");
  // With one aggregate there is nothing to split: y is not in the list and counts as an ordinary
  // atom.
  EXPECT_EQ(schemes_text(narrows_aggs3_s(T({k, x, y}), {"x"})), "[k; x; y]");
  EXPECT_EQ(schemes_text(narrows_aggs3_s(Empty_s, {"x"})), "E");
  // An alternate passes unchanged with one aggregate in it, but is refused with two.
  EXPECT_EQ(schemes_text(narrows_aggs3_s(A({x, k}), {"x"})), "<x | k>");
  EXPECT_EQ(fails([] { narrows_aggs3_s(A({x, y}), {"x", "y"}); }), "narrows_agg_tup_s");
  EXPECT_EQ(scheme_text(forgetfirstcomp_s(M(T({a, b})), {"a"})), "Set([b])");
  // b is named but is not the first component, so nothing is dropped.
  EXPECT_EQ(scheme_text(forgetfirstcomp_s(M(T({a, b})), {"b"})), "Set([a; b])");
}

TEST(Paths, OneChainOfCollections) {
  const scheme s = T({a, M(T({b, x})), L(y)});
  // The atom a stays beside the chain that leads to x, and the sibling List(y) goes.
  EXPECT_EQ(scheme_text(path({"x"}, s)), "[a; Set([b; x])]");
  EXPECT_EQ(scheme_text(path({"y"}, s)), "[a; List(y)]");
  EXPECT_EQ(scheme_text(pathrest({"x"}, s)), "[a; List(y)]");
  EXPECT_EQ(scheme_text(pathrest({"y"}, s)), "[a; Set([b; x]); List(y)]");
  // x and y lie in sibling collections, so no single chain reaches both.
  EXPECT_EQ(fails([] { path({"x", "y"}, T({a, M(x), M(y)})); }), "path nicht definiert");
  EXPECT_EQ(fails([&] { path({"z"}, s); }), "path nicht definiert");
  EXPECT_EQ(fails([&] { pathrest({"z"}, s); }), "pathrest nicht definiert");
  EXPECT_EQ(scheme_text(path({"a"}, T({M(a)}))), "Set(a)");
  const auto [lines, failure] = traced([] { path({"a"}, M(A({a, b}))); });
  EXPECT_EQ(failure, "path0");
  EXPECT_EQ(lines, "Test: (a|b)\n");
  // The alternate inside the first collection is refused although b is in the second.
  EXPECT_EQ(fails([] { pathrest({"b"}, T({M(A({a})), M(b)})); }), "pathrest0");
}

TEST(Components, CarriersOmissionsAndSingleKeys) {
  // An empty scheme or tuple carries nothing, not even an empty name list, whereas an atom or a
  // collection satisfies that list.
  EXPECT_FALSE(one_comp_s(Empty_s, {}));
  EXPECT_FALSE(one_comp_s(Tuple_s({}), {}));
  EXPECT_TRUE(one_comp_s(a, {}));
  EXPECT_TRUE(one_comp_s(M(a), {}));
  EXPECT_TRUE(one_comp_s(I("A"), {"A", "A"}));
  EXPECT_FALSE(one_comp_s(I("A"), {"A", "B"}));
  // Mix_s alone is refused, as the next line shows, but here the first component already carries
  // both names.
  EXPECT_TRUE(one_comp_s(T({M(T({a, b})), Mix_s}), {"b", "a"}));
  EXPECT_EQ(fails([] { one_comp_s(Mix_s, {}); }), "one_comp_s nicht definiert");

  const Tabment ab = table(Set, {"a", "b"}, {{1, 2}});
  const Tabment bc = table(Set, {"b", "c"}, {{2, 3}});
  // A lone collection without the name gives Empty_t; a tuple in which no component has it fails.
  EXPECT_EQ(first_comp_t(ab, {"c"}).kind(), tbt_kind::Empty_t);
  EXPECT_EQ(fails([&] { first_comp_t(T({ab, bc}), {"x"}); }), "first_comp_t nicht definiert");
  EXPECT_EQ(fails([] { first_comp_t(Z(1), {}); }), "first_comp_t nicht definiert");
  // Both components carry b and the first wins. Comparing nodes checks that the component itself
  // is returned and not a rebuilt copy.
  EXPECT_EQ(first_comp_t(T({ab, bc}), {"b"}).node(), ab.node());
  EXPECT_EQ(first_comp_t(T({ab, bc}), {"c", "b"}).node(), bc.node());

  // c equal to a non-tuple s: nothing remains to cover it.
  EXPECT_FALSE(omit_comp(M(a), M(a), a, {"a"}));
  // A twin covers it.
  EXPECT_TRUE(omit_comp(M(a), T({M(a), M(a)}), a, {"a"}));
  EXPECT_FALSE(omit_comp(M(a), T({M(a), M(a)}), a, {"b"}));
  const Tabment aa = table(Set, {"a"}, {{1}});
  // Both twins go, and the one component left is returned without its tuple.
  EXPECT_EQ(show(omit_comps_t(T({aa, aa, bc}), a, {"a"})), "m{(<b>2,<c>3)}");
  EXPECT_EQ(omit_comps_t(ab, a, {"a", "b"}).node(), ab.node());

  // b is carried by both components: neither is a single key by it.
  const Tabment abc = T({table(Set, {"a", "b"}, {{1, 2}}), table(Set, {"b", "c"}, {{2, 3}})});
  // a picks out the first component and c the second.
  EXPECT_EQ(schemes_text(single_keys(abc, {"a", "b", "c"}, Empty_s)), "Set([a; b]) Set([b; c])");
  EXPECT_EQ(schemes_text(single_keys(abc, {"a", "b"}, Empty_s)), "Set([a; b])");
  EXPECT_EQ(schemes_text(single_keys(abc, {"b"}, Empty_s)), "");
  // c is already in the scheme given last, so it no longer makes the second component a single
  // key.
  EXPECT_EQ(schemes_text(single_keys(abc, {"a", "b", "c"}, c)), "Set([a; b])");
  EXPECT_EQ(schemes_text(single_keys(aa, {"a"}, Empty_s)), "Set(a)");
  EXPECT_EQ(schemes_text(single_keys(aa, {"a"}, a)), "");
}

std::string ints(const std::vector<int64_t>& l) {
  std::string r;
  for (int64_t v : l) r += (r.empty() ? "" : ",") + std::to_string(v);
  return r;
}

TEST(ConnectedHull, LinkedComponents) {
  // sa, sb and sc form a chain through b and c; sd shares no name with them.
  const scheme sa = M(T({a, b})), sb = M(T({b, c})), sc = M(T({c, x})), sd = M(y);
  EXPECT_EQ(ints(connectedhull1(sa, sa)), "0");
  // sc is not among the components, so the hull starts at position 0. In the next case the same
  // start widens to 1, and the newest position is written first.
  EXPECT_EQ(ints(connectedhull1(sc, T({sa, sd}))), "0");
  EXPECT_EQ(ints(connectedhull1(sd, T({sa, sb}))), "1,0");
  EXPECT_EQ(ints(connectedhull1(sd, T({sa, sd}))), "1");
  // Linked through the middle component, the widening reaches the third.
  EXPECT_EQ(ints(connectedhull1(sa, T({sa, sb, sc}))), "2,1,0");
  EXPECT_EQ(ints(connectedhull1(sc, T({sa, sb, sc}))), "0,1,2");
  // The later of two equal components is the start.
  EXPECT_EQ(ints(connectedhull1(sa, T({sa, sd, sa}))), "0,2");
  // The hull of sd is 2 and that of sa is 1,0; the hull of the later start comes first.
  EXPECT_EQ(ints(connectedhull({sd, sa}, T({sa, sb, sd}))), "1,0,2");
  EXPECT_TRUE(connected_s({}));
  EXPECT_TRUE(connected_s({sd}));
  EXPECT_TRUE(connected_s({sa, sb, sc}));
  EXPECT_FALSE(connected_s({sd, sb, sc}));
  // One A of the target names is left after the second scheme's A.
  EXPECT_EQ(schemes_text(extract_join_rels_s(T({M(T({I("A"), b})), M(c)}), {"A", "A"}, I("A"))),
            "Set([A; b])");
  EXPECT_EQ(schemes_text(extract_join_rels_s(T({M(T({I("A"), b})), M(c)}), {"A"}, I("A"))), "");
  // A scheme that is no tuple is returned whole, even though z does not occur in it.
  EXPECT_EQ(schemes_text(extract_join_rels_s(M(a), {"z"}, Empty_s)), "Set(a)");
}

TEST(NarrowingSchemes, SeparationNameListsAndExpansion) {
  // The leading named atoms are split off one by one and the rest stays a tuple, even with one
  // component or none.
  EXPECT_EQ(schemes_text(separate_s(T({a, b, c}), {"a", "b"})), "a b [c]");
  EXPECT_EQ(schemes_text(separate_s(T({a, b, c}), {"a", "b", "c"})), "a b c []");
  // a is named but does not lead, so nothing is split off.
  EXPECT_EQ(schemes_text(separate_s(T({b, a}), {"a"})), "[b; a]");
  EXPECT_EQ(fails([] { separate_s(T({M(a), b}), {"a"}); }), "separate_s");
  EXPECT_EQ(fails([] { separate_s(T({M(a), b}), {"b"}); }), "separate_s");
  EXPECT_EQ(schemes_text(separate_s(T({M(a), b}), {"c"})), "[Set(a); b]");
  const auto lists = [](const std::vector<names>& l) {
    std::string r;
    for (const names& n : l) r += "[" + names_text(n) + "]";
    return r;
  };
  // The atom e beside the collections joins both name lists, in front in the first and at the end
  // in the second.
  EXPECT_EQ(lists(hps(T({M(T({a, b})), M(T({c, I("d")})), I("e")}))), "[e,a,b][c,d,e]");
  EXPECT_EQ(lists(hps(L(T({a, M(b)})))), "[a,b]");
  EXPECT_EQ(fails([] { hps(T({Q(M(a)), M(b)})); }), "hps nicht definiert");
  EXPECT_TRUE(are_narrow(T({M(a), M(b)}), {}));
  EXPECT_TRUE(are_narrow(T({M(a), M(b)}), {{"a"}, {"b"}}));
  // a and b lie in different collections, so no narrow part holds the whole list.
  EXPECT_FALSE(are_narrow(T({M(a), M(b)}), {{"a", "b"}}));
  const dtd d{{"TABMENT", T({a, b})}, {"a", M(x)}, {"b", y}};
  // The rule for a gives a collection and is expanded; b stands for a plain element name and stays
  // although it is listed.
  EXPECT_EQ(scheme_text(ersetze(T({a, b}), d, {"a", "b"})), "[Set(x); b]");
  EXPECT_EQ(scheme_text(ersetze(T({a, b}), d, {"b"})), "[a; b]");
}

TEST(MergeOnKey, SchemeSide) {
  EXPECT_EQ(scheme_text(first_comps_s(T({a, b}))), "a");
  EXPECT_EQ(scheme_text(first_comps_s(T({a, b, c}))), "[a; b]");
  // A one-component tuple leaves the empty tuple [], which differs from the E given for an empty
  // tuple or a non-tuple.
  EXPECT_EQ(scheme_text(first_comps_s(T({a}))), "[]");
  EXPECT_EQ(scheme_text(first_comps_s(Tuple_s({}))), "E");
  EXPECT_EQ(scheme_text(first_comps_s(a)), "E");
  EXPECT_EQ(scheme_text(last_comp_s(T({a, b}))), "b");
  EXPECT_EQ(scheme_text(last_comp_s(M(a))), "Set(a)");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([] { last_comp_s(Tuple_s({})); }, "none")
                .empty(),
            false);
  // The key k is taken once, from the first scheme, followed by the rest of both; without k in the
  // second, the next case pairs the two schemes unchanged.
  EXPECT_EQ(scheme_text(merge2_s(M(T({k, a})), M(T({k, b})), {"k"})), "Set([k; a; b])");
  EXPECT_EQ(scheme_text(merge2_s(M(T({k, a})), M(T({x, b})), {"k"})), "[Set([k; a]); Set([x; b])]");
  const auto [lines, failure] = traced([] { merge2_s(Q(a), Q(a), {"a"}); });
  EXPECT_EQ(failure, "merge2_s");
  EXPECT_EQ(lines, "s1: a?\ns2: a?\n");
  // Element components first, then the collections through f.
  const scheme hsq =
      to_hsq_s(T({M(c), I("A"), Q(I("D"))}), [](const scheme& s) { return C(List, s.coll_elem()); });
  // S1(D) counts as an element and keeps its place after A, while Set(c) moves to the end and
  // becomes a List through the callback.
  EXPECT_EQ(scheme_text(hsq), "[A; S1(D); List(c)]");
  EXPECT_EQ(fails([] { to_hsq_s(Mix_s, [](const scheme& s) { return s; }); }), "to_hsq_s nicht definiert");
}

}  // namespace
