// The join planning operations on Tabments: narrowing, the tree-based join
// of sets, insertion with aggregation, join steps and stripping, tagging,
// narrowing over joins, and merging on a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/stroke/driver_par.hpp"
#include "core/types/types_print.hpp"
#include "core/util/trace.hpp"
#include "join_builders.hpp"

namespace {

using namespace join_builders;
using namespace Gibplus;
using test_builders::schemes::M;

// The lines f writes through the trace, and the failure it raises.
template <class F>
std::pair<std::string, std::string> traced(F&& f) {
  const test_builders::Printed_failure p = test_builders::printed_failure<Velk::Exn>(f);
  return {p.printed, p.failure};
}

TEST(Narrowing, CuttingTabmentsIntoNarrowParts) {
  const Tabment ab = table(Set, {"a", "b"}, {{1, 2}});
  const Tabment bc = table(Set, {"b", "c"}, {{2, 3}});
  EXPECT_EQ(show(narrows_stroke_t(T({ab, bc}))), show(T({ab, bc})));
  EXPECT_EQ(show(narrows_stroke_t(T({ab}))), show(ab));
  EXPECT_EQ(show(narrows_stroke_t(Empty_t)), "()");
  const Tabment wide = C(Set, Tuple_s({M(Inj("a")), M(Inj("b"))}),
                         {T({C(Set, Inj("a"), {G("a", Z(1))}), C(Set, Inj("b"), {G("b", Z(2))})})});
  EXPECT_EQ(narrows_stroke_t(wide).node(), wide.node());
  EXPECT_EQ(fails([] { narrows_stroke_t(Z(1)); }), "narrows_stroke_t");
  // A tuple of a wide collection and a value: the collection restructured
  // into its narrow parts.
  EXPECT_EQ(show(narrows_stroke_t(T({wide, ab}))),
            "(m{m{<b>2}},m{m{<a>1}},m{(<a>1,<b>2)})");

  const Tabment xy = table(Set, {"x", "y"}, {{1, 2}});
  const auto [whole, first] = zerlegen_quelle_t(T({ab, xy}));
  EXPECT_EQ(show(whole), show(T({ab, xy})));
  EXPECT_EQ(first.node(), ab.node());
  const auto [w0, f0] = zerlegen_quelle_t(Empty_t);
  EXPECT_EQ(w0.kind(), tbt_kind::Empty_t);
  EXPECT_EQ(f0.kind(), tbt_kind::Empty_t);
  EXPECT_EQ(fails([] { zerlegen_quelle_t(Z(1)); }), "zerlegen_quelle_t");

  EXPECT_EQ(narrows_t(ab).size(), 1u);
  const std::vector<Tabment> parts = narrows_t(T({ab, xy}));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].node(), xy.node());
  // A single element whose scheme holds two nested collections cannot be
  // taken apart, nor can tree contents.
  EXPECT_EQ(fails([&] { narrows_t(wide); }),
            "narrows_t nicht definiert für scheme\"" + Types_print::ppscheme(Tab_tree::type_t(wide)) + "\"");
  const Tabment e2 = T({C(Set, Inj("a"), {G("a", Z(3))}), C(Set, Inj("b"), {G("b", Z(4))})});
  const Tabment two = C(Set, wide.coll_scheme(), {wide.coll_contents().one(), e2});
  EXPECT_EQ(fails([&] { narrows_t(two); }),
            "narrows_t nicht definiert für scheme\"" + Types_print::ppscheme(Tab_tree::type_t(two)) + "\"");

  // A list of elements each taken apart into the same number of parts:
  // one collection per part, each holding one part of every element.
  const scheme inner = Tuple_s({Inj("a"), M(Inj("b")), M(Inj("c"))});
  const Tabment elem = T({G("x", Z(1)), Coll_t(Set, inner, Empty_c)});
  const Tabment lst = C(List, Tuple_s({Inj("x"), M(inner)}), {elem, elem});
  const std::vector<Tabment> lparts = narrows_t(lst);
  ASSERT_EQ(lparts.size(), 3u);
  for (const Tabment& part : lparts) {
    EXPECT_EQ(part.coll_contents().list().count, 2);
    EXPECT_EQ(part.coll_contents().list().elems.size(), 2u);
  }
  EXPECT_EQ(show(lparts[0]), "l{(<x>1,m{}),(<x>1,m{})}");

  EXPECT_EQ(show(T(concat2({{Z(1)}, {Z(2)}, {Z(3)}}))), "(1,2,3)");
  EXPECT_EQ(show(T(concat2({{Z(1), Z(2)}, {Z(3), Z(4)}}))), "((1,3),(2,4))");
  EXPECT_EQ(fails([] { concat2({{Z(1), Z(2), Z(3), Z(4)}}); }), "concat2 nicht definiert");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([] { concat2({{Z(1), Z(2)}, {Z(3)}}); }, "none"),
            "hd");
}

