#include <gtest/gtest.h>

#include "io/tab_meta.hpp"
#include "tab_fixture.hpp"

using namespace tabfix;
using Tabment2table::dtd2str;

namespace {

TEST(RuleText, Lines) {
  struct Case {
    const char* what;
    dtd d;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"set of words", {{"TABMENT", Coll_s(Set, Inj("WORT"))}}, "TABMENT ! WORTm\n"},
      {"two rules",
       {{"TABMENT", Coll_s(List, Inj("P"))}, {"P", Tuple_s({Inj("ZAHL"), Inj("TEXT")})}},
       "TABMENT ! Pl\nP ! ZAHL,TEXT\n"},
      {"empty dtd", {}, ""},
      {"empty scheme text", {{"TABMENT", Inj("")}}, "TABMENT ! \n"},
      {"name written as it is", {{"a b!\nc", Inj("ZAHL")}}, "a b!\nc ! ZAHL\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dtd2str(c.d), c.want) << c.what;
}

TEST(RuleText, MetaBlockFrame) {
  // The closing marker follows the last rule line directly.
  const dtd d = {{"TABMENT", Coll_s(List, Inj("P"))}, {"P", Inj("ZAHL")}};
  EXPECT_EQ("<META!\n" + dtd2str(d) + "!META>", "<META!\nTABMENT ! Pl\nP ! ZAHL\n!META>");
  EXPECT_EQ("<META!\n" + dtd2str({}) + "!META>", "<META!\n!META>");
}

}  // namespace
