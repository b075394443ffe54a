// Rules found by name: the index answers as type_n does, and the rule
// expansions over a dtd of many names take time linear in their number.
#include "core/scheme/rule_index.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/tab_oper/chart_meta.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "../thread_time.hpp"
#include "scheme_comp_test_util.hpp"

using namespace Types_util;
using namespace Scheme_util;
using namespace Chart_meta;
using namespace scheme_test;

namespace {

// TABMENT ! K0,K1,... with every Ki ! ZAHL: a table of n columns.
dtd wide(int n) {
  std::vector<scheme> cols;
  dtd d{{"TABMENT", Empty_s}};
  for (int i = 0; i < n; ++i) {
    const std::string k = "K" + std::to_string(i);
    cols.push_back(I(k));
    d.push_back({k, I("ZAHL")});
  }
  d.front().second = T(cols);
  return d;
}

// Processor time of this thread since t0: other work on a busy machine
// does not count.
double seconds_since(double t0) { return Test_time::thread_seconds() - t0; }

}  // namespace

TEST(RuleIndex, AnswersAsTypeN) {
  // Repeated names (the first rule counts), names without a rule, and
  // enough rules and questions that the finder builds its own index.
  dtd d = wide(40);
  d.push_back({"K3", I("TEXT")});
  d.push_back({"X", set(I("K1"))});
  const std::vector<std::string> asked = {"K3", "X", "K39", "NONE", "TABMENT", "", "K0"};
  Rule_finder searched(d);
  for (int round = 0; round < 3; ++round)
    for (const auto& n : asked) EXPECT_EQ(show(searched.type_n(n)), show(type_n(n, d))) << n;
  const Indexed_dtd open(d);
  EXPECT_NE(Indexed_dtd::open_for(d), nullptr);
  const dtd copy = d;
  EXPECT_EQ(Indexed_dtd::open_for(copy), nullptr);  // only that very dtd
  Rule_finder indexed(d);
  for (const auto& n : asked) EXPECT_EQ(show(indexed.type_n(n)), show(type_n(n, d))) << n;
}

TEST(RuleIndex, AllDistinct) {
  using views = std::vector<std::string_view>;
  std::vector<std::string> many;
  for (int i = 0; i < 5000; ++i) many.push_back("n" + std::to_string(i));
  views all(many.begin(), many.end());
  EXPECT_TRUE(all_distinct(all));
  EXPECT_TRUE(all_distinct({}));
  EXPECT_TRUE(all_distinct({"a", "b", "A"}));
  EXPECT_FALSE(all_distinct({"a", "b", "a"}));
  all.push_back("n4711");
  EXPECT_FALSE(all_distinct(all));
  views firsts(all.begin(), all.begin() + 20);
  firsts.push_back("n0");
  EXPECT_FALSE(all_distinct(firsts));
}

TEST(RuleIndex, WideDtdsExpandInLinearTime) {
  // A search of the rules for each of 100,000 names takes tens of seconds;
  // the expansion takes about 0.4 s of processor time here, the cycle
  // search 0.1 s more: the bounds leave ten times that.
  const int n = 100000;
  const dtd d = wide(n);
  const double t0 = Test_time::thread_seconds();
  EXPECT_EQ(names_s(replace2_s(I("TABMENT"), d)).size(), static_cast<size_t>(n));
  EXPECT_EQ(names_s(replace_s(d.front().second, d)), std::vector<std::string>(n, "ZAHL"));
  EXPECT_FALSE(recursive_dtd(d));
  EXPECT_FALSE(write_fields(d.front().second, d).empty());
  {
    // Column by column, as the writers count them.
    const Indexed_dtd open(d);
    size_t leaves = 0;
    for (int i = 0; i < n; i += 1) leaves += names_s(replace2_s(I("K" + std::to_string(i)), d)).size();
    EXPECT_EQ(leaves, static_cast<size_t>(n));
  }
  EXPECT_LT(seconds_since(t0), 5.0);
  // A cycle through all the rules is found as fast.
  dtd ring = wide(n);
  ring.back().second = I("TABMENT");
  EXPECT_TRUE(recursive_dtd(ring));
  EXPECT_LT(seconds_since(t0), 8.0);
}
