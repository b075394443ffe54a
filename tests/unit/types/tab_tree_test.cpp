/*
 * Checks ordered, height-balanced trees of Tabments, bare ones (t) and counted ones (ctree, which
 * adds a count and a collection symbol). Trees are mostly written out as text, by shape for the
 * exact nodes or by texts for the elements alone, and compared with a literal or with a second
 * tree. Plain one-by-one insertion serves as the yardstick: trees made at once, grown in place or
 * mapped in one pass must come out node for node like it. The symbol of a counted tree decides
 * whether equal elements merge and in which direction the order runs, so many tests repeat the
 * same steps under several symbols.
 */
#include "core/types/tab_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/types/cmp_tab.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/fast_ways.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using Tab_tree::t;

Tabment I(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }

std::string text(const Tabment& x) { return Cmp_tab::ppflat(x); }

// The tree as nested text: [left elem right], "." for a leaf.
std::string shape(const t& tr) {
  // An empty handle stands for the empty tree and ends the recursion. A single node holding 1 is
  // written [. 1 .].
  if (!tr) return ".";
  return "[" + shape(tr->left) + " " + text(tr->elem) + " " + shape(tr->right) + "]";
}

std::string texts(const std::vector<Tabment>& l) {
  std::string out;
  for (const Tabment& x : l) out += (out.empty() ? "" : ",") + text(x);
  return out;
}

// Elements go in from left to right, and that order decides the shape, so callers list them
// deliberately. A repeated number is dropped, since add merges equal elements.
t tree_of(std::initializer_list<int64_t> l) {
  t tr;
  for (const int64_t n : l) tr = Tab_tree::add(I(n), tr);
  return tr;
}

// Heights are exact and siblings differ by at most 2.
bool balanced(const t& tr) {
  if (!tr) return true;
  // The height of an empty tree counts as 0. A node with children of heights 3 and 0 is refused,
  // one with 2 and 0 is accepted, and the recursion puts the same question to each node below.
  const int hl = Tab_tree::height(tr->left);
  const int hr = Tab_tree::height(tr->right);
  return tr->height == std::max(hl, hr) + 1 && std::abs(hl - hr) <= 2 && balanced(tr->left) &&
         balanced(tr->right);
}

TEST(TabTree, OneToSevenAscending) {
  const t tr = tree_of({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(Tab_tree::height(tr), 4);
  // The node 5 has no left child and a right child of height 2, just within the allowed
  // difference. The root has children of heights 2 and 3, hence height 4.
  EXPECT_EQ(shape(tr), "[[[. 1 .] 2 [. 3 .]] 4 [. 5 [. 6 [. 7 .]]]]");
  EXPECT_TRUE(balanced(tr));
  EXPECT_EQ(texts(Tab_tree::ctree_to_list(tr)), "1,2,3,4,5,6,7");
  EXPECT_EQ(Tab_tree::count(tr), 7);
}

// The same tree node for node: elements, heights and shape.
bool same_tree(const t& a, const t& b) {
  // Either both trees end here or they differ. Past this line both nodes exist, so their fields
  // can be read.
  if (!a || !b) return !a && !b;
  // A comparison of 0 means equal under the Tabment order, which also takes "abc" and "ABC" as
  // equal. The trees compared with this function hold whole numbers, where that makes no
  // difference.
  return a->height == b->height && Cmp_tab::cmp_tabment(a->elem, b->elem) == 0 && same_tree(a->left, b->left) &&
         same_tree(a->right, b->right);
}

// Made at once from places asked for in any order (large trees by several
// threads), the tree of an ascending insertion is the one that adding the
// elements one by one gives, at the sizes where its parts change.
TEST(TabTree, AscendingTreeAtEqualsAddingInOrder) {
  t added;
  int64_t n = 0;
  // The sizes must ascend: n and added are carried from one size to the next, so the loop below
  // inserts only the missing elements, 200000 in total, instead of starting again for each size.
  for (const int64_t size : {0, 1, 2, 3, 4, 7, 13, 100, 65535, 65536, 98305, 98306, 200000}) {
    for (; n < size; ++n) added = Tab_tree::add(I(n), added);
    std::vector<int> asked(static_cast<std::size_t>(size));
    const t made = Tab_tree::ascending_tree_at(static_cast<std::size_t>(size), [&](std::size_t i) {
      // Each place has its own counter, so threads asking for different places write to different
      // ints. A place asked for twice shows up as 2 in the check below.
      ++asked[i];
      return I(static_cast<int64_t>(i));
    });
    EXPECT_TRUE(same_tree(made, added)) << size;
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int k) { return k == 1; })) << size;
  }
}

