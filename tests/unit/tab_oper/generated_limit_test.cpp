// The generators' size limit is one setting shared by every generator and
// tally builder. This binary runs with the setting VELK_MAX_GENERATED=50,
// placed in the environment before anything reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/gen.hpp"
#include "core/tab_oper/rand.hpp"
#include "core/tab_oper/route.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/tagging.hpp"
#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

// Runs before main, so before the limit is first read.
const bool setting_placed = setenv("VELK_MAX_GENERATED", "50", 1) == 0;

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::quiet_text_of_failure(f, "");
}

// If the setting could not be placed, the limit of 50 would not hold, so the test stops there
// instead of reporting wrong numbers.
TEST(GeneratedLimit, ReadFromTheSetting) {
  ASSERT_TRUE(setting_placed);
  EXPECT_EQ(max_generated(), 50);
  struct Case {
    const char* setting;
    int64_t want;
  };
  // These cases pass the text directly, since the environment of this binary holds just one
  // setting. A missing setting, zero, a negative number or trailing letters as in "12x" fall back
  // to 10000000.
  const std::vector<Case> cases{
      {nullptr, 10'000'000}, {"50", 50},        {"123456789", 123456789}, {"0", 10'000'000},
      {"-5", 10'000'000},    {"x", 10'000'000}, {"", 10'000'000},         {"12x", 10'000'000},
  };
  // Streaming a null char pointer is undefined, so the missing setting is shown as "none".
  for (const Case& c : cases)
    EXPECT_EQ(generated_limit_of(c.setting), c.want) << (c.setting ? c.setting : "none");
}

TEST(GeneratedLimit, SharedByEveryGenerator) {
  const std::string over = ": mehr als 50 Elemente";
  const Tabment ab = Li(I("WORT"), {W("a"), W("b")});
  // The first member is the name the message starts with, which is not always the function's own:
  // mal_t reports as *l and barsna_t as hbars. Most counts are 51, the first above the limit.
  const std::vector<std::pair<std::string, std::function<void()>>> over_limit{
      {"list_t", [] { dot3_list_t("", Z(1), Z(51), Z(1)); }},
      {"*l", [] { mal_t(Txt("x"), Z(51)); }},
      {"gen_names_n", [] { gen_names_n("A1", "A51"); }},
      {"lists_t", [&] { lists_t(ab, Z(4)); }},  // 16 sequences, 64 values
      {"vlists_t", [&] { vlists_t(ab, Z(4)); }},
      {"permutations_t",
       [] {
         // Four values have 24 orderings, which alone would fit; with their 96 values they do not.
         permutations_t(Li(I("ZAHL"), {Z(1), Z(2), Z(3), Z(4)}));
       }},
      {"rand_list_t", [] { rand_list_t("", Z(1), Z(6), Z(51)); }},
      {"route_t",
       [] {
         route_t(Li(Ts({I("ZAHL"), I("ZAHL")}), {Tu({Z(0), Z(0)}), Tu({Z(1), Z(1)})}));
       }},
      {"hbars", [] { barsna_t("n", Z(51)); }},
      {"bar_t", [] { bar_t(51); }},
      {"mult_bars", [] { mult_bars(std::vector<Tabment>(8), std::vector<Tabment>(7)); }},
  };
  for (const auto& [name, f] : over_limit) EXPECT_EQ(fehler_of(f), name + over) << name;
  // At the limit they build.
  EXPECT_EQ(form(dot3_list_t("", Z(1), Z(50), Z(1))), "L50");
  EXPECT_EQ(form(rand_list_t("", Z(1), Z(6), Z(50))), "L50");
  EXPECT_EQ(form(bar_t(50)), "L50");
  // The product of the two sizes counts: 5 * 10 = 50 still builds, while 8 * 7 = 56 above is
  // refused.
  EXPECT_EQ(mult_bars(std::vector<Tabment>(5), std::vector<Tabment>(10)).size(), 50u);
  EXPECT_EQ(form(lists_t(ab, Z(3))), "L8");  // 8 sequences, 24 values
}

}  // namespace