TEST(TreeJoin, SetsJoinIntoProperSets) {
  const Tabment ak = table(Set, {"a", "k"}, {{1, 2}, {2, 1}});
  const Tabment kb = table(Set, {"k", "b"}, {{1, 9}, {2, 5}});
  // The pairs are met with the second set outside, but the result is a set
  // in the Tabment order.
  const Tabment j = natjoin1(ak, kb);
  EXPECT_EQ(bare(j), "m{(1,2,5),(2,1,9)}");
  EXPECT_EQ(scheme_text(j.coll_scheme()), "[a; k; b]");
  EXPECT_EQ(j.coll_contents().tree().count, 2);
  EXPECT_EQ(Tab_tree::count(j.coll_contents().tree().tree), 2);
  // One match in trees: one-element contents.
  const Tabment one = natjoin1(ak, table(Set, {"k", "b"}, {{2, 5}, {3, 6}}));
  EXPECT_EQ(one.coll_contents().kind(), tabc_kind::One_c);
  EXPECT_EQ(bare(one), "m{(1,2,5)}");
  EXPECT_EQ(bare(natjoin1(table(Set, {"a", "k"}, {{1, 2}}), table(Set, {"k", "b"}, {{2, 5}}))),
            "m{(1,2,5)}");
  const Tabment miss = natjoin1(table(Set, {"a", "k"}, {{1, 2}}), table(Set, {"k", "b"}, {{3, 5}}));
  EXPECT_EQ(show(miss), "m{}");
  EXPECT_EQ(scheme_text(miss.coll_scheme()), "[a; k; b]");
  EXPECT_EQ(natjoin1(Empty_t, kb).node(), kb.node());
  EXPECT_EQ(natjoin1(ak, Empty_t).node(), ak.node());
  EXPECT_EQ(scheme_text(natjoin1(table(Set, {"a", "k"}, {}), kb).coll_scheme()), "[a; k; b]");
  EXPECT_EQ(fails([] { natjoin1(table(List, {"a"}, {{1}}), table(List, {"a"}, {{1}})); }),
            "nat_join1 nicht definiert");

  const Tabment text = S("t");
  EXPECT_EQ(bare(natjoin2(ak, T({kb, text}))), "(m{(1,2,5),(2,1,9)},t)");
  EXPECT_EQ(bare(natjoin2(T({kb, text}), ak)), "(m{(1,2,5),(2,1,9)},t)");
  const auto [lines, failure] = traced([] { natjoin2(Z(1), Z(2)); });
  EXPECT_EQ(failure, "natjoin2  nicht defiiert");
  EXPECT_EQ(lines, "ZAHL,ZAHL\n");
}

// A record injecting K and summing S.
Stroke::par keyed_sum() {
  Stroke::par p = Stroke::empty_par();
  p.injs.push_back(Inj("K"));
  p.list(Syntax_util::Sum).push_back("S");
  return p;
}