// The tree of a descending insertion, made at once, is the one that adding
// the elements one by one (largest first) gives, set and bag insertion
// alike, each place asked for once and in ascending order.
TEST(TabTree, DescendingTreeAtEqualsAddingInOrder) {
  for (const int64_t size : {0, 1, 2, 3, 4, 5, 7, 8, 12, 13, 25, 100, 1000, 4097}) {
    t set, bag;
    // The test of n comes before the decrement, so the body sees size - 1 down to 0: for size 3 it
    // inserts 2, 1, 0. Both trees start anew for each size, because the first element inserted
    // depends on it.
    for (int64_t n = size; n-- > 0;) {
      set = Tab_tree::add(I(n), set);
      bag = Tab_tree::add_bag(I(n), bag);
    }
    std::vector<std::size_t> asked;
    const t made = Tab_tree::descending_tree_at(static_cast<std::size_t>(size), [&](std::size_t i) {
      // Appending records the order of the calls as well as their number, which a counter for each
      // place would lose.
      asked.push_back(i);
      return I(static_cast<int64_t>(i));
    });
    EXPECT_TRUE(same_tree(made, set)) << size;
    EXPECT_TRUE(same_tree(made, bag)) << size;
    std::vector<std::size_t> places(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
    EXPECT_EQ(asked, places) << size;
  }
}

TEST(TabTree, SetKeepsTheEarlierElementBagKeepsAllInOrder) {
  // "abc" and "ABC" are equal under the Tabment order.
  const t set = Tab_tree::add(S("ABC"), Tab_tree::add(S("abc"), t{}));
  EXPECT_EQ(texts(Tab_tree::ctree_to_list(set)), "\"abc\"");
  // Adding an element that is already there changes neither the elements nor the shape.
  const t same = Tab_tree::add(I(2), tree_of({1, 2, 3}));
  const t before = tree_of({1, 2, 3});
  EXPECT_EQ(shape(same), shape(before));

  // Equal elements of a bag stand in the order of their insertion.
  t bag;
  // Four of the six texts differ only in case. Each must land behind its equals: "Ab" comes last
  // among them although "c" and "0" were inserted before it.
  for (const char* s : {"ab", "AB", "c", "aB", "0", "Ab"}) bag = Tab_tree::add_bag(S(s), bag);
  std::vector<Tabment> seen;
  Tab_tree::iter([&](const Tabment& x) { seen.push_back(x); }, bag);
  EXPECT_EQ(texts(seen), "\"0\",\"ab\",\"AB\",\"aB\",\"Ab\",\"c\"");
  // Removing the minimum takes out "0". The new minimum is then the first inserted of the four
  // equal texts.
  EXPECT_EQ(text(Tab_tree::min_elt(Tab_tree::remove_min_elt(bag))), "\"ab\"");
  const t only_equal = Tab_tree::add_bag(S("X"), Tab_tree::add_bag(S("x"), t{}));
  EXPECT_EQ(text(Tab_tree::min_elt(only_equal)), "\"x\"");
}

// Sole-owner insertion (the builders' path) must give exactly the shapes of
// the copying insertion, and must not disturb a tree someone else holds.
TEST(TabTree, InPlaceInsertionMatchesCopyingInsertion) {
  // The fixed seed makes every run insert the same keys. With 2000 insertions of at most 500
  // different keys, equal elements are met often, which the set merges and the bag keeps.
  std::mt19937_64 rng(7);
  for (const collsym sym : {Set, Bag}) {
    ctree copying{0, sym, t{}};
    ctree in_place{0, sym, t{}};
    std::vector<ctree> snapshots;
    for (int i = 0; i < 2000; ++i) {
      const Tabment x = I(static_cast<int64_t>(rng() % 500));
      copying = Tab_tree::cadd(x, copying);
      // The copy makes the snapshot a second holder of the nodes. The next insertion must then
      // copy what it changes, or the snapshot would change with it.
      if (i % 97 == 0) snapshots.push_back(in_place);  // now shared
      // Moving the tree in leaves no other reference in this loop, except right after a snapshot
      // was taken.
      in_place = Tab_tree::cadd(x, std::move(in_place));
      // Compared after each step, so that a failure names the first insertion that went wrong.
      ASSERT_TRUE(generic_equal(copying, in_place)) << "after " << i;
    }
    EXPECT_TRUE(balanced(in_place.tree));
    for (std::size_t k = 0; k < snapshots.size(); ++k) {
      // The nodes are counted afresh and compared with the count stored when the snapshot was
      // taken. An insertion that had written into shared nodes would make the two disagree.
      EXPECT_EQ(Tab_tree::count(snapshots[k].tree), snapshots[k].count);
      EXPECT_TRUE(balanced(snapshots[k].tree));
    }
  }
}

// Every way of growing or shrinking a tree leaves it ordered, balanced and
// counted right; the random keys repeat, so equal elements meet too.
TEST(TabTree, EveryInsertionLeavesASoundTree) {
  std::mt19937_64 rng(11);
  const Tab_tree::Cmp asc = Cmp_tab::cmp_tabment;
  // The arguments are swapped to turn the order round, because an AnySet tree keeps its largest
  // element first.
  const Tab_tree::Cmp desc = [](const Tabment& a, const Tabment& b) { return Cmp_tab::cmp_tabment(b, a); };
  const auto ident = [](const Tabment& x) { return x; };
  t set;
  t bag;
  ctree copying{0, Set, t{}};
  ctree sole_set{0, Set, t{}};
  ctree sole_bag{0, Bag, t{}};
  ctree special_set{0, Set, t{}};
  ctree special_bag{0, Bag, t{}};
  ctree special_aset{0, AnySet, t{}};
  std::vector<ctree> held;  // earlier versions someone still holds
  for (int i = 0; i < 600; ++i) {
    const Tabment x = I(static_cast<int64_t>(rng() % 200));
    set = Tab_tree::add(x, set);
    bag = Tab_tree::add_bag(x, bag);
    copying = Tab_tree::cadd(x, copying);
    // The version before this insertion stays held, so growing sole_set must leave these nodes as
    // they are. All held versions are checked again after the loop.
    if (i % 53 == 0) held.push_back(sole_set);
    sole_set = Tab_tree::cadd(x, std::move(sole_set));
    sole_bag = Tab_tree::cadd(x, std::move(sole_bag));
    special_set = Tab_tree::add_special(x, special_set, Cmp_tab::cmp_tabment, ident);
    special_bag = Tab_tree::add_special_bag(x, special_bag, Cmp_tab::cmp_tabment, ident);
    // For an AnySet the function is given a marker tuple instead of the bare element, so it has to
    // pick the element out of component 1.
    special_aset = Tab_tree::add_special_aset(x, special_aset, Cmp_tab::cmp_tabment,
                                              [](const Tabment& m) { return m.tuple()[1]; });
    // The key to remove is random too and may be absent, which must leave the tree sound as well.
    if (i % 7 == 0) set = Tab_tree::remove(I(static_cast<int64_t>(rng() % 200)), set);
    // The last argument asks for strictly ascending elements. The bag below passes false, since
    // equal neighbours are allowed there.
    ASSERT_EQ(Tab_tree::check(set, asc, true), "") << "after " << i;
    ASSERT_EQ(Tab_tree::check(bag, asc, false), "") << "after " << i;
    for (const ctree* c : {&copying, &sole_set, &sole_bag, &special_set, &special_bag})
      ASSERT_EQ(Tab_tree::check(*c), "") << "after " << i;
    // The bare tree is checked here, with the descending order given by hand, so this line says
    // nothing about the stored count.
    ASSERT_EQ(Tab_tree::check(special_aset.tree, desc, true), "") << "after " << i;
  }
  for (const ctree& c : held) EXPECT_EQ(Tab_tree::check(c), "");
  EXPECT_EQ(Tab_tree::check(Tab_tree::remove_min_elt(bag), asc, false), "");
}

// The verifier itself: each kind of fault is found.
TEST(TabTree, CheckFindsFaults) {
  const Tab_tree::Cmp asc = Cmp_tab::cmp_tabment;
  // Builds a node with exactly the children and height given, without any balancing, so that
  // broken trees can be made on purpose.
  const auto node = [](const t& l, int64_t v, const t& r, int h) {
    return t(static_cast<const tree_detail::Node*>(new tree_detail::Node(l, I(v), r, h)));
  };
  const t leaf1 = node(t{}, 1, t{}, 1);
  const t leaf3 = node(t{}, 3, t{}, 1);
  EXPECT_EQ(Tab_tree::check(node(leaf1, 2, leaf3, 2), asc, true), "");
  EXPECT_EQ(Tab_tree::check(node(leaf3, 2, leaf1, 2), asc, true), "elements out of order");
  // The same tree is a fault where elements must strictly ascend and no fault where equal
  // neighbours are allowed, as the next line shows.
  EXPECT_EQ(Tab_tree::check(node(leaf1, 1, t{}, 2), asc, true), "elements out of order");
  EXPECT_EQ(Tab_tree::check(node(leaf1, 1, t{}, 2), asc, false), "");
  // Two leaves of height 1 give their parent height 2, but the node claims 3.
  EXPECT_EQ(Tab_tree::check(node(leaf1, 2, leaf3, 3), asc, true), "height 3 where 2");
  // Order and heights are right all the way up, and the node 3 with children of heights 2 and 0
  // still passes. Only the root, with 3 and 0, breaks the balance rule.
  const t deep = node(node(node(leaf1, 2, t{}, 2), 3, t{}, 3), 4, t{}, 4);
  EXPECT_EQ(Tab_tree::check(deep, asc, true), "children of heights 3 and 0");
  EXPECT_EQ(Tab_tree::check(ctree{2, Set, leaf1}), "count 2 for 1 nodes");
}

TEST(TabTree, RemoveMergeAndEnds) {
  const t tr = tree_of({5, 3, 8, 1, 4});
  EXPECT_EQ(texts(Tab_tree::ctree_to_list(Tab_tree::remove(I(3), tr))), "1,4,5,8");
  // Removing an absent element leaves the elements as they were.
  EXPECT_EQ(texts(Tab_tree::ctree_to_list(Tab_tree::remove(I(9), tr))), "1,3,4,5,8");
  const t bag = Tab_tree::add_bag(I(3), Tab_tree::add_bag(I(3), t{}));
  // Removal takes out one of the equal elements of a bag, not all of them.
  EXPECT_EQ(Tab_tree::count(Tab_tree::remove(I(3), bag)), 1);
  EXPECT_EQ(text(Tab_tree::max_elt(tr)), "8");
  EXPECT_EQ(texts(Tab_tree::ctree_to_list(Tab_tree::remove_max_elt(tr))), "1,3,4,5");
  // With one side empty nothing is rebuilt: the other tree comes back as the same node, so the
  // pointers are compared.
  EXPECT_EQ(Tab_tree::merge(t{}, tr).get(), tr.get());
  EXPECT_EQ(texts(Tab_tree::ctree_to_list(Tab_tree::merge(tree_of({1, 2}), tree_of({7, 8, 9})))), "1,2,7,8,9");
  EXPECT_TRUE(Tab_tree::mem(I(4), tr));
  EXPECT_FALSE(Tab_tree::mem(I(6), tr));

  // An empty tree fails in two different ways: asking for an end raises Not_found, while removing
  // an end raises Invalid_argument with the name of the function.
  EXPECT_EQ(test_builders::text_of_failure<Not_found>([&] { Tab_tree::min_elt(t{}); }), "");
  EXPECT_EQ(test_builders::text_of_failure<Not_found>([&] { Tab_tree::max_elt(t{}); }), "");
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([] { Tab_tree::remove_max_elt(t{}); }),
            "Tabtree.remove_max_elt");
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([] { Tab_tree::remove_min_elt(t{}); }),
            "Tabtree.remove_min_elt");
}

