// The chart data form: segments, the chart rows and colours, wide tables and failures.
#include <gtest/gtest.h>


#include "../test_builders.hpp"
#include "../thread_time.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "io/tab/tabment2table.hpp"
#include "tab_fixture.hpp"

using namespace tabfix;
namespace T2 = Tabment2table;

namespace {

// The chart data of a table of columns of numbers: the column count, the
// names (" l" after them for a list of rows), one line per column with its
// label, the range, then the rows.
std::string wide_chart(const std::vector<std::string>& names,
                       const std::vector<std::string>& labels, bool list, const std::string& rows) {
  const std::string n = std::to_string(names.size());
  std::string out = " #0 " + n + " 1 #1 ";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i];
  if (list) out += " l";
  for (size_t i = 0; i < labels.size(); ++i)
    out += " #2 " + std::to_string(i + 1) + " " + labels[i] + " ZAHL 0";
  return out + " #3 0 " + n + " " + rows;
}

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "(no Fehler)");
}

TEST(Segment, ValuesAndGroups) {
  EXPECT_EQ(T2::segment(Empty_t), "");
  EXPECT_EQ(T2::segment(T("")), "_");
  EXPECT_EQ(T2::segment(W("")), "_");
  EXPECT_EQ(T2::segment(Col(S1, Inj("ZAHL"), {})), "_");
  EXPECT_EQ(T2::segment(T("a b")), "\"a b\"");
  EXPECT_EQ(T2::segment(W("a b")), "a b");
  EXPECT_EQ(T2::segment(T("a\tb")), "a\tb");
  EXPECT_EQ(T2::segment(Tg("_APO3", T("x y"))), "\"x y\"");
  EXPECT_EQ(T2::segment(Tg("_APO3", I(1234567))), "1'234'567");
  EXPECT_EQ(T2::segment(Tg("_APO3", Col(S1, Inj("ZAHL"), {I(1234567)}))), "1234567");
  EXPECT_EQ(T2::segment(Tup({I(1), Lst(Inj("ZAHL"), {I(2)}), I(3)})), "1  3");
}

TEST(Segment, Segmentsstr2) {
  const scheme inner = Tuple_s({Inj("WORT"), Inj("ZAHL")});
  const scheme row = Tuple_s({Inj("WORT"), Coll_s(Set, inner)});
  const Tabment t = Col(Set, row,
                        {Tup({W("a"), Col(Set, inner, {Tup({W("b1"), I(3)}), Tup({W("b2"), I(2)})})}),
                         Tup({W("c"), Col(Set, inner, {Tup({W("d"), I(2)})})})});
  EXPECT_EQ(T2::segmentsstr2(t), "#0 a #1 b1 3 #1 b2 2 #0 c #1 d 2 ");
  EXPECT_EQ(T2::segmentsstr2(I(5)), "#0 5 ");
  EXPECT_EQ(T2::segmentsstr2(Tup({I(1), I(2)})), "#0 1 2 ");
  EXPECT_EQ(T2::segmentsstr2(Tup({Col(Set, Inj("WORT"), {W("a1"), W("a2")}), Col(Set, Inj("WORT"), {W("b1")})})),
            "#0 a1 #0 a2  #1 b1  ");
  const std::string msg = "{segmentsstr2} Funktion segments nicht definiert f\xC3\xBCr Schema: ";
  EXPECT_EQ(fehler_of([] { T2::segmentsstr2(Alternate_t({Inj("ZAHL"), Inj("TEXT")}, I(1))); }),
            msg + "(ZAHL|TEXT)");
  EXPECT_EQ(fehler_of([] { T2::segmentsstr2(Tg("A", Tup({I(1), I(2)}))); }), msg + "A");
}

