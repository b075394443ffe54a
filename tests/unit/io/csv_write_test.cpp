// The CSV writer: header lines, the rows of the column table, the answers of
// every meta mode, quoting of cells and the pieces it refuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "io/csv/ocsv.hpp"
#include "io/csv/tabment2table_csv.hpp"
#include "io/text/tab_meta.hpp"
#include "tab_fixture.hpp"

namespace {

using namespace Types;
using namespace tabfix;
using test_builders::quiet_text_of_failure;
namespace sc = test_builders::schemes;

const scheme z = Inj("ZAHL");
const scheme tx = Inj("TEXT");

TEST(CsvWrite, HeaderOfRootScheme) {
  struct Case {
    scheme s;
    std::string header;
  };
  const std::vector<Case> cases = {
      {z, "ZAHL"},
      {Tuple_s({Inj("A"), Inj("B")}), "A,;B"},
      {sc::M(Tuple_s({Inj("A"), Inj("B")})), "(A,;B m)"},
      {Coll_s(List, z), "ZAHLl"},
      {Coll_s(Bag, sc::M(Tuple_s({Inj("A"), Inj("B")}))), "(A,;B m b)"},
      {Tuple_s({Inj("A"), Coll_s(Set_minus, Tuple_s({Inj("B"), Inj("C")}))}), "A,;B,;C m-"},
      {Empty_s, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tabment2table::csvstring_of_scheme(c.s), c.header) << c.header;
  // The refusal names the form and the part it cannot carry.
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::csvstring_of_scheme(sc::M(Tuple_s({z, Mixe_s}))); }),
            "csv nicht definiert: die Form csv hat keine Spalte fuer Werte verschiedener Typen (Teil ZAHL,MIXE m)");
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::csvstring_of_scheme(Alternate_s({z, tx})); }),
            "csv nicht definiert: die Form csv hat keine Spalten fuer Alternativen (Teil (ZAHL|TEXT))");
  for (const scheme& s : {Mixe_s, Mix_s})
    EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::csvstring_of_scheme(s); }).rfind("csv nicht definiert: die Form csv", 0),
              0u);
  EXPECT_EQ(Tabment2table::correct_sch("a;(b;(c;"), "a(;b(;c;");
}

