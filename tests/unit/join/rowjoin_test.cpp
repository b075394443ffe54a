// The one-pass join of two sets of rows on their integer columns gives what
// the join operator's walk gives, to the shape of the result tree; it
// leaves every other form to the walk.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <unordered_map>

#include "core/scheme/segments.hpp"
#include "core/tab_oper/joinop.hpp"
#include "core/types/strint.hpp"
#include "core/util/run_limits.hpp"
#include "core/types/types_print.hpp"
#include "join_builders.hpp"

using namespace join_builders;

namespace {

Tabment walk(const Tabment& a, const Tabment& b) {
  Tab_oper::oper_ctx ctx;
  return Tab_oper::join_t(ctx, a, b);
}

// What the columns that are no keys hold: integers, texts, or integers,
// texts and floats side by side in one column.
enum class cells { ints, texts, mixed };

// A set of random rows over the names; the columns named in ints hold
// integers below `range`, the others what `other` says.
Tabment random_set(std::mt19937_64& rng, const std::vector<std::string>& ns, const std::vector<std::string>& ints,
                   int range, int rows, cells other) {
  std::vector<Tabment> l;
  for (int r = 0; r < rows; ++r) {
    std::vector<Tabment> cs;
    for (const std::string& n : ns) {
      const bool key = std::find(ints.begin(), ints.end(), n) != ints.end();
      const int64_t v = static_cast<int64_t>(rng() % static_cast<uint64_t>(key ? range : 1000)) - (key ? 0 : 300);
      const int pick = other == cells::mixed ? static_cast<int>(v % 3 + 3) % 3 : other == cells::texts ? 1 : 0;
      cs.push_back(G(n, key || pick == 0 ? Z(v)
                        : pick == 1      ? S((v % 2 ? "t" : "T") + std::to_string(v))
                                         : El_tab(Float_v(static_cast<double>(v) / 4))));
    }
    l.push_back(T(cs));
  }
  return C(Set, row_s(ns), l);
}

// The set as a table reader gives it, vouching that every row has the
// first row's form.
Tabment as_read(const Tabment& t) {
  return Coll_t_known(t.coll_sym(), t.coll_scheme(), t.coll_contents(), coll_facts::value_rows);
}

}  // namespace

TEST(RowJoin, GivesTheWalksResultTreeForTree) {
  struct Shape {
    std::vector<std::string> a, b, keys;
  } shapes[] = {
      {{"K", "X"}, {"K", "Y"}, {"K"}},
      {{"X", "K"}, {"Y", "K"}, {"K"}},
      {{"K", "X", "Z"}, {"W", "K", "Y"}, {"K"}},
      {{"K1", "X", "K2"}, {"K2", "Y", "K1"}, {"K1", "K2"}},
  };
  std::mt19937_64 rng{5};
  int joined_here = 0;
  for (const Shape& sh : shapes)
    for (const int range : {3, 20, 400})
      for (const cells other : {cells::ints, cells::texts, cells::mixed})
        for (int round = 0; round < 4; ++round) {
          if (other == cells::mixed && round > 1) continue;
          Tabment a0 = random_set(rng, sh.a, sh.keys, range, 1 + static_cast<int>(rng() % 150), other);
          Tabment b0 = random_set(rng, sh.b, sh.keys, range, 1 + static_cast<int>(rng() % 150), other);
          // Tables read from files come under their names; their reader
          // knows when the columns hold values of one kind.
          const bool read = round == 3 && other != cells::mixed;
          if (read) {
            a0 = as_read(a0);
            b0 = as_read(b0);
          }
          const Tabment a = round == 1 || read ? G("A", a0) : a0;
          const Tabment b = round == 2 || read ? G("B", b0) : b0;
          const std::optional<Tabment> fast = Gibplus::join_rows_t(a, b);
          if (!fast) continue;
          ++joined_here;
          // What the readers knew holds for the joined rows.
          EXPECT_EQ(fast->coll_knows(coll_facts::value_rows), read);
          const Tabment want = walk(a, b);
          ASSERT_TRUE(generic_equal(*fast, want)) << show(a) << "\n" << show(b) << "\n"
                                                  << Types_print::pptbt(*fast) << "\n"
                                                  << Types_print::pptbt(want);
        }
  // Most of the random cases are the join's own form.
  EXPECT_GT(joined_here, 100);
}

