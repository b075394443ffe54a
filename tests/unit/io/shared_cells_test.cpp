// The cells a reader keeps by their text: found again only for the same
// text, and given up for columns whose texts rarely repeat, but kept for
// columns of few texts against their rows even when repeats are rare so far.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io/text/shared_cells.hpp"

namespace {

using namespace Types;

Tabment cell(const std::string& s) { return Tag0("A", El_tab(String_v(s))); }

TEST(SharedCells, FoundOnlyForTheSameText) {
  Shared_cells::table t;
  // Texts of up to 12 bytes are held in the slot; longer ones that begin
  // alike differ only in the part kept aside.
  const std::vector<std::string> kept = {"1",           "",
                                         "10",          "a;b",
                                         "0123456789ab", "0123456789abcdef",
                                         "0123456789abcdef-long one"};
  for (const std::string& s : kept) t.keep(s, cell(s), 100);
  for (const std::string& s : kept) {
    const Tabment* kept = t.find(s);
    ASSERT_NE(kept, nullptr) << s;
    EXPECT_TRUE(generic_equal(*kept, cell(s))) << s;
  }
  const Tabment* first = t.find("1");
  EXPECT_EQ(first->node(), t.find("1")->node());
  for (const std::string s : {"100", "0", "a", " ", "0123456789a", "0123456789abc", "0123456789abcde",
                              "0123456789abcdef-long two"})
    EXPECT_EQ(t.find(s), nullptr) << s;
  // Many texts: the table grows and still finds each.
  for (int i = 0; i < 3000; ++i) {
    const std::string s = "x" + std::to_string(i);
    if (t.find(s) == nullptr) t.keep(s, cell(s), 100000);
  }
  for (int i = 0; i < 3000; i += 7) {
    const std::string s = "x" + std::to_string(i);
    ASSERT_NE(t.find(s), nullptr) << s;
    EXPECT_TRUE(generic_equal(*t.find(s), cell(s))) << s;
  }
}

uint32_t refs(const Tabment& t) { return t.node()->rc_.load(); }

// Cells taken as handles of their own: the references taken ahead are given
// back when the table ends or gives up, so that every cell ends with the
// handles that still hold it.
TEST(SharedCells, TakenCellsCountTheirHandles) {
  const Tabment k1 = cell("k1");
  const Tabment k2 = cell("k2");
  std::vector<Tabment> rows;
  {
    Shared_cells::table t;
    t.keep("k1", k1, 1000000);
    t.keep("k2", k2, 1000000);
    // More rows than one batch of references taken ahead.
    for (int i = 0; i < 70000; ++i) rows.push_back(*t.take("k1"));
    for (int i = 0; i < 10; ++i) rows.push_back(*t.take("k2"));
    EXPECT_EQ(rows.back().node(), k2.node());
    EXPECT_FALSE(t.take("k3"));
    rows.resize(100);
    EXPECT_GT(refs(k1), 100u);
  }
  // Ours, and one per row still held.
  EXPECT_EQ(refs(k1), 1u + 100u);
  EXPECT_EQ(refs(k2), 1u);
  rows.clear();
  EXPECT_EQ(refs(k1), 1u);

  // A column whose texts never repeat: the table gives up after a while.
  const Tabment first = cell("x0");
  Shared_cells::table t;
  t.keep("x0", first, 20000);
  rows.push_back(*t.take("x0"));
  for (int i = 1; i < 20000; ++i) {
    const std::string s = "x" + std::to_string(i);
    if (!t.take(s)) t.keep(s, cell(s), 20000);
  }
  EXPECT_FALSE(t.take("x0"));
  EXPECT_EQ(refs(first), 2u);  // ours and the row's
}

// Reads `lookups` texts drawn from `distinct` ones (a fixed sequence) for a
// column of `rows` cells; whether the table still answers at the end.
bool still_sharing(uint64_t distinct, uint64_t lookups, uint64_t rows) {
  Shared_cells::table t;
  uint64_t x = 12345;
  std::string last;
  for (uint64_t i = 0; i < lookups; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    last = std::to_string((x >> 33) % distinct);
    if (t.find(last) == nullptr) t.keep(last, cell(last), rows);
  }
  return t.find(last) != nullptr;
}

TEST(SharedCells, GivesUpOnlyWhereTextsRarelyRepeat) {
  struct Case {
    const char* what;
    uint64_t distinct, lookups, rows;
    bool sharing;
  };
  const Case cases[] = {
      {"all texts differ", uint64_t{1} << 40, 20000, 20000, false},
      {"few texts, most repeat", 100, 20000, 20000, true},
      // Of 4096 texts from 30000 about 280 repeat (one in fifteen), but a
      // column of two million rows meets each of them about 70 times.
      {"rare repeats so far, many rows to come", 30000, 20000, 2000000, true},
      {"rare repeats, few rows", 30000, 20000, 40000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(still_sharing(c.distinct, c.lookups, c.rows), c.sharing) << c.what;
}

}  // namespace