TEST(CsvWrite, Rows) {
  const scheme pair = Tuple_s({z, tx});
  struct Case {
    const char* what;
    Tabment t;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"single value", I(5), "5;\n"},
      {"tuple of values", Tup({I(1), T("x")}), "1;x;\n"},
      {"set of pairs", Col(Set, pair, {Tup({I(2), T("y")}), Tup({I(1), T("x")})}),
       "1;x;\n2;y;\n"},
      {"value and a collection", Tup({I(1), Col(Set, tx, {T("x"), T("y")})}), "1;x;\n;y;\n"},
      {"two collections side by side",
       Tup({I(1), Lst(tx, {T("b1"), T("b2"), T("b3")}), Lst(tx, {T("c1"), T("c2")})}),
       "1;b1;c1;\n;b2;c2;\n;b3;\n"},
      {"element with rows of its own",
       Tup({I(1), Col(Set, Tuple_s({tx, sc::M(tx)}), {Tup({T("x"), Lst(tx, {T("y1"), T("y2")})})}),
            Col(Set, tx, {T("c1")})}),
       "1;x;y1;c1;\n;;y2;\n"},
      {"value after an element with rows of its own",
       Tup({I(1), Col(Set, Tuple_s({tx, sc::M(tx)}), {Tup({T("x"), Lst(tx, {T("y1"), T("y2")})})}), I(5)}),
       "1;x;y1;5;\n;;y2;\n"},
      {"continuation row starting in column 3",
       Tup({I(1), T("a"), Lst(tx, {T("p"), T("q")})}), "1;a;p;\n;;q;\n"},
      {"empty text", Tup({T(""), I(7)}), "\"\";7;\n"},
      {"values of every type", Tup({El_tab(Bar), El_tab(Bool_v(true)), F(2.5), R(1, 3), W("w")}),
       "|;si;2.5;1/3;w;\n"},
      {"named value under a format tag", Tup({Tg("A", Tg("_APO3", I(1234567))), I(5)}),
       "1'234'567;5;\n"},
      {"bare format tag", Tup({Tg("_APO3", I(1234567)), I(5)}), "1234567;5;\n"},
      {"top tag removed", Tg("T", Tup({I(1), I(2)})), "1;2;\n"},
      {"named components", Col(Set, Tuple_s({Inj("A"), Inj("B")}),
                               {Tup({Tg("A", I(1)), Tg("B", T("x"))})}),
       "1;x;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tabment2table::content(c.t), c.rows) << c.what;
}

// Cells that would split or end a row are quoted; an empty collection gives
// an empty cell.
TEST(CsvWrite, CellsThatReadBack) {
  EXPECT_EQ(Tabment2table::content(Tup({T("a;b"), T("say \"hi\""), T("l1\nl2"), T("\xC3\xA4 \xC3\xB6")})),
            "\"a;b\";\"say \"\"hi\"\"\";\"l1\nl2\";\xC3\xA4 \xC3\xB6;\n");
  EXPECT_EQ(Tabment2table::content(Tup({T("  lead"), T("trail\t"), T("in ner"), T("cr\r")})),
            "\"  lead\";\"trail\t\";in ner;\"cr\r\";\n");
  EXPECT_EQ(Tabment2table::content(Col(Set, z, {})), ";\n");
  EXPECT_EQ(Tabment2table::content(Lst(sc::M(z), {Col(Set, z, {}), Col(Set, z, {I(1), I(2)})})),
            ";\n1;\n2;\n");
  EXPECT_EQ(Tabment2table::content(Tup({I(1), Col(Set, z, {}), I(2)})), "1;;2;\n");

  // Columns are counted as numbers: a table of any width is written.
  const auto wide = [](size_t n) { return Tup(std::vector<Tabment>(n, I(1))); };
  EXPECT_EQ(Tabment2table::content(wide(999)).size(), 999u * 2 + 1);
  std::string row;
  for (int k = 0; k < 1500; ++k) row += "1;";
  EXPECT_EQ(Tabment2table::content(wide(1500)), row + "\n");
  // Decimals keep every digit: twelve significant digits as before, more
  // where they are needed to read back the same number.
  EXPECT_EQ(Tabment2table::content(Tup({F(19), F(0.5), F(10.7037959322668), F(2.0 / 3), F(1e-7), F(1.0 / 3 * 1e-20)})),
            "19.;0.5;10.7037959322668;0.6666666666666666;1.e-007;3.333333333333333e-021;\n");
}

TEST(CsvWrite, RowFailures) {
  const Tabment alt = Alternate_t({z, tx}, I(1));
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::content(Tup({Tg("A", Tg("_APO3", Tup({I(1), I(2)}))), I(3)})); }),
            "content **");
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::content(Tup({I(1), alt})); }), "first_t **");
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::content(Lst(z, {alt, I(2)})); }), "content **");
}

