#include <gtest/gtest.h>

#include <functional>

#include "../test_builders.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/ftag.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"
#include "core/util/util.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/text/tab_meta.hpp"
#include "io/tab/tabment2table.hpp"
#include "tab_fixture.hpp"

using namespace tabfix;
namespace T2 = Tabment2table;

namespace {

std::string tab(const Tabment& t, const std::string& meta = "normal", bool tabh = false,
                T2::Unsaveable_notes* notes = nullptr) {
  return T2::tab_of_tabment(tabh, 80, meta, t, {}, notes);
}

template <class E>
std::string failure_of(const std::function<void()>& f) {
  return test_builders::text_of_failure<E>(f, "(none)");
}

// Builds the column table of t the way the writer does.
T2::colu_table table_of(const Tabment& t, bool tabh = false) {
  T2::colu_table ct;
  T2::colu_tab(ct, tabh, t);
  return ct;
}

const scheme name_age = Tuple_s({Inj("name"), Inj("age")});
const Tabment people = Col(Set, name_age, {Tup({Tg("name", T("a")), Tg("age", I(1))})});

// ------------------------------------------------------------ the writer

TEST(TabWriter, MetaModes) {
  EXPECT_EQ(tab(people, "normal"), "name ,age  m\n\na     1");
  EXPECT_EQ(tab(people, "no"), "\n\na     1");
  EXPECT_EQ(tab(people, "only"), "TABMENT ! name,age m\nname ! TEXT\nage ! ZAHL\n\n");
  EXPECT_EQ(tab(people, "both"),
            "<META!\nTABMENT ! name,age m\nname ! TEXT\nage ! ZAHL\n!META>\nname ,age  m\n\na     1");
  for (const char* word : {"Normal", "NO", "", "tab"})
    EXPECT_EQ(tab(people, word), "FEHLER tab_of_tabment") << word;
  // The width plays no part.
  EXPECT_EQ(T2::tab_of_tabment(false, 3, "normal", people, {}), tab(people));
}

TEST(TabWriter, HeaderLine) {
  // The comma stands between the columns; age begins where column 2 begins.
  const T2::colu_table ct = table_of(people);
  EXPECT_EQ(ct.name_width[1], 5);
  EXPECT_EQ(ct.name_width[2], 6);
  EXPECT_EQ(ct.colu_begin[2], 6);
  // A root tuple keeps a blank at the end of the header.
  EXPECT_EQ(tab(Tup({I(1), I(2)})), "ZAHL ,ZAHL \n\n1     2");
  // Without collections both forms agree.
  EXPECT_EQ(tab(Tup({I(1), W("x")}), "normal", true), tab(Tup({I(1), W("x")})));
}

TEST(TabWriter, TablesWithoutColumns) {
  // An empty collection without element type: the plain scheme text, no rows.
  EXPECT_EQ(tab(Col(List, Empty_s, {})), "()l\n\n");
  // Beside a column it has no cell of its own; the rows are written.
  EXPECT_EQ(tab(Tup({I(1), Col(Set, Empty_s, {})})), "ZAHL ,(() m)\n\n1");
  // Elements of nothing have no cell either: a saved file refuses them.
  EXPECT_EQ(failure_of<Velk::Fehler>([] { T2::check_tab_file(Tup({I(1), Col(List, Empty_s, {Empty_t, Empty_t})})); }),
            "Die Form tab kann keine Elemente einer Kollektion ohne Elementtyp tragen: ()l");
  // A tag around nothing.
  EXPECT_EQ(tab(Tg("A", Empty_t)), "()\n\n");
}

TEST(TabWriter, Refusals) {
  const Tabment alt = Tup({W("a"), Alternate_t({Inj("ZAHL"), Inj("TEXT")}, I(1))});
  for (const char* meta : {"no", "only", "normal"})
    EXPECT_EQ(failure_of<Velk::Fehler>([&] { tab(alt, meta); }),
              "Tabment enthaelt | Symbol: die Form tab kann die Alternativen (ZAHL|TEXT) (Regel TABMENT ! "
              "WORT,(ZAHL|TEXT)) nicht tragen; die Formen json, xml und ment schreiben sie");
  EXPECT_EQ(failure_of<Velk::Fehler>([] { tab(Tup({I(1), Col(S1, Inj("ZAHL"), {I(2), I(3)})})); }),
            "<first_row> es gibt hoechstens einen optionalen Wert");
}

TEST(TabWriter, MetaTextComesFromTheTaggedTabment) {
  // The tag around the tuple goes from the table but stays in the rules.
  const Tabment t = Lst(Inj("P"), {Tg("P", Tup({Tg("x", I(1)), Tg("y", I(2))}))});
  const std::string out = tab(t, "only");
  EXPECT_EQ(out, "TABMENT ! Pl\nP ! x,y\nx ! ZAHL\ny ! ZAHL\n\n");
  // Without the rules the name P is not written: the answer is marked.
  T2::Unsaveable_notes notes;
  EXPECT_EQ(tab(t, "normal", false, &notes), "x ,y  l\n\n1  2");
  EXPECT_EQ(notes.reason(), "Die Form tab kann den Namen P (Regel P ! x,y) ohne META-Block nicht tragen: sie nennt "
                            "dann nur die Namen von Werten (meta both traegt ihn)");
}

// ------------------------------------------------------------ rows

struct RowCase {
  const char* what;
  Tabment t;
  bool tabh;
  std::string want;
};

TEST(TabRows, Layouts) {
  const scheme z = Inj("ZAHL");
  const std::vector<RowCase> cases = {
      {"single value", I(42), false, "ZAHL  \n\n42"},
      {"empty list", Lst(z, {}), false, "ZAHLl  \n\n"},
      {"list under tab", Lst(z, {I(1), I(2), I(3)}), false, "ZAHLl  \n\n1\n2\n3"},
      {"list under tabh", Lst(z, {I(1), I(2), I(3)}), true, "ZAHLl  \n\n1 2 3"},
      {"value and list", Tup({Tg("a", W("x")), Lst(Inj("b"), {Tg("b", W("b1")), Tg("b", W("b2"))})}),
       false, "a ,bl \n\nx  b1\n   b2"},
      {"lists side by side", Tup({Lst(z, {I(1), I(2), I(3)}), Lst(z, {I(9)})}), false,
       "ZAHLl ,ZAHLl \n\n1      9\n2\n3"},
      {"value in the last column", Lst(Tuple_s({Inj("b"), Inj("a")}), {Tup({Lst(z, {I(1), I(2)}), Tg("a", W("x"))})}),
       false, "ZAHLl ,a  l\n\n1      x\n2       "},
      {"empty horizontal list at the end", Tup({W("a"), Lst(z, {})}), true, "WORT ,ZAHLl \n\na     "},
      {"optional value", Tup({I(1), Col(S1, z, {I(2)})}), false, "ZAHL ,ZAHL? \n\n1     2"},
      {"optional pair under tabh", Tup({I(1), Col(S1, z, {I(2), I(3)})}), true, "ZAHL ,ZAHL? \n\n1     2 3"},
      {"numbers aligned", Lst(Inj("RATIO"), {R(1, 3), R(10, 7)}), false, "RATIOl  \n\n 1/3\n10/7"},
      {"tally strokes", Lst(Inj("BAR"), {El_tab(Bar)}), false, "BARl                 \n\n|"},
      {"code points", Tup({W("\xC3\xA4\xC3\xB6"), W("x")}), false, "WORT ,WORT \n\n\xC3\xA4\xC3\xB6    x"},
  };
  for (const RowCase& c : cases) EXPECT_EQ(tab(c.t, "normal", c.tabh), c.want) << c.what;
}

TEST(TabRows, NestedSetsKeepTheirOrder) {
  const scheme inner = Tuple_s({Inj("b"), Inj("c")});
  const Tabment t = Col(
      Set, Tuple_s({Inj("a"), Coll_s(Set, inner)}),
      {Tup({Tg("a", W("x")), Col(Set, inner, {Tup({Tg("b", W("p")), Tg("c", I(1))}),
                                                Tup({Tg("b", W("q")), Tg("c", I(22))})})}),
       Tup({Tg("a", W("y")), Col(Set, inner, {Tup({Tg("b", W("r")), Tg("c", I(3))})})})});
  EXPECT_EQ(tab(t), "a ,(b ,c  m) m\n\nx   p   1\n    q  22\ny   r   3");
}

TEST(TabRows, NextRows) {
  // The shown value becomes a blank; the list loses its first element.
  const Tabment t = Tup({Tg("001WORT", W("x")), Lst(Inj("002WORT"), {Tg("002WORT", W("b1")), Tg("002WORT", W("b2"))})});
  const Tabment want = Tup({Tg("001WORT", T(" ")), Lst(Inj("002WORT"), {Tg("002WORT", W("b2"))})});
  EXPECT_TRUE(generic_equal(T2::next_rows(false, t), want));
  // Under tabh the horizontal list empties at once.
  const Tabment h = Lst(Inj("ZAHL"), {I(1), I(2)});
  EXPECT_EQ(Cmp_tab::tabc_len(T2::next_rows(true, h).coll_contents()), 0);
}

// ------------------------------------------------------------ column table

TEST(ColumnTable, SingleValue) {
  T2::colu_table ct;
  const Tabment r = T2::colu_tab(ct, false, I(42));
  EXPECT_TRUE(generic_equal(r, Tg("001ZAHL", I(42))));
  EXPECT_EQ(ct.value_width[1], T2::width_pair(2, 0));
  EXPECT_EQ(ct.name_width[1], 5);
  EXPECT_EQ(ct.colu_width[1], 5);
  EXPECT_EQ(ct.colu_begin[1], 0);
  EXPECT_EQ(ct.hl_anz, 1);
  EXPECT_EQ(ct.hl_width[1], 5);
  EXPECT_EQ(ct.hl_begin[1], 0);
}

TEST(ColumnTable, ValueWidths) {
  struct Case {
    const char* what;
    Tabment t;
    T2::width_pair want;
  };
  const std::vector<Case> cases = {
      {"decimals", Lst(Inj("PZAHL"), {F(3.25), F(10.5)}), {3, 2}},
      {"decimal then text", Lst(Mixe_s, {F(3.25), T("abc")}), {3, 2}},
      {"decimal then integer", Lst(Mixe_s, {F(1.25), I(7)}), {2, 0}},
      {"tally strokes", Lst(Inj("BAR"), {El_tab(Bar)}), {20, 0}},
      {"empty list", Lst(Inj("ZAHL"), {}), {0, 0}},
      {"format tag at the value", Tg("N", Tg("_APO3", I(1234567))), {9, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(table_of(c.t).value_width.at(1), c.want) << c.what;
}

TEST(ColumnTable, HorizontalCollections) {
  const Tabment l = Lst(Inj("WORT"), {W("a"), W("bc")});
  T2::colu_table h;
  const Tabment rh = T2::colu_tab(h, true, l);
  EXPECT_EQ(h.value_width[1], T2::width_pair(4, 0));
  EXPECT_TRUE(generic_equal(rh, l));  // elements stay unwrapped
  T2::colu_table v;
  const Tabment rv = T2::colu_tab(v, false, l);
  EXPECT_EQ(v.value_width[1], T2::width_pair(2, 0));
  EXPECT_TRUE(generic_equal(Types_util::tabc_first(rv.coll_contents()), Tg("001WORT", W("a"))));
}

TEST(ColumnTable, NumbersAndSegments) {
  // A value and a list of pairs: columns 1, 2 and 3, two header segments.
  const scheme pair = Tuple_s({Inj("b"), Inj("c")});
  const Tabment t = Tup({Tg("a", I(1)), Lst(pair, {Tup({Tg("b", I(22)), Tg("c", I(333))})})});
  T2::colu_table ct;
  const Tabment r = T2::colu_tab(ct, false, t);
  EXPECT_EQ(ct.colu_anz, 3);
  EXPECT_TRUE(generic_equal(r.tuple()[0], Tg("a", Tg("001ZAHL", I(1)))));
  const Tabment row = Types_util::tabc_first(r.tuple()[1].coll_contents());
  EXPECT_TRUE(generic_equal(row.tuple()[1], Tg("c", Tg("003ZAHL", I(333)))));
  ASSERT_EQ(ct.hl_anz, 2);
  EXPECT_EQ(ct.hl_width[1], ct.colu_width[1]);
  EXPECT_EQ(ct.hl_width[2], ct.colu_width[2] + ct.colu_width[3]);
  EXPECT_EQ(ct.hl_begin[2], ct.colu_width[1]);
  // Column 100 has a tag without leading zeros.
  std::vector<Tabment> wide;
  for (int k = 0; k < 100; ++k) wide.push_back(T("v"));
  const Tabment w = T2::colu_tab(ct, false, Tup(wide));
  EXPECT_EQ(w.tuple()[99].tag_name(), "100TEXT");
}

// ------------------------------------------------------------ cell texts

TEST(CellText, AlignsNumbersInTheColumn) {
  struct Case {
    const char* what;
    Tabment list;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"integers", Lst(Inj("ZAHL"), {I(7), I(1234)}), {"   7", "1234"}},
      {"decimals", Lst(Inj("PZAHL"), {F(3.25), F(10.5)}), {" 3.25", "10.5"}},
      {"ratios", Lst(Inj("RATIO"), {R(1, 3), R(10, 7)}), {" 1/3", "10/7"}},
      {"others", Lst(Mixe_s, {T("abc"), El_tab(Bool_v(true)), El_tab(Bar)}), {"abc", "si", "|"}},
  };
  for (const Case& c : cases) {
    const T2::colu_table ct = table_of(c.list);
    const auto elems = Types_util::tabc_to_list(c.list.coll_contents());
    for (size_t k = 0; k < elems.size(); ++k)
      EXPECT_EQ(T2::string_of_value2(ct, 1, nullptr, elems[k].el()), c.want[k]) << c.what;
  }
}

// Cells without format tags take a shorter way to their text: it gives the
// text, the width and the aligned cell of the general formatting (asked for
// here through a format option that sets nothing).
TEST(CellText, PlainTextsAsTheGeneralFormatting) {
  const auto Z = [](const std::string& digits) { return Int_v(Strint::strint_of_string(digits)); };
  const std::string nines(99, '9');
  const std::vector<value> values = {
      Z("0"), Z("-1"), Z("7"), Z("-10"), Z("999999999999999"), Z("1000000000000000"),
      Z("-9223372036854775807"), Z("9223372036854775808"), Z(nines), Z("-" + nines), Z("1" + std::string(99, '0')),
      Z(std::string(300, '7')),
      // Integers kept as written.
      Z("-0042"), Z("-0"), Z("007"), Z("000"), Z("+5"),
      Float_v(2.5), Float_v(-0.001), Float_v(1e300), Float_v(-0.0), Ratio_v(Strint::strint_of_string("-22"), Strint::strint_of_string("7")),
      String_v("a b"), String_v(""), String_v("say \"hi\";\n"), String_v("\xC3\xA4\xE2\x82\xAC"), Stringi_v("w\xC3\xB6rt"),
      Onr_v("1.2.3"), Bool_v(true), Bool_v(false), Bar};
  const T2::fmt_opt none = std::make_shared<Ftag::format_config>();
  std::vector<Tabment> cells;
  for (const value& v : values) {
    std::string plain = "x";
    T2::append_plain_text(plain, v);
    EXPECT_EQ(plain, "x" + Types_util::get_string_by_fmt_opt(none.get(), v)) << Value_util::string_of_value(v);
    if (v.kind() == value_kind::Int_v) {
      EXPECT_EQ(T2::length_int(nullptr, El_tab(v).el()), T2::length_int(none, v)) << plain;
      cells.push_back(El_tab(v));
    }
  }
  // Every integer in one column, against the widest of them.
  const T2::colu_table ct = table_of(Lst(Inj("ZAHL"), cells));
  for (const Tabment& c : cells)
    EXPECT_EQ(T2::string_of_value2(ct, 1, nullptr, c.el()), T2::string_of_value2(ct, 1, none, c.el()));
  // A text wider than its column is refused, as before.
  const T2::colu_table narrow = table_of(Lst(Inj("ZAHL"), {I(1), I(2)}));
  EXPECT_EQ(failure_of<Velk::Invalid_argument>([&] { T2::string_of_value2(narrow, 1, nullptr, Z("-100")); }),
            "String.make");
}

TEST(CellText, TupelAndFormatText) {
  // The empty word is "": a lone _ stands for an empty optional.
  EXPECT_EQ(T2::tupel(W("")), "\"\"");
  EXPECT_EQ(T2::tupel(W("_")), "\"_\"");
  EXPECT_EQ(T2::tupel(T("\"q\" r")), "\"\"\"q\"\" r\"");
  EXPECT_EQ(T2::tupel(T("a b")), "\"a b\"");
  EXPECT_EQ(T2::tupel(Tup({I(1), I(2)})), "1;2");
  EXPECT_EQ(T2::tupel(Col(S1, Inj("ZAHL"), {})), "_");
  EXPECT_EQ(failure_of<Velk::Fehler>([] { T2::tupel(Col(Set, Inj("ZAHL"), {I(1), I(2)})); }),
            "tupel not defined ");
  EXPECT_EQ(T2::format_string_of_tbt(Tg("_APO3", I(1234567))), "1'234'567");
  EXPECT_EQ(failure_of<Velk::Fehler>([] { T2::format_string_of_tbt(Tup({I(1), I(2)})); }),
            "format_string_of_tbt *");
}

TEST(CellText, MoreRows) {
  const Tabment two = Lst(Inj("ZAHL"), {I(1), I(2)});
  EXPECT_TRUE(T2::more_rows(false, two));
  EXPECT_FALSE(T2::more_rows(true, two));
  EXPECT_TRUE(T2::more_rows(true, Tg("A", two)));
  EXPECT_FALSE(T2::more_rows(false, Tup({Lst(Inj("ZAHL"), {I(1)}), I(2)})));
  const Tabment deep = Lst(Tuple_s({Coll_s(List, Inj("b"))}), {Tup({Lst(Inj("b"), {I(1), I(2)})})});
  EXPECT_TRUE(T2::more_rows(false, deep));
  EXPECT_FALSE(T2::more_rows(true, deep));
}

TEST(TabHelpers, QuotesMixeAndAny) {
  const Tabment t = Tup({T("keep"), Lst(Inj("N"), {Tg("N", T("a")), I(1)})});
  const Tabment want = Tup({T("keep"), Lst(Inj("N"), {Tg("N", W("a")), I(1)})});
  EXPECT_TRUE(generic_equal(T2::add_anfuehrungszeichen_t(t), want));
  EXPECT_EQ(failure_of<Velk::Fehler>([] { T2::add_anfuehrungszeichen_t(Lst(Inj("N"), {Tup({I(1), I(2)})})); }),
            "hilf1");
  EXPECT_EQ(failure_of<Velk::Fehler>([] { T2::add_anfuehrungszeichen_t(Alternate_t({Inj("ZAHL")}, I(1))); }),
            "add_anfuehrungszeichen");
  EXPECT_TRUE(Types_util::equal_s(T2::replace_mixe_s(Coll_s(List, Tuple_s({Mixe_s, Inj("A")}))),
                                  Coll_s(List, Tuple_s({Inj("MIXE"), Inj("A")}))));
  EXPECT_EQ(failure_of<Velk::Fehler>([] { T2::replace_mixe_s(Alternate_s({Inj("A")})); }), "replace_mixe_s");
  EXPECT_TRUE(Types_util::equal_s(T2::any2_s(Tuple_s({Coll_s(Any, Inj("A")), Coll_s(Set, Inj("B"))})),
                                  Tuple_s({Coll_s(Any, Inj("ANYTEXT")), Coll_s(Set, Inj("B"))})));
}

// ------------------------------------------------------------ sound limits

TEST(SoundLimits, CellsFitTheirColumns) {
  // An integer after a decimal resets the tail width; the column still holds
  // the decimal's cell and the next column starts after it.
  const Tabment mixed = Lst(Tuple_s({Inj("A"), Inj("B")}),
                            {Tup({Tg("A", F(1.25)), Tg("B", W("p"))}), Tup({Tg("A", I(7)), Tg("B", W("q"))})});
  EXPECT_EQ(tab(mixed), "A   ,B  l\n\n1.25 p\n 7   q");
  // A format tag above a collection reaches the widths as it reaches the
  // cells written under it.
  T2::colu_table ct;
  const Tabment r = T2::colu_tab(ct, false, Tg("_APO3", Lst(Inj("ZAHL"), {I(1234567), I(2)})));
  EXPECT_EQ(ct.value_width[1], T2::width_pair(9, 0));
  EXPECT_EQ(T2::tabstr(ct, false, r), "1'234'567\n        2");
}

TEST(SoundLimits, IndexesAreChecked) {
  const T2::colu_table ct = table_of(I(1));
  EXPECT_EQ(failure_of<Velk::Invalid_argument>([&] { T2::string_of_value2(ct, 2, nullptr, Int_v({})); }),
            "index out of bounds");
  // A Tabment with more columns than the table it is written with.
  T2::colu_table small = table_of(I(1));
  EXPECT_EQ(failure_of<Velk::Invalid_argument>(
                [&] { T2::tabstr(small, false, Tup({Tg("001ZAHL", I(1)), Tg("002ZAHL", I(2))})); }),
            "index out of bounds");
}

TEST(SoundLimits, ThreeNestedCollections) {
  // The brackets in front of the first name open collections; they are no
  // header piece of a column.
  Tabment n = Tg("A", W("a"));
  for (int k = 0; k < 3; ++k) {
    const Tabment pair = Tup({n, Tg("B", W("b"))});
    n = Lst(Tab_tree::type_t(pair), {pair});
  }
  EXPECT_EQ(tab(n), "((A ,B  l),B  l),B  l\n\na  b     b     b");
}

TEST(SoundLimits, TooManyColumns) {
  std::vector<Tabment> values(1000, I(1));
  EXPECT_EQ(failure_of<Velk::Fehler>([&] { tab(Tup(values)); }),
            "Tabelle hat mehr als 999 Spalten (Spalte 1000: ZAHL), mehr als die Form tab tragen kann");
  values.pop_back();
  EXPECT_EQ(tab(Tup(values), "no").substr(0, 9), "\n\n1     1");
  // More columns than the header line can number: the refusal names the
  // first column beyond the limit, and comes at once for a very wide table
  // (a record of 20,000 values, as a JSON object of that many keys gives; the rules of so many columns would take seconds).
  const auto wide = [](int n, bool rows) {
    std::vector<Tabment> cells;
    std::vector<scheme> names;
    for (int i = 0; i < n; ++i) {
      cells.push_back(Tg("K" + std::to_string(i), I(i)));
      names.push_back(Inj("K" + std::to_string(i)));
    }
    const Tabment row = Tup(std::move(cells));
    return rows ? Lst(Tuple_s(std::move(names)), {row, row}) : row;
  };
  const std::string over = "Tabelle hat mehr als 999 Spalten (Spalte 1000: K999), mehr als die Form tab tragen kann";
  for (const bool rows : {false, true}) {
    EXPECT_EQ(failure_of<Velk::Fehler>([&] { tab(wide(1000, rows)); }), over);
    EXPECT_EQ(failure_of<Velk::Fehler>([&] { tab(wide(20000, rows), "both", true); }),
              "Tabelle hat mehr als 999 Spalten (Spalte 1000: K999), mehr als die Form tabh tragen kann");
  }
  EXPECT_EQ(failure_of<Velk::Fehler>([&] { tab(wide(999, true), "no"); }), "(none)");
}

TEST(SoundLimits, RulesOfWideRows) {
  // Rows of 20,000 columns: their rules are read from the first row when
  // the names all differ, from every row when one repeats; either way they
  // are the rules of the whole table.
  for (const bool repeat : {false, true}) {
    std::vector<Tabment> cells;
    std::vector<scheme> names;
    for (int i = 0; i < 20000; ++i) {
      const std::string n = "K" + std::to_string(repeat && i == 19999 ? 0 : i);
      cells.push_back(Tg(n, i % 2 ? I(i) : T("t")));
      names.push_back(Inj(n));
    }
    const Tabment row = Tup(std::move(cells));
    const Tabment rows = Lst(Tuple_s(std::move(names)), {row, row});
    const Tabment t = Tg("X", rows);
    const dtd got = T2::dtd_of_value_rows(t, rows);
    const dtd want = Scheme_util::dtd_t(t, true);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].first, want[k].first);
      EXPECT_TRUE(Types_util::equal_s(got[k].second, want[k].second)) << got[k].first;
    }
  }
}

