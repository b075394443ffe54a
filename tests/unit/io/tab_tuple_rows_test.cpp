// The tab and tabh forms of rows whose members are tuples of values under a
// tag (a picture's colours with their counts): the text written from the
// rows' cells is the general walk's, byte for byte, in every meta mode, and
// so are the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/util/fast_ways.hpp"
#include "io/tab/tabment2table.hpp"
#include "tab_fixture.hpp"

using namespace tabfix;
namespace T2 = Tabment2table;

namespace {

std::string written(const Tabment& t, const std::string& meta, bool tabh) {
  return test_builders::result_or_failure([&] { return T2::tab_of_tabment(tabh, 80, meta, t, {}); });
}

// The text with the way on, and with it off; both ways, all meta modes,
// tab and tabh.
void expect_as_general(const Tabment& t, const std::string& what) {
  for (const bool tabh : {false, true})
    for (const char* meta : {"no", "normal", "both", "only"}) {
      const std::string fast = written(t, meta, tabh);
      const std::string general =
          test_builders::without_ways({Fast_ways::way::tab_write_tuples}, [&] { return written(t, meta, tabh); });
      EXPECT_EQ(fast, general) << what << ", meta " << meta << (tabh ? ", tabh" : ", tab");
    }
}

Tabment colour(int64_t r, int64_t g, int64_t b, int64_t n) {
  return Tup({Tg("RGB", Tup({I(r), I(g), I(b)})), Tg("N", I(n))});
}

const scheme rgb_n = Tuple_s({Inj("RGB"), Inj("N")});

TEST(TabTupleRows, ColoursWithTheirCounts) {
  // Channels of one, two and three digits, rows that share their first
  // channels, counts wider than their column's name.
  const std::vector<Tabment> colours = {colour(0, 0, 0, 3),      colour(7, 255, 12, 1), colour(7, 255, 13, 12345),
                                        colour(7, 31, 200, 2),   colour(115, 139, 215, 1), colour(255, 255, 255, 9)};
  const Tabment set = Col(Set, rgb_n, colours);
  EXPECT_EQ(written(set, "no", false),
            "\n\n  0     0     0       3\n  7    31   200       2\n  7   255    12       1\n  7   255    13   12345\n"
            "115   139   215       1\n255   255   255       9");
  expect_as_general(set, "a set of colours");
  expect_as_general(Lst(rgb_n, colours), "a list of colours");
  expect_as_general(Tg("BILD", Col(Set, rgb_n, colours)), "colours under a grouping tag");
  expect_as_general(Col(Set, rgb_n, {colour(1, 2, 3, 4), colour(1, 2, 3, 5)}), "two rows of one colour");
}

TEST(TabTupleRows, OtherValuesAndPlaces) {
  struct Case {
    const char* what;
    Tabment table;
  };
  const scheme pq = Tuple_s({Inj("P"), Inj("Q")});
  const scheme qp = Tuple_s({Inj("Q"), Inj("P")});
  const auto texts = [](const std::string& a, const std::string& b, int64_t q) {
    return Tup({Tg("P", Tup({T(a), T(b)})), Tg("Q", I(q))});
  };
  const Case cases[] = {
      {"texts with blanks and quotes",
       Col(Set, pq, {texts("a b", "c", 1), texts(" lead", "x\"y", 22), texts("_", "trail ", 3)})},
      {"empty texts", Col(Set, pq, {texts("", "c", 1), texts("d", "", 2)})},
      {"words", Col(Set, pq,
                    {Tup({Tg("P", Tup({W("ab"), W("c d")})), Tg("Q", I(1))}),
                     Tup({Tg("P", Tup({W("x"), W("y")})), Tg("Q", I(2))})})},
      {"decimals", Col(Set, pq,
                       {Tup({Tg("P", Tup({F(1.5), F(22.125)})), Tg("Q", F(0.1))}),
                        Tup({Tg("P", Tup({F(100.0), F(-3.25)})), Tg("Q", F(1.0 / 3))}),
                        Tup({Tg("P", Tup({F(100.0), F(7.0)})), Tg("Q", F(1e-7))})})},
      {"ratios and integers", Col(Set, pq,
                                  {Tup({Tg("P", Tup({R(1, 3), I(-12)})), Tg("Q", R(22, 7))}),
                                   Tup({Tg("P", Tup({R(5, 2), I(4)})), Tg("Q", R(1, 2))})})},
      {"tagged values in the tuple", Col(Set, pq,
                                         {Tup({Tg("P", Tup({Tg("A", I(1)), Tg("B", T("x y"))})), Tg("Q", I(7))}),
                                          Tup({Tg("P", Tup({Tg("A", I(20)), Tg("B", T("z"))})), Tg("Q", I(8))})})},
      {"the tuple behind a value", Col(Set, qp,
                                       {Tup({Tg("Q", I(1)), Tg("P", Tup({I(5), I(6), I(7)}))}),
                                        Tup({Tg("Q", I(2)), Tg("P", Tup({I(50), I(6), I(7)}))})})},
      {"two tuples", Col(Set, Tuple_s({Inj("P"), Inj("S")}),
                         {Tup({Tg("P", Tup({I(1), I(2)})), Tg("S", Tup({T("a"), F(0.5)}))}),
                          Tup({Tg("P", Tup({I(1), I(3)})), Tg("S", Tup({T("bb"), F(12.75)}))})})},
      {"a bare value beside the tuple", Lst(Tuple_s({Inj("P"), Inj("ZAHL")}),
                                            {Tup({Tg("P", Tup({I(1), I(2)})), I(10)}),
                                             Tup({Tg("P", Tup({I(3), I(4)})), I(200)})})},
      // Rows the way gives up on: the general walk writes them.
      {"a cell of another kind", Col(Set, pq, {texts("a", "b", 1), Tup({Tg("P", Tup({T("c"), I(2)})), Tg("Q", I(2))})})},
      {"a tuple of another length", Lst(pq, {texts("a", "b", 1), Tup({Tg("P", Tup({T("c"), T("d"), T("e")})), Tg("Q", I(2))})})},
      {"a name met twice", Col(Set, pq,
                               {Tup({Tg("P", Tup({Tg("Q", I(1)), I(2)})), Tg("Q", I(3))}),
                                Tup({Tg("P", Tup({Tg("Q", I(4)), I(5)})), Tg("Q", I(6))})})},
      {"a bag", Coll_t(Bag, pq, Types_util::tablist_to_tabcontainer({texts("a", "b", 1), texts("a", "b", 1), texts("c", "d", 2)}))},
      {"an empty member", Lst(pq, {Tup({Tg("P", Tup({I(1), Empty_t, I(3)})), Tg("Q", I(2))}),
                                   Tup({Tg("P", Tup({I(4), Empty_t, I(6)})), Tg("Q", I(5))})})},
      // A text the table text cannot carry fails alike.
      {"a line end", Col(Set, pq, {texts("a\nb", "c", 1), texts("d", "e", 2)})},
  };
  for (const Case& c : cases) expect_as_general(c.table, c.what);
}

// Tables of more rows than are read off at a time: the values are walked
// again for the widths and for the text, a run of rows after the other, and
// a row of another form far down gives the table to the general walk.
TEST(TabTupleRows, ManyRowsWalkedInRuns) {
  const scheme pq = Tuple_s({Inj("P"), Inj("Q")});
  const auto row = [](int64_t i, const Tabment& q) { return Tup({Tg("P", Tup({I(i / 7), I(i % 1000)})), Tg("Q", q)}); };
  std::vector<Tabment> rows;
  const int64_t n = 10000;
  for (int64_t i = 0; i < n; ++i) {
    // Decimals in runs of equal ones across the runs' borders; the widest
    // of them in the last rows.
    const double d = i + 1 < n ? static_cast<double>(i / 5) * 0.5 : 123456789.125;
    rows.push_back(row(i, F(d)));
  }
  const Tabment set = Col(Set, pq, rows);
  const std::string text = written(set, "no", false);
  EXPECT_NE(text.find("123456789.125"), std::string::npos);
  // Every row is a line.
  EXPECT_EQ(static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')), n + 1);
  expect_as_general(set, "a set of many rows");
  expect_as_general(Lst(pq, rows), "a list of many rows");
  std::vector<Tabment> other = rows;
  other[9000] = Tup({Tg("P", Tup({I(1), T("x")})), Tg("Q", F(1.0))});
  expect_as_general(Lst(pq, other), "a row of another form far down");
}

}  // namespace

// Rows of keys beside a collection of rows (a gib of keys with the rows of
// each key as a list): measured and written from their values, byte for
// byte as the walk over the column-tagged table writes them, and given up
// where the rows leave that form.
namespace {

void expect_nested_as_general(const Tabment& t, const std::string& what) {
  for (const bool tabh : {false, true})
    for (const char* meta : {"no", "normal", "both", "only"}) {
      const std::string fast = written(t, meta, tabh);
      const std::string general =
          test_builders::without_ways({Fast_ways::way::tab_write_nested}, [&] { return written(t, meta, tabh); });
      EXPECT_EQ(fast, general) << what << ", meta " << meta << (tabh ? ", tabh" : ", tab");
    }
}

}  // namespace

TEST(TabNestedRows, KeysBesideTheirRows) {
  const scheme ab = Tuple_s({Inj("A"), Inj("B")});
  const scheme gk = Tuple_s({Inj("G"), Inj("K"), Coll_s(List, ab)});
  const auto rows = [&](std::vector<Tabment> l) { return Lst(ab, std::move(l)); };
  const auto ab_row = [](const Tabment& a, const Tabment& b) { return Tup({Tg("A", a), Tg("B", b)}); };
  const auto group = [&](const Tabment& g, const Tabment& k, std::vector<Tabment> l) {
    return Tup({Tg("G", g), Tg("K", k), rows(std::move(l))});
  };
  const Tabment set = Col(Set, gk,
                          {group(W("a"), I(1), {ab_row(T("Zürich"), F(1.5)), ab_row(T("東京都"), F(-0.25))}),
                           group(W("a"), I(-7), {ab_row(T("x"), F(2.125))}),
                           group(W("b"), I(3), {ab_row(T(""), F(10.0)), ab_row(T(" lead"), F(0.001)),
                                               ab_row(T("long text with many words in it"), F(123.456))}),
                           group(W("c"), I(4), {})});
  EXPECT_EQ(written(set, "no", false),
            "\n\n"
            "a  -7  x                                 2.125\n"
            "a   1  Zürich                            1.5\n"
            "       東京都                              -0.25\n"
            "b   3                                   10.\n"
            "        lead                             0.001\n"
            "       long text with many words in it 123.456\n"
            "c   4");
  expect_nested_as_general(set, "a set of keys with their rows");
  expect_nested_as_general(Lst(gk, {group(W("b"), I(2), {ab_row(I(1), R(1, 3)), ab_row(I(-2), R(22, 7))}),
                                    group(W("a"), I(1), {ab_row(I(12345678901234567), R(5, 2))})}),
                           "a list of keys with ratios and integers");
  const scheme one = Tuple_s({Inj("G"), Coll_s(List, Inj("A"))});
  expect_nested_as_general(
      Col(Set, one, {Tup({Tg("G", I(1)), Lst(Inj("A"), {Tg("A", T("p")), Tg("A", T("q r"))})}),
                     Tup({Tg("G", I(2)), Lst(Inj("A"), {Tg("A", T("s"))})})}),
      "keys with single values");
  expect_nested_as_general(
      Col(Set, gk, {group(W("a"), I(1), {ab_row(T("p"), F(1.0))}),
                    Tup({Tg("G", W("b")), Tg("K", I(2)), Col(Set, ab, {ab_row(T("z"), F(3.5)), ab_row(T("y"), F(0.5))})})}),
      "a set inside");
  expect_nested_as_general(Tg("GROUPS", set), "under a grouping tag");
}

// A collection holding one collection of rows (a gib whose keys stand in
// its rows, as a bag of one list): its rows are written without keys.
TEST(TabNestedRows, OneCollectionOfRows) {
  const scheme ab = Tuple_s({Inj("A"), Inj("B")});
  const scheme rows_of = Coll_s(List, ab);
  const auto ab_row = [](const Tabment& a, const Tabment& b) { return Tup({Tg("A", a), Tg("B", b)}); };
  const Tabment inner = Lst(ab, {ab_row(T("Zürich 3"), F(1.5)), ab_row(T("x"), F(-0.25)), ab_row(T(" lead"), F(10.0)),
                                 ab_row(T(""), F(-0.0))});
  const Tabment bag = Col(Bag, rows_of, {inner});
  EXPECT_EQ(written(bag, "no", false),
            "\n\n"
            "Zürich 3  1.5\n"
            "x        -0.25\n"
            " lead    10.\n"
            "         -0.");
  const scheme a_only = Coll_s(Set, Inj("A"));
  struct Case {
    const char* what;
    Tabment table;
  };
  const Case cases[] = {
      {"a bag of one list", bag},
      {"under a grouping tag", Tg("GROUPS", bag)},
      {"a list of one list", Lst(rows_of, {inner})},
      {"a set of one set of values",
       Col(Set, a_only, {Col(Set, Inj("A"), {Tg("A", I(3)), Tg("A", I(-12345678901234567)), Tg("A", I(0))})})},
      {"a set of one set of ratios", Col(Set, Coll_s(Set, ab), {Col(Set, ab, {ab_row(R(1, 3), W("w")), ab_row(R(22, 7), W("v"))})})},
      // Given up: the general walk writes them.
      {"a set of two lists", Col(Set, rows_of, {inner, Lst(ab, {ab_row(T("y"), F(2.0))})})},
      {"a list of two lists", Lst(rows_of, {inner, Lst(ab, {ab_row(T("y"), F(2.0))})})},
      {"a bag of one empty list", Col(Bag, rows_of, {Lst(ab, {})})},
      {"an inner row of another form", Lst(rows_of, {Lst(ab, {ab_row(T("p"), I(1)), Tup({Tg("A", T("q")), Tg("C", I(2))})})})},
  };
  for (const Case& c : cases) expect_nested_as_general(c.table, c.what);
}

TEST(TabNestedRows, RowsOfOtherFormsGiveUp) {
  const scheme ab = Tuple_s({Inj("A"), Inj("B")});
  const scheme gk = Tuple_s({Inj("G"), Coll_s(List, ab)});
  const auto ab_row = [](const Tabment& a, const Tabment& b) { return Tup({Tg("A", a), Tg("B", b)}); };
  const auto group = [&](const Tabment& g, std::vector<Tabment> l) { return Tup({Tg("G", g), Lst(ab, std::move(l))}); };
  struct Case {
    const char* what;
    Tabment table;
  };
  const Case cases[] = {
      {"decimals and integers in one column",
       Col(Set, gk, {group(T("a"), {ab_row(T("p"), F(1.5)), ab_row(T("q"), I(22))})})},
      {"texts and integers in one column",
       Col(Set, gk, {group(T("a"), {ab_row(T("p"), I(1)), ab_row(I(333), I(22))})})},
      // The blank of the shown key "" comes after the next key: the cursors
      // write the rows in another order.
      {"a key the blank does not come before",
       Col(Set, gk, {group(T(""), {ab_row(T("p"), I(1)), ab_row(T("q"), I(2))}), group(T("\t"), {ab_row(T("r"), I(3))})})},
      {"integer keys", Col(Set, gk, {group(I(-1), {ab_row(T("p"), I(1)), ab_row(T("q"), I(2))}),
                                     group(I(5), {ab_row(T("r"), I(3))})})},
      {"a row of another form",
       Col(Set, gk, {group(T("a"), {ab_row(T("p"), I(1))}), Tup({Tg("G", T("b")), Tg("X", I(1))})})},
      {"an inner row of another form",
       Col(Set, gk, {group(T("a"), {ab_row(T("p"), I(1)), Tup({Tg("A", T("q")), Tg("C", I(2))})})})},
      {"texts with a line end", Col(Set, gk, {group(T("a"), {ab_row(T("p\nq"), I(1))})})},
  };
  for (const Case& c : cases) expect_nested_as_general(c.table, c.what);
}