// A named collection of plain values stands in its column as the rows of an
// inner collection; a table without rows has no rows; every empty text is
// quoted (an empty cell is no value); a collection of collections has no
// border between its elements and is refused where the answer is to be
// read back.
TEST(CsvWrite, NestedTablesAndEmptyParts) {
  EXPECT_EQ(Tabment2table::content(Tup({I(1), Tg("B", Col(Set, z, {I(1), I(2)})), I(3)})), "1;1;3;\n;2;\n");
  EXPECT_EQ(Tabment2table::content(Col(Set, Tuple_s({z, tx}), {})), "");
  EXPECT_EQ(Tabment2table::content(Lst(Tuple_s({tx, Coll_s(List, tx)}),
                                       {Tup({T(""), Lst(tx, {T("x"), T("")})}), Tup({T("b"), Lst(tx, {})})})),
            "\"\";x;\n;\"\";\nb;\n");
  EXPECT_EQ(Tabment2table::content(Lst(Tuple_s({tx, tx}), {Tup({T(""), T("y")})})), "\"\";y;\n");

  const Tabment people =
      Lst(Tuple_s({Inj("NAME"), Inj("LEUTE")}), {Tup({Tg("NAME", W("a")), Tg("LEUTE", Lst(Inj("VORNAME"), {Tg("VORNAME", W("x"))}))})});
  // The header spells out the nesting that the rules' names hide; the name
  // LEUTE it does not show, so that the answer is marked.
  {
    Tabment2table::Unsaveable_notes notes;
    EXPECT_EQ(Tabment2table::tabment2csv("normal", people, {}, &notes), "(NAME,;VORNAMEl l)\n\na;x;\n");
    EXPECT_EQ(notes.reason(), "Die Form csv kann den Namen LEUTE (Regel LEUTE ! VORNAMEl) ohne META-Block nicht "
                              "tragen: sie nennt dann nur die Namen von Werten (meta both traegt ihn)");
  }
  // A name of a list of values without names (KINDER ! WORTl) names them in
  // the header: the name reads back on the values, not on the list (b has
  // no KINDER at all), so the answer is marked.
  const Tabment kids = Lst(Tuple_s({Inj("NAME"), Inj("KINDER")}),
                           {Tup({Tg("NAME", W("a")), Tg("KINDER", Lst(Inj("WORT"), {W("x"), W("y")}))}),
                            Tup({Tg("NAME", W("b")), Tg("KINDER", Lst(Inj("WORT"), {}))})});
  Tabment2table::Unsaveable_notes kids_notes;
  const std::string kids_csv = Tabment2table::tabment2csv("normal", kids, {}, &kids_notes);
  EXPECT_EQ(kids_csv, "(NAME,;KINDERl l)\n\na;x;\n;y;\nb;\n");
  EXPECT_EQ(kids_notes.reason(), "Die Form csv kann den Namen KINDER (Regel KINDER ! WORTl) ohne META-Block nicht "
                                 "tragen: sie nennt dann nur die Namen von Werten (meta both traegt ihn)");
  const std::optional<Tabment> back = Ocsv::tabment_of_written_content(kids_csv, "k.csv");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(Types_print::flat_str_of_tbt(*back),
            Types_print::flat_str_of_tbt(Lst(Tuple_s({Inj("NAME"), Coll_s(List, Inj("KINDER"))}),
                                             {Tup({Tg("NAME", W("a")), Lst(Inj("KINDER"), {Tg("KINDER", W("x")),
                                                                                         Tg("KINDER", W("y"))})}),
                                              Tup({Tg("NAME", W("b")), Lst(Inj("KINDER"), {})})})));
  const Tabment lists = Lst(Coll_s(List, z), {Lst(z, {I(1), I(2)}), Lst(z, {I(3)})});
  EXPECT_EQ(Tabment2table::tabment2csv("no", lists, {}), "\n\n1;\n2;\n3;\n");
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tabment2csv("normal", lists, {}); }),
            "csv nicht definiert: die Form csv kann eine Kollektion von Kollektionen nicht tragen (Teil ZAHLl l)");
  // A name that holds a value in one row and a structure in another has no
  // one set of columns.
  const Tabment mixed_shapes = Lst(Tuple_s({Inj("K"), Inj("P")}),
                                   {Tup({Tg("K", I(1)), Tg("P", I(2))}),
                                    Tup({Tg("K", I(3)), Tg("P", Tup({Tg("X", I(4)), Tg("Y", I(5))}))})});
  for (const char* mode : {"normal", "both"})
    EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tabment2csv(mode, mixed_shapes, {}); }),
              "csv nicht definiert: die Form csv hat keine Spalten fuer einen Namen, der Teile verschiedener Form "
              "haelt (Teil P)");
}