TEST(TabTree, WalkOrders) {
  const t tr = tree_of({1, 2, 3, 4, 5, 6, 7});
  std::vector<Tabment> seen;
  Tab_tree::iter_rev([&](const Tabment& x) { seen.push_back(x); }, tree_of({1, 2, 3}));
  EXPECT_EQ(texts(seen), "3,2,1");

  // Puts each element in front of those before it, so the result reads as the reverse of the walk.
  const auto prepend = [](const Tabment& x, std::vector<Tabment> acc) {
    acc.insert(acc.begin(), x);
    return acc;
  };
  // Since prepend reverses the walk, 7 in front means that it was visited last: fold_rev goes
  // upwards here, just as fold does.
  EXPECT_EQ(texts(Tab_tree::fold_rev(prepend, tr, std::vector<Tabment>{})), "7,6,5,4,3,2,1");
  EXPECT_EQ(texts(Tab_tree::fold(prepend, tr, std::vector<Tabment>{})), "7,6,5,4,3,2,1");

  // for_all and exists go element, left, right and stop early.
  seen.clear();
  EXPECT_TRUE(Tab_tree::for_all([&](const Tabment& x) { seen.push_back(x); return true; }, tr));
  EXPECT_EQ(texts(seen), "4,2,1,3,5,6,7");
  seen.clear();
  EXPECT_FALSE(Tab_tree::for_all([&](const Tabment& x) { seen.push_back(x); return false; }, tr));
  EXPECT_EQ(texts(seen), "4");
  seen.clear();
  EXPECT_TRUE(Tab_tree::exists([&](const Tabment& x) { seen.push_back(x); return text(x) == "3"; }, tr));
  // The walk stops at 3, the right child of 2, before it reaches 5, 6 and 7.
  EXPECT_EQ(texts(seen), "4,2,1,3");
  // In an empty tree there is no element to satisfy even a test that accepts everything.
  EXPECT_FALSE(Tab_tree::exists([](const Tabment&) { return true; }, t{}));
}

