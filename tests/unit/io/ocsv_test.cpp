// The CSV import of texts: separator, splitting with RFC 4180 quotes and
// line ends, the header names, the cell readings, the column types with
// optional numeric columns, and the text entry of the inline literals.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "io/csv/ocsv.hpp"
#include "io/csv/tabment2table_csv.hpp"
#include "tab_fixture.hpp"

namespace {

using namespace Types;
using namespace tabfix;
using test_builders::text_of_failure;
using Ocsv::csv_rows;

std::string shown(const Tabment& t) { return Types_print::flat_str_of_tbt(t); }
Tabment B(bool b) { return El_tab(Bool_v(b)); }
Tabment Opt(const std::string& n, const Tabment& v) { return Coll_t(S1, Inj(n), One_c(Tg(n, v))); }
Tabment None(const std::string& n) { return Coll_t(S1, Inj(n), Empty_c); }

TEST(Ocsv, Separator) {
  EXPECT_EQ(Ocsv::separator_of("a;b,c\nx,y"), ';');
  EXPECT_EQ(Ocsv::separator_of("\n \n a,b\nc;d"), ',');
  EXPECT_EQ(Ocsv::separator_of("a,b\nc;d"), ',');
  EXPECT_EQ(Ocsv::separator_of("abc\nd;e"), Ocsv::no_separator);
  EXPECT_EQ(Ocsv::separator_of("\"x;y\",z\n"), ',');
}

TEST(Ocsv, DoubleSplit) {
  struct Case {
    const char* what;
    std::string text;
    char sep;
    csv_rows rows;
  };
  const std::vector<Case> cases = {
      {"plain", "Name;Alter\nEva;7", ';', {{"Name", "Alter"}, {"Eva", "7"}}},
      {"blanks around cells", "a ; b\n \t7\t ;x y ", ';', {{"a", "b"}, {"7", "x y"}}},
      {"CR LF and a final line feed", "a;b\r\n1;2\r\n", ';', {{"a", "b"}, {"1", "2"}}},
      {"lone CR, blank lines skipped", "a;b\r\r\n\n1;2\n\n", ';', {{"a", "b"}, {"1", "2"}}},
      {"RFC 4180 quotes", "\"a;b\";\"say \"\"hi\"\"\"\n\" x \";\"two\r\nlines\"", ';',
       {{"a;b", "say \"hi\""}, {" x ", "two\r\nlines"}}},
      {"quoted empty cells", "\"\";x\n\"\"", ';', {{"", "x"}, {""}}},
      // Text after the closing quote belongs to the field, up to the
      // separator; the line end ends the row all the same.
      {"text after the closing quote", "\"a\" junk;b\n\"x, y\"z\"w;1\n2;3", ';',
       {{"a junk", "b"}, {"x, yz\"w", "1"}, {"2", "3"}}},
      {"quote inside a plain cell", "b;a\"c\"", ';', {{"b", "a\"c\""}}},
      {"commas", "a,b\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
      {"no separator", "abc\nd;e,f\n\"g\nh\"", Ocsv::no_separator, {{"abc"}, {"d;e,f"}, {"g\nh"}}},
      {"empty cells", ";;\n1;;", ';', {{"", "", ""}, {"1", "", ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ocsv::double_split(c.text, c.sep), c.rows) << c.what;
}

TEST(Ocsv, HeaderNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Gr\xF6\xDF" "e", "Groe_e"},  // Latin-1
      {"Gr\xC3\xB6\xC3\x9F" "e", "Gr____e"},  // UTF-8
      {"1. Wert", "_1__Wert"},
      {"a,b|c", "abc"},
      {",1", "1"},
      {"\xE4\xF6\xFC\xC4\xD6\xDC", "aeoeueAeOeUe"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Ocsv::norm_header_string(in), out) << in;
  EXPECT_EQ(Ocsv::norm_float(" 1 000,25\t"), "1000.25");
}

TEST(Ocsv, Matrix) {
  const Ocsv::csv_matrix m = Ocsv::csv_to_matrix0({{"", "x", "y"}, {"Name", "Alter"}, {"M\xFCller"}, {"Caf\xC3\xA9", "7"}});
  EXPECT_EQ(m.names, (std::vector<std::string>{"Name", "Alter"}));
  EXPECT_EQ(m.cells.to_rows(), (csv_rows{{"M\xC3\xBCller", ""}, {"Caf\xC3\xA9", "7"}}));
  // A first row with an empty first cell and as many cells as the next row
  // is the header of a table with row names; its first column is "_1".
  const Ocsv::csv_matrix row_names = Ocsv::csv_to_matrix0({{"", "x"}, {"1", "2"}, {"2", "3"}});
  EXPECT_EQ(row_names.names, (std::vector<std::string>{"_1", "x"}));
  EXPECT_EQ(row_names.cells.to_rows(), (csv_rows{{"1", "2"}, {"2", "3"}}));
  EXPECT_EQ(Ocsv::csv_to_matrix0({{"", "x"}}).names, (std::vector<std::string>{"_1", "x"}));
  // A first row of empty cells names nothing.
  EXPECT_EQ(Ocsv::csv_to_matrix0({{"", ""}, {"a", "b"}, {"1", "2"}}).names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(text_of_failure([] { Ocsv::csv_to_matrix0({{"a", "b"}, {"1", "2"}, {"1", "2", "3", ""}}); }, "no failure"),
            "{csv_to_matrix0}[ocsv] \"Invalid argument: index out of bounds\" in line 3: the row has 3 cells, the "
            "header 2.");
  EXPECT_TRUE(Ocsv::csv_to_matrix0({}).names.empty());
  // Empty header cells name their columns by place; where no row fills
  // them (a separator at the end of every row) the table has no such column.
  const Ocsv::csv_matrix trailing = Ocsv::csv_to_matrix0({{"a", "b", ""}, {"1", "2", ""}, {"3", "", ""}});
  EXPECT_EQ(trailing.names, (std::vector<std::string>{"a", "b", "_3"}));
  EXPECT_EQ(trailing.named, 2u);
  EXPECT_EQ(trailing.cells.to_rows(), (csv_rows{{"1", "2", ""}, {"3", "", ""}}));
  EXPECT_EQ(shown(Ocsv::tabment_of_matrix(trailing)),
            shown(Ocsv::tabment_of_matrix(Ocsv::csv_to_matrix0({{"a", "b"}, {"1", "2"}, {"3", ""}}))));
  // A row may fill the columns that the header leaves unnamed (the first
  // line of UnicodeData.txt ends in ";;;").
  const Ocsv::csv_matrix filled = Ocsv::csv_to_matrix0({{"a", "", "c", "", ""}, {"1", "", "3", "", ""}, {"4", "x", "6", "y", ""}});
  EXPECT_EQ(shown(Ocsv::tabment_of_matrix(filled)),
            shown(Lst(Tuple_s({Inj("A"), Inj("_2"), Inj("C"), Inj("_4")}),
                      {Tup({Tg("A", I(1)), Tg("_2", W("")), Tg("C", I(3)), Tg("_4", W(""))}),
                       Tup({Tg("A", I(4)), Tg("_2", W("x")), Tg("C", I(6)), Tg("_4", W("y"))})})));
  // The header that the csv form writes for a table of rows names its columns.
  EXPECT_EQ(Ocsv::csv_to_matrix0({{"(NAME,", "MENGE,", "PREIS l)"}, {"a", "1", "2"}}).names,
            (std::vector<std::string>{"NAME", "MENGE", "PREIS"}));
  EXPECT_EQ(Ocsv::csv_to_matrix0({{"(A m)"}, {"1"}}).names, (std::vector<std::string>{"A"}));
  EXPECT_EQ(Ocsv::csv_to_matrix0({{"(A,", "B)"}, {"1"}}).names, (std::vector<std::string>{"_A", "B_"}));
  EXPECT_EQ(text_of_failure([] { Ocsv::csv_to_matrix0({{"(LAND,", "STADT,", "EINW m m)"}, {"a"}}); }, "no failure"),
            "{csv_to_matrix0}[ocsv] the header \"EINW m m)\" is that of a nested table, which reads back only "
            "with its META block (meta mode \"both\")");
  // Blank rows at the end go, also one too long for the header.
  EXPECT_EQ(Ocsv::csv_to_matrix0({{"a"}, {"1"}, {""}, {" ", " "}}).cells.to_rows(), (csv_rows{{"1"}}));
  EXPECT_EQ(text_of_failure([] { Ocsv::csv_to_matrix0({{"a"}, {" ", " "}, {"1"}}); }, "no failure"),
            "{csv_to_matrix0}[ocsv] \"Invalid argument: index out of bounds\" in line 2: the row has 2 cells, the "
            "header 1.");
}

TEST(Ocsv, CellReadings) {
  for (const char* t : {"true", "True", "TRUE", "wahr", "Wahr", "si", "1"}) EXPECT_TRUE(Ocsv::get_bool(t)) << t;
  for (const char* f : {"false", "False", "FALSE", "falsch", "Falsch", "no", "0"}) EXPECT_FALSE(Ocsv::get_bool(f)) << f;
  for (const char* n : {"WAHR", "yes", ""}) EXPECT_FALSE(Ocsv::is_bool(n)) << n;

  EXPECT_EQ(Strint::string_of_strint(Ocsv::get_int("1'000")), "1000");
  EXPECT_EQ(Strint::string_of_strint(Ocsv::get_int("007")), "7");
  EXPECT_EQ(Strint::string_of_strint(Ocsv::get_int("-12")), "-12");
  for (const char* n : {"1.0", " 5", "-", "'", "", "1-2", "abc"}) EXPECT_FALSE(Ocsv::is_int(n)) << n;

  const std::vector<std::pair<const char*, double>> floats = {
      {"3,5", 3.5},         {"1 000,25", 1000.25},          {"1'000.5", 1000.5}, {"-2.5e3", -2500}, {" 4", 4},
      {"12 101 101", 12101101}, {"-1 000 000,5 ", -1000000.5}};
  for (const auto& [s, f] : floats) EXPECT_EQ(Ocsv::get_float(s), f) << s;
  // Numbers of another notation are no decimals: they stay texts; so do
  // digits that blanks part other than in thousands.
  for (const char* n : {"1.000,5", "abc", "", "0x12", "0x1p3", "inf", "-Infinity", "nan", "1e", ".", "5 162 60", "1 2",
                        "1 0000", "1000 000", "- 5", "1 000,5 5", "1,000 000", "12\t101", "1 000e1 0"})
    EXPECT_FALSE(Ocsv::is_float(n)) << n;

  EXPECT_EQ(Ocsv::get_wort("abc"), "abc");
  EXPECT_TRUE(Ocsv::is_wort("a\tb"));
  EXPECT_FALSE(Ocsv::is_wort("a b"));

  EXPECT_TRUE(generic_equal(Ocsv::scheme_of_names({}), Empty_s));
  EXPECT_TRUE(generic_equal(Ocsv::scheme_of_names({"a"}), Inj("a")));
  EXPECT_TRUE(generic_equal(Ocsv::scheme_of_names({"a", "b"}), Tuple_s({Inj("a"), Inj("b")})));
}

Ocsv::csv_matrix M(std::vector<std::string> names, const csv_rows& rows) {
  return {std::move(names), Ocsv::csv_cells(rows)};
}

// The Tabment of a matrix whose rows are given; the element scheme is that
// of the first row.
Tabment table(std::vector<Tabment> rows) {
  const scheme s = Tab_tree::type_t(rows.front());
  return Lst(s, std::move(rows));
}

TEST(Ocsv, ColumnTypes) {
  struct Case {
    const char* what;
    Ocsv::csv_matrix m;
    Tabment expected;
  };
  const std::string nines(99, '9');
  const std::vector<Case> cases = {
      {"one row, one column", M({"a"}, {{"7"}}), table({Tup({Tg("A", I(7))})})},
      {"BOOL, ZAHL, PZAHL, WORT, TEXT",
       M({"b", "z", "p", "w", "t"}, {{"0", "0", "1,5", "x", "a b"}, {"1", "2", "1'000.5", "y", "c"}}),
       table({Tup({Tg("B", B(false)), Tg("Z", I(0)), Tg("P", F(1.5)), Tg("W", W("x")), Tg("T", T("a b"))}),
              Tup({Tg("B", B(true)), Tg("Z", I(2)), Tg("P", F(1000.5)), Tg("W", W("y")), Tg("T", T("c"))})})},
      {"empty cells: optional numbers, empty words and texts",
       M({"z", "p", "w", "t"}, {{"1", "", "", "a b"}, {"", "2.5", "x", ""}}),
       table({Tup({Opt("Z", I(1)), None("P"), Tg("W", W("")), Tg("T", T("a b"))}),
              Tup({None("Z"), Opt("P", F(2.5)), Tg("W", W("x")), Tg("T", T(""))})})},
      {"all empty", M({"e"}, {{""}, {""}}), table({Tup({None("E")}), Tup({None("E")})})},
      {"booleans with an empty cell", M({"b", "c"}, {{"0", "si"}, {"", ""}}),
       table({Tup({Opt("B", I(0)), Tg("C", W("si"))}), Tup({None("B"), Tg("C", W(""))})})},
      {"the largest numbers stay values", M({"z", "p"}, {{nines, "1e308"}, {"1", "1.7976931348623157e308"}}),
       table({Tup({Tg("Z", El_tab(Int_v(Strint::strint_of_string(nines)))), Tg("P", F(1e308))}),
              Tup({Tg("Z", I(1)), Tg("P", F(std::numeric_limits<double>::max()))})})},
      {"plain numbers and the texts next to them",
       M({"z", "p", "q", "w"}, {{"007", "1.", "1.5", "-"}, {"-3", ".5", "2", "1.2.3"}, {"+5", "-0.25", "-7", "5"}}),
       table({Tup({Tg("Z", I(7)), Tg("P", F(1.0)), Tg("Q", F(1.5)), Tg("W", W("-"))}),
              Tup({Tg("Z", I(-3)), Tg("P", F(0.5)), Tg("Q", F(2.0)), Tg("W", W("1.2.3"))}),
              Tup({Tg("Z", I(5)), Tg("P", F(-0.25)), Tg("Q", F(-7.0)), Tg("W", W("5"))})})},
      {"same name twice", M({"a", "a"}, {{"1", "2"}, {"", "3"}}),
       table({Tup({Opt("A", I(1)), Opt("A", I(2))}), Tup({None("A"), Opt("A", I(3))})})},
  };
  for (const Case& c : cases) {
    const Tabment t = Ocsv::tabment_of_matrix(c.m);
    EXPECT_TRUE(generic_equal(t, c.expected)) << c.what << "\n" << shown(t) << "\nexpected " << shown(c.expected);
  }
  EXPECT_TRUE(generic_equal(Ocsv::tabment_of_matrix({}), Empty_t));
  EXPECT_TRUE(generic_equal(Ocsv::tabment_of_matrix(M({"a", "b"}, {})),
                            Coll_t(List, Tuple_s({Inj("A"), Inj("B")}), Empty_c)));
  EXPECT_TRUE(generic_equal(Ocsv::tabment_of_matrix(M({"a"}, {})), Coll_t(List, Inj("A"), Empty_c)));
  EXPECT_EQ(text_of_failure([&] { Ocsv::tabment_of_matrix(M({"a"}, {{"1", "2"}})); }, "no failure"),
            "{tabment_of_matrix}[ocsv] \"Invalid argument: index out of bounds\" in line <unknown>.");
  // Equal cells of a column share their node.
  const Tabment t = Ocsv::tabment_of_matrix(M({"a"}, {{"x"}, {"x"}}));
  const std::vector<Tabment> rows = Types_util::tabc_to_list(t.coll_contents());
  EXPECT_EQ(rows[0].tuple()[0].node(), rows[1].tuple()[0].node());
}

TEST(Ocsv, TextEntry) {
  const Tabment eva = table({Tup({Tg("NAME", W("Eva")), Tg("ALTER", I(7))})});
  struct Case {
    const char* what;
    std::string text;
    Tabment expected;
  };
  const std::vector<Case> cases = {
      {"two lines", "Name;Alter\nEva;7", eva},
      {"blank lines and blanks before the header", "\n  \n Name;Alter\nEva;7", eva},
      {"CR LF and final line feed", "Name;Alter\r\nEva;7\r\n", eva},
      {"quoted", "\"Name\";\"Alter\"\n\"Eva\";\"7\"\n", eva},
      {"commas", "Name,Alter\nEva,7", eva},
      {"a header alone", "Name;Alter", Coll_t(List, Tuple_s({Inj("NAME"), Inj("ALTER")}), Empty_c)},
      {"nothing", " \n ", Empty_t},
      {"first cell of the first row empty", ";x;y\nName;Alter\nEva;7\n", eva},
      {"row names (R's write.csv)", "\"\",\"Alter\"\n\"Eva\",7\n",
       table({Tup({Tg("_1", W("Eva")), Tg("ALTER", I(7))})})},
      {"tab-separated", "Name\tAlter\nEva\t7", eva},
      {"more tabs than commas", "Name, Vorname\tAlter\tOrt\nEva\t7\tBonn",
       table({Tup({Tg("NAME_VORNAME", W("Eva")), Tg("ALTER", I(7)), Tg("ORT", W("Bonn"))})})},
      {"a byte order mark", "\xEF\xBB\xBFName;Alter\nEva;7", eva},
      {"no separator", "Worte\nab\ncd", table({Tup({Tg("WORTE", W("ab"))}), Tup({Tg("WORTE", W("cd"))})})},
      {"one column with an empty line", "Worte\nab\n\ncd\n\n",
       table({Tup({Tg("WORTE", W("ab"))}), Tup({Tg("WORTE", W(""))}), Tup({Tg("WORTE", W("cd"))})})},
      // Blanks inside a number group thousands only, and only where the
      // column's other cells are numbers too: a blank-separated file read
      // as one column keeps every row as written.
      {"digits parted by blanks", "Zeilen\n5 162 60\n1 2\n12 101 101",
       table({Tup({Tg("ZEILEN", T("5 162 60"))}), Tup({Tg("ZEILEN", T("1 2"))}), Tup({Tg("ZEILEN", T("12 101 101"))})})},
      {"thousands", "Betrag\n1 000 000,5\n12",
       table({Tup({Tg("BETRAG", F(1000000.5))}), Tup({Tg("BETRAG", F(12))})})},
  };
  for (const Case& c : cases) {
    const Tabment t = Ocsv::tabment_of_csv1(c.text);
    EXPECT_TRUE(generic_equal(t, c.expected)) << c.what << "\n" << shown(t);
  }
  EXPECT_EQ(text_of_failure([] { Ocsv::tabment_of_csv1("a;b\n1;2\n1;2;3;4"); }, "no failure"),
            "{csv_to_matrix0}[ocsv] \"Invalid argument: index out of bounds\" in line 3: the row has 4 cells, the "
            "header 2.");
}

// Header cells that name one column twice (also in another case, or the
// place name of an empty cell beside a cell "3") give distinct names by the
// rule of names read from outside data: the later column gets "_" until its
// name is one of its own.
TEST(Ocsv, RepeatedHeaderNames) {
  const std::vector<std::pair<std::string, Tabment>> cases = {
      {"a,a\n5,6", table({Tup({Tg("A", I(5)), Tg("A_", I(6))})})},
      {"a;a;A\n5;6;7", table({Tup({Tg("A", I(5)), Tg("A_", I(6)), Tg("A__", I(7))})})},
      {"a;a;a_\n5;6;7", table({Tup({Tg("A", I(5)), Tg("A__", I(6)), Tg("A_", I(7))})})},
      {"a,3,\n5,6,x", table({Tup({Tg("A", I(5)), Tg("_3", I(6)), Tg("_3_", W("x"))})})},
      {"text;Text\n5;6", table({Tup({Tg("TEXT_", I(5)), Tg("TEXT__", I(6))})})},
  };
  for (const auto& [text, want] : cases) {
    const Tabment t = Ocsv::tabment_of_csv1(text);
    EXPECT_TRUE(generic_equal(t, want)) << text << "\n" << shown(t);
  }
  EXPECT_EQ(Ocsv::csv_to_matrix0({{"a", "a"}}).names, (std::vector<std::string>{"a", "a_"}));
}

// A flat table written by the csv output form's row writer, under a header
// of its names, reads back equal: every column type, optional numbers,
// quoted cells.
TEST(Ocsv, RoundTripThroughTheCsvForm) {
  const auto opt = [](const std::string& n, int64_t v) { return Opt(n, I(v)); };
  const Tabment t = table({
      Tup({Tg("NAME", W("Eva")), Tg("NOTE", T("gut; \"sehr\" gut")), Tg("ALTER", I(7)), opt("KINDER", 2),
           Tg("WERT", F(1.5)), Tg("JA", B(true))}),
      Tup({Tg("NAME", W("M\xC3\xBCller")), Tg("NOTE", T("zwei\nZeilen")), Tg("ALTER", I(-12)), None("KINDER"),
           Tg("WERT", F(2)), Tg("JA", B(false))}),
  });
  const std::string text = "Name;Note;Alter;Kinder;Wert;Ja\n" + Tabment2table::content(t);
  const Tabment back = Ocsv::tabment_of_csv1(text);
  EXPECT_TRUE(generic_equal(back, t)) << text << "\n" << shown(back);
}

// The text of a Tabment for comparing: symbols, tags, value kinds and
// texts; with `shape_only` the values as texts only, the sets and bags as
// lists and no tags but those of values (what meta mode "normal" carries).
std::string parts_of(const Tabment& t, bool shape_only) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return "()";
    case tbt_kind::El_tab:
      return (shape_only ? "" : std::to_string(static_cast<int>(t.el().kind()))) + "'" +
             Value_util::string_of_value(t.el()) + "'";
    case tbt_kind::Tag0: {
      const bool value = t.tag_tbt().kind() == tbt_kind::El_tab || t.tag_tbt().kind() == tbt_kind::Empty_t;
      if (shape_only && !value) return parts_of(t.tag_tbt(), shape_only);
      return "<" + t.tag_name() + ">" + parts_of(t.tag_tbt(), shape_only);
    }
    case tbt_kind::Tuple_t: {
      std::string s = "[";
      for (const Tabment& c : t.tuple()) s += parts_of(c, shape_only) + ";";
      return s + "]";
    }
    case tbt_kind::Coll_t: {
      std::string s = shape_only && t.coll_sym() != S1 ? "{" : std::to_string(static_cast<int>(t.coll_sym())) + "{";
      Types_util::tabc_iter([&](const Tabment& e) { s += parts_of(e, shape_only) + ";"; }, t.coll_contents());
      return s + "}";
    }
    case tbt_kind::Alternate_t: break;
  }
  return "?";
}

// Nested tables written by the csv form read back: with the META block
// (meta mode "both") equal, with the header alone ("normal") in their
// shape. Inner collections side by side, elements with rows of their own,
// empty inner collections, empty texts and optional parts.
TEST(Ocsv, NestedTablesReadBackThroughTheCsvForm) {
  const auto bag = [](const scheme& e, const std::vector<Tabment>& l) {
    Types_util::cont c = Types_util::cont_new(Bag);
    for (const Tabment& x : l) c = Types_util::cont_add_one(std::move(c), x);
    return Coll_t(Bag, e, Types_util::cont_to_tabcont(std::move(c)));
  };
  const scheme inner = Tuple_s({Inj("X"), Coll_s(List, Inj("Y"))});
  const auto x = [&](const std::string& v, std::vector<Tabment> ys) {
    std::vector<Tabment> l;
    for (Tabment& y : ys) l.push_back(Tg("Y", std::move(y)));
    return Tup({Tg("X", W(v)), Lst(Inj("Y"), std::move(l))});
  };
  const struct {
    const char* what;
    Tabment t;
    const char* normal = nullptr;  // what meta mode "normal" reads back, where not the shape of t
  } cases[] = {
      {"names and an inner list with empty texts",
       Lst(Tuple_s({Inj("N"), Coll_s(List, Inj("V"))}),
           {Tup({Tg("N", T("")), Lst(Inj("V"), {Tg("V", T("x y")), Tg("V", T(""))})}),
            Tup({Tg("N", T("b c")), Lst(Inj("V"), {})}), Tup({Tg("N", T("d")), Lst(Inj("V"), {Tg("V", T("z"))})})})},
      {"lists side by side",
       Col(Set, Tuple_s({Inj("K"), Coll_s(List, Inj("A")), Coll_s(Bag, Inj("B"))}),
           {Tup({Tg("K", I(1)), Lst(Inj("A"), {Tg("A", I(1)), Tg("A", I(2)), Tg("A", I(3))}),
                 bag(Inj("B"), {Tg("B", W("p")), Tg("B", W("p"))})}),
            Tup({Tg("K", I(2)), Lst(Inj("A"), {}), bag(Inj("B"), {Tg("B", W("q"))})})})},
      {"elements with rows of their own side by side",
       Tup({Tg("K", I(1)), Lst(inner, {x("a", {I(1), I(2)}), x("b", {I(3)})}),
            Lst(inner, {x("c", {}), x("d", {I(4), I(5)}), x("e", {I(6)})})})},
      {"optional numbers and a named list of words",
       Lst(Tuple_s({Inj("N"), Coll_s(S1, Inj("Z")), Inj("W")}),
           {Tup({Tg("N", W("a")), Opt("Z", I(7)), Tg("W", Lst(Inj("WORT"), {W("u"), W("v")}))}),
            Tup({Tg("N", W("b")), None("Z"), Tg("W", Lst(Inj("WORT"), {}))})}),
       // The header names the words (Wl): the name comes back on them.
       "{[<N>'a';3{<Z>'7';};{<W>'u';<W>'v';};];[<N>'b';3{};{};];}"},
      {"a tag named by a type and integers among decimals",
       Lst(Tuple_s({Inj("TEXT"), Inj("P")}),
           {Tup({Tg("TEXT", W("a")), Tg("P", I(1))}), Tup({Tg("TEXT", W("b")), Tg("P", F(2.5))})}),
       // The header names the tag as a file's name is read (TEXT_).
       "{[<TEXT_>'a';<P>'1';];[<TEXT_>'b';<P>'2.5';];}"},
  };
  for (const auto& c : cases) {
    for (const bool both : {true, false}) {
      // (In meta "normal" a list of values under its own name is marked as
      // not saveable; the text is what this compares.)
      Tabment2table::Unsaveable_notes notes;
      const std::string answer = Tabment2table::tabment2csv(both ? "both" : "normal", c.t, {}, &notes);
      const size_t gap = answer.find("\n\n");
      const std::string file = answer.substr(0, gap) + "\n" + answer.substr(gap + 2);
      const Tabment back = Ocsv::tabment_of_csv1(file);
      EXPECT_EQ(parts_of(back, !both), !both && c.normal ? c.normal : parts_of(c.t, !both)) << c.what << (both ? " / both\n" : " / normal\n") << file;
    }
  }
}

// The header of the csv form is told from the header of other CSV files.
TEST(Ocsv, WrittenHeaders) {
  const auto scheme_of = [](std::vector<std::string_view> cells) {
    const std::optional<scheme> s = Ocsv::written_header_scheme(cells);
    return s ? Types_print::ppscheme(*s) : std::string("none");
  };
  EXPECT_EQ(scheme_of({"(A,", "B m)"}), Types_print::ppscheme(Coll_s(Set, Tuple_s({Inj("A"), Inj("B")}))));
  EXPECT_EQ(scheme_of({"TEXT,", "ZAHL"}), Types_print::ppscheme(Tuple_s({Inj("TEXT"), Inj("ZAHL")})));
  EXPECT_EQ(scheme_of({"Tl"}), Types_print::ppscheme(Coll_s(List, Inj("T"))));
  for (const std::vector<std::string_view>& other :
       std::vector<std::vector<std::string_view>>{{"Name", "Alter"}, {"Name"}, {"A,B"}, {"a,", "b"}, {"x\"y,", "z"}})
    EXPECT_EQ(scheme_of(other), "none") << other.front();
  // A header that only looks like one: a single value on many rows is a
  // column of a CSV file (named as a base type name is, with "_").
  const Tabment t = Ocsv::tabment_of_csv1("ZAHL\n1\n2\n");
  EXPECT_EQ(parts_of(t, false), "2{[<ZAHL_>1'1';];[<ZAHL_>1'2';];}");
  // A header of one name over a row that ends in ";" is the form's record
  // of one value; without the ";" it is the header of a CSV file.
  EXPECT_EQ(parts_of(Ocsv::tabment_of_csv1("N\n\nx;\n"), false), "[<N>6'x';]");
  EXPECT_EQ(parts_of(Ocsv::tabment_of_csv1("Name\nAnna\n"), false), "2{[<NAME>6'Anna';];}");
  EXPECT_EQ(text_of_failure([] { Ocsv::tabment_of_csv1("<META!\nTABMENT ! Al\nA ! ZAHL\n!META>\nAl\n1;\nx;\n"); },
                            "no failure"),
            "{csv_to_matrix}[ocsv] CSV: Zeile 7, Spalte 1: Fehler: x ist keine ganze Zahl");
}

TEST(Ocsv, TableText) {
  EXPECT_EQ(Ocsv::matrix_to_tabh({{"Name", "Alter"}, {"Eva", "7"}}), "Name Alter \nEva  7     \n");
  EXPECT_EQ(Ocsv::matrix_to_tabh({{"N"}, {"M\xC3\xBCller"}}), "N      \nM\xC3\xBCller \n");
  EXPECT_EQ(Ocsv::matrix_to_tabh({{"a"}, {"b", "extra"}}), "a \nb \n");
  EXPECT_EQ(Ocsv::matrix_to_tabh({}), "");
  EXPECT_EQ(text_of_failure<Velk::Failure>([] { Ocsv::matrix_to_tabh({{"a", "b"}, {"c"}}); }, "no failure"), "nth");
  EXPECT_EQ(Ocsv::blancs(0), "");
}

}  // namespace