// An empty text, word or order number is written "": an empty cell is no
// value, so a row whose values are all empty texts keeps its row, and an
// empty text in an optional column stays apart from an absent one; in rows
// of single values as in the cell pass.
TEST(CsvWrite, EmptyTextsAreQuoted) {
  const auto opt = [](const char* n, std::vector<Tabment> l) { return Col(S1, Inj(n), std::move(l)); };
  const scheme a_b = Tuple_s({Inj("A"), Coll_s(S1, Inj("B"))});
  struct Case {
    const char* what;
    Tabment t;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"record whose values are all empty",
       Lst(a_b, {Tup({Tg("A", T("x")), opt("B", {Tg("B", I(1))})}), Tup({Tg("A", T("")), opt("B", {})}),
                 Tup({Tg("A", T("y")), opt("B", {Tg("B", I(2))})})}),
       "x;1;\n\"\";\ny;2;\n"},
      {"list with an empty text", Lst(tx, {T("a"), T(""), T("b")}), "a;\n\"\";\nb;\n"},
      {"rows of single values", Lst(Tuple_s({Inj("K"), Inj("W")}), {Tup({Tg("K", I(1)), Tg("W", W(""))}),
                                                                     Tup({Tg("K", I(2)), Tg("W", W("_"))})}),
       "1;\"\";\n2;\"_\";\n"},
      {"empty and absent optional text",
       Lst(Tuple_s({Inj("A"), Coll_s(S1, Inj("T"))}),
           {Tup({Tg("A", W("x")), opt("T", {Tg("T", T(""))})}), Tup({Tg("A", W("y")), opt("T", {})})}),
       "x;\"\";\ny;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tabment2table::content(c.t), c.rows) << c.what;
}

// Every element of a collection begins a row of its own, with a value of
// its own: where all of its optional parts are absent, the first of them is
// written "_" (a text "_" is quoted), so that the element neither joins the
// row before it nor vanishes. Every collection of nothing has a column, always empty.
TEST(CsvWrite, AbsentPartsAndCollectionsOfNothing) {
  const auto opt = [](const char* n, std::vector<Tabment> l) { return Col(S1, Inj(n), std::move(l)); };
  const auto a = [&](int64_t v) { return opt("A", {Tg("A", I(v))}); };
  const scheme a_bl = Tuple_s({Coll_s(S1, Inj("A")), Inj("BL")});
  const auto bl = [](const char* w) { return Tg("BL", Lst(Inj("B"), {Tg("B", W(w))})); };
  const scheme a_b = Tuple_s({Coll_s(S1, Inj("A")), Coll_s(S1, Inj("B"))});
  const auto b = [&](int64_t v) { return opt("B", {Tg("B", I(v))}); };
  const scheme pair_l = Tuple_s({Coll_s(S1, Tuple_s({Inj("X"), Inj("Y")})), Coll_s(List, z)});
  struct Case {
    const char* what;
    Tabment t;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"absent value before a list", Lst(a_bl, {Tup({a(1), bl("x")}), Tup({opt("A", {}), bl("y")}), Tup({a(2), bl("z")})}),
       "1;x;\n_;y;\n2;z;\n"},
      {"record without any value", Lst(a_b, {Tup({a(1), b(2)}), Tup({opt("A", {}), opt("B", {})}), Tup({opt("A", {}), b(3)})}),
       "1;2;\n_;\n;3;\n"},
      {"a row that ends left of the next one's first value",
       Lst(a_b, {Tup({a(1), opt("B", {})}), Tup({opt("A", {}), b(2)})}), "1;\n;2;\n"},
      {"absent pair before a list",
       Lst(pair_l, {Tup({Col(S1, Tuple_s({Inj("X"), Inj("Y")}), {}), Lst(z, {I(1), I(2)})})}), "_;;1;\n;;2;\n"},
      {"a value of its own needs no mark", Lst(Tuple_s({Coll_s(S1, Inj("A")), tx}), {Tup({opt("A", {}), T("b")})}),
       ";b;\n"},
      {"texts that read as the mark", Tup({T("_"), W("_"), T("__")}), "\"_\";\"_\";__;\n"},
      {"named list of nothing", Tup({Tg("A", W("x")), Tg("F", Lst(Empty_s, {})), Tg("B", I(1))}), "x;;1;\n"},
      {"list of nothing without a name", Tup({W("x"), Lst(Empty_s, {}), I(1)}), "x;;1;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tabment2table::content(c.t), c.rows) << c.what;
}

// An element that holds nothing (null, an empty record) gives no cell and
// so no row: the rows could not tell how many there were, nor of which kind.
// Where the answer is meant to be read back, such a table is refused; the
// empty collection of nothing keeps its empty column.
TEST(CsvWrite, ElementsOfNothingAreRefused) {
  struct Case {
    const char* what;
    Tabment t;
    std::string part;  // empty: written
    std::string lost;  // written: the name that the header without META does not show
  };
  const std::vector<Case> cases = {
      {"list of nulls", Lst(Empty_s, {Empty_t, Empty_t}), "()l", ""},
      {"list of an empty record", Lst(Tuple_s({}), {Tup({})}), " l", ""},
      {"null among values", Lst(z, {I(1), Empty_t, I(2)}), "ZAHLl", ""},
      {"records of a null member", Lst(Tuple_s({Inj("A")}), {Tup({Tg("A", Empty_t)}), Tup({Tg("A", Empty_t)})}),
       "A l", ""},
      {"list of nulls in a record", Tup({Tg("A", Lst(Empty_s, {Empty_t})), Tg("B", I(1))}), "()l", ""},
      {"empty records in a nested list",
       Lst(Tuple_s({Inj("A"), Inj("L")}), {Tup({Tg("A", I(1)), Tg("L", Lst(Tuple_s({}), {Tup({}), Tup({})}))})}),
       " l", ""},
      {"empty list of nothing", Tup({Tg("A", I(1)), Tg("F", Lst(Empty_s, {}))}), "", "F (Regel F ! ()l)"},
      {"null member beside a value", Lst(Tuple_s({Inj("A"), Inj("B")}), {Tup({Tg("A", I(1)), Tg("B", Empty_t)})}),
       "", "B (Regel B ! ())"},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"normal", "both"}) {
      Tabment2table::Unsaveable_notes notes;
      const std::string got = quiet_text_of_failure([&] { Tabment2table::tabment2csv(mode, c.t, {}, &notes); });
      EXPECT_EQ(got, c.part.empty() ? "no failure"
                                    : "csv nicht definiert: die Form csv hat keine Zeile fuer ein Element ohne "
                                      "Werte (Teil " + c.part + ")")
          << c.what << " / " << mode;
      EXPECT_EQ(notes.reason(), c.lost.empty() || std::string(mode) == "both"
                                    ? ""
                                    : "Die Form csv kann den Namen " + c.lost + " ohne META-Block nicht tragen: sie "
                                      "nennt dann nur die Namen von Werten (meta both traegt ihn)")
          << c.what << " / " << mode;
    }
    // Without a header the answer is no table file: its rows are written.
    EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tabment2csv("no", c.t, {}); }), "no failure") << c.what;
  }
  // A first element of nothing does not hide the rows after it.
  EXPECT_EQ(Tabment2table::tabment2csv("no", Lst(Empty_s, {Empty_t, I(1)}), {}), "\n\n1;\n");
}