TEST(SoundLimits, DeepData) {
  // Sixty levels of lists of pairs render without measuring the inner
  // levels again and again.
  Tabment n = Tg("A", W("a"));
  for (int k = 0; k < 60; ++k) {
    const Tabment pair = Tup({n, Tg("B", W("b"))});
    n = Lst(Tab_tree::type_t(pair), {pair});
  }
  EXPECT_EQ(tab(n, "no").substr(0, 4), "\n\na ");
  Tabment t = I(1);
  for (int k = 0; k < 20000; ++k) t = Lst(Tab_tree::type_t(t), {t});
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { tab(t); }), "tbt2xml");
}

// The head and the rows of t as written from its column-tagged copy, the way
// every table that is not rows of single values is written.
struct tagged_text {
  std::string head;
  std::string body;
};
tagged_text from_tagged_copy(const Tabment& t, bool tabh) {
  Tab_oper::oper_ctx ctx;
  const Tabment work = Tab_oper::omit_inner_tags_t(ctx, t);
  T2::colu_table ct;
  const Tabment tagged = T2::colu_tab(ct, tabh, work);
  std::string head = T2::open_tag2(ct, Tab_oper::colu_scheme1(1, Tab_tree::type_t(work)));
  return {std::move(head), T2::tabstr(ct, tabh, tagged)};
}

}  // namespace