TEST(InsertPlus, FillsCollectionsByKey) {
  const Stroke::par p = keyed_sum();
  const scheme ks = Tuple_s({Inj("K"), Inj("S")});
  const dtd d{{"TABMENT", Coll_s(Set, ks)}};
  const auto ks_row = [](int64_t k, int64_t s) { return row({"K", "S"}, {k, s}); };
  const auto insert_all = [&](Tabment y, const std::vector<Tabment>& xs, const names& ns) {
    for (const Tabment& x : xs) y = insertplus(p, d, x, y, ns);
    return y;
  };
  const std::vector<Tabment> xs{ks_row(1, 5), ks_row(2, 1), ks_row(1, 3)};
  // A set merges the same key, adding up S; a bag adds every one, the
  // first-inserted first; a list puts the last-inserted in front.
  EXPECT_EQ(bare(insert_all(Coll_t(Set, ks, Empty_c), xs, {})), "m{(1,8),(2,1)}");
  EXPECT_EQ(bare(insert_all(Coll_t(Bag, ks, Empty_c), xs, {})), "b{(1,5),(1,3),(2,1)}");
  EXPECT_EQ(bare(insert_all(Coll_t(List, ks, Empty_c), xs, {})), "l{(1,3),(2,1),(1,5)}");
  // A set made of the given names only fills the elements it has.
  EXPECT_EQ(bare(insert_all(Coll_t(Set, ks, Empty_c), xs, {"K", "S"})), "m{}");
  EXPECT_EQ(bare(insert_all(Coll_t(Set, ks, One_c(ks_row(1, 0))), xs, {"K", "S"})), "m{(1,8)}");
  // S1: the same key is aggregated, another dropped.
  EXPECT_EQ(bare(insert_all(Coll_t(S1, ks, One_c(ks_row(1, 0))), xs, {})), "?{(1,8)}");
  EXPECT_EQ(fails([&] { insertplus(p, d, xs[0], Coll_t(AnySet, ks, Empty_c), {}); }),
            "insertplus Fehler 3");
  // Targets that hold no collection, tuples of targets, unfit sources.
  EXPECT_EQ(insertplus(p, d, xs[0], Empty_t, {}).kind(), tbt_kind::Empty_t);
  EXPECT_EQ(show(insertplus(p, d, xs[0], Z(3), {})), "3");
  EXPECT_EQ(bare(insertplus(p, d, xs[0], T({Coll_t(Set, ks, Empty_c), Coll_t(List, ks, Empty_c)}), {})),
            "(m{(1,5)},l{(1,5)})");
  const Tabment set1 = insert_all(Coll_t(Set, ks, Empty_c), {xs[0]}, {});
  EXPECT_EQ(show(insertplus(p, d, G("Q", Z(1)), set1, {})), show(set1));
  EXPECT_EQ(insertplus(p, d, Coll_t(List, ks, Empty_c), set1, {}).node(), set1.node());
  // A source tuple without injected or aggregated parts is taken apart.
  const Stroke::par none = Stroke::empty_par();
  const Tabment y = Coll_t(List, Inj("A"), Empty_c);
  const Tabment ab = T({G("A", Z(1)), G("A", Z(2))});
  EXPECT_EQ(show(insertplus(none, d, ab, y, {})),
            show(insertplus(none, d, G("A", Z(2)), insertplus(none, d, G("A", Z(1)), y, {}), {})));
}