TEST(CsvWrite, AnswerInEveryMetaMode) {
  const Tabment pairs = Col(Set, Tuple_s({Inj("A"), Inj("B")}),
                            {Tup({Tg("A", I(1)), Tg("B", T("x"))}), Tup({Tg("A", I(2)), Tg("B", T("y"))})});
  const std::string meta = "TABMENT ! A,B m\nA ! ZAHL\nB ! TEXT\n";
  const std::string rows = "1;x;\n2;y;\n";
  const std::string both = "<META!\n" + meta + "!META>\n(A,;B m)\n\n" + rows;
  struct Case {
    std::string mode;
    Tabment t;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"normal", I(5), "ZAHL\n\n5;\n"},
      {"normal", pairs, "(A,;B m)\n\n" + rows},
      {"no", pairs, "\n\n" + rows},
      {"only", pairs, meta + "\n\n"},
      {"both", pairs, both},
      {"NORMAL", pairs, both},
      {"normalx", pairs, both},
      {"", pairs, both},
      {"no", Lst(Mixe_s, {I(1), T("a")}), "\n\n1;\na;\n"},
      {"normal", Tg("_APO3", Col(Set, z, {I(2000), I(1000)})), "ZAHLm\n\n1000;\n2000;\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tabment2table::tabment2csv(c.mode, c.t, {}), c.answer) << c.mode;

  const Tabment mixed = Lst(Mixe_s, {I(1), T("a")});
  for (const char* mode : {"normal", "both"})
    EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tabment2csv(mode, mixed, {}); }),
              "csv nicht definiert: die Form csv hat keine Spalte fuer Werte verschiedener Typen (Teil MIXE l)");
  // The rows are made first, so their failure wins over the header's.
  const Tabment alt = Lst(Mixe_s, {Alternate_t({z, tx}, I(1)), I(2)});
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tabment2csv("normal", alt, {}); }), "content **");
}