// Rows of single values are written from the Tabment itself, without the
// column-tagged copy: the rows are those of the copy.
TEST(TabRows, RowsOfSingleValuesAsFromTheTaggedCopy) {
  const scheme abc = Tuple_s({Inj("a"), Inj("b"), Inj("c")});
  const auto row = [](const Tabment& a, const Tabment& b, const Tabment& c) {
    return Tup({Tg("a", a), Tg("b", b), Tg("c", c)});
  };
  const std::vector<Tabment> tables = {
      Lst(abc, {row(I(1), F(2.5), T("x y")), row(I(-123), F(10.125), T("ä")), row(I(7), F(0.5), T(""))}),
      Col(Set, abc, {row(I(3), R(1, 3), W("w")), row(I(1), R(-22, 7), W("longer word"))}),
      Col(Set, Tuple_s({Inj("ZAHL"), Inj("PZAHL")}), {Tup({I(1), F(1.5)}), Tup({I(22), F(-3.25)})}),
      Lst(Inj("n"), {Tg("n", I(5)), Tg("n", I(12345))}),
      Lst(Inj("ZAHL"), {I(5), I(-6)}),
      Lst(Tuple_s({Inj("s"), Inj("t")}), {Tup({Tg("s", El_tab(Bar)), Tg("t", El_tab(Bool_v(true)))}),
                                          Tup({Tg("s", El_tab(Bar)), Tg("t", El_tab(Bool_v(false)))})}),
  };
  for (const Tabment& t : tables) {
    for (const bool tabh : {false, true}) {
      const tagged_text want = from_tagged_copy(t, tabh);
      EXPECT_EQ(tab(t, "normal", tabh), want.head + "\n\n" + want.body) << Types_print::pptbt(t);
    }
  }
}