TEST(JoinSteps, PairsStepsStrippingAndTags) {
  const scheme sa = M(Tuple_s({Inj("a"), Inj("b")}));
  const scheme sb = M(Tuple_s({Inj("x"), Inj("y")}));
  const scheme sc = M(Tuple_s({Inj("b"), Inj("c")}));
  EXPECT_TRUE(joinstep_s(sa, Empty_s).ns.empty());
  EXPECT_TRUE(joinstep_s(Tuple_s({sa, sb}), Empty_s).comps.empty());
  const step st = joinstep_s(Tuple_s({sa, sb, sc}), Empty_s);
  EXPECT_EQ(names_text(st.ns), "b");
  EXPECT_EQ(schemes_text(st.comps), "Set([a; b]) Set([b; c])");
  EXPECT_EQ(schemes_text(joinstep_s(Tuple_s({sa, sc, sc}), Empty_s).comps), "Set([a; b]) Set([b; c])");
  const auto [ns, pos] = join_step_schemes(Tuple_s({sa, sb, sc}));
  EXPECT_EQ(names_text(ns), "b");
  EXPECT_EQ(pos, (std::vector<int64_t>{0, 2}));

  const Tabment ab = table(Set, {"a", "b"}, {{1, 10}, {2, 10}, {3, 20}, {4, 30}});
  const Tabment bc = table(Set, {"b", "c"}, {{10, 7}, {20, 8}, {40, 9}});
  const Tabment keys = table(Set, {"b"}, {{10}, {20}});
  const step d{{"b"}, {Tab_tree::type_t(ab), Tab_tree::type_t(bc)}};
  // Exactly the two joined collections: the joined component alone,
  // grouped by b, only the groups whose key b holds.
  const Tabment j = joinstep(T({ab, bc}), keys, d);
  EXPECT_EQ(bare(j), "m{(10,m{1,2},?{7}),(20,m{3},?{8})}");
  // With a third collection, the joined component comes first.
  const Tabment xy = table(Set, {"x", "y"}, {{1, 2}});
  EXPECT_EQ(bare(joinstep(T({xy, ab, bc}), keys, d)), "(m{(10,m{1,2},?{7}),(20,m{3},?{8})},m{(1,2)})");
  // No key tuple in b: no group.
  EXPECT_EQ(bare(joinstep(T({ab, bc}), table(Set, {"b"}, {}), d)), "m{}");

  // Nested levels holding one element each become S1 levels; the top
  // keeps its symbol.
  const Tabment nested = C(List, Tuple_s({Inj("a"), M(Inj("b"))}),
                           {T({G("a", Z(1)), C(Set, Inj("b"), {G("b", Z(5))})})});
  const Tabment stripped = strip_stroke_t(nested);
  EXPECT_EQ(stripped.coll_sym(), List);
  EXPECT_EQ(scheme_text(stripped.coll_scheme()), "[a; S1(b)]");
  EXPECT_EQ(fails([] { strip_stroke_t(Z(1)); }), "{strip_stroke}[gibplus] strip_stroke");
  EXPECT_EQ(fails([] { strip_stroke_t(G("a", Z(1))); }), "{strip_stroke}[gibplus] strip_stroke");

  // Tags from the rules whose schemes the parts have.
  const dtd root_tag{{"TABMENT", Inj("R")}, {"R", Tab_tree::type_t(ab)}};
  EXPECT_EQ(show(tagtop_t(ab, root_tag)).substr(0, 5), "<R>m{");
  EXPECT_EQ(show(tagtop_t(G("R", ab), root_tag)).substr(0, 8), "<R>m{(<a");
  const dtd plain{{"TABMENT", Coll_s(Set, ab.coll_scheme())}, {"P", Tuple_s({Inj("a"), Inj("b")})}};
  EXPECT_EQ(show(tagtop_t(ab, plain)).substr(0, 11), "<TABMENT>m{");
  EXPECT_EQ(show(tagtop_t(T({G("a", Z(1)), G("b", Z(2))}), plain)), "<P>(<a>1,<b>2)");
}

