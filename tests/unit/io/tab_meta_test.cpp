#include <gtest/gtest.h>

#include "io/text/tab_meta.hpp"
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

TEST(SegmentLayout, ValuesTuplesCollections) {
  struct Case {
    const char* what;
    bool tabh;
    Tabment t;
    std::string want;
  };
  const scheme kw = Tuple_s({Inj("k"), Coll_s(List, Inj("w"))});
  const std::vector<Case> cases = {
      {"single value", false, Tg("n", I(42)), "42,"},
      // The list's elements go on lines of their own, indented to the second
      // header segment; numbers stay right-aligned within the column.
      {"tuple with a list", false,
       Tup({Tg("a", T("ab")), Lst(Inj("b"), {Tg("b", I(1)), Tg("b", I(22))})}),
       "ab,!\n   1 ,\n  22 ,"},
      // Under tabh the words share one cell; an empty one is padded all the same.
      {"horizontal lists", true,
       Lst(kw, {Tup({Tg("k", T("x")), Lst(Inj("w"), {Tg("w", W("a")), Tg("w", W("bc"))})}),
                Tup({Tg("k", T("yz")), Lst(Inj("w"), {})})}),
       "x ,!a bc ,\nyz,!     ,"},
  };
  for (const Case& c : cases) {
    Tabment2table::colu_table ct;
    const Tabment t = Tabment2table::colu_tab(ct, c.tabh, c.t);
    EXPECT_EQ(Tabment2table::segments(ct, c.tabh, t), c.want) << c.what;
  }
}

}  // namespace