TEST(TabTree, FilterMapAndProbe) {
  const t bag = Tab_tree::add_bag(S("a"), Tab_tree::add_bag(S("A"), t{}));
  // The filtered elements are put together as a set: "A" and "a" both pass the test, yet one
  // remains.
  EXPECT_EQ(Tab_tree::count(Tab_tree::filter([](const Tabment&) { return true; }, bag)), 1);
  const t tr = tree_of({1, 2, 3, 4, 5, 6, 7});
  // Gives the sign of an element against the wanted one, so 0 marks the hit. For want 6 the
  // element 4 gives a negative and 7 a positive result.
  const auto probe = [](int64_t want) {
    return [want](const Tabment& x) { return Cmp_tab::cmp_tabment(x, I(want)); };
  };
  EXPECT_EQ(shape(Tab_tree::filterein(probe(6), tr)), "[. 6 .]");
  // A probe that answers 1 for each element has no hit, and the result is an empty tree.
  EXPECT_FALSE(Tab_tree::filterein([](const Tabment&) { return 1; }, tr));

  const auto to_zero = [](const Tabment&) { return I(0); };
  // All seven images are 0. Set insertion merges them into one, and map_bag on the next line keeps
  // all seven.
  EXPECT_EQ(Tab_tree::count(Tab_tree::map(to_zero, tr)), 1);
  EXPECT_EQ(Tab_tree::count(Tab_tree::map_bag(to_zero, tr)), 7);
  EXPECT_EQ(shape(Tab_tree::map_rev(to_zero, tr)), shape(Tab_tree::map(to_zero, tr)));
}

// ---- counted trees ----------------------------------------------------------

TEST(CountedTree, Builders) {
  const ctree set = Tab_tree::list_to_ctree({I(3), I(1), I(3), I(2)}, Set);
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(texts(Tab_tree::celements(set)), "1,2,3");
  EXPECT_EQ(texts(Tab_tree::celements_rev(set)), "3,2,1");
  EXPECT_EQ(texts(Tab_tree::celements(Tab_tree::list_to_ctree({S("x"), S("X")}, Set))), "\"x\"");

  // Set_minus merges equal elements like Set when built from a list, and the tree keeps the symbol
  // it was built with.
  const ctree minus = Tab_tree::list_to_ctree({I(1), I(1)}, Set_minus);
  EXPECT_EQ(minus.count, 1);
  EXPECT_EQ(minus.cs, Set_minus);

  const ctree bag = Tab_tree::list_to_ctree_bag({S("b1"), S("a"), S("B1")}, Bag);
  EXPECT_EQ(bag.count, 3);
  EXPECT_EQ(texts(Tab_tree::celements(bag)), "\"a\",\"b1\",\"B1\"");

  const auto plus = [](const Tabment& a, const Tabment& b) {
    return I(Velk_int::int_of_big_int(a.el().as_int()) + Velk_int::int_of_big_int(b.el().as_int()));
  };
  // Both sums are 3, from 1 + 2 and 2 + 1, so the set holds one element and the list below two.
  EXPECT_EQ(Tab_tree::map2_from_lists(plus, {I(1), I(2)}, {I(2), I(1)}, Set).count, 1);
  EXPECT_EQ(Tab_tree::map2_from_lists_bag(plus, {I(1), I(2)}, {I(2), I(1)}, List).count, 2);
  // Lists of different lengths, here 2 and 3, are refused with an exception instead of being cut
  // to the shorter one.
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>(
                [&] { Tab_tree::map2_from_lists(plus, {I(1), I(2)}, {I(1), I(2), I(3)}, Set); }),
            "List.fold_left2");
  const auto ident = [](const Tabment& x) { return x; };
  EXPECT_EQ(Tab_tree::map_from_list(ident, {I(1), I(1)}, Set).count, 1);
  EXPECT_EQ(Tab_tree::map_from_list_bag(ident, {I(1), I(1)}, Bag_minus).count, 2);
}