// Rows of single values under tags that only group them are written without
// the walks that drop those tags, and their rules come from the first row:
// the answer in every meta mode is the one of the column-tagged copy and of
// the rules of every row. The collections' contents are as the operators may
// leave them (a list under a set or bag symbol, a tree under a list symbol),
// which the dropping walks build anew.
TEST(TabRows, TaggedRowsAsFromTheTaggedCopy) {
  const auto Z = [](const std::string& digits) { return El_tab(Int_v(Strint::strint_of_string(digits))); };
  const scheme kv = Tuple_s({Inj("k"), Inj("v")});
  const auto row = [](const Tabment& k, const Tabment& v) { return Tup({Tg("k", k), Tg("v", v)}); };
  const std::vector<Tabment> rows = {row(W("b"), I(2)), row(W("a"), Z("-0042")), row(W("c"), Z(std::string(99, '9'))),
                                     row(W("a"), Z("-0042")), row(W("\xC3\xA4 x"), Z("-0"))};
  const auto list = [&](collsym c) { return Coll_t(c, kv, Types_util::tablist_to_tabcontainer(rows)); };
  const auto tree = [&](collsym c, collsym held) {
    const bool bag = held == Bag || held == Bag_minus;
    return Coll_t(c, kv, Tree_c(bag ? Tab_tree::list_to_ctree_bag(rows, held) : Tab_tree::list_to_ctree(rows, held)));
  };
  const std::vector<Tabment> tables = {
      Tg("X", list(List)),
      Tg("O", Tg("X", Col(Set, kv, rows))),
      Tg("X", tree(Bag, Bag)),
      Tg("X", list(Set)),
      Tg("X", list(Bag)),
      Tg("X", list(List_minus)),
      Tg("X", tree(List, Bag)),
      Tg("X", tree(Set, Bag)),
      Tg("X", tree(Bag_minus, Bag_minus)),
      Tg("X", tree(Set_minus, Set_minus)),
      Tg("X", Lst(Mixe_s, {I(3), I(-12)})),
      Tg("N", Lst(Inj("n"), {Tg("n", F(1.5)), Tg("n", F(-20.25))})),
      Tg("_APO3", Lst(Inj("ZAHL"), {I(1234567), I(2)})),
      Tg("X", Col(S1, Inj("ZAHL"), {I(5)})),
      // One name twice in a row, with values of two kinds.
      Tg("X", Lst(Tuple_s({Inj("a"), Inj("a"), Inj("b")}),
                  {Tup({Tg("a", I(1)), Tg("a", F(2.5)), Tg("b", W("x"))}),
                   Tup({Tg("a", I(3)), Tg("a", F(0.5)), Tg("b", W("y"))})})),
  };
  for (const Tabment& t : tables) {
    for (const bool tabh : {false, true}) {
      const auto [head, body] = from_tagged_copy(t, tabh);
      const std::string rules = Util::trim(T2::dtd2str(Scheme_util::dtd_t(t, true)));
      EXPECT_EQ(tab(t, "both", tabh), "<META!\n" + rules + "\n!META>\n" + head + "\n\n" + body) << Types_print::pptbt(t);
      EXPECT_EQ(tab(t, "no", tabh), "\n\n" + body);
      EXPECT_EQ(tab(t, "only", tabh), rules + "\n\n");
    }
  }
}

