#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/text/tab_columns.hpp"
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

// The rows of a table whose set elements have several rows each: the row
// writer puts an element whose rows go on back into the set at every row
// (its shown cells blank) and writes the smallest element next. Each row
// written must be the first row of what a single step of that (next_rows,
// which puts the element back into the tree itself) leaves: checked row by
// row over sets of many sizes (trees of every height, rotations on the way),
// rows of 1 to 20 lines, keys that place the blanked element first and keys
// that place it elsewhere (keys of a blank, ordered by the rest), bags with
// repeated keys and sets inside sets.
std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t nl = s.find('\n', from);
    out.push_back(s.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) return out;
    from = nl + 1;
  }
}

void rows_step_by_step(const Tabment& table, const std::string& what) {
  Tabment2table::colu_table ct;
  const Tabment tagged = Tabment2table::colu_tab(ct, false, table);
  const std::vector<std::string> rows = lines_of(Tabment2table::tabstr(ct, false, tagged));
  Tabment rest = tagged;
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(first_line(Tabment2table::tabstr(ct, false, rest)), rows[k]) << what << ", row " << k;
    if (k + 1 < rows.size()) rest = Tabment2table::next_rows(false, rest);
  }
}

TEST(SetRows, EachRowIsTheFirstRowOfWhatTheStepBeforeLeaves) {
  const scheme row = Tuple_s({Inj("K"), Coll_s(List, Inj("V"))});
  const auto list_of = [](int n, int from) {
    std::vector<Tabment> l;
    for (int j = 0; j < n; ++j) l.push_back(Tg("V", I(from + j)));
    return Lst(Inj("V"), std::move(l));
  };
  const auto lines = [](int k) { return k % 7 == 3 ? 20 : k % 4 + 1; };
  for (const int n : {2, 3, 5, 8, 13, 21, 40, 70}) {
    std::vector<Tabment> ints, texts;
    for (int k = 0; k < n; ++k) {
      ints.push_back(Tup({Tg("K", I(k * 3)), list_of(lines(k), k)}));
      // "" and "!" beside the blank: the first before it, the second after.
      const std::string key = k == 0 ? "" : k == 1 ? "!" : "k" + std::to_string(k);
      texts.push_back(Tup({Tg("K", T(key)), list_of(lines(k + 1), k)}));
    }
    rows_step_by_step(Col(Set, row, ints), "set of " + std::to_string(n) + " numbered keys");
    rows_step_by_step(Col(Set, row, texts), "set of " + std::to_string(n) + " text keys");
    // Keys of a blank: the element's rest goes back after others.
    std::vector<Tabment> blanks;
    for (int k = 0; k < n; ++k)
      blanks.push_back(Tup({Tg("K", T(" ")), Lst(Inj("V"), {Tg("V", I(k)), Tg("V", I(1000 - k)), Tg("V", I(k))})}));
    rows_step_by_step(Col(Set, row, blanks), "set of " + std::to_string(n) + " blank keys");
    // Numbers beside texts of digits, which compare as texts: 9 < 10,
    // 10 < "5" < 9, so the tree's shape decides where an element goes.
    std::vector<Tabment> mixed;
    for (int k = 0; k < n; ++k) {
      const int v = k * 37 % 101;
      mixed.push_back(Tup({Tg("K", k % 3 == 0 ? T(std::to_string(v)) : I(v)), list_of(lines(k) + 1, k)}));
    }
    rows_step_by_step(Col(Set, row, mixed), "set of " + std::to_string(n) + " numbers and texts");
    std::vector<Tabment> twice = ints;
    twice.insert(twice.end(), ints.begin(), ints.begin() + n / 2);
    rows_step_by_step(Coll_t(Bag, row, Tree_c(Tab_tree::list_to_ctree_bag(twice, Bag))), "bag of " + std::to_string(n) + " keys, some twice");
  }
  // Sets inside the elements of a set.
  const scheme inner = Tuple_s({Inj("J"), Coll_s(List, Inj("V"))});
  const scheme outer = Tuple_s({Inj("K"), Coll_s(Set, inner)});
  std::vector<Tabment> elems;
  for (int k = 0; k < 12; ++k) {
    std::vector<Tabment> in;
    for (int j = 0; j <= k % 6; ++j) in.push_back(Tup({Tg("J", I(j * 2)), list_of(lines(j + k), j)}));
    elems.push_back(Tup({Tg("K", I(k)), Col(Set, inner, in)}));
  }
  rows_step_by_step(Col(Set, outer, elems), "sets in a set");
}

}  // namespace