TEST(CountedTree, SymbolPreconditions) {
  const auto ident = [](const Tabment& x) { return x; };
  const std::vector<Tabment> l{I(1)};
  const ctree c = Tab_tree::list_to_ctree(l, Set);
  // Each builder asserts on symbols outside its own kind: the set builders refuse AnySet and Bag,
  // the bag builder refuses Set. The choice differs between functions: map_from_list_bag refuses
  // List, while map2_from_lists_bag accepts it in the test above.
  EXPECT_EQ(test_builders::assert_source([&] { Tab_tree::list_to_ctree(l, AnySet); }), "\"core/types/tab_tree\"");
  EXPECT_EQ(test_builders::assert_source([&] { Tab_tree::list_to_ctree_bag(l, Set); }), "\"core/types/tab_tree\"");
  EXPECT_EQ(test_builders::assert_source([&] { Tab_tree::map_from_list(ident, l, Bag); }), "\"core/types/tab_tree\"");
  EXPECT_EQ(test_builders::assert_source([&] { Tab_tree::map_from_list_bag(ident, l, List); }), "\"core/types/tab_tree\"");
  EXPECT_EQ(test_builders::assert_source([&] { Tab_tree::map2_from_lists([](const Tabment& a, const Tabment&) { return a; }, l, l, Bag); }), "\"core/types/tab_tree\"");
  EXPECT_EQ(test_builders::assert_source([&] { Tab_tree::cmap(ident, c, List); }), "\"core/types/tab_tree\"");
  EXPECT_EQ(test_builders::assert_source([&] { Tab_tree::list_to_ctree(l, Bag); }), "\"core/types/tab_tree\"");
}

// The builders insert into a tree of their own in place: the tree is the
// one the copying insertion gives, element for element and shape for
// shape, for a set (equal elements kept once, the first) and a bag.
TEST(CountedTree, BuildersInPlaceAsCopyingInsertion) {
  std::mt19937 g(5);
  std::vector<Tabment> l;
  // The 400 elements come from at most 50 texts and 120 numbers, so repeats are certain and the
  // set and the bag must differ in size.
  for (int i = 0; i < 400; ++i) l.push_back(g() % 3 == 0 ? S(std::to_string(g() % 50)) : I(g() % 120));
  t set;
  t bag;
  for (const Tabment& x : l) {
    set = Tab_tree::add(x, set);
    bag = Tab_tree::add_bag(x, bag);
  }
  const ctree s = Tab_tree::list_to_ctree(l, Set);
  const ctree b = Tab_tree::list_to_ctree_bag(l, Bag);
  EXPECT_EQ(shape(s.tree), shape(set));
  EXPECT_EQ(s.count, Tab_tree::count(set));
  EXPECT_EQ(shape(b.tree), shape(bag));
  // A bag keeps every insertion, so its count is the length of the list.
  EXPECT_EQ(b.count, 400);
  EXPECT_EQ(Tab_tree::check(s), "");
  EXPECT_EQ(Tab_tree::check(b), "");
}

TEST(CountedTree, AddMapFilter) {
  const ctree set = Tab_tree::list_to_ctree({S("a"), S("b")}, Set);
  const ctree same = Tab_tree::cadd(S("A"), set);
  EXPECT_EQ(same.count, 2);
  EXPECT_EQ(texts(Tab_tree::celements(same)), "\"a\",\"b\"");
  // Adding one element with cadd keeps "A" beside "a" under Set_minus as under Bag, unlike
  // building a Set_minus from a list, which merges equals.
  for (const collsym sym : {Set_minus, Bag}) {
    // Only the symbol and count are new; the nodes are shared with set, so cadd has to copy what
    // it changes.
    const ctree c{2, sym, set.tree};
    const ctree grown = Tab_tree::cadd(S("A"), c);
    EXPECT_EQ(grown.count, 3);
    EXPECT_EQ(texts(Tab_tree::celements(grown)), "\"a\",\"A\",\"b\"");
  }
  const auto [tree, added] = Tab_tree::cadd_add(I(1), t{});
  EXPECT_TRUE(added);
  // The second part of the result tells whether the tree grew. The same element again gives false.
  EXPECT_FALSE(Tab_tree::cadd_add(I(1), tree).second);

  const ctree nums = Tab_tree::list_to_ctree({I(1), I(2), I(3)}, Set);
  // Maps 1, 2, 3 to 1, 0, 1. A Set merges the two ones and has 2 elements, while an AnySet keeps
  // all 3.
  const auto parity = [](const Tabment& x) { return I(Velk_int::int_of_big_int(x.el().as_int()) % 2); };
  EXPECT_EQ(Tab_tree::cmap(parity, nums, Set).count, 2);
  EXPECT_EQ(Tab_tree::cmap(parity, nums, AnySet).count, 3);
  EXPECT_EQ(Tab_tree::cmap(parity, nums, Set_minus).cs, Set_minus);

  // The symbol outlives the elements: an empty result still carries Bag_minus, along with count 0.
  const ctree none = Tab_tree::cfilter([](const Tabment&) { return false; }, ctree{3, Bag_minus, nums.tree});
  EXPECT_EQ(none.count, 0);
  EXPECT_FALSE(none.tree);
  EXPECT_EQ(none.cs, Bag_minus);
}