// A text the reader would trim, take for no value or take for a quoted text
// is written in double quotes in the file form, its widths measured with
// them and a value shown above left blank. Meta mode "normal", which the
// client shows and saves as a file, quotes where the text would be lost: at
// its ends, and an empty one in a key column (here the list's); a text that
// merely begins with a double quote shows as it is, and so does every text
// in mode "no".
TEST(TabTexts, EdgeTextsQuotedInTheFileForm) {
  const scheme ab = Tuple_s({Inj("A"), Coll_s(List, Inj("B"))});
  const auto row = [](const Tabment& a, std::vector<Tabment> b) {
    return Tup({Tg("A", a), Lst(Inj("B"), std::move(b))});
  };
  const Tabment t = Lst(ab, {row(T(" x"), {Tg("B", W("")), Tg("B", W("w"))}),
                             row(T("\"q"), {Tg("B", T("y z "))})});
  const auto rows = [&](const std::string& meta, bool tabh) {
    const std::string s = tab(t, meta, tabh);
    return s.substr(s.find("\n\n") + 2);
  };
  EXPECT_EQ(rows("both", false), "\" x\"  \"\"\n      w\n\"\"\"q\" \"y z \"");
  // tabh: the words of a one-name list side by side, the empty one quoted.
  EXPECT_EQ(rows("both", true), "\" x\"  \"\" w\n\"\"\"q\" \"y z \"");
  EXPECT_EQ(rows("normal", false), "\" x\" \"\"\n     w\n\"q   \"y z \"");
  EXPECT_EQ(rows("normal", true), "\" x\" \"\" w\n\"q   \"y z \"");
  EXPECT_EQ(rows("no", false), " x \n   w\n\"q y z ");
  // Both modes with a header read back with every text.
  for (const char* meta : {"normal", "both"})
    for (const bool tabh : {false, true}) {
      std::vector<std::string> texts;
      const std::function<void(const Tabment&)> collect = [&](const Tabment& x) {
        switch (x.kind()) {
          case tbt_kind::El_tab: texts.push_back(x.el().as_text()); return;
          case tbt_kind::Tag0: collect(x.tag_tbt()); return;
          case tbt_kind::Tuple_t: for (const Tabment& c : x.tuple()) collect(c); return;
          case tbt_kind::Coll_t: Types_util::tabc_iter(collect, x.coll_contents()); return;
          default: return;
        }
      };
      collect(Tab2tbt::tab2tbt_t("", tab(t, meta, tabh), tabh));
      EXPECT_EQ(texts, (std::vector<std::string>{" x", "", "w", "\"q", "y z "})) << meta << tabh;
    }
}

