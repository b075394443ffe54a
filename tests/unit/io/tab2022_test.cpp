/*
 * Pins the exact text that the tab writer gives for a table, blanks at line ends included, and the
 * columns it lays out on the way. Tables built with the fixture's helpers go either through
 * tab_fullstring_of_tbt, which takes a mode and answers the whole text, or straight into
 * Tab::tbl_of_strtbt, which takes tagged texts and answers widths, names and values by column. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "../test_builders.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "io/tab/tab.hpp"
#include "tab_fixture.hpp"

using namespace tabfix;
using Tab::tab_fullstring_of_tbt;

namespace {

std::string normal(const Tabment& t) { return tab_fullstring_of_tbt("normal", t); }

// The text wanted is the whole answer: heading, empty line, then the rows padded to the width of
// the heading.
struct Example {
  const char* what;
  Tabment t;
  std::string want;
};

TEST(Tab2022, WorkedExamples) {
  const scheme ab = Tuple_s({Inj("A"), Inj("B")});
  const scheme inner = Tuple_s({Inj("B"), Inj("C")});
  const scheme outer = Tuple_s({Inj("A"), Coll_s(List, inner), Inj("D")});
  // The inner list of x has two rows, so x takes two lines, with A and D left blank on the second.
  // C is three wide because of 333, so 1 and 22 are set to the right in three places. The places
  // of the brackets in the heading stay blank in the rows.
  const Tabment nested = Lst(
      outer, {Tup({Tg("A", T("x")), Lst(inner, {Tup({Tg("B", T("b1")), Tg("C", I(1))}),
                                               Tup({Tg("B", T("b2")), Tg("C", I(22))})}),
                   Tg("D", I(5))}),
              Tup({Tg("A", T("yy")), Lst(inner, {Tup({Tg("B", T("b3")), Tg("C", I(333))})}),
                   Tg("D", I(66))})});
  const scheme l3 = Tuple_s({Inj("A"), Inj("B")});
  const scheme l2 = Tuple_s({Coll_s(List, l3), Inj("C")});
  const scheme l1 = Tuple_s({Coll_s(List, l2), Inj("D")});
  const Tabment three = Lst(
      l1, {Tup({Lst(l2, {Tup({Lst(l3, {Tup({Tg("A", T("a")), Tg("B", T("b"))})}), Tg("C", T("c"))})}),
                Tg("D", T("d"))})});
  // Decimals line up at the point: 12.25 needs two places before it and three from it on, so 7 is
  // written with one blank before it and three after. The two further blanks in each row stand
  // under the " l" of the heading. A name can be wider than its values: 7 stands under the last
  // letter of Langername.
  const std::vector<Example> cases = {
      {"integers", Lst(Inj("ZAHL"), {I(1), I(22), I(333)}), "ZAHL l\n\n   1  \n  22  \n 333  "},
      {"decimals", Lst(Inj("PZAHL"), {F(1.5), F(12.25), I(7)}),
       "PZAHL l\n\n 1.5   \n12.25  \n 7     "},
      {"tuples", Lst(ab, {Tup({Tg("A", T("x")), Tg("B", F(1.5))}), Tup({Tg("A", T("yy")), Tg("B", F(12.25))})}),
       "A ,B l    \n\nx   1.5   \nyy 12.25  "},
      {"nested list", nested,
       "A ,(B ,C l  ),D l \n\nx   b1   1     5  \n    b2  22        \nyy  b3 333    66  "},
      {"set in a row",
       Lst(Tuple_s({Inj("A"), Coll_s(Set, Inj("B")), Inj("C")}),
           {Tup({Tg("A", T("x")), Col(Set, Inj("B"), {Tg("B", I(1)), Tg("B", I(2))}), Tg("C", T("z"))})}),
       "A,Bm,C l\n\nx 1  z  \n  2     "},
      {"two lists", Tup({Lst(Inj("A"), {Tg("A", T("a1")), Tg("A", T("a2"))}), Lst(Inj("B"), {Tg("B", I(10))})}),
       "A l ,Bl \n\na1   10 \na2      "},
      {"three levels", three, "((A,B l),C l),D l\n\n  a b    c    d  "},
      {"empty list", Lst(Inj("ZAHL"), {}), "ZAHL l\n\n      "},
      {"single text", T("hallo"), "TEXT \n\nhallo"},
      {"long name", Lst(Tuple_s({Inj("Langername"), Inj("B")}), {Tup({Tg("Langername", I(7)), Tg("B", T("b"))})}),
       "Langername,B l\n\n         7 b  "},
  };
  for (const Example& c : cases) EXPECT_EQ(normal(c.t), c.want) << c.what;
}

}  // namespace

namespace {

// E cannot be deduced from f, so each call names the kind of failure it expects.
template <class E>
std::string failure_of(const std::function<void()>& f) {
  return test_builders::text_of_failure<E>(f, "(none)");
}

TEST(Tab2022, MetaModes) {
  const Tabment t = Lst(Inj("ZAHL"), {I(1)});
  EXPECT_EQ(tab_fullstring_of_tbt("both", t), "<META!\nTABMENT ! ZAHLl\n!META>\nZAHL l\n\n   1  ");
  // Without the heading its two line feeds remain, and the cell is still set as if ZAHL stood
  // above it.
  EXPECT_EQ(tab_fullstring_of_tbt("no", t), "\n\n   1  ");
  // The rule text keeps its own line feed.
  EXPECT_EQ(tab_fullstring_of_tbt("only", t), "TABMENT ! ZAHLl\n\n\n");
  // The mode is matched with its letter case, and an unknown one is answered with a text instead
  // of an exception, so a caller has to look at the answer.
  EXPECT_EQ(tab_fullstring_of_tbt("Normal", t), "FEHLER tab_of_tabment");
  // Format tags are applied to the values and left out of the rules.
  EXPECT_EQ(tab_fullstring_of_tbt("both", Tg("_APO3", Lst(Inj("ZAHL"), {I(1234567), I(2)}))),
            "<META!\nTABMENT ! ZAHLl\n!META>\nZAHL l     \n\n1'234'567  \n        2  ");
}

TEST(Tab2022, WidthsOfValues) {
  struct Case {
    const char* what;
    Tabment t;
    // The third number counts the bytes before the point or the slash, or the whole text if there
    // is none; the fourth counts from that sign on. So 12.25 gives 2 and 3, -1.5 gives 2 and 2,
    // and 13/4 gives 2 and 2.
    Tab::width want;
    scheme names;
  };
  // Values are given as tagged texts because tbl_of_strtbt refuses a number under a tag as well as
  // a text without one; the Failures test pins both.
  const auto cell = [](const char* type, const char* text) { return Tg(type, T(text)); };
  const std::vector<Case> cases = {
      {"text", cell("TEXT", "ab"), {0, 0, 2, 0}, Inj("TEXT")},
      {"named text", Tg("Name", cell("TEXT", "ab")), {0, 0, 2, 0}, Inj("Name")},
      {"decimal", cell("PZAHL", "12.25"), {0, 0, 2, 3}, Inj("PZAHL")},
      {"negative decimal", cell("PZAHL", "-1.5"), {0, 0, 2, 2}, Inj("PZAHL")},
      {"decimal without point", cell("PZAHL", "5"), {0, 0, 1, 0}, Inj("PZAHL")},
      {"ratio", cell("RATIO", "13/4"), {0, 0, 2, 2}, Inj("RATIO")},
      {"umlaut counts bytes", cell("TEXT", "Gr\xC3\xBC\xC3\x9F" "e!"), {0, 0, 8, 0}, Inj("TEXT")},
      {"empty list", Lst(Inj("ZAHL"), {}), {0, 0, 4, 0}, Coll_s(List, Inj("ZAHL"))},
      {"list of decimals", Lst(Inj("PZAHL"), {cell("PZAHL", "1.5"), cell("PZAHL", "12.25")}), {0, 0, 2, 3},
       Coll_s(List, Inj("PZAHL"))},
      {"first name wins", Lst(Mixe_s, {cell("ZAHL", "1"), cell("TEXT", "a")}), {0, 0, 1, 0},
       Coll_s(List, Inj("ZAHL"))},
  };
  for (const Case& c : cases) {
    const Tab::tbl t = Tab::tbl_of_strtbt(c.t);
    // Has to stop the test on a mismatch, since the next check reads widths[0].
    ASSERT_EQ(t.widths.size(), 1u) << c.what;
    EXPECT_EQ(t.widths[0], c.want) << c.what;
    EXPECT_TRUE(Types_util::equal_s(t.names, c.names)) << c.what;
    EXPECT_EQ(t.values.size(), 1u) << c.what;
  }
  // Nothing at all still gives one column, of width zero and without cells, so widths and values
  // keep the same length.
  const Tab::tbl e = Tab::tbl_of_strtbt(Empty_t);
  EXPECT_EQ(e.widths, std::vector<Tab::width>{Tab::width{}});
  ASSERT_EQ(e.values.size(), 1u);
  EXPECT_TRUE(e.values[0].empty());
}

TEST(Tab2022, ShapeOfTheTable) {
  const auto z = [](const char* n) { return Tg("ZAHL", T(n)); };
  // A value beside a list: the value's column is filled below.
  const Tab::tbl side = Tab::tbl_of_strtbt(Tup({z("1"), Lst(Inj("ZAHL"), {z("2"), z("3"), z("4")})}));
  // The outer index of values is the column, the inner one the line: two columns, the first filled
  // from one cell to the three of the list beside it. The filling cells carry the tag WORT, not
  // that of the value above them.
  ASSERT_EQ(side.values.size(), 2u);
  EXPECT_EQ(side.values[0].size(), 3u);
  EXPECT_EQ(side.values[0][1].tag_name(), "WORT");
  // A list of pairs: per column the larger widths.
  const Tab::tbl pairs = Tab::tbl_of_strtbt(
      Lst(Tuple_s({Inj("ZAHL"), Inj("ZAHL")}), {Tup({z("1"), z("22")}), Tup({z("333"), z("4")})}));
  // 333 decides the first column and 22 the second, though they come from different rows.
  EXPECT_EQ(pairs.widths, (std::vector<Tab::width>{{0, 0, 3, 0}, {0, 0, 2, 0}}));
  // A tuple as first part stays nested; as a later part it is spliced in.
  const Tabment a = Tg("a", T("1")), b = Tg("b", T("2")), c = Tg("c", T("3"));
  EXPECT_TRUE(Types_util::equal_s(Tab::tbl_of_strtbt(Tup({Tup({a, b}), c})).names,
                                  Tuple_s({Tuple_s({Inj("a"), Inj("b")}), Inj("c")})));
  EXPECT_TRUE(Types_util::equal_s(Tab::tbl_of_strtbt(Tup({c, Tup({a, b})})).names,
                                  Tuple_s({Inj("c"), Inj("a"), Inj("b")})));
}

TEST(Tab2022, WideTables) {
  // Twenty thousand columns, as one tuple and as a list of two rows: the
  // parts are put side by side and the header cleaved column by column in
  // time in proportion to the columns.
  const int n = 20000;
  std::vector<Tabment> cells;
  std::vector<scheme> names;
  std::string header;
  std::string row;
  for (int i = 0; i < n; ++i) {
    const std::string k = "K" + std::to_string(i);
    cells.push_back(Tg(k, T("x")));
    names.push_back(Inj(k));
    header += (i > 0 ? "," : "") + k;
    // Each column is as wide as its name, with x at its left and one blank under the comma: below
    // K10 stand x and two blanks, then the separating blank. The last column has no separator.
    row += "x" + std::string(k.size() - 1, ' ') + (i + 1 < n ? " " : "");
  }
  EXPECT_EQ(normal(Tup(cells)), header + "\n\n" + row);
  const Tabment one = Tup(cells);
  // The list adds " l" to the heading, so each row ends with two more blanks than the single
  // tuple's.
  EXPECT_EQ(normal(Lst(Tuple_s(names), {one, one})), header + " l\n\n" + row + "  \n" + row + "  ");
}

TEST(Tab2022, Failures) {
  // Elements of one list must fit one heading. Two single names do, the first one winning (see
  // WidthsOfValues), but a single name and a pair do not.
  EXPECT_EQ(failure_of<Velk::Fehler>([] {
              Tab::tbl_of_strtbt(Lst(Mixe_s, {Tg("ZAHL", T("1")), Tup({Tg("ZAHL", T("1")), Tg("ZAHL", T("2"))})}));
            }),
            "combine_scheme");
  EXPECT_EQ(failure_of<Velk::Failure>([] { Tab::tbl_of_strtbt(Tg("TEXT", I(1))); }),
            "{tab_of_strtbt}[io/tab] Accepts only  String-values in Tabment parameter.");
  // The whole writer takes such a bare text, as "single text" in WorkedExamples shows; this step
  // alone refuses it.
  EXPECT_EQ(failure_of<Velk::Failure>([] { Tab::tbl_of_strtbt(T("x")); }),
            "{tbl_of_strtbt}[io/tab] Shouldn't contain untagged El_tab.");
  EXPECT_EQ(failure_of<Velk::Failure>([] { Tab::tbl_of_strtbt(Alternate_t({Inj("ZAHL"), Inj("TEXT")}, I(1))); }),
            "{tab_of_strtbt}[io/tab] Currently doesn't support Alternate-type Tabments.");
  // The answer names the alternatives it has no place for.
  EXPECT_EQ(failure_of<Velk::Fehler>([] { normal(Tg("M", Lst(Alternate_s({Inj("A"), Inj("B")}),
                                                              {Alternate_t({Inj("A"), Inj("B")}, Tg("A", T("x")))}))); }),
            "Tabment enthaelt | Symbol: die Form tab2022 kann die Alternativen (A|B) in M (Regel M ! (A|B) l) nicht "
            "tragen; die Formen json, xml und ment schreiben sie");
}

TEST(Tab2022, EmptyCollectionOfTuplesKeepsLaterColumns) {
  // One empty column per leaf, so D keeps its own heading and place.
  const scheme bc = Tuple_s({Inj("B"), Inj("C")});
  // An empty column is four wide even under a name of one letter. B takes 4 places and C 4 and 2
  // for its " l", so with A and the commas D starts after 14 characters, just where the 5 stands.
  EXPECT_EQ(normal(Tup({Tg("A", T("x")), Lst(bc, {}), Tg("D", I(5))})),
            "A,B   ,C l   ,D\n\nx             5");
  const Tab::tbl t = Tab::tbl_of_strtbt(Tup({Tg("A", T("x")), Lst(bc, {})}));
  EXPECT_EQ(t.widths.size(), t.values.size());
}

TEST(Tab2022, DeepNesting) {
  // Sixty levels of lists of pairs: the header is built level by level, not
  // by cleaving every rest again.
  Tabment t = Tg("A", T("a"));
  for (int k = 0; k < 60; ++k) {
    const Tabment pair = Tup({t, Tg("B", T("b"))});
    // The scheme is taken from the pair itself, so that at each level the list's heading fits its
    // element.
    t = Lst(Tab_tree::type_t(pair), {pair});
  }
  const std::string out = normal(t);
  EXPECT_EQ(out.substr(0, 6), std::string(6, '('));
  // Past the depth limit the walk stops with Stack_overflow.
  Tabment deep = Tg("A", T("a"));
  // One element per level and no pairs, so the depth grows while the table stays a single cell.
  for (int k = 0; k < 20000; ++k) deep = Lst(Tab_tree::type_t(deep), {deep});
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { normal(deep); }),
            "process_ftags_t");
}

}  // namespace