// The map of many under each symbol of a tree gives the same tree (count,
// shape, soundness) in one pass as with the images inserted one by one.
static void expect_map_as_insertion(const char* what, const Tab_tree::Fn& f, const ctree& many) {
  for (const collsym sym : {Set, Bag, AnySet}) {
    const ctree fast = Tab_tree::cmap(f, many, sym);
    // The object lives until the end of the loop body. The map before it therefore runs with the
    // one-pass way on, the map after it with it off, and the next symbol starts with it on again.
    const Fast_ways::switched_off general{Fast_ways::way::ascending_images};
    const ctree inserted = Tab_tree::cmap(f, many, sym);
    EXPECT_EQ(fast.count, inserted.count) << what << " " << static_cast<int>(sym);
    EXPECT_EQ(shape(fast.tree), shape(inserted.tree)) << what << " " << static_cast<int>(sym);
    // The two reports are compared with each other and not with a fixed one, since mixed kinds are
    // not ordered transitively and a tree of them need not pass the check.
    EXPECT_EQ(Tab_tree::check(fast), Tab_tree::check(inserted)) << what;
  }
}

// The images of a map made into a tree in one pass where they ascend give
// the tree of inserting them one by one: images that keep ascending, that
// stop midway, equal ones, and values of several kinds, which the order
// does not compare transitively ("10" < "9" < 10 = "10").
TEST(CountedTree, MapOfAscendingImagesAsInsertion) {
  std::vector<Tabment> rows;
  for (int64_t i = 0; i < 300; ++i) rows.push_back(I(i));
  const ctree many = Tab_tree::list_to_ctree(rows, Set);
  // Takes a plain function pointer, so the number functions below must not capture anything.
  const auto by = [](int64_t (*f)(int64_t)) {
    return [f](const Tabment& x) { return I(f(Velk_int::int_of_big_int(x.el().as_int()))); };
  };
  const auto as_text = [](const Tabment& x) {
    const int64_t n = Velk_int::int_of_big_int(x.el().as_int());
    return n % 3 == 0 ? S(std::to_string(n)) : x;
  };
  // The functions leave the ascending path at different points. "turns at 200" gives 199, 800, 799
  // and falls from there on; "falls back at 100" gives 99, 5, 101, where 5 equals an earlier
  // image; "pairs equal" gives 0, 0, 1, 1.
  const struct {
    const char* what;
    Tab_tree::Fn f;
  } maps[] = {
      {"same", [](const Tabment& x) { return x; }},
      {"tagged", [](const Tabment& x) { return Tag0("A", x); }},
      {"doubled", by([](int64_t n) { return 2 * n; })},
      {"reversed", by([](int64_t n) { return -n; })},
      {"turns at 200", by([](int64_t n) { return n < 200 ? n : 1000 - n; })},
      {"falls back at 100", by([](int64_t n) { return n == 100 ? 5 : n; })},
      {"pairs equal", by([](int64_t n) { return n / 2; })},
      {"texts among numbers", as_text},
  };
  for (const auto& m : maps) expect_map_as_insertion(m.what, m.f, many);
  // Texts and numbers alternating: each greater than the one before it,
  // yet not than every element of the tree's right edge.
  const ctree mixed = Tab_tree::list_to_ctree_bag({I(1), I(2), I(3), I(4), I(5), I(6)}, Bag);
  // The six images are "10", "9", 10, "95", "99" and 99. The number 10 is greater than "9" just
  // before it, yet equal to the "10" at the start.
  const Tab_tree::Fn words = [](const Tabment& x) {
    const int64_t n = Velk_int::int_of_big_int(x.el().as_int());
    // The elements run from 1 to 6, and 3 and 6 become numbers, so entries 0, 3 and 6 are not
    // read.
    const char* t[] = {"", "10", "9", "", "95", "99", ""};
    return n == 3 ? I(10) : n == 6 ? I(99) : S(t[n]);
  };
  const ctree fast = Tab_tree::cmap(words, mixed, Bag);
  const Fast_ways::switched_off general{Fast_ways::way::ascending_images};
  EXPECT_EQ(shape(fast.tree), shape(Tab_tree::cmap(words, mixed, Bag).tree));
}