namespace {

// The rows of t's column-tagged copy as written after every row anew: the
// first row of what remains, then what remains once it is written.
std::string rows_remade(const Tabment& t, bool tabh) {
  Tab_oper::oper_ctx ctx;
  const Tabment work = Tab_oper::omit_inner_tags_t(ctx, t);
  T2::colu_table ct;
  Tabment rest = T2::colu_tab(ct, tabh, work);
  std::string out;
  for (;;) {
    const std::string all = T2::tabstr(ct, tabh, rest);
    const size_t end = all.find('\n');
    out += all.substr(0, end);
    if (end == std::string::npos) return out;
    out += '\n';
    rest = T2::next_rows(tabh, rest);
  }
}

const scheme kv = Tuple_s({Inj("K"), Inj("V")});

// n pairs (K, V) from K = from on.
std::vector<Tabment> pairs(int n, int from) {
  std::vector<Tabment> l;
  for (int k = from; k < from + n; ++k) l.push_back(Tup({Tg("K", I(k)), Tg("V", W("v" + std::to_string(k % 7)))}));
  return l;
}

// A group: its key under G and a list of n pairs.
Tabment group(const Tabment& key, int n, int from = 0) { return Tup({Tg("G", key), Col(List, kv, pairs(n, from))}); }

}  // namespace