TEST(Segment, Scheme2segstrs) {
  EXPECT_EQ(T2::scheme2segstrs(Inj("A")), "A");
  EXPECT_EQ(T2::scheme2segstrs(Tuple_s({Inj("a"), Inj("b")})), "a b ");
  EXPECT_EQ(T2::scheme2segstrs(Empty_s), "");
  const scheme s = Coll_s(Set, Tuple_s({Inj("A"), Coll_s(Set, Tuple_s({Inj("B"), Inj("C")}))}));
  EXPECT_EQ(T2::scheme2segstrs(s), "A \n B C ");
}

TEST(Segment, SmallHelpers) {
  const scheme s = Tuple_s({Inj("A"), Coll_s(Set, Tuple_s({Inj("B"), Coll_s(List, Inj("C"))}))});
  EXPECT_EQ(T2::levelsno(s), 3);
  EXPECT_EQ(T2::levelsno(Coll_s(Set, Inj("A"))), 1);
  EXPECT_TRUE(T2::existstoplevel(s));
  EXPECT_FALSE(T2::existstoplevel(Coll_s(Set, Inj("A"))));
  EXPECT_TRUE(T2::existstoplevel(Coll_s(S1, Inj("A"))));
  const Tabment set = Col(Set, Inj("ZAHL"), {I(1), I(2)});
  EXPECT_TRUE(generic_equal(T2::colls2_t(Tup({I(1), Tg("A", I(2)), set})), set));
  EXPECT_TRUE(generic_equal(T2::colls2_t(Tup({I(1), I(2)})), Empty_t));
  EXPECT_EQ(T2::omitDoubleBlank("a   b  c d"), "a b c d");
  EXPECT_EQ(T2::ohnefirsts("\xC3\xA4" "bc", 1), "bc");
  EXPECT_EQ(T2::onlyfirsts("\xC3\xA4" "bc", 2), "\xC3\xA4" "b");
}

TEST(ChartData, TitleAndRows) {
  const scheme row = Tuple_s({Inj("TEXT"), Inj("ZAHL")});
  const Tabment t =
      Tup({Tg("TITEL", T("x y")), Col(Set, row, {Tup({T("a b"), I(1)}), Tup({T("c"), I(2)})})});
  EXPECT_EQ(T2::tabment2diagrdata(t, {}),
            " #0 2 1 #1 x y #2 1 TEXT TEXT 0 #2 2 ZAHL ZAHL 0 #3 0 2 $ #0 a_b 1 #0 c 2 ");
}

TEST(ChartData, PutRgb) {
  const scheme s = Tuple_s({Inj("TEXT001"), Inj("ZAHL002"), Inj("RGB003"), Inj("ZAHL004")});
  const dtd d = {{"TABMENT", s}, {"TEXT001", Inj("TEXT")}, {"ZAHL002", Inj("ZAHL")}, {"ZAHL004", Inj("ZAHL")}};
  const scheme want = Tuple_s({Inj("TEXT001"), Inj("RGB003"), Inj("ZAHL002"), Inj("RGB003"), Inj("ZAHL004")});
  EXPECT_TRUE(Types_util::equal_s(T2::put_rgb_s(s, d), want));
  // The colour before every value column, an optional colour column kept,
  // the last component a collection, a lone colour column, no colour.
  const auto z = [](int i) { return Inj("ZAHL00" + std::to_string(i)); };
  const scheme rgb2 = Coll_s(S1, Inj("RGB002"));
  const scheme inner = Tuple_s({z(3), Inj("TEXT004")});
  const dtd d2 = {{"TEXT004", Inj("TEXT")}};
  const std::vector<std::pair<scheme, scheme>> cases = {
      {Tuple_s({z(1), Inj("RGB002"), z(3)}), Tuple_s({Inj("RGB002"), z(1), Inj("RGB002"), z(3)})},
      {Tuple_s({z(1), rgb2, z(3)}), Tuple_s({Inj("RGB002"), z(1), rgb2, Inj("RGB002"), z(3)})},
      {Tuple_s({Inj("RGB001"), z(2), Coll_s(List, inner)}),
       Tuple_s({Inj("RGB001"), z(2), Coll_s(List, Tuple_s({Inj("RGB001"), z(3), Inj("TEXT004")}))})},
      {Tuple_s({Inj("RGB001")}), Empty_s},
      {Tuple_s({z(1), z(2)}), Tuple_s({z(1), z(2)})},
  };
  for (const auto& [in, out] : cases)
    EXPECT_TRUE(Types_util::equal_s(T2::put_rgb_s(in, d2), out)) << Scheme_util::string_of_scheme(in);
  EXPECT_EQ(fehler_of([&] { T2::put_rgb_s(Tuple_s({Inj("RGB001"), Tuple_s({z(2), z(3)}), z(4)}), d2); }),
            "place nicht definiert");
}