// Rows of single values are written straight from their values: their
// lines are those of the cell pass, which takes the same rows once one value
// of the last row has lost its tag. Their rules come from the first row
// unless a name stands twice in it, when every row may move its rule.
TEST(CsvWrite, RowsOfSingleValuesAsTheCellPass) {
  const auto Z = [](const std::string& digits) { return El_tab(Int_v(Strint::strint_of_string(digits))); };
  const std::vector<std::vector<Tabment>> values = {
      {W("a"), Z("-0042"), F(2.5), R(-22, 7), T("x;y")},
      {W("\xC3\xA4"), Z(std::string(99, '9')), F(-0.001), R(1, 3), T("say \"hi\"")},
      {W("c"), Z("-0"), F(1e300), R(0, 1), T("l1\nl2")},
      {W("d"), I(0), F(3.0), R(5, 1), T("")},
  };
  const std::vector<std::string> names = {"K", "N", "F", "R", "T"};
  const auto rows_of = [&](size_t from, size_t to, bool untag_last) {
    std::vector<Tabment> rows;
    for (size_t r = 0; r < values.size(); ++r) {
      std::vector<Tabment> cells;
      for (size_t k = from; k < to; ++k) {
        const bool bare = untag_last && r + 1 == values.size() && k + 1 == to;
        cells.push_back(bare ? values[r][k] : Tg(names[k], values[r][k]));
      }
      rows.push_back(cells.size() == 1 ? cells.front() : Tup(cells));
    }
    return rows;
  };
  for (const auto& [from, to] : std::vector<std::pair<size_t, size_t>>{{0, 5}, {1, 3}, {4, 5}}) {
    std::vector<scheme> ss;
    for (size_t k = from; k < to; ++k) ss.push_back(Inj(names[k]));
    const scheme s = ss.size() == 1 ? ss.front() : Tuple_s(ss);
    EXPECT_EQ(Tabment2table::content(Lst(s, rows_of(from, to, false))),
              Tabment2table::content(Lst(s, rows_of(from, to, true))))
        << from << ".." << to;
  }
  // Many rows, and texts longer than the writer's buffer (quoted or not),
  // cut its text at every place.
  {
    std::vector<Tabment> tagged, untagged;
    for (int r = 0; r < 5000; ++r) {
      std::string t = "t" + std::to_string(r) + (r % 7 == 0 ? ";\"" : "");
      if (r == 1234) t = std::string(40000, 'q') + "\"";
      if (r == 2345) t = std::string(70000, 'r');
      const std::vector<Tabment> cells = {Tg("N", I(r * 7919 - 100000)), Tg("T", T(t)), Tg("F", F(r / 8.0))};
      tagged.push_back(Tup(cells));
      untagged.push_back(r == 4999 ? Tup({cells[0], cells[1], F(r / 8.0)}) : Tup(cells));
    }
    const scheme s = Tuple_s({Inj("N"), Inj("T"), Inj("F")});
    EXPECT_EQ(Tabment2table::content(Lst(s, tagged)), Tabment2table::content(Lst(s, untagged)));
  }
  const Tabment twice = Tg("X", Lst(Tuple_s({Inj("a"), Inj("a"), Inj("b")}),
                                    {Tup({Tg("a", I(1)), Tg("a", F(2.5)), Tg("b", W("x"))}),
                                     Tup({Tg("a", I(3)), Tg("a", F(0.5)), Tg("b", W("y"))})}));
  EXPECT_EQ(Tabment2table::tabment2csv("only", twice, {}), "TABMENT ! X\nX ! a,a,b l\nb ! WORT\na ! PZAHL\n\n\n");
}

}  // namespace
