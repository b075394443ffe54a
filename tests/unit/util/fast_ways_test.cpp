// The list of the fast ways: its setting, its switch, and the map of the
// source tree that lists every way in the list's order.
#include "core/util/fast_ways.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using Fast_ways::way;

uint64_t bit(way w) { return uint64_t{1} << static_cast<unsigned>(w); }

TEST(FastWays, SettingTexts) {
  const uint64_t every = (uint64_t{1} << Fast_ways::count) - 1;
  struct Case {
    const char* text;
    uint64_t off;
    const char* error;  // nullptr: none
  } const cases[] = {
      {"", 0, nullptr},
      {"all", every, nullptr},
      {"tab_rows", bit(way::tab_rows), nullptr},
      {"streamed_gib,rows_as_texts", bit(way::streamed_gib) | bit(way::rows_as_texts), nullptr},
      {"tab_rows,,union_rows,", bit(way::tab_rows) | bit(way::union_rows), nullptr},
      {"all,tab_rows", every, nullptr},
      // A name that is no way is named; the others still count.
      {"tab_rows,Tab_rows,tab", bit(way::tab_rows), "VELK_FAST_OFF names no fast way: \"Tab_rows\""},
      {" tab_rows", 0, "VELK_FAST_OFF names no fast way: \" tab_rows\""},
  };
  for (const Case& c : cases) {
    const Fast_ways::setting s = Fast_ways::read_setting(c.text);
    EXPECT_EQ(s.off, c.off) << c.text;
    EXPECT_EQ(s.error.value_or("none"), c.error == nullptr ? "none" : c.error) << c.text;
  }
}

TEST(FastWays, SwitchedOffForAWhile) {
  ASSERT_TRUE(Fast_ways::on(way::join_rows));
  {
    const Fast_ways::switched_off some({way::join_rows, way::union_chain});
    EXPECT_FALSE(Fast_ways::on(way::join_rows));
    EXPECT_FALSE(Fast_ways::on(way::union_chain));
    EXPECT_TRUE(Fast_ways::on(way::union_rows));
    {
      const Fast_ways::switched_off all;
      for (const Fast_ways::entry& e : Fast_ways::all()) EXPECT_FALSE(Fast_ways::on(e.id)) << e.name;
    }
    EXPECT_FALSE(Fast_ways::on(way::join_rows));
    EXPECT_TRUE(Fast_ways::on(way::union_rows));
  }
  for (const Fast_ways::entry& e : Fast_ways::all()) EXPECT_TRUE(Fast_ways::on(e.id)) << e.name;
}

// Every entry says what it is, under a name of its own that finds it; the
// map of the source tree names every way, in the order of the list, with the
// same texts: its row of the table is the entry's fields between bars.
TEST(FastWays, ListAndMapAgree) {
  std::set<std::string> names;
  for (const Fast_ways::entry& e : Fast_ways::all()) {
    EXPECT_TRUE(names.insert(std::string(e.name)).second) << e.name;
    EXPECT_EQ(Fast_ways::named(e.name), e.id) << e.name;
    EXPECT_FALSE(e.where.empty() || e.shape.empty() || e.gives_up.empty() || e.stands_for.empty()) << e.name;
  }
  EXPECT_EQ(names.size(), Fast_ways::count);
  std::ifstream in(std::string(VELK_SOURCE_DIR) + "/src/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string map = text.str();
  size_t at = 0;
  for (const Fast_ways::entry& e : Fast_ways::all()) {
    const std::string row = "| `" + std::string(e.name) + "` | `" + std::string(e.where) + "` | " +
                            std::string(e.shape) + " | " + std::string(e.gives_up) + " | " +
                            std::string(e.stands_for) + " |\n";
    const size_t found = map.find("| `" + std::string(e.name) + "` |", at);
    ASSERT_NE(found, std::string::npos) << e.name << " is not listed (in order) in src/README.md";
    const size_t end = map.find('\n', found);
    EXPECT_EQ(map.substr(found, end + 1 - found), row) << e.name << ": src/README.md and the list differ";
    at = found;
  }
}

}  // namespace