// Rows tagged alike, as the writer of tables tags them, where an image is
// known to follow the one before without comparing it to the tree's right
// edge: the tree is still that of inserting them, also where a key is equal
// but for case or differs only in its tag, where kinds change midway, and
// where a chain of such rows is broken and starts again.
TEST(CountedTree, MapOfChainedRowsAsInsertion) {
  const auto tag = [](const char* name, const Tabment& x) { return Tag0(name, x); };
  // A row has a key, a second value and a list that is the same in each row. The tag around the
  // second value can be chosen, so that two rows can differ in nothing else.
  const auto row = [&](const Tabment& a, const Tabment& b, const char* tb = "002ZAHL") {
    return Tuple_t({tag("K", tag("001TEXT", a)), tag("N", tag(tb, b)), Coll_t(List, Inj("ZAHL"), One_c(I(0)))});
  };
  std::vector<Tabment> rows;
  for (int64_t i = 0; i < 300; ++i) rows.push_back(I(i));
  const ctree many = Tab_tree::list_to_ctree(rows, Set);
  const auto n_of = [](const Tabment& x) { return Velk_int::int_of_big_int(x.el().as_int()); };
  const struct {
    const char* what;
    Tab_tree::Fn f;
  } maps[] = {
      {"keys ascending", [&](const Tabment& x) { return row(S("k" + std::to_string(1000 + n_of(x) / 7)), I(n_of(x) % 7)); }},
      {"case only", [&](const Tabment& x) {
         const int64_t n = n_of(x);
         // Rows 0 and 1 become ("AB", 0) and ("ab", 0), equal under the order. A set must keep the
         // first, a bag both in this sequence.
         return row(S(n % 2 ? "ab" : "AB"), I(n / 2));
       }},
      {"words by case", [&](const Tabment& x) {
         const int64_t n = n_of(x);
         return row(El_tab(Stringi_v(n % 2 ? "ab" : "AB")), I(n / 2));
       }},
      {"tag only", [&](const Tabment& x) {
         const int64_t n = n_of(x);
         // Each pair of rows agrees in key and number and differs only in the inner tag.
         return row(S("k"), I(n / 2), n % 2 ? "002ZAHL" : "002DEZ");
       }},
      {"tags deeper", [&](const Tabment& x) {
         const int64_t n = n_of(x);
         const Tabment r = row(S("k"), I(n / 3));
         // The middle row of each three gets one more tag around its second value, so the nesting
         // differs where the numbers are equal.
         return n % 3 == 1 ? Tuple_t({r.tuple()[0], tag("N", r.tuple()[1])}) : r;
       }},
      {"tag decides against the rest", [&](const Tabment& x) {
         const int64_t n = n_of(x);
         // The number rises with each row while the tag before it switches back and forth, so rows
         // may not be ranked by the number alone.
         return Tuple_t({tag("N", tag(n % 2 ? "002DEZ" : "002ZAHL", I(0))), I(n)});
       }},
      {"a text, then numbers", [&](const Tabment& x) {
         const int64_t n = n_of(x);
         // The images start "10", 9, 10. Row 2 is thus equal to the text of row 0, not to its
         // neighbour.
         return n == 0 ? S("10") : n == 1 ? I(9) : I(8 + n);
       }},
      {"kinds change", [&](const Tabment& x) {
         const int64_t n = n_of(x);
         // Rows 49, 99 and so on have a number as key between text keys, which breaks the run and
         // lets a new one begin.
         return n % 50 == 49 ? row(I(n), I(0)) : row(S("k" + std::to_string(1000 + n)), I(0));
       }},
      {"numbers among texts", [&](const Tabment& x) {
         const int64_t n = n_of(x);
         // Number keys and text keys mix, and the texts do not keep ascending: row 89 gives "99"
         // and row 91 gives "101", which is smaller as a text.
         return n % 3 == 0 ? row(I(10 + n), I(0)) : row(S(std::to_string(10 + n)), I(0));
       }},
      {"decimals", [&](const Tabment& x) { return row(S("k"), El_tab(Float_v(n_of(x) == 7 ? -0.0 : n_of(x) * 0.5))); }},
      {"falls back at 100", [&](const Tabment& x) { return row(S("k"), I(n_of(x) == 100 ? 5 : n_of(x))); }},
      {"untagged", [&](const Tabment& x) { return Tuple_t({S("k"), I(n_of(x) / 2), I(n_of(x) % 2)}); }},
  };
  for (const auto& m : maps) expect_map_as_insertion(m.what, m.f, many);
}

// ---- special insertion ---------------------------------------------------------

int key_cmp(const Tabment& x, const Tabment& v) {
  // Keys are the first component of a tuple, or the element itself.
  const auto key = [](const Tabment& t) { return t.kind() == tbt_kind::Tuple_t ? t.tuple().front() : t; };
  // Only the keys are compared, so a tuple and a bare element count as equal when the first
  // component matches the element.
  return Cmp_tab::cmp_tabment(key(x), key(v));
}

// The tag leaves a visible trace in the result, showing which elements went through the function.
Tabment tagged(const Tabment& x) { return Tag0("f", x); }

TEST(SpecialInsertion, BySymbol) {
  const ctree set = Tab_tree::list_to_ctree({I(1), I(2)}, Set);
  // In a set the new element meets its equal 2, which is replaced by what the function returns;
  // the count stays 2.
  const ctree merged = Tab_tree::cadd_special(I(2), set, key_cmp, tagged);
  EXPECT_EQ(merged.count, 2);
  EXPECT_EQ(texts(Tab_tree::celements(merged)), "1,<f>(2)");
  // Without an equal element the function is applied too, and its result is inserted as a third
  // element.
  const ctree fresh = Tab_tree::cadd_special(I(3), set, key_cmp, tagged);
  EXPECT_EQ(fresh.count, 3);
  EXPECT_EQ(texts(Tab_tree::celements(fresh)), "1,2,<f>(3)");
  EXPECT_EQ(Tab_tree::cadd_special(I(2), ctree{2, Set_minus, set.tree}, key_cmp, tagged).count, 2);

  // Under these symbols equals are not merged: the 2 stays and <f>(2) is placed behind it.
  for (const collsym sym : {List, Bag}) {
    const ctree bag = Tab_tree::cadd_special(I(2), ctree{2, sym, set.tree}, key_cmp, tagged);
    EXPECT_EQ(bag.count, 3);
    EXPECT_EQ(texts(Tab_tree::celements(bag)), "1,2,<f>(2)");
  }
}