TEST(NarrowingOverJoins, TargetsFromKeyAndSource) {
  const Tabment ab = table(Set, {"a", "b"}, {{1, 10}, {2, 20}});
  const Tabment bc = table(Set, {"b", "c"}, {{10, 7}, {20, 8}});
  const Tabment k = table(Set, {"a"}, {{1}, {2}});
  // A target whose names the key holds: the key restructured directly.
  const std::vector<Tabment> direct = istroke3(T({ab, bc}), Stroke::empty_par(), Empty_t, k, {M(Inj("a"))});
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(bare(direct[0]), "m{1,2}");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>(
                [&] { istroke3(ab, Stroke::empty_par(), Empty_t, k, {}); }, "none"),
            "nth");
  // A source that is no tuple is the one join relation, kept whole.
  const Tabment one = istrokenarrow(ab, M(Tuple_s({Inj("a"), Inj("b")})), k);
  EXPECT_EQ(bare(one), "m{(1,10),(2,20)}");
  // The key supplies a: only the collection with c takes part, beside the
  // key's values.
  const Tabment both = istrokenarrow(T({ab, bc}), M(Tuple_s({Inj("a"), Inj("c")})), k);
  EXPECT_EQ(bare(both), "(m{1,2},m{(10,7),(20,8)})");
  // Keys of b: both collections take part and are joined on b.
  const Tabment kb = table(Set, {"b"}, {{10}, {20}});
  EXPECT_EQ(bare(istrokenarrow(T({ab, bc}), M(Tuple_s({Inj("a"), Inj("c")})), kb)),
            "m{(10,?{1},?{7}),(20,?{2},?{8})}");
}

TEST(MergeOnKey, TabmentSide) {
  const Tabment kv = table(Set, {"k", "v"}, {{1, 10}, {2, 20}});
  const Tabment kw = table(Set, {"k", "w"}, {{5, 7}, {6, 8}});
  // Paired by position; the key comes from the first.
  const Tabment m = merge2_t(kv, kw, {"k"});
  EXPECT_EQ(bare(m), "m{(1,10,7),(2,20,8)}");
  EXPECT_EQ(scheme_text(m.coll_scheme()), "[k; v; w]");
  // Keys that do not agree, and element schemes of key names only: paired.
  EXPECT_EQ(bare(merge2_t(kv, table(Set, {"x", "w"}, {{5, 7}}), {"k"})), "(m{(1,10),(2,20)},m{(5,7)})");
  const Tabment kk = table(Set, {"k"}, {{1}});
  EXPECT_EQ(bare(merge2_t(kk, kk, {"k"})), "(m{1},m{1})");
  const auto [lines, failure] = traced([&] { merge2_t(kv, table(Set, {"k", "w"}, {{5, 7}}), {"k"}); });
  EXPECT_EQ(failure, "tabc_map2_cont");
  EXPECT_EQ(lines, "");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>(
                [&] { merge2_t(kv, table(Set, {"k", "w"}, {{5, 7}, {6, 8}, {7, 9}}), {"k"}); }, "none"),
            "tabc_map2_cont");
  const Tabment bm = C(Bag_minus, Tuple_s({Inj("k"), Inj("v")}), {row({"k", "v"}, {1, 10})});
  EXPECT_EQ(merge2_t(bm, C(Bag_minus, Tuple_s({Inj("k"), Inj("w")}), {row({"k", "w"}, {1, 5})}), {"k"})
                .coll_sym(),
            Set_minus);
  const auto [zl, zf] = traced([] { merge2_t(Z(1), Z(2), {}); });
  EXPECT_EQ(zf, "merge2_t");
  EXPECT_EQ(zl, "ZAHL\nZAHL\n");
  EXPECT_EQ(merge_t({}, {"k"}).kind(), tbt_kind::Empty_t);
  EXPECT_EQ(merge_t({kv}, {"k"}).node(), kv.node());
  const Tabment kx = table(Set, {"k", "x"}, {{3, 1}, {4, 2}});
  EXPECT_EQ(bare(merge_t({kv, kw, kx}, {"k"})), bare(merge2_t(merge2_t(kv, kw, {"k"}), kx, {"k"})));
  EXPECT_EQ(show(first_comps_t(T({Z(1), Z(2)}))), "1");
  EXPECT_EQ(show(first_comps_t(T({Z(1)}))), "()");
  EXPECT_EQ(show(last_comp_t(T({Z(1), Z(2)}))), "2");
}

}  // namespace