// Elements of sets and bags with long lists: written in one pass, their rows
// are those of the table remade after every row, where an element whose
// first row is written goes back among the others by the order of what
// remains of it (lists shorter and longer than those handed back unmade,
// empty lists, keys that come before the blank its key leaves, so that the
// rests of groups take turns, the last element of a set, nesting 2 and 3
// deep, sets inside lists).
TEST(TabRows, NestedListsAsRemadeAfterEveryRow) {
  const scheme gs = Tuple_s({Inj("G"), Coll_s(List, kv)});
  const scheme hs = Tuple_s({Inj("H"), Coll_s(List, kv)});
  const scheme ks = Tuple_s({Inj("K"), Coll_s(Set, Inj("V"))});
  const auto sub = [&](int h, int n) { return Tup({Tg("H", I(h)), Col(List, kv, pairs(n, h))}); };
  const auto with_sets = [&](int k, int n) {
    std::vector<Tabment> vs;
    for (int v = 0; v < n; ++v) vs.push_back(Tg("V", W("w" + std::to_string(v))));
    return Tup({Tg("K", I(k)), Col(Set, Inj("V"), std::move(vs))});
  };
  const std::vector<std::pair<const char*, Tabment>> cases = {
      {"short and long lists", Col(Set, gs, {group(I(1), 3), group(I(2), 40), group(I(3), 17), group(I(4), 1)})},
      {"empty lists", Col(Set, gs, {group(I(1), 0), group(I(2), 20), group(I(3), 0)})},
      {"the last element alone", Col(Set, gs, {group(I(9), 30)})},
      {"keys before the blank", Col(Set, gs, {group(T(""), 20), group(T("\t"), 18, 5), group(T("!"), 25, 3),
                                              group(T("a"), 2), group(T(" "), 19, 1)})},
      {"a bag with equal elements",
       Coll_t(Bag, gs, Tree_c(Tab_tree::list_to_ctree_bag({group(I(1), 20), group(I(1), 20), group(I(0), 30)}, Bag)))},
      {"a descending set", Col(Set_minus, gs, {group(I(1), 20), group(I(2), 20)})},
      {"three deep", Col(Set, Tuple_s({Inj("G"), Coll_s(Set, hs)}),
                         {Tup({Tg("G", I(1)), Col(Set, hs, {sub(1, 20), sub(2, 3), sub(3, 0)})}),
                          Tup({Tg("G", I(2)), Col(Set, hs, {sub(4, 18)})})})},
      {"lists of lists", Col(Set, Tuple_s({Inj("G"), Coll_s(List, hs)}),
                             {Tup({Tg("G", I(1)), Col(List, hs, {sub(1, 20), sub(2, 17)})}),
                              Tup({Tg("G", I(2)), Col(List, hs, {sub(3, 2)})})})},
      {"sets in lists", Col(Set, Tuple_s({Inj("G"), Coll_s(List, ks)}),
                            {Tup({Tg("G", I(1)), Col(List, ks, {with_sets(1, 3), with_sets(2, 20), with_sets(3, 0)})}),
                             Tup({Tg("G", I(2)), Col(List, ks, {with_sets(4, 18)})})})},
  };
  for (const auto& [what, t] : cases) {
    for (const bool tabh : {false, true}) {
      const tagged_text written = from_tagged_copy(t, tabh);
      EXPECT_EQ(written.body, rows_remade(t, tabh)) << what << (tabh ? " (tabh)" : "");
      // With or without the META block the writer gives every row its line
      // (texts are quoted where a header names them), and the same rows
      // whether the rules are written or not.
      const auto rows_of = [&](const char* meta) {
        const std::string all = tab(t, meta, tabh);
        return all.substr(std::min(all.size(), all.find("\n\n") + 2));
      };
      const std::string named = rows_of("normal");
      EXPECT_EQ(rows_of("both"), named) << what;
      for (const std::string& rows : {named, rows_of("no")})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), std::count(written.body.begin(), written.body.end(), '\n'))
            << what;
    }
  }
}