TEST(RowJoin, OtherFormsAreLeftToTheWalk) {
  const Tabment kx = table(Set, {"K", "X"}, {{1, 10}, {2, 20}, {3, 30}});
  const Tabment ky = table(Set, {"K", "Y"}, {{1, 5}, {2, 6}, {3, 7}});
  ASSERT_TRUE(Gibplus::join_rows_t(kx, ky).has_value());
  struct Case {
    const char* what;
    Tabment a, b;
  } cases[] = {
      {"a list", table(List, {"K", "X"}, {{1, 10}, {2, 20}}), ky},
      {"a bag", kx, table(Bag, {"K", "Y"}, {{1, 5}, {2, 6}})},
      {"no shared column", kx, table(Set, {"Z", "Y"}, {{1, 5}, {2, 6}})},
      {"b brings no column", kx, table(Set, {"K"}, {{1}, {2}})},
      {"b's columns all shared", kx, table(Set, {"X", "K"}, {{10, 1}, {20, 2}})},
      {"one row of a with partners", kx, table(Set, {"K", "Y"}, {{1, 5}, {1, 6}, {9, 7}})},
      {"no partners", kx, table(Set, {"K", "Y"}, {{7, 5}})},
      {"texts in the shared column", C(Set, row_s({"K", "X"}), {T({G("K", S("a")), G("X", Z(1))}), T({G("K", S("b")), G("X", Z(2))})}),
       C(Set, row_s({"K", "Y"}), {T({G("K", S("a")), G("Y", Z(1))})})},
      {"a float that is no number, read", kx,
       as_read(C(Set, row_s({"K", "Y"}), {T({G("K", Z(1)), G("Y", El_tab(Float_v(0.5)))}),
                                          T({G("K", Z(2)), G("Y", El_tab(Float_v(std::nan(""))))})}))},
      {"an empty b", kx, C(Set, row_s({"K", "Y"}), {})},
      {"an empty a", C(Set, row_s({"K", "X"}), {}), ky},
      {"a text among the integers of the shared column", kx,
       C(Set, row_s({"K", "Y"}), {T({G("K", Z(1)), G("Y", Z(5))}), T({G("K", S("2")), G("Y", Z(6))})})},
      {"an integer beyond the machine's in the shared column", kx,
       C(Set, row_s({"K", "Y"}), {T({G("K", Z(1)), G("Y", Z(5))}),
                                  T({G("K", El_tab(Int_v(Strint::strint_of_string("123456789012345678901234567890")))),
                                     G("Y", Z(6))})})},
      {"a missing value (an empty optional part)", kx,
       C(Set, Tuple_s({Inj("K"), Coll_s(S1, Inj("ZAHL"))}),
         {T({G("K", Z(1)), C(S1, Inj("ZAHL"), {})}), T({G("K", Z(2)), C(S1, Inj("ZAHL"), {Z(6)})})})},
      {"a nested collection", C(Set, Tuple_s({Inj("K"), Coll_s(Set, Inj("ZAHL"))}),
                                {T({G("K", Z(1)), C(Set, Inj("ZAHL"), {Z(1)})}), T({G("K", Z(2)), C(Set, Inj("ZAHL"), {Z(2)})})}),
       ky},
  };
  for (const Case& c : cases) EXPECT_FALSE(Gibplus::join_rows_t(c.a, c.b).has_value()) << c.what;
}

// The joined rows share their cells with a and b: while the join lives each
// cell is counted once more for every joined row that holds it, and once
// the join is gone the counts are as before.
TEST(RowJoin, SharedCellsAreCountedOncePerJoinedRow) {
  std::mt19937_64 rng{11};
  for (const int range : {3, 50}) {
    const Tabment a = as_read(random_set(rng, {"K", "X"}, {"K"}, range, 120, cells::ints));
    const Tabment b = as_read(random_set(rng, {"K", "Y"}, {"K"}, range, 120, cells::ints));
    std::map<const Tbt_node*, uint32_t> before;
    for (const Tabment* t : {&a, &b})
      for (const Tabment& r : Scheme_util::tbt2list(*t))
        for (const Tabment& c : r.tuple()) before[c.node()] = c.node()->rc_.load();
    {
      const std::optional<Tabment> j = Gibplus::join_rows_t(a, b);
      ASSERT_TRUE(j.has_value());
      std::map<const Tbt_node*, uint32_t> held;
      for (const Tabment& r : Scheme_util::tbt2list(*j))
        for (const Tabment& c : r.tuple()) ++held[c.node()];
      for (const auto& [n, rc] : before) EXPECT_EQ(n->rc_.load(), rc + held[n]);
    }
    for (const auto& [n, rc] : before) EXPECT_EQ(n->rc_.load(), rc);
  }
}

// A join that its run's memory budget stops, wherever it stops, leaves the
// counts of a's and b's cells as they were.
TEST(RowJoin, AStoppedJoinGivesTheCountsBack) {
  std::mt19937_64 rng{13};
  const Tabment a = as_read(random_set(rng, {"K", "X"}, {"K"}, 240000, 120000, cells::ints));
  const Tabment b = as_read(random_set(rng, {"K", "Y"}, {"K"}, 240000, 120000, cells::ints));
  std::vector<std::pair<const Tbt_node*, uint32_t>> before;
  for (const Tabment* t : {&a, &b})
    for (const Tabment& r : Scheme_util::tbt2list(*t))
      for (const Tabment& c : r.tuple()) before.emplace_back(c.node(), c.node()->rc_.load());
  int stopped = 0;
  bool joined = false;
  for (int64_t mib = 1; mib <= 64 && !joined; ++mib) {
    try {
      const Run_limits::Scope run(Run_limits::budget{std::chrono::minutes(1), mib << 20});
      joined = Gibplus::join_rows_t(a, b).has_value();
    } catch (const Run_limits::Stopped&) {
      ++stopped;
    }
  }
  EXPECT_TRUE(joined);
  EXPECT_GT(stopped, 3);
  std::size_t changed = 0;
  for (const auto& [n, rc] : before) changed += n->rc_.load() != rc;
  EXPECT_EQ(changed, 0u);
}
