/*
 * Checks the generic list helpers: removing duplicates, bag and set difference, inclusion,
 * searching, mapping, folding, sorting and comparing. Small tables of one-letter lists, built by L
 * from plain strings, cover the ordinary cases. A recurring theme is which notion of equality a
 * helper uses, because NaN equals itself under generic_compare but not under structural equality.
 * Order matters as well, both in the results and in the calls made to the function passed in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/util/util.hpp"
#include "../test_builders.hpp"

namespace {

using S = std::vector<std::string>;
using D = std::vector<double>;

// Splits "a b c" into its one-letter elements.
S L(const std::string& s) {
  S r;
  for (char c : s) {
    if (c != ' ') r.emplace_back(1, c);
  }
  return r;
}

const double nan_v = std::numeric_limits<double>::quiet_NaN();

TEST(UtilList, DuplicateRemovalKeepsTheRightOccurrence) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so helpers can share one
    // table; a capturing lambda would not compile here.
    S (*fn)(const S&);
    std::string in, out;
  };
  // In abac the letter a is the duplicate: keeping its last occurrence gives bac, keeping its
  // first gives abc. Collapsing runs compares neighbours only, so aabba still has two a's
  // afterwards.
  const Case cases[] = {
      {"elim_dup keeps the last", [](const S& l) { return Util::elim_dup(l); }, "abac", "bac"},
      {"eli_dup2 keeps the first", [](const S& l) { return Util::eli_dup2(l); }, "abac", "abc"},
      {"dupl_elim collapses runs only", [](const S& l) { return Util::dupl_elim(l); }, "aabba", "aba"},
      {"dupl_elim of one element", [](const S& l) { return Util::dupl_elim(l); }, "a", "a"},
      {"elim_dup of empty", [](const S& l) { return Util::elim_dup(l); }, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(L(c.in)), L(c.out)) << c.name;
}

TEST(UtilList, NanIsCompareEqualButNotStructurallyEqual) {
  const std::vector<double> two_nans{nan_v, nan_v};
  // The size tells which equality is at work: one element left means the two NaNs were taken as
  // equal, two left means they were not.
  EXPECT_EQ(Util::elim_dup(two_nans).size(), 1u);
  EXPECT_EQ(Util::eli_dup2(two_nans).size(), 2u);
  EXPECT_EQ(Util::dupl_elim(two_nans).size(), 2u);
  EXPECT_TRUE(Util::contains_dup(two_nans));
  EXPECT_TRUE(Util::inclu_l(D{nan_v}, D{1.0, nan_v}));
  EXPECT_FALSE(Util::inclu2_l(D{nan_v}, D{nan_v}));
  EXPECT_EQ(Util::del(nan_v, two_nans).size(), 2u);
  // NaN is never cancelled: the cancellation uses structural equality.
  EXPECT_EQ(Util::minus_l(two_nans, D{nan_v}).size(), 2u);
  // Membership goes by comparison here, so the NaN is found and kept while 1.0 is dropped.
  EXPECT_EQ(Util::intersect_l(D{nan_v, 1.0}, D{nan_v}).size(), 1u);
  // NaN sorts before every other float; -0.0 equals 0.0.
  EXPECT_EQ(Util::generic_compare(nan_v, -1e300), -1);
  EXPECT_EQ(Util::generic_compare(-0.0, 0.0), 0);
}

TEST(UtilList, BagAndSetDifference) {
  struct Case {
    bool bag;
    std::string l1, l2, out;
  };
  // With bag set, an element of l2 cancels one occurrence in l1, the leftmost: aabab minus ba
  // loses its first b and first a, leaving aab. Surplus elements of l2 have no effect. Without it,
  // all occurrences go, so abac minus a is bc.
  const Case cases[] = {
      {true, "abac", "a", "bac"},   {true, "abac", "aaa", "bc"}, {true, "abac", "", "abac"},
      {true, "", "a", ""},          {true, "aabab", "ba", "aab"}, {true, "aabab", "ab", "aab"},
      {false, "abac", "a", "bc"},   {false, "abac", "", "abac"}, {false, "", "a", ""},
      {false, "abcd", "db", "ac"},
  };
  for (const auto& c : cases) {
    const S got = c.bag ? Util::minus_l(L(c.l1), L(c.l2)) : Util::minus_dup_l(L(c.l1), L(c.l2));
    EXPECT_EQ(got, L(c.out)) << (c.bag ? "minus_l " : "minus_dup_l ") << c.l1 << " - " << c.l2;
  }
}

TEST(UtilList, InclusionAndIntersection) {
  // The result follows the first list, repeats included; the single a on the right matches both.
  EXPECT_EQ(Util::intersect_l(L("aba"), L("a")), L("aa"));
  EXPECT_EQ(Util::intersect_l(L("aba"), S{}), S{});
  EXPECT_TRUE(Util::inclu_l(S{}, L("x")));
  // Inclusion ignores how often an element occurs, unlike inclu2_l below.
  EXPECT_TRUE(Util::inclu_l(L("aa"), L("a")));
  EXPECT_TRUE(Util::contains_l(L("aa"), L("a")));
  EXPECT_FALSE(Util::inclu_l(L("ab"), L("a")));
  EXPECT_FALSE(Util::contains_dup(L("abc")));

  struct Case {
    std::vector<int> l1, l2;
    bool sub;
  };
  // Here the elements of l1 must appear in l2 in the same order, and a matched element is used up:
  // {1, 1} is not in {1, 2}, while {2, 2} is in {2, 1, 2}.
  const Case subseq[] = {
      {{1, 3}, {1, 2, 3}, true}, {{3, 1}, {1, 2, 3}, false}, {{1, 1}, {1, 2}, false},
      {{}, {}, true},            {{1}, {}, false},            {{2, 2}, {2, 1, 2}, true},
  };
  for (const auto& c : subseq) EXPECT_EQ(Util::inclu2_l(c.l1, c.l2), c.sub);
}

TEST(UtilList, SearchesAndFirstThat) {
  const std::vector<int> l{1, 4, 6, 7};
  auto even = [](int x) { return x % 2 == 0; };
  auto big = [](int x) { return x > 100; };
  EXPECT_EQ(Util::first_that(even, l), 4);
  EXPECT_EQ(test_builders::text_of_failure<Util::E_first_that>([&] { Util::first_that(even, std::vector<int>{}); }), "");
  // Only the first match, 4, is changed, and the whole list comes back; without a match it comes
  // back unaltered. apply_first_that2 returns just the converted element, 40, and therefore has to
  // throw when nothing matches.
  EXPECT_EQ(Util::apply_first_that([](int x) { return -x; }, even, l), (std::vector<int>{1, -4, 6, 7}));
  EXPECT_EQ(Util::apply_first_that([](int x) { return -x; }, big, l), l);
  EXPECT_EQ(Util::apply_first_that2([](int x) { return x * 10; }, even, l), 40);
  EXPECT_EQ(test_builders::text_of_failure<Util::E_first_that>([&] { Util::apply_first_that2([](int x) { return x; }, big, l); }), "");
  EXPECT_EQ(Util::omit_first_that(even, l), (std::vector<int>{1, 6, 7}));
  EXPECT_EQ(Util::omit_first_that(even)(l), (std::vector<int>{1, 6, 7}));
  EXPECT_EQ(Util::filter(even)(l), (std::vector<int>{4, 6}));
  EXPECT_EQ(std::string(Util::E_first_that().identity()), "Util.E_first_that");

  // for_all / exists stop at the deciding element.
  int calls = 0;
  // The test holds for 1 and fails for 4, so 6 and 7 are never looked at.
  EXPECT_FALSE(Util::for_all([&](int x) { ++calls; return x < 4; }, l));
  EXPECT_EQ(calls, 2);
  calls = 0;
  EXPECT_TRUE(Util::exists([&](int x) { ++calls; return x == 4; }, l));
  EXPECT_EQ(calls, 2);
}

TEST(UtilList, MappingOrderAcrossBoundaries) {
  for (const int n : {0, 3, 2008, 2013, 5000, 5001, 12345}) {
    std::vector<int> l(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) l[static_cast<std::size_t>(i)] = i;
    std::vector<int> seen;
    const auto fwd = Util::tr_map([&](int x) { seen.push_back(x); return x * 2; }, l);
    EXPECT_EQ(seen, l) << n;
    seen.clear();
    const auto back = Util::tr_map_unorder([&](int x) { seen.push_back(x); return x * 2; }, l);
    // The calls run from the last element to the first, yet the result keeps the input order. A
    // function with side effects therefore behaves differently under the two maps.
    EXPECT_EQ(seen, Util::rev(l)) << n;
    EXPECT_EQ(fwd, back) << n;
    // ASSERT ends the test at the first wrong element instead of reporting thousands.
    for (int i = 0; i < n; ++i) ASSERT_EQ(fwd[static_cast<std::size_t>(i)], 2 * i);
  }
}

TEST(UtilList, FoldsAndConcatenation) {
  const std::vector<int> l{1, 2, 3};
  EXPECT_EQ(Util::it_list([](std::string a, int x) { return a + std::to_string(x); }, std::string(">"), l), ">123");
  EXPECT_EQ(Util::map_list([](int x) { return std::vector<int>(static_cast<std::size_t>(x), x); }, l),
            (std::vector<int>{1, 2, 2, 3, 3, 3}));
  EXPECT_EQ(Util::rev_append(l, std::vector<int>{9}), (std::vector<int>{3, 2, 1, 9}));
  // The first argument is a starting count, to which the three elements are added.
  EXPECT_EQ(Util::length_aux(10, l), 13);
}

TEST(UtilList, StableSort) {
  // All equal: input order.
  const std::vector<int> l{5, 3, 9, 1, 7, 2, 8, 4, 6, 0, 11, 10};
  EXPECT_EQ(Util::stable_sort([](int, int) { return 0; }, l), l);

  // Equal keys keep their input order, against the standard stable sort, on
  // lengths around the insertion-sort cut-off and beyond.
  uint64_t seed = 42;
  for (const int n : {0, 1, 5, 6, 7, 11, 64, 1000}) {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      // Only seven keys exist, so ties are frequent in the longer lists, and the position stored
      // as second value exposes any swap of equal keys. The fixed seed makes the lists the same on
      // each run.
      v.emplace_back(static_cast<int>((seed >> 33) % 7), i);
    }
    auto want = v;
    std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
    EXPECT_EQ(Util::stable_sort(Util::compare_first_of_pair<int, int>, v), want) << n;
  }

  // A comparator that is no order still yields a permutation; its failure propagates.
  std::vector<int> big(500);
  for (int i = 0; i < 500; ++i) big[static_cast<std::size_t>(i)] = (i * 37) % 101;
  // This yields -1, 0 or 1 but contradicts itself: comparing 1 with 1 gives 2 % 3 - 1 = 1, so an
  // element can be greater than itself.
  auto odd = Util::stable_sort([](int a, int b) { return (a + b) % 3 - 1; }, big);
  // The order of the result is unspecified here, so both sides are sorted and only their contents
  // are compared.
  std::sort(odd.begin(), odd.end());
  auto sorted = big;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(odd, sorted);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Util::stable_sort([](int, int) -> int { throw Velk::Fehler("cmp"); }, big); }), "cmp");
}

TEST(UtilList, GenericCompareOfNestedLists) {
  using P = std::pair<std::string, std::vector<int>>;
  // The first parts are equal, so the lists decide, and a list that is a prefix of the other comes
  // first. In the next line b against a settles it before the lists matter.
  EXPECT_EQ(Util::generic_compare(P{"a", {1, 2}}, P{"a", {1, 2, 0}}), -1);
  EXPECT_EQ(Util::generic_compare(P{"b", {}}, P{"a", {9}}), 1);
  EXPECT_TRUE(Util::generic_equal(P{"a", {1}}, P{"a", {1}}));
  // Texts compare as unsigned bytes: a byte above 127 sorts after ASCII.
  EXPECT_EQ(Util::generic_compare(std::string("\xc3\xa4"), std::string("z")), 1);
}

}  // namespace