TEST(SpecialInsertion, AnySetMarkers) {
  std::vector<std::string> calls;
  // The function gets a marker tuple and returns component 1 as the element to store. Recording
  // the markers shows which case each call was made for.
  const auto f = [&](const Tabment& marker) {
    calls.push_back(text(marker));
    return marker.tuple()[1];
  };
  ctree c{0, AnySet, t{}};
  c = Tab_tree::cadd_special(I(1), c, key_cmp, f);
  c = Tab_tree::cadd_special(I(1), c, key_cmp, f);
  EXPECT_EQ(c.count, 1);
  // The first call meets an empty tree and carries the marker _, the second meets an equal element
  // and carries v_. The count stays 1 after both.
  EXPECT_EQ(calls, (std::vector<std::string>{"[_;1;]", "[v_;1;]"}));
  c = Tab_tree::cadd_special(I(2), c, key_cmp, f);
  c = Tab_tree::cadd_special(I(3), c, key_cmp, f);
  EXPECT_EQ(texts(Tab_tree::celements(c)), "3,2,1");
}

TEST(SpecialInsertion, PlusOnlyUpdates) {
  const ctree set = Tab_tree::list_to_ctree({I(1), I(2), I(3)}, Set);
  bool called = false;
  // 9 is not in the set, so this function must not run and the tree keeps its shape.
  const ctree same = Tab_tree::add_special_plus(I(9), set, key_cmp, [&](const Tabment& x) {
    called = true;
    return x;
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(same.count, 3);
  EXPECT_EQ(shape(same.tree), shape(set.tree));
  // 3 is present, so it is replaced by the result of the function.
  const ctree upd = Tab_tree::add_special_plus(I(3), set, key_cmp, tagged);
  EXPECT_EQ(texts(Tab_tree::celements(upd)), "1,2,<f>(3)");
}

TEST(SpecialInsertion, AnySetGroups) {
  const Tabment key = Tuple_t({I(1), S("k")});
  // Elements are grouped by key. (1, "k") and (1, "K") are equal under the order, so "x" and "y"
  // share a group, while (0, "k") opens a second one.
  t tr = Tab_tree::add_aset(key, S("x"), t{});
  tr = Tab_tree::add_aset(Tuple_t({I(1), S("K")}), S("y"), tr);
  tr = Tab_tree::add_aset(Tuple_t({I(0), S("k")}), S("z"), tr);
  EXPECT_EQ(Tab_tree::count(tr), 2);
  // The group with first key 1 stands above the one with 0, so the maximum is the group holding
  // two contents.
  const Tabment group = Tab_tree::max_elt(tr);
  // Splits a group into its keys and the contents of the collection at its end. The spelling "k"
  // of the first insertion is kept.
  const auto [keys, contents] = Tab_tree::unattach(group);
  EXPECT_EQ(texts(keys), "1,\"k\"");
  ASSERT_EQ(contents.kind(), tabc_kind::List_c);
  EXPECT_EQ(contents.list().count, 2);
  EXPECT_EQ(texts(contents.list().elems), "\"x\",\"y\"");
  EXPECT_TRUE(generic_equal(group.tuple().back().coll_scheme(), Inj("TEXT")));

  const auto fehler = [](auto&& call) { return test_builders::text_of_failure<Fehler>(call); };
  // Empty contents are reported before the first argument is looked at: I(1) is not a tuple here
  // either, but that complaint comes only with contents present.
  EXPECT_EQ(fehler([] { Tab_tree::attach(I(1), Empty_c); }), "{attach}[tab_tree] unexpected.");
  EXPECT_EQ(fehler([] { Tab_tree::attach(I(1), One_c(I(1))); }),
            "{add_aset}[tab_tree] Unexpected tabment (only Tuple_t expected).");
  EXPECT_EQ(fehler([] { Tab_tree::unattach(Tuple_t({I(1)})); }),
            "{add_aset}[tab_tree] Unexpected tabment (only Tuple_t expected).");
  // Two components are enough for a group, but the last one has to be a collection.
  EXPECT_EQ(fehler([] { Tab_tree::unattach(Tuple_t({I(1), I(2)})); }),
            "{add_aset}[tab_tree] tabc_of_coll expects Coll_t.");
}

// ---- scheme of a Tabment ---------------------------------------------------------

TEST(TypeT, OuterStructureOnly) {
  const scheme zahl = Inj("ZAHL");
  struct Case {
    Tabment x;
    scheme s;
  };
  // A tag or a collection gives its declared scheme whatever it contains: the tag ZAHL around a
  // text is still ZAHL, and a set declared as TEXT stays so with a number inside. A tuple is typed
  // component by component.
  const std::vector<Case> cases = {
      {Empty_t, Empty_s},
      {El_tab(Bar), Inj("BAR")},
      {El_tab(Ratio_v(Velk_int::big_int_of_int(1), Velk_int::big_int_of_int(3))), Inj("RATIO")},
      {El_tab(Onr_v("1.2")), Inj("ONR")},
      {El_tab(Stringi_v("w")), Inj("WORT")},
      {Tag0("ZAHL", S("x")), zahl},
      {Tag0("Name", Empty_t), Inj("Name")},
      {Coll_t(List, zahl, Empty_c), Coll_s(List, zahl)},
      {Coll_t(Set, Inj("TEXT"), One_c(I(1))), Coll_s(Set, Inj("TEXT"))},
      {Tuple_t({S("a")}), Tuple_s({Inj("TEXT")})},
      {Tuple_t({}), Tuple_s({})},
      {Alternate_t({zahl, Inj("TEXT")}, S("a")), Alternate_s({zahl, Inj("TEXT")})},
  };
  for (const Case& c : cases) EXPECT_TRUE(generic_equal(Tab_tree::type_t(c.x), c.s)) << text(c.x);
  EXPECT_EQ(Tab_tree::type_v(Float_v(1.0)), "PZAHL");
  EXPECT_EQ(Tab_tree::type_v(Bool_v(true)), "BOOL");
}

}  // namespace
