// The sort-merge natural join: the order of the key comparison and of the
// merge sort, runs of equal keys on both sides, undecided comparisons that
// end the merge, the join core of tuples of collections, the preparation
// of the input, the key projections of flat rows against the restructuring
// engine's, and a long join on a small stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "join/gibplus_detail.hpp"
#include "join_builders.hpp"

namespace {

using namespace join_builders;
using namespace Gibplus;

const scheme AK = Tuple_s({Inj("A"), Inj("K")});
const scheme KB = Tuple_s({Inj("K"), Inj("B")});

TEST(MergeJoin, TwoByThreeEqualKeysGiveSixElementsInMergeSortOrder) {
  const Tabment a = table(List, {"A", "K"}, {{1, 5}, {2, 5}});
  const Tabment b = table(List, {"K", "B"}, {{5, 10}, {5, 11}, {5, 12}});
  const Tabment j = merge_join1_t(a, b);
  EXPECT_EQ(scheme_text(j.coll_scheme()), "[A; K; B]");
  // The right run sorts as e1, e3, e2; every left element meets all of it.
  EXPECT_EQ(bare(j), "l{(1,5,10),(1,5,12),(1,5,11),(2,5,10),(2,5,12),(2,5,11)}");
  EXPECT_EQ(j.coll_contents().list().count, 6);
}

TEST(MergeJoin, MergeSortKeysAndTies) {
  // Three equal keys: e1, e3, e2.
  const std::vector<Tabment> eq{row({"K", "X"}, {1, 1}), row({"K", "X"}, {1, 2}),
                                row({"K", "X"}, {1, 3})};
  EXPECT_EQ(bare(T(merge_sort_cf({"K"}, eq))), "((1,1),(1,3),(1,2))");
  // The last key name is the most significant.
  const std::vector<Tabment> l{row({"a", "b"}, {1, 2}), row({"a", "b"}, {2, 1}),
                               row({"a", "b"}, {1, 1}), row({"a", "b"}, {0, 2})};
  EXPECT_EQ(bare(T(merge_sort_cf({"a", "b"}, l))), "((1,1),(2,1),(0,2),(1,2))");
  EXPECT_EQ(cmp_cf({"a", "b"}, l[0], l[1]), 1);
  EXPECT_EQ(cmp_cf({"b", "a"}, l[0], l[1]), -1);
  EXPECT_EQ(fails([&] { cmp_cf({}, l[0], l[1]); }), "cmp_cf");
  // A key value missing on one side is undecided.
  EXPECT_EQ(cmp_cf({"a"}, l[0], row({"b"}, {1})), 2);
  EXPECT_EQ(bare(T(merge_cf({"a"}, {l[2]}, {l[1]}))), "((1,1),(2,1))");
  EXPECT_EQ(bare(T(merge_cf({"a"}, {l[1]}, {l[2]}))), "((1,1),(2,1))");
}

TEST(MergeJoin, UndecidedComparisonsEndTheMerge) {
  // The right list starts with an element without key: it counts as
  // greater, the merge steps past it and joins what compares equal.
  const std::vector<Tabment> la{row({"K", "A"}, {1, 1}), row({"K", "A"}, {2, 2})};
  const std::vector<Tabment> lb{row({"B"}, {7}), row({"K", "B"}, {2, 8})};
  EXPECT_EQ(bare(T(merge_join_l({"K"}, {"B"}, la, lb))), "((2,2,8))");
  // An undecided element inside a run of equal keys ends the run.
  const std::vector<Tabment> lc{row({"K", "B"}, {1, 5}), row({"B"}, {6}), row({"K", "B"}, {1, 7})};
  EXPECT_EQ(bare(T(merge_join_l({"K"}, {"B"}, {la[0]}, lc))), "((1,1,5))");
  EXPECT_EQ(bare(T(merge_join_l({"K"}, {"B"}, la, lc))), "((1,1,5))");
  // The sort and the merge of sorted lists take the second head on an
  // undecided comparison, whichever list lacks the key.
  const Tabment k1 = row({"K"}, {1}), k2 = row({"K"}, {2}), b7 = row({"B"}, {7});
  EXPECT_EQ(bare(T(merge_cf({"K"}, {b7}, {k1}))), "(1,7)");
  EXPECT_EQ(bare(T(merge_cf({"K"}, {k1}, {b7}))), "(7,1)");
  EXPECT_EQ(bare(T(merge_sort_cf({"K"}, {k2, b7, k1}))), "(7,1,2)");
}

TEST(MergeJoin, EmptyOperandsAndNoCommonNames) {
  const Tabment a = table(Set, {"A", "K"}, {{1, 5}, {2, 6}});
  const Tabment none = table(Set, {"K", "B"}, {});
  EXPECT_EQ(show(merge_join1_t(a, none)), "l{}");
  EXPECT_EQ(merge_join1_t(none, a).coll_contents().kind(), tabc_kind::Empty_c);
  const Tabment one = merge_join1_t(a, table(Set, {"K", "B"}, {{6, 1}}));
  EXPECT_EQ(one.coll_contents().kind(), tabc_kind::One_c);
  EXPECT_EQ(bare(one), "l{(2,6,1)}");
  // No common name: the key comparison fails as soon as one is needed.
  const Tabment xy = table(Set, {"X", "Y"}, {{1, 2}});
  EXPECT_EQ(fails([&] { merge_join1_t(a, xy); }), "cmp_cf");
  EXPECT_EQ(fails([&] { merge_join1_t(xy, table(Set, {"U"}, {{1}, {2}})); }), "cmp_cf");
  EXPECT_EQ(fails([&] { merge_join1_t(xy, table(Set, {"U"}, {{1}})); }), "cmp_cf");
  EXPECT_EQ(show(merge_join1_t(xy, table(Set, {"U"}, {}))), "l{}");
  EXPECT_EQ(fails([&] { merge_join1_t(Z(1), a); }), "merge_join1_t");
}

TEST(JoinCore, PairsOfCollections) {
  const Tabment xy = table(Set, {"x", "y"}, {{1, 10}, {2, 20}, {3, 30}, {4, 30}});
  const Tabment yz = table(Set, {"y", "z"}, {{30, 7}, {20, 8}, {30, 6}, {50, 9}});
  const Tabment zw = table(Set, {"z", "w"}, {{6, 0}, {7, 0}, {9, 0}});
  const Tabment uv = table(Set, {"u", "v"}, {{1, 1}});
  // (x, y) and (y, z): the y values of both, ascending.
  const Tabment two = merge_natjoin_t(T({xy, yz}));
  EXPECT_EQ(scheme_text(two.coll_scheme()), "y");
  EXPECT_EQ(bare(two), "l{20,30}");
  // A collection sharing no name takes no part.
  EXPECT_EQ(bare(merge_natjoin_t(T({xy, yz, uv}))), "l{20,30}");
  // (x, y), (y, z), (z, w): the (y, z) pairs of the middle that meet both,
  // by z and then y.
  const Tabment three = merge_natjoin_t(T({xy, yz, zw}));
  EXPECT_EQ(scheme_text(three.coll_scheme()), "[y; z]");
  EXPECT_EQ(bare(three), "l{(30,6),(30,7)}");
  // No pair: Empty_t.
  EXPECT_EQ(merge_natjoin_t(xy).kind(), tbt_kind::Empty_t);
  EXPECT_EQ(merge_natjoin_t(T({xy, uv})).kind(), tbt_kind::Empty_t);
  // Two shared names a, b: sorted by b first.
  const Tabment ab = table(Set, {"a", "b", "c"}, {{2, 1, 0}, {1, 2, 0}, {1, 1, 0}, {3, 3, 0}});
  const Tabment ba = table(Set, {"b", "a"}, {{1, 2}, {2, 1}, {1, 1}});
  EXPECT_EQ(bare(merge_natjoin_t(T({ab, ba}))), "l{(1,1),(2,1),(1,2)}");
  EXPECT_EQ(joincore_t(T({G("R", xy), G("S", yz)})).kind(), tbt_kind::Coll_t);
  EXPECT_EQ(bare(joincore_t(T({G("R", xy), G("S", yz)}))), "l{20,30}");
}

TEST(JoinCore, PreparationAndSmallOperations) {
  const Tabment coll = table(Set, {"x"}, {{1}});
  const Tabment u = untagtop_t(T({G("R", coll), G("N", Z(3)), G("E", Empty_t)}));
  EXPECT_EQ(show(u), "(m{<x>1},<N>3)");
  EXPECT_EQ(fails([] { untagtop_t(Alternate_t({Inj("A")}, G("A", Z(1)))); }), "untagtop_t");
  EXPECT_TRUE(is_not_empty_coll_t(table(Set, {"x"}, {})));
  EXPECT_FALSE(is_not_empty_coll_t(coll));
  EXPECT_EQ(fails([] { is_not_empty_coll_t(Empty_t); }), "is_not_empty_coll_t not defined ");
  EXPECT_EQ(names_text(topcollnames_t(T({G("A", coll), G("B", T({G("C", coll), Z(1)})), G("D", Z(2))}))),
            "A,B,C");
  EXPECT_EQ(show(merge_sort_t(G("L", C(List, Inj("ZAHL"), {Z(3), Z(1), Z(2)})))), "<L>l{1,2,3}");
  EXPECT_EQ(fails([&] { merge_sort_t(coll); }), "merge_sort_t nicht definiert ");
  const auto [evens, odds] = halve(std::vector<int>{0, 1, 2, 3, 4});
  EXPECT_EQ(evens, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(odds, (std::vector<int>{1, 3}));
}

// Rows of random values under the names: integers (or, with other, decimal
// numbers, truth values and ratios), words in two cases, texts, and now and
// then a value of another kind in the same column.
Tabment random_table(std::mt19937_64& rng, collsym c, const std::vector<std::string>& ns, int n,
                     bool mixed, int other = 0) {
  const auto first = [other](int64_t v) {
    switch (other) {
      case 1: return El_tab(Float_v(static_cast<double>(v) / 2 - 1));
      case 2: return El_tab(Bool_v(v % 2 == 0));
      case 3:
        return El_tab(Ratio_v(Velk_int::big_int_of_int(v - 2), Velk_int::big_int_of_int(3)));
      default: return Z(v - 2);
    }
  };
  std::vector<Tabment> rows;
  for (int i = 0; i < n; ++i) {
    std::vector<Tabment> r;
    for (std::size_t k = 0; k < ns.size(); ++k) {
      const int64_t v = static_cast<int64_t>(rng() % 6);
      Tabment x = k == 1 ? W(std::string(1, static_cast<char>((v % 2 ? 'a' : 'A') + v / 2)))
                         : (k == 2 ? S(std::to_string(v)) : first(v));
      if (mixed && rng() % 7 == 0) x = W(std::to_string(v));
      r.push_back(G(ns[k], x));
    }
    rows.push_back(T(r));
  }
  std::vector<scheme> s;
  for (const std::string& x : ns) s.push_back(Inj(x));
  return C(c, Tuple_s(s), rows);
}

TEST(JoinCore, KeyProjectionsOfFlatRowsAreTheRestructuringsOnes) {
  std::mt19937_64 rng(11);
  const std::vector<std::string> ns{"p", "q", "r"};
  const std::vector<std::vector<std::string>> keys{{"p"}, {"q"}, {"r", "p"}, {"q", "p", "r"}};
  for (int round = 0; round < 60; ++round) {
    const collsym c = round % 3 == 0 ? Set : (round % 3 == 1 ? List : Bag);
    const Tabment t = random_table(rng, c, ns, 1 + round % 25, round % 4 == 3, round % 7 % 4);
    for (const auto& k : keys) {
      const Tabment want = detail::projection(t, k);
      const Tabment got = detail::key_projection(t, k);
      if (round % 4 != 3) {
        EXPECT_TRUE(detail::flat_projection(t, k).has_value());
      }
      EXPECT_EQ(show(got), show(want)) << show(t);
      EXPECT_EQ(scheme_text(got.coll_scheme()), scheme_text(want.coll_scheme()));
      EXPECT_EQ(got.coll_sym(), want.coll_sym());
      // The projection of a single row is the set of its key components.
      const Tabment e = Types_util::tabc_to_list(t.coll_contents()).front();
      const Tabment one = Coll_t(c, t.coll_scheme(), One_c(e));
      if (auto r = detail::key_row(e, k, nullptr)) {
        EXPECT_TRUE(generic_equal(Coll_t(Set, Stroke::inj2(k), One_c(*r)), detail::projection(one, k)))
            << show(e);
      }
    }
  }
}

// A small stack, where recursion per element would overflow it.
constexpr std::size_t small_stack = std::size_t{256} << 10;

TEST(MergeJoin, LongJoinsRunInBoundedStack) {
  std::vector<std::vector<int64_t>> ra, rb;
  for (int64_t i = 0; i < 20000; ++i) {
    ra.push_back({i, i % 5000});
    rb.push_back({i % 5000, i});
  }
  const Tabment a = table(List, {"X", "K"}, ra);
  const Tabment b = table(List, {"K", "Y"}, rb);
  std::string keys = "l{";
  for (int i = 0; i < 5000; ++i) keys += (i > 0 ? "," : "") + std::to_string(i);
  keys += "}";
  int64_t count = 0, kept = 0;
  std::string core;
  test_builders::on_stack(small_stack, [&] {
    count = merge_join1_t(a, b).coll_contents().list().count;
    core = bare(joincore_t(T({a, b})));
    // The keys 1, 2 and 3 occur four times each in the first list.
    kept = natsel_t(T({a, table(Set, {"K"}, {{1}, {2}, {3}})})).tuple()[0].coll_contents().list().count;
  });
  EXPECT_EQ(count, 20000 * 4);
  EXPECT_EQ(core, keys);
  EXPECT_EQ(kept, 12);
}

}  // namespace