TEST(ChartData, UniqueColumns) {
  // Components numbered from the tuple's own number on; a tuple inside is
  // spliced in, an empty part drops out, and a lone part stays as it is.
  const scheme s = Tuple_s({Inj("A"), Tuple_s({Inj("B"), Inj("C")}), Empty_s, Coll_s(Set, Inj("D"))});
  EXPECT_TRUE(Types_util::equal_s(
      T2::unique_cols_s(s),
      Tuple_s({Inj("A001"), Inj("B002"), Inj("C003"), Coll_s(Set, Inj("D004"))})));
  EXPECT_TRUE(Types_util::equal_s(T2::unique_cols_s(Tuple_s({Empty_s, Inj("A")})), Inj("A002")));
  EXPECT_TRUE(Types_util::equal_s(T2::unique_cols_s(Tuple_s({})), Empty_s));
  EXPECT_TRUE(generic_equal(T2::unique_cols_t(Tup({I(1), Tup({I(2), T("x")})})),
                            Tup({Tg("ZAHL001", I(1)), Tg("ZAHL002", I(2)), Tg("TEXT003", T("x"))})));
  EXPECT_TRUE(generic_equal(T2::unique_cols_t(Tup({Empty_t, I(1)})), Tg("ZAHL002", I(1))));
}

TEST(ChartData, WideTables) {
  // Many columns of one row, named, and unnamed (the repeated names take the
  // numbering and the restructuring).
  const auto wide = [](int n, bool named) {
    std::vector<Tabment> cells;
    std::string data = "$ #0 ";
    for (int i = 0; i < n; ++i) {
      cells.push_back(named ? Tg("K" + std::to_string(i), I(i)) : I(i));
      data += std::to_string(i) + " ";
    }
    return std::pair{Tup(std::move(cells)), data};
  };
  for (const auto& [n, named] : {std::pair{20000, true}, std::pair{2000, false}}) {
    const auto [t, data] = wide(n, named);
    // Unnamed columns are labelled by their numbered names (ZAHL001 ...)
    // less the last three characters: from the thousandth on, ZAHL1 ...
    std::vector<std::string> names, labels;
    for (int i = 0; i < n; ++i) {
      names.push_back(named ? "K" + std::to_string(i) : "ZAHL");
      labels.push_back(named          ? names.back()
                       : i + 1 < 1000 ? "ZAHL"
                                      : "ZAHL" + std::to_string((i + 1) / 1000));
    }
    EXPECT_EQ(T2::tabment2diagrdata(t, {}), wide_chart(names, labels, false, data)) << n;
  }
}

