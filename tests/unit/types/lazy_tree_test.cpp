// A set made on first use: counted without being made, walked in runs
// through its maker without being made, made once when several threads ask
// for its tree at once, and a maker that fails leaves it unmade.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/types/cmp_tab.hpp"
#include "core/types/lazy_tree.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/velk_int.hpp"

namespace {

using namespace Types;

Tabment I(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

// The elements 0, 3, 6, ...; fails while `fail` is set.
class every_third final : public Lazy_tree {
 public:
  explicit every_third(int64_t count) : count_(count) {}
  // Positions outside the count are cut off, so the last run may be short: with count_ 10000, from
  // 8192 and n 4096 it gives the 1808 elements at positions 8192 to 9999.
  std::vector<Tabment> make(int64_t from, int64_t n) const override {
    // The check comes before anything is counted or built, so a failing call leaves no trace in
    // calls.
    if (fail.load()) throw std::runtime_error("stopped");
    calls.fetch_add(1);
    std::vector<Tabment> out;
    for (int64_t i = from; i < from + n && i < count_; ++i) out.push_back(I(3 * i));
    return out;
  }
  // Mutable because make is const, atomic because walkers and tree-makers may be inside make on
  // several threads at once.
  mutable std::atomic<int> calls{0};
  mutable std::atomic<bool> fail{false};

 private:
  int64_t count_;
};

// Joins the runs back into one list, so that walks with different run lengths can be compared;
// sizes, when given, receives the length of each run in order.
std::vector<int64_t> ints_of_runs(const tabc& c, std::size_t n, std::vector<std::size_t>* sizes = nullptr) {
  std::vector<int64_t> out;
  c.tree_runs(n, [&](const std::vector<Tabment>& run) {
    if (sizes) sizes->push_back(run.size());
    for (const Tabment& e : run) out.push_back(Velk_int::int_of_big_int(e.el().as_int()));
  });
  return out;
}

}  // namespace

TEST(LazyTree, CountsAndRunsLeaveItUnmadeAndMatchTheMadeTree) {
  const auto maker = std::make_shared<every_third>(10000);
  const tabc c = lazy_tree(10000, Set, maker);
  // The counter is shared by all lazy trees of the process, so the test compares against this
  // starting value and not against zero.
  const uint64_t made = lazy_trees_made();
  EXPECT_EQ(c.kind(), tabc_kind::Tree_c);
  EXPECT_EQ(Cmp_tab::tabc_len(c), 10000);
  EXPECT_EQ(c.tree_sym(), Set);
  std::vector<std::size_t> sizes;
  const std::vector<int64_t> unmade = ints_of_runs(c, 4096, &sizes);
  // 10000 elements in runs of 4096: two full ones leave 10000 - 8192 = 1808 for the last.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1808}));
  // An ASSERT, since the next line dereferences the optional.
  ASSERT_EQ(c.lazy_tree_first().has_value(), true);
  EXPECT_EQ(Cmp_tab::cmp_tabment(*c.lazy_tree_first(), I(0)), 0);
  EXPECT_TRUE(c.tree_unmade());
  EXPECT_EQ(lazy_trees_made(), made);
  // Made: a balanced tree of the same elements in the same order, walked
  // through its nodes, the maker dropped.
  const ctree& t = c.tree();
  EXPECT_EQ(lazy_trees_made(), made + 1);
  EXPECT_FALSE(c.tree_unmade());
  EXPECT_FALSE(c.lazy_tree_first().has_value());
  EXPECT_EQ(t.count, 10000);
  // Only the test's own pointer is left, which shows that c let go of its maker once the tree
  // stood.
  EXPECT_EQ(maker.use_count(), 1);
  std::vector<int64_t> walked;
  Tab_tree::iter([&](const Tabment& e) { walked.push_back(Velk_int::int_of_big_int(e.el().as_int())); }, t.tree);
  EXPECT_EQ(walked, unmade);
  ASSERT_EQ(walked.size(), 10000u);
  for (std::size_t i = 0; i < walked.size(); ++i) ASSERT_EQ(walked[i], 3 * static_cast<int64_t>(i));
  // After the making the runs come from the nodes; another run length must still give the same
  // elements in the same order.
  EXPECT_EQ(ints_of_runs(c, 3000), walked);
  EXPECT_EQ(lazy_trees_made(), made + 1);
}

TEST(LazyTree, ThreadsAskingAtOnceShareOneTree) {
  // Each round starts from a fresh unmade set, which gives the race several chances to show
  // itself.
  for (int round = 0; round < 5; ++round) {
    const auto maker = std::make_shared<every_third>(50000);
    const tabc c = lazy_tree(50000, Set, maker);
    const uint64_t made = lazy_trees_made();
    // Sized before the threads start: each thread writes only its own slot, so the slots need no
    // lock, and they are read only after the joins.
    std::vector<const void*> seen(6, nullptr);
    std::vector<std::vector<int64_t>> runs(2);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&c, &seen, i] { seen[i] = c.tree().tree.get(); });
    // Walkers beside them: through the maker or the nodes, the same rows.
    for (std::size_t i = 0; i < runs.size(); ++i)
      threads.emplace_back([&c, &runs, i] { runs[i] = ints_of_runs(c, 1000); });
    for (std::thread& th : threads) th.join();
    // The same root address for all six askers means one shared tree, not equal copies.
    for (const void* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(lazy_trees_made(), made + 1);
    for (const std::vector<int64_t>& r : runs) {
      ASSERT_EQ(r.size(), 50000u);
      EXPECT_EQ(r.back(), 3 * 49999);
    }
  }
}

TEST(LazyTree, AFailedMakingLeavesItUnmade) {
  const auto maker = std::make_shared<every_third>(5000);
  const tabc c = lazy_tree(5000, Bag, maker);
  // Set before the first call of tree(), as a tree already made would not ask the maker again.
  maker->fail = true;
  EXPECT_THROW(c.tree(), std::runtime_error);
  EXPECT_TRUE(c.tree_unmade());
  maker->fail = false;
  // The second attempt succeeds through the same maker, so a failed making must keep the maker and
  // must not store a partial tree.
  EXPECT_EQ(c.tree().count, 5000);
  EXPECT_EQ(c.tree().cs, Bag);
  EXPECT_EQ(Velk_int::int_of_big_int(Tab_tree::max_elt(c.tree().tree).el().as_int()), 3 * 4999);
}