TEST(ChartData, HundredThousandColumnsInTwoRows) {
  // Each column name's rule is found through one index for the whole untag
  // walk: searched name by name, this table took seconds.
  constexpr int n = 100000;
  std::vector<scheme> names;
  std::vector<std::string> texts;
  std::vector<Tabment> row0, row1;
  std::string data0 = "#0 ", data1 = "#0 ";
  for (int i = 0; i < n; ++i) {
    const std::string k = "K" + std::to_string(i);
    names.push_back(Inj(k));
    texts.push_back(k);
    row0.push_back(Tg(k, I(i)));
    row1.push_back(Tg(k, I(i + 1)));
    data0 += std::to_string(i) + " ";
    data1 += std::to_string(i + 1) + " ";
  }
  const Tabment t = Lst(Tuple_s(std::move(names)), {Tup(std::move(row0)), Tup(std::move(row1))});
  const double start = Test_time::thread_seconds();
  const std::string out = T2::tabment2diagrdata(t, {});
  const double took = Test_time::thread_seconds() - start;
  // About 0.3 s of processor time here; a walk that searches the rules name
  // by name takes more than 10 s. The bound leaves a slow machine ten times
  // and more.
  EXPECT_LT(took, 5.0);
  EXPECT_EQ(out, wide_chart(texts, texts, true, "$ " + data0 + data1));
}

}  // namespace

namespace {

TEST(ChartData, ColourColumns) {
  const Tabment rgb = Tg("RGB", Tup({I(10), I(20), I(30)}));
  // No repeated name: the colour column stays in place and splits in three.
  EXPECT_EQ(T2::tabment2diagrdata(Tup({W("x"), rgb, I(5)}), {}),
            " #0 5 1 #1 WORT,RGB,ZAHL #2 1 WORT WORT 0 #2 2 RED ZAHL 0 #2 3 GREEN ZAHL 0 "
            "#2 4 BLUE ZAHL 0 #2 5 ZAHL ZAHL 0 #3 0 5 $ #0 x 10 20 30 5 ");
  // Repeated names: the colour goes before every value column.
  const scheme row = Tuple_s({Inj("TEXT"), Inj("ZAHL"), Inj("RGB"), Inj("ZAHL")});
  EXPECT_EQ(T2::tabment2diagrdata(Lst(row, {Tup({T("a"), I(1), rgb, I(2)})}), {}),
            " #0 9 1 #1 TEXT,ZAHL,RGB,ZAHL l #2 1 TEXT TEXT 0 #2 2 RED ZAHL 0 #2 3 GREEN ZAHL 0 "
            "#2 4 BLUE ZAHL 0 #2 5 ZAHL ZAHL 0 #2 6 RED ZAHL 0 #2 7 GREEN ZAHL 0 #2 8 BLUE ZAHL 0 "
            "#2 9 ZAHL ZAHL 0 #3 0 9 $ #0 a 10 20 30 1 10 20 30 2 ");
}

TEST(ChartData, LabelFirstAndTitleFallback) {
  // The text column moves first; without TITEL the title is the scheme text.
  const scheme row = Tuple_s({Inj("ZAHL"), Inj("TEXT")});
  EXPECT_EQ(T2::tabment2diagrdata(Lst(row, {Tup({I(1), T("a")}), Tup({I(2), T("b")})}), {}),
            " #0 2 1 #1 ZAHL,TEXT l #2 1 TEXT TEXT 0 #2 2 ZAHL ZAHL 0 #3 0 2 $ #0 a 1 #0 b 2 ");
  // An empty TITEL is dropped from the data and the scheme text stands in.
  const Tabment t = Tup({Tg("TITEL", T("")), Lst(Inj("ZAHL"), {I(1), I(2)})});
  EXPECT_EQ(T2::tabment2diagrdata(t, {}),
            " #0 1 1 #1 TITEL,ZAHLl #2 1 ZAHL ZAHL 0 #3 0 1 $ #0 1 #0 2 ");
}

TEST(ChartData, Failures) {
  const scheme tagged = Inj("R");
  const Tabment t = Col(Set, tagged, {Tg("R", Tup({I(1), I(2)})), Tg("R", Tup({I(3), I(4)}))});
  EXPECT_EQ(fehler_of([&] { T2::tabment2diagrdata(t, {}); }), "reorder2");
  EXPECT_EQ(fehler_of([] { T2::omitend3_s(Mixe_s); }), "omitend3_s nicht definiert");
  EXPECT_EQ(fehler_of([] { T2::unique_cols_s(Mix_s); }), "unique_cols_s nicht definiert");
}

}  // namespace
