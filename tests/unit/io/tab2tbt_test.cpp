// Tests of the table text reader (.tab, .tabh), its level rules, the plain
// text reader and the column type maps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "io/text/maketbt_coltypes.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/tagging.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/util/util.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/types/strint.hpp"
#include "core/types/velk_int.hpp"
#include "core/value/value_convert.hpp"
#include "core/value/value_text.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/tab/tab2tbt_flat.hpp"

using namespace Types;
using namespace Syntax;
using test_builders::quiet_kind_and_text_of_failure;

namespace {

std::string flat(const Tabment& t) { return Types_print::ppflat(t); }

std::string read_flat(const std::string& text, bool tabh = false) {
  return flat(Tab2tbt::tab2tbt_t("", text, tabh));
}

Tabment word(const std::string& n, const std::string& w) { return Tag0(n, El_tab(Stringi_v(w))); }
Tabment text(const std::string& n, const std::string& w) { return Tag0(n, El_tab(String_v(w))); }

// A fresh working directory for file tests, removed afterwards.
class in_temp_dir : public test_builders::In_scratch_dir {};

}  // namespace

// ------------------------------------------------------------ column cutting

TEST(Tab2tbt, ColumnStartsFollowTheHeaderNames) {
  // The three columns start at 0, 7 and 12; the empty STYLE cell gives an
  // empty list.
  const Tabment t = Tab2tbt::tab2tbt_t("", "SELECT,TYPE,STYLEl m\nCOLL11  svg\n", false);
  ASSERT_EQ(t.kind(), tbt_kind::Coll_t);
  EXPECT_EQ(t.coll_sym(), Set);
  EXPECT_EQ(flat(t), "{[<SELECT>('COLL11');<TYPE>('svg');{};];}");
}

TEST(Tab2tbt, CellCutting) {
  struct row_case {
    const char* text;
    const char* expected;
  };
  const row_case cases[] = {
      // A line shorter than a column start leaves it and the later ones empty.
      {"A,B,C l\n1\n", "{[<A>(1);<B>('');<C>('');];}"},
      // The brackets before the first name belong to no column: the rows
      // begin their first column at the line's start, as the writer puts
      // them ("(A ,B  l),C  l" over " 1 u     5"); rows aligned under the
      // names read the same.
      {"(A ,B) l\n1  2\n", "{[<A>(1);<B>(2);];}"},
      {"(A ,B) l\n 1  2\n", "{[<A>(1);<B>(2);];}"},
      {"(A ,B  l),C  l\n 1 u     5\n22 v\n", "{[{[<A>(1);<B>('u');];[<A>(22);<B>('v');];};<C>(5);];}"},
      // A cell running into the next column is split at its start.
      {"A,B l\n123\n", "{[<A>(12);<B>(3);];}"},
      // A header name is found at or after the end of the previous one, also
      // inside a longer word (AB holds the second B).
      {"AB,B l\n1  2\n", "{[<AB>(1);<B>(2);];}"},
      // Non-ASCII names and cells count characters, not bytes.
      {"ÄÖ,B l\nüß 1\n", "{[<ÄÖ>('üß');<B>(1);];}"},
      // Blank lines before the scheme line and between rows are ignored;
      // CR LF reads like LF.
      {"\n \n\tA,B l\r\n1 x\r\n\r\n2 y\r\n", "{[<A>(1);<B>('x');];[<A>(2);<B>('y');];}"},
  };
  for (const row_case& c : cases) EXPECT_EQ(read_flat(c.text), c.expected) << c.text;
}

TEST(Tab2tbt, HeaderNameMissingFromTheSchemeLineFails) {
  // The header names come from the parsed scheme; a line whose names were
  // written out of order cannot be cut into columns.
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::tab2tbt0("", "B,A", "\n", Tuple_s({Inj("A"), Inj("B")}), false); }),
            "Types.Fehler: Spaltenname B fehlt in der Schemazeile");
}

// A refusal whose text is the reader's own names the file (or the text
// given) and the line, counting the lines trimmed off at the start.
TEST_F(in_temp_dir, RefusalsNameTheTextAndTheLine) {
  // More than 999 columns cannot be told apart by three-digit column
  // numbers once the rows are read level by level: refused, not misnamed.
  std::string wide = "\n<META!\nTABMENT ! A l\n!META>\n\n(";
  for (int i = 0; i < 1000; ++i) wide += "C" + std::to_string(i) + ",";
  wide += "Dl) l\n";
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::tab2tbt_t("", wide, false); }),
            "Types.Fehler: TAB-Text, Zeile 6: Tabelle hat mehr als 999 Spalten (Spalte 1000: C999)");
  write("wide.tabh", wide);
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::tab2tbt_t("wide.tabh", "", true); }),
            "Types.Fehler: wide.tabh, Zeile 6: Tabelle hat mehr als 999 Spalten (Spalte 1000: C999)");
  // Rows of single values, read in one pass, keep as many columns as they
  // have.
  std::string flat_wide;
  for (int i = 0; i < 1000; ++i) flat_wide += "C" + std::to_string(i) + ",";
  flat_wide.back() = ' ';
  flat_wide += "l\nx\n";
  const std::string read = read_flat(flat_wide);
  EXPECT_TRUE(read.starts_with("{[<C0>('x');<C1>('');") && read.ends_with("<C998>('');<C999>('');];}")) << read;
}

// ------------------------------------------------------------- level rules

TEST(Tab2tbt, NestedLevelsFollowTheKeyColumns) {
  // A set of (A, bag of (B, C), list of D): a line with a key starts an
  // element at its level, an empty key continues the newest one.
  const std::string text =
      "A ,(B ,C  b),Dl m\n"
      "a1  b1 c1    d1\n"
      "    b2 c2\n"
      "             d2\n"
      "a2  b3\n"
      "    b4 c4    d4\n";
  const Tabment t = Tab2tbt::tab2tbt_t("", text, false);
  EXPECT_EQ(flat(t),
            "{[<A>('a1');{[<B>('b1');<C>('c1');];[<B>('b2');<C>('c2');];};{<D>('d1');<D>('d2');};];"
            "[<A>('a2');{[<B>('b3');<C>('');];[<B>('b4');<C>('c4');];};{<D>('d4');};];}");
  ASSERT_EQ(t.coll_sym(), Set);
  const Tabment first = Types_util::tabc_first(t.coll_contents());
  EXPECT_EQ(first.tuple()[1].coll_sym(), Bag);
  EXPECT_EQ(first.tuple()[2].coll_sym(), List);
}

TEST(Tab2tbt, KeylessAndOptionalLevels) {
  struct level_case {
    const char* text;
    const char* expected;
  };
  const level_case cases[] = {
      // Values of a deeper level before any element of its parent are dropped.
      {"A,Bl l\n  x\n1 y\n  z\n", "{[<A>(1);{<B>('y');<B>('z');};];}"},
      // An optional column: one value per element.
      {"A,B? l\n1 x\n2\n", "{[<A>(1);{<B>('x');};];[<A>(2);{};];}"},
  };
  for (const level_case& c : cases) EXPECT_EQ(read_flat(c.text), c.expected) << c.text;
  // An alternate of two atoms: the first filled key column wins, the other
  // alternative's value is dropped; with neither the alternate stays empty.
  const Tabment alt = Tab2tbt::tab2tbt_t("", "A,(B|C) l\n1    x\n2  y x\n3\n", false);
  const std::vector<Tabment> rows = Types_util::tabc_to_list(alt.coll_contents());
  ASSERT_EQ(rows.size(), 3u);
  const auto chosen = [&](size_t i) { return flat(rows[i].tuple()[1].alt_tbt()); };
  EXPECT_EQ(chosen(0), "<C>('x')");
  EXPECT_EQ(chosen(1), "<B>('y')");
  EXPECT_EQ(chosen(2), "_");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::tab2tbt_t("", "A,B? l\n1 x\n  y\n", false); }),
            "Types.Fehler: TAB-Text, Zeile 3: Ein optionaler Wert darf hoechstens ein Element enthalten ");
}

TEST(Tab2tbt, TabhSplitsOneNameListCellsIntoWords) {
  const std::string text = "A,Bl l\n1 a b  c\n  d\n2\n";
  EXPECT_EQ(read_flat(text, true), "{[<A>(1);{<B>('a');<B>('b');<B>('c');<B>('d');};];[<A>(2);{};];}");
  EXPECT_EQ(read_flat(text, false), "{[<A>(1);{<B>(\"a b  c\");<B>('d');};];[<A>(2);{};];}");
  // A cell of blanks only is an empty cell.
  EXPECT_EQ(read_flat("Al\n   \n", true), "{}");
}

// -------------------------------------------------------------- result shape

TEST(Tab2tbt, ResultShapes) {
  struct shape_case {
    const char* text;
    const char* expected;
  };
  const shape_case cases[] = {
      {"A,B\n1 x\n", "[<A>(1);<B>('x');]"},
      {"A?\n", "{}"},
      {"A?\nq\nr\n", "{<A>('q');}"},
      {"A,B l\n", "{}"},
      {"A,B l\n1 x\n1 x\n", "{[<A>(1);<B>('x');];[<A>(1);<B>('x');];}"},
      {"Al,Bl\n1  x\n   y\n3\n", "[{<A>(1);<A>(3);};{<B>('x');<B>('y');};]"},
      {"A,B  ,C l\n1 2.5 si\n", "{[<A>(1);<B>(2.5f);<C>(v_);];}"},
  };
  for (const shape_case& c : cases) EXPECT_EQ(read_flat(c.text), c.expected) << c.text;
  EXPECT_EQ(Tab2tbt::tab2tbt_t("", "A?\n", false).coll_sym(), S1);
  EXPECT_EQ(Tab2tbt::tab2tbt_t("", "A b\n1\n", false).coll_sym(), Bag);

  const char* failing[][2] = {
      {"A,B\n1 x\n2 y\n", "Types.Fehler: TAB-Text, Zeile 1: die Schemazeile \"A,B\" beschreibt genau eine Zeile, die Tabelle hat aber 2 (tab lesen)"},
      {"A,B\n", "Types.Fehler: TAB-Text, Zeile 1: die Schemazeile \"A,B\" beschreibt genau eine Zeile, die Tabelle hat aber 0 (tab lesen)"},
      {"A l l\n", "Types.Fehler: Das Tabment enthaelt eine Kollektion von einer Kollektion z.B. (Xl l) \n"
                  " und kann deswegen noch nicht ausgewertet werden"},
      {"", "Types.Fehler: TAB-Text, Zeile 1: die Tabelle hat keine Schemazeile"},
      {"<META!\nA ! ZAHL\n", "Types.Fehler: TAB-Text, Zeile 1: der META-Block wird nicht mit \"!META>\" geschlossen (index out of bounds)"},
  };
  for (const auto& c : failing)
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::tab2tbt_t("", c[0], false); }), c[1]) << c[0];
}

TEST(Tab2tbt, CellsAreNumbersOnlyWhereTheNumberReaderTakesThemWhole) {
  // Without META rules every cell is typed by its text; a read never stops
  // on a cell's text. Integers keep every digit, a text in base 16 is a
  // word, a power out of the integer reader's range is a decimal.
  const std::string table =
      "A                               ,B l\n"
      "0x9501                           1\n"
      "123456789012345678901234567890   2\n"
      "-99999999999999999999            3\n"
      "2e-3                             4\n"
      "0X1F                             5\n"
      "1'000                            6\n";
  const std::string want =
      "{[<A>('0x9501');<B>(1);];[<A>(123456789012345678901234567890);<B>(2);];"
      "[<A>(-99999999999999999999);<B>(3);];[<A>(0.002f);<B>(4);];[<A>('0X1F');<B>(5);];"
      "[<A>(1000);<B>(6);];}";
  EXPECT_EQ(read_flat(table), want);
  EXPECT_EQ(flat(test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", table, false); })), want);
}

// The first values of the rows of a table, each "#" and its text for an
// order number, its text for any other value.
std::string first_values(const Tabment& t) {
  std::string out;
  Types_util::tabc_iter(
      [&](const Tabment& row) {
        const Tabment* x = &row;
        while (x->kind() == tbt_kind::Tuple_t) x = &x->tuple().front();
        if (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
        const value& v = x->el();
        out += (v.kind() == value_kind::Onr_v ? "#" : "") + Value_util::string_of_value(v) + " ";
      },
      t.coll_contents());
  return out;
}

// A first column of order numbers among numbers, read without META rules:
// each order number as its cell was written, whichever path reads it.
TEST(Tab2tbt, OrderNumbersOfAFirstColumnKeepTheirCellText) {
  std::string many = "NR    ,T l\n";
  std::string many_want;
  for (int i = 0; i < 40; ++i) {
    many += i % 2 ? "1.10   a\n" : "1.0    b\n";
    many_want += i % 2 ? "#1.10 " : "#1.0 ";
  }
  many += "2.0.1  c\n";
  many_want += "#2.0.1 ";
  const struct {
    std::string table, want;
  } cases[]{
      {"NR    ,T l\n1.10   a\n2.0.1  b\n1.0    c\n007    d\n3.2    e\n10     f\n",
       "#1.10 #2.0.1 #1.0 #007 #3.2 #10 "},
      // repeated cells (kept and handed out again) keep their texts too
      {many, many_want},
      // no order number: decimals stay decimals
      {"NR    ,T l\n1.10   a\n1.0    b\n", "1.1 1. "},
      // a word among them: nothing is made an order number
      {"NR    ,T l\n1.10   a\n2.0.1  b\nx      c\n", "1.1 #2.0.1 x "},
      // nested rows: the general reader alone
      {"NR,   (B,   C l) l\n1.10   x    1\n       y    2\n2.0.1  z    3\n", "#1.10 #2.0.1 "},
  };
  for (const auto& k : cases) {
    const Tabment t = Tab2tbt::tab2tbt_t("", k.table, false);
    EXPECT_EQ(first_values(t), k.want) << k.table;
    EXPECT_EQ(Types_print::pptbt(t), Types_print::pptbt(test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", k.table, false); }))) << k.table;
  }
}

TEST(Tab2tbt, MetaBlockTypesAndRestructures) {
  const std::string text =
      "<META!\nTABMENT ! ROW l\nROW ! NAME,AGE\nNAME ! TEXT\nAGE ! PZAHL\n!META>\n\nNAME  ,AGE l\nann    3\nbob    4.5\n";
  const Tabment t = Tab2tbt::tab2tbt_t("", text, false);
  // A decimal is written with its point: an integer's text under PZAHL is
  // the integer (a column of integers among decimals), one with a point a
  // decimal; a column named by its type reads every cell as a decimal.
  EXPECT_EQ(flat(t), "{<ROW>([<NAME>(\"ann\");<AGE>(3);]);<ROW>([<NAME>(\"bob\");<AGE>(4.5f);]);}");
  EXPECT_EQ(flat(Tab2tbt::tab2tbt_t("", "<META!\nTABMENT ! AGEl\nAGE ! PZAHL\n!META>\nAGEl\n3.\n-4\n007\n", false)),
            "{<AGE>(3.f);<AGE>(-4);<AGE>(7.f);}");
  // Both readers keep an integer's text in a column named PZAHL, as a
  // decimal (the general one once dropped it in the restructuring).
  const std::pair<const char*, const char*> unnamed[] = {
      {"<META!\nTABMENT ! PZAHLl\n!META>\nPZAHLl\n3\n4.5\n", "{3.f;4.5f;}"},
      {"<META!\nTABMENT ! PZAHLl\n!META>\nPZAHLl\n\n3\n4.5\n", "{3.f;4.5f;}"},
      {"<META!\nTABMENT ! PZAHLm\n!META>\nPZAHLm\n\n4.5\n-7\n", "{-7.f;4.5f;}"},
  };
  for (const auto& [text, want] : unnamed) {
    EXPECT_EQ(flat(Tab2tbt::tab2tbt_t("", text, false)), want) << text;
    EXPECT_EQ(flat(test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", text, false); })), want) << text;
  }
  // Every named cell needs a rule.
  EXPECT_EQ(quiet_kind_and_text_of_failure([] {
              Tab2tbt::tab2tbt_t("", "<META!\nTABMENT ! Al\nA ! ZAHL\n!META>\nA,B l\n1 2\n", false);
            }),
            "Types.Fehler: TAB-Text, Zeile 5: die Spalte B hat keine META-Regel (B  ist nicht definiert.)");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] {
              Tab2tbt::tab2tbt_t("", "<META!\nTABMENT ! Al\nA ! PZAHL\n!META>\nAl\nx\n", false);
            }),
            "Types.Fehler: TAB-Text, Zeile 6: \"x\" in der Spalte A ist kein Wert vom Typ PZAHL (Fehler: x ist keine "
            "Dezimalzahl mit Punkt)");
  // Rules that refer to each other end the reading with a Fehler.
  EXPECT_EQ(quiet_kind_and_text_of_failure([] {
              Tab2tbt::tab2tbt_t("", "<META!\nTABMENT ! ROW l\nROW ! A,ROW\nA ! ZAHL\n!META>\nAl\n1\n", false);
            }),
            "Types.Fehler: TAB-Text, Zeile 2: die Zeilen lassen sich nicht in die Form der META-Regeln bringen ([STROKE] "
            "Zielstruktur ist rekursiv.)");
}

// Unnamed values stand in columns named by their type. Under META rules they
// were once left untyped when the column numbers came off, and restructuring
// into the rules then found no values of that type: the table read back empty.
TEST(Tab2tbt, MetaBlockTypesColumnsOfUnnamedValues) {
  const char* const cases[][2] = {
      {"<META!\nTABMENT ! ZAHL l\n!META>\nZAHL l\n\n1\n2\n", "{1;2;}"},
      {"<META!\nTABMENT ! ZAHL,ZAHL l\n!META>\nZAHL ,ZAHL  l\n\n1     2\n3     4\n", "{[1;2;];[3;4;];}"},
      {"<META!\nTABMENT ! A,PZAHL l\nA ! WORT\n!META>\nA ,PZAHL l\nx  1.5\n", "{[<A>('x');1.5f;];}"},
      {"<META!\nTABMENT ! ZAHLm\n!META>\nZAHLm\n3\n1\n", "{1;3;}"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_flat(c[0]), c[1]) << c[0];
  // A cell that does not fit its type fails instead of being dropped, at
  // its line, found in its own column of the columns of that name.
  const char* const failing[][2] = {
      {"<META!\nTABMENT ! ZAHL l\n!META>\nZAHL l\n1\nx\n",
       "Types.Fehler: TAB-Text, Zeile 6: \"x\" in der Spalte ZAHL ist kein Wert vom Typ ZAHL (Fehler: x ist keine "
       "ganze Zahl)"},
      {"<META!\nTABMENT ! ZAHL,ZAHL l\n!META>\nZAHL ,ZAHL  l\n\n1     2\nq     3\n",
       "Types.Fehler: TAB-Text, Zeile 7: \"q\" in der Spalte ZAHL ist kein Wert vom Typ ZAHL (Fehler: q ist keine "
       "ganze Zahl)"},
      {"<META!\nTABMENT ! ZAHL,ZAHL l\n!META>\nZAHL ,ZAHL  l\n1     2\n3     q\n",
       "Types.Fehler: TAB-Text, Zeile 6: \"q\" in der Spalte ZAHL ist kein Wert vom Typ ZAHL (Fehler: q ist keine "
       "ganze Zahl)"},
  };
  for (const auto& c : failing)
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::tab2tbt_t("", c[0], false); }), c[1]) << c[0];
}

// Every unnamed value of a tuple stands in a column named by its type, and
// lists of words beside each other are lists of one name: the columns are
// bound by their places, each keeping its own values, one pass or not.
TEST(Tab2tbt, ColumnsOfOneNameKeepTheirPlaces) {
  const char* const cases[][3] = {
      // A tuple of unnamed values under META rules (as a picture's colours).
      {"<META!\nTABMENT ! A,P l\nP ! ZAHL,ZAHL,ZAHL\nA ! WORT\n!META>\nA ,ZAHL ,ZAHL ,ZAHL l\n"
       "x  1     2     3\ny  4     5     6\n",
       "{[<A>('x');<P>([1;2;3;]);];[<A>('y');<P>([4;5;6;]);];}", ""},
      {"<META!\nTABMENT ! X,RGB,Y l\nX ! PZAHL\nRGB ! ZAHL,ZAHL,ZAHL\nY ! PZAHL\n!META>\n"
       "X   ,ZAHL ,ZAHL ,ZAHL,Y   l\n0.   240     8     0    0.\n0.01 167    48     0    0.01\n",
       "{[<X>(0.f);<RGB>([240;8;0;]);<Y>(0.f);];[<X>(0.01f);<RGB>([167;48;0;]);<Y>(0.01f);];}", ""},
      {"<META!\nTABMENT ! A,P m\nP ! ZAHL,ZAHL\nA ! WORT\n!META>\nA ,ZAHL ,ZAHL m\ny  4     5\nx  1     2\n",
       "{[<A>('x');<P>([1;2;]);];[<A>('y');<P>([4;5;]);];}", ""},
      // Without rules, in one pass and as a set.
      {"A ,ZAHL ,ZAHL ,ZAHL l\nx  1     2     3\n", "{[<A>('x');1;2;3;];}", ""},
      {"A ,ZAHL ,ZAHL m\ny  4     5\nx  1     2\n", "{[<A>('x');1;2;];[<A>('y');4;5;];}", ""},
      // Two lists of words side by side, and in records.
      {"<META!\nTABMENT ! A,B\nA ! WORTl\nB ! WORTl\n!META>\nWORTl ,WORTl\n\nx      z\ny\n",
       "[<A>({'x';'y';});<B>({'z';});]", "h"},
      {"<META!\nTABMENT ! N,A,B l\nA ! ZAHLl\nB ! ZAHLl\nN ! WORT\n!META>\nN ,ZAHLl ,ZAHLl l\n"
       "p  1      3\n   2\nq         4\n          5\n",
       "{[<N>('p');<A>({1;2;});<B>({3;});];[<N>('q');<A>({});<B>({4;5;});];}", "h"},
  };
  for (const auto& c : cases)
    for (const bool tabh : {false, true}) {
      if (tabh && c[2][0] != 'h') continue;
      EXPECT_EQ(read_flat(c[0], tabh), c[1]) << c[0] << (tabh ? " (tabh)" : "");
      EXPECT_EQ(read_flat(c[0], tabh), flat(test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", c[0], tabh); }))) << c[0];
    }
}

// Each rule naming the next one twice doubles the written-out scheme: a few
// hundred bytes of META once took seconds and then all memory. Such rules are
// refused before they are expanded; a moderate doubling still reads.
TEST(Tab2tbt, MetaRulesThatGrowTooLargeAreRefused) {
  const auto doubling = [](int n) {
    std::string m = "<META!\nTABMENT ! A1 l\n";
    for (int i = 1; i < n; ++i) m += "A" + std::to_string(i) + " ! A" + std::to_string(i + 1) + ",A" + std::to_string(i + 1) + "\n";
    return m + "A" + std::to_string(n) + " ! ZAHL\n!META>\nA" + std::to_string(n) + " l\n1\n";
  };
  EXPECT_EQ(read_flat(doubling(3)), "{<A1>([<A2>([<A3>(1);<A3>(1);]);<A2>([<A3>(1);<A3>(1);]);]);}");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::tab2tbt_t("", doubling(20), false); }),
            "Types.Fehler: TAB-Text, Zeile 2: Die META-Regeln ergeben ein zu grosses Schema (TABMENT)");
  // A rule that names itself counts once here; the restructuring refuses it.
  EXPECT_EQ(quiet_kind_and_text_of_failure([] {
              Tab2tbt::tab2tbt_t("", "<META!\nTABMENT ! ROW l\nROW ! A,ROW,ROW\nA ! ZAHL\n!META>\nAl\n1\n", false);
            }),
            "Types.Fehler: TAB-Text, Zeile 2: die Zeilen lassen sich nicht in die Form der META-Regeln bringen ([STROKE] "
            "Zielstruktur ist rekursiv.)");
}

TEST_F(in_temp_dir, FilesAreCheckedReadAndNamed) {
  write("x.tab", "A,B l\r\n1 x\r\n");
  write("zähler.tabh", "Al\n1 2\n");
  EXPECT_EQ(flat(Tab2tbt::tab2tbt_t("x.tab", "ignored", false)), "<x>({[<A>(1);<B>('x');];})");
  EXPECT_EQ(flat(Tab2tbt::tab2tbt_t("zähler.tabh", "", true)), "<zähler>({<A>(1);<A>(2);})");
  for (const char* bad : {"/etc/passwd", "../x.tab", "a/../x.tab", "./x.tab"})
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::tab2tbt_t(bad, "", false); }),
              "Types.Fehler: file not allowed")
        << bad;
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::tab2tbt_t("missing.tab", "", false); }).rfind("Sys_error: missing.tab", 0),
            0u);
}

// ------------------------------------------------------ helpers of the unit

TEST(Tab2tbt, EmptySkeletonAndTagBlocks) {
  const scheme pair = Tuple_s({Inj("B"), Inj("C")});
  const Tabment sk = Tab2tbt::empty_tup(Tuple_s({Inj("A"), Coll_s(Set, pair)}));
  EXPECT_TRUE(generic_equal(sk, Tuple_t({Tag0("A", Empty_t), Coll_t(Set, pair, Empty_c)})));
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::empty_tup(Alternate_s({Inj("A")})); }),
            "Types.Fehler: empty_tup");

  using pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Tab2tbt::tag_string_pairs("plain"), (pairs{{"", "plain"}}));
  EXPECT_EQ(Tab2tbt::tag_string_pairs("<A!\nx y\n!A> junk <BC!\nz\n!BC>"), (pairs{{"A", "x y"}, {"BC", "z"}}));
}

TEST(Tab2tbt, SchemeLevels) {
  const scheme x = Tab2tbt::to_l(Coll_s(Set, Tuple_s({Inj("001A"), Coll_s(Bag, Inj("002B")), Alternate_s({Inj("003C"), Coll_s(List, Inj("004D"))})})));
  EXPECT_EQ(Tab2tbt::coll_cnt(x), 5);
  EXPECT_TRUE(generic_equal(Tab2tbt::scheme_hl(2, x), Inj("002B")));
  // Every alternative is a level of its own.
  EXPECT_TRUE(generic_equal(Tab2tbt::scheme_hl(3, x), Inj("003C")));
  EXPECT_TRUE(generic_equal(Tab2tbt::scheme_hl(4, x), Coll_s(List, Inj("004D"))));
  EXPECT_TRUE(generic_equal(Tab2tbt::scheme_hl(5, x), Inj("004D")));
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::scheme_hl(6, x); }), "Types.Fehler: Fehler in scheme_hl");
  EXPECT_EQ(Tab2tbt::first_feld(Tuple_s({Coll_s(List, Inj("001A")), Inj("007B")})), 7);
  EXPECT_FALSE(Tab2tbt::is_coll_coll(Coll_s(List, Tuple_s({Inj("A"), Coll_s(List, Inj("B"))}))));
  EXPECT_TRUE(Tab2tbt::is_coll_coll(Coll_s(List, Tuple_s({Coll_s(List, Inj("A")), Coll_s(List, Inj("B"))}))));
}

TEST(Tab2tbt, AddHlKeepsNewestFirst) {
  const scheme e = Tuple_s({Inj("001A"), Coll_s(List, Inj("002B"))});
  Tabment acc = Coll_t(List, e, Empty_c);
  const auto row = [](const char* a) { return Tuple_t({word("001A", a), Coll_t(List, Inj("002B"), Empty_c)}); };
  acc = Tab2tbt::add_hl(row("a1"), acc);
  acc = Tab2tbt::add_hl(word("002B", "b1"), acc);
  acc = Tab2tbt::add_hl(row("a2"), acc);
  acc = Tab2tbt::add_hl(word("002B", "b2"), acc);
  acc = Tab2tbt::add_hl(word("002B", "b3"), acc);
  EXPECT_EQ(flat(acc), "{[<001A>('a2');{<002B>('b3');<002B>('b2');};];[<001A>('a1');{<002B>('b1');};];}");
}

// ---------------------------------------------------------------- plain text

TEST(Txt2tbt, LinesOfAGivenText) {
  const char* cases[][2] = {
      {"", "{}"},
      {"\n", "{<ROW>(\"\");}"},
      {"a\nb", "{<ROW>(\"a\");<ROW>(\"b\");}"},
      {"a\nb\n", "{<ROW>(\"a\");<ROW>(\"b\");}"},
      {"a\n\n", "{<ROW>(\"a\");<ROW>(\"\");}"},
      {"x>>y", "{<ROW>(\"x>>y\");}"},
  };
  for (const auto& c : cases) EXPECT_EQ(flat(Tab2tbt::txt2tbt("", c[0])), c[1]) << c[0];
  EXPECT_EQ(Tab2tbt::txt2tbt("", "a\nb").coll_contents().kind(), tabc_kind::List_c);
}

TEST_F(in_temp_dir, TextFilesStopAfterTwoAngles) {
  write("a.txt", "x>>y\nmore\n");
  write("crlf.txt", "a\r\nb\rc\r");
  EXPECT_EQ(flat(Tab2tbt::txt2tbt("a.txt", "")), "{<ROW>(\"x>>\");}");
  EXPECT_EQ(flat(Tab2tbt::txt2tbt("crlf.txt", "")), "{<ROW>(\"a\");<ROW>(\"b\rc\");}");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::txt2tbt("../a.txt", ""); }), "Types.Fehler: file not allowed");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::txt2tbt("none.txt", ""); }).rfind("Sys_error", 0), 0u);
}

// --------------------------------------------------------------- column types

TEST(Coltypes, FinalTypeOfAColumn) {
  const auto typ = [](std::vector<std::string> cells) {
    std::vector<Tabment> l;
    for (const std::string& c : cells) l.push_back(El_tab(String_v(c)));
    return Maketbt::final_typ(Maketbt::ele_types(l));
  };
  EXPECT_EQ(typ({"1", "2.5", "3"}), "PZAHL");
  EXPECT_EQ(typ({"1.2", "1.2.3"}), "ONR");
  EXPECT_EQ(typ({"1", "1/2"}), "RATIO");
  EXPECT_EQ(typ({"si", "1"}), "WORT");
  EXPECT_EQ(typ({"abc", "1"}), "MIXE");
  EXPECT_EQ(typ({"abc", "1", "a b"}), "TEXT");
  EXPECT_EQ(typ({}), "TEXT");
  EXPECT_EQ(Maketbt::ele_types({El_tab(String_v("1")), Tag0("X", El_tab(Stringi_v("a b"))), El_tab(String_v("2"))}),
            (std::vector<std::string>{"TEXT", "ZAHL"}));
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Maketbt::ele_types({Tuple_t({})}); }), "Types.Fehler: <ele_types>");
}

TEST(Coltypes, MetaTypeMapAndTypeTags) {
  const dtd d{{"TABMENT", Coll_s(List, Inj("ROW"))},
              {"ROW", Tuple_s({Inj("NAME"), Inj("AGE")})},
              {"NAME", Inj("TEXT")},
              {"AGE", Tuple_s({Inj("ZAHL"), Inj("TEXT")})}};
  EXPECT_EQ(Maketbt::meta2TypeMapeinfach(d), (std::map<std::string, std::string>{{"AGE", "ZAHL"}, {"NAME", "TEXT"}}));
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Maketbt::meta2TypeMapeinfach({{"E", Empty_s}}); }), "Failure: hd");
  const Tabment t = Tuple_t({Tag0("ZAHL", El_tab(String_v("1"))), Tag0("ZAHL", Tuple_t({})), Tag0("N", Tag0("MIXE", El_tab(Bar)))});
  EXPECT_EQ(flat(Maketbt::removeTag0(t)), "[\"1\";<ZAHL>([]);<N>(v_);]");
}

TEST(Coltypes, NumberingAndItsRemoval) {
  const scheme pair = Tuple_s({Inj("B"), Inj("C")});
  const Tabment t = Tuple_t({Tag0("A", El_tab(String_v("x"))),
                             Coll_t(List, pair, One_c(Tuple_t({text("B", "b"), El_tab(String_v("c"))}))),
                             El_tab(String_v("d"))});
  const Tabment numbered = Maketbt::colutab(t);
  EXPECT_EQ(flat(numbered), "[<001A>(\"x\");{[<002B>(\"b\");<003TEXT>(\"c\");];};<004TEXT>(\"d\");]");
  EXPECT_TRUE(generic_equal(numbered.tuple()[1].coll_scheme(), Tuple_s({Inj("002B"), Inj("003C")})));
  const Tabment back = Maketbt::ohne3_t(numbered);
  EXPECT_EQ(flat(back), "[<A>(\"x\");{[<B>(\"b\");\"c\";];};\"d\";]");
  EXPECT_TRUE(generic_equal(back.tuple()[1].coll_scheme(), pair));
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Maketbt::ohne3_s(Mixe_s); }), "Types.Fehler: ohne3_s");
}

TEST(Tab2tbt, ConversionsWithoutCaller) {
  EXPECT_TRUE(Tab2tbt::is_b("_x"));
  EXPECT_FALSE(Tab2tbt::is_b("-x"));
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::is_b(""); }), "Invalid_argument: index out of bounds");
  EXPECT_EQ(Tab2tbt::string_to_v("3/4", "RATIO").kind(), value_kind::Ratio_v);
  EXPECT_TRUE(Tab2tbt::string_to_v("si", "BOOL").as_bool());
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::string_to_v("x", "NAME"); }), "Types.Fehler: string_to_v");
  // Texts of a one-name collection cut at every blank.
  const Tabment c = Coll_t(Set, Inj("N"), One_c(text("N", "a  b")));
  EXPECT_EQ(flat(Tab2tbt::eli_blank_t(Tuple_t({c}))), "[{<N>(\"a\");<N>(\"\");<N>(\"b\");};]");
}

// ------------------------------------------------ the one-pass reader

namespace {

// The table as the general reader builds it, step by step: rows level by
// level in column form, column numbers off, every cell typed, order numbers
// unified, the one top element taken, the collection symbols given.
std::string general_reading(const std::string& text) {
  std::string x = text;
  x.erase(0, x.find_first_not_of(" \t\n"));
  x += '\n';
  const auto [meta, line0, body] = Tab2tbt::meta_schema_prim(x);
  const std::string line = Util::trim(line0);
  const scheme s = Scheme_util::get_scheme(line);
  // (The scheme line is the text's first line: a line the rows refuse is
  // named by its number.)
  const Tab2tbt::text::place first{"TAB-Text", 1};
  Tabment t = Tab2tbt::tab2tbt0(meta, line, body, s, false, &first);
  t = Tab_oper::float2onr_t(Tab_oper::correct_types_t_def1(Maketbt::ohne3_t(t)));
  const tabc& k = t.coll_contents();
  if (k.kind() == tabc_kind::One_c) t = Tabment(k.one());
  if (Scheme_util::contains_m_or_b_s(s))
    t = Maketbt::removeTag0(Tab_oper::rename_scheme_t(t, Coll_t(S1, s, Empty_c)));
  return Types_print::pptbt(t);
}

std::string reading(const std::string& text) {
  return test_builders::result_or_failure(
      [&] { return Types_print::pptbt(Tab2tbt::tab2tbt_t("", text, false)); });
}

}  // namespace

// A collection of rows of single values is read in one pass; the result is
// the general reader's, node content for node content, and so are its
// failures.
TEST(Tab2tbt, OnePassRowsAreTheGeneralReadersRows) {
  const char* const tables[] = {
      "KEY   ,VAL l\nk1     10\nk2     -3\nk1     10\n",
      "KEY,VAL m\nb 2\na 1\nb 2\n",
      "KEY,VAL b\nb 2\na 1\nb 2\n",
      "A l\nx\ny z\n\n3\n",
      // Blank keys skip the line; other blank cells are empty words.
      "A,B,C l\n1\n   5\nx y 7\n\t\n",
      // Every kind of cell text.
      "A ,B l\nsi |\nno 1.5\n3/4 1.2.3\n2e3 inf\n\"q\" 1'000\n-0 007\n",
      // Columns named by base types hold bare values, of one kind or mixed.
      "ZAHL,WORT l\n1 a\n2 b\n",
      "ZAHL,WORT l\n1 a\nx b\n2.5 c\n",
      "MIXE l\n1\na b\n2.5\n",
      "A,MIXE l\nk 1\nk x\n",
      // Order numbers in the first column make its numbers order numbers.
      "N    ,V l\n1.2.3 a\n3     b\n1.5   c\n",
      "ONR  ,V l\n1.2.3 a\n3     b\n",
      "N    ,V l\n1.2.3 a\nx     b\n",
      // Characters, not bytes; carriage returns; a single row.
      "ÄÖ,B l\r\nüß 1\r\n",
      "A,B l\nonly 1\n",
      // Failures: a cell its guessed reader refuses; a later line that is not
      // UTF-8 is reported first, as the general reader cuts every line first.
      "A,B l\nx 1_000\n",
      "A,B l\nx 1_000\ny \xC3\n",
      "A,B l\nx 1\ny \xC3\n",
  };
  for (const char* t : tables) {
    EXPECT_EQ(reading(t), test_builders::result_or_failure([&] { return general_reading(t); }))
        << t;
  }
}

// Cells that repeat share one node (in a row of tags, the element's); the
// rows stay apart.
TEST(Tab2tbt, RepeatedCellsShareTheirNode) {
  const Tabment t = Tab2tbt::tab2tbt_t("", "K,V l\na 1\na 2\n", false);
  const auto& rows = t.coll_contents().list().elems;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].tuple()[0].tag_tbt().node(), rows[1].tuple()[0].tag_tbt().node());
  EXPECT_NE(rows[0].node(), rows[1].node());
}

namespace {

// The text under the first tag n, or "(none)".
std::string text_at(const Tabment& t, const std::string& n) {
  std::string found = "(none)";
  const std::function<bool(const Tabment&)> walk = [&](const Tabment& x) {
    switch (x.kind()) {
      case tbt_kind::Tag0:
        if (x.tag_name() == n && x.tag_tbt().kind() == tbt_kind::El_tab) {
          found = x.tag_tbt().el().as_text();
          return true;
        }
        return walk(x.tag_tbt());
      case tbt_kind::Tuple_t:
        for (const Tabment& c : x.tuple())
          if (walk(c)) return true;
        return false;
      case tbt_kind::Coll_t:
        return x.coll_contents().kind() != tabc_kind::Empty_c && walk(Types_util::tabc_first(x.coll_contents()));
      default:
        return false;
    }
  };
  walk(t);
  return found;
}

}  // namespace

// A cell in double quotes is the text inside only where the writer puts one
// there (an empty text, blanks at an end, a leading double quote); any other
// quoted cell stands for itself, as files of earlier versions hold them. The
// one-pass readers answer as the general reader, with and without META rules.
TEST(Tab2tbt, QuotedCells) {
  const std::pair<const char*, const char*> cells[] = {
      {R"("")", ""},
      {R"("  lead")", "  lead"},
      {R"("trail ")", "trail "},
      {R"(" both ")", " both "},
      {R"("""q")", "\"q"},
      {R"("""q ")", "\"q "},
      {R"("a""b ")", "a\"b "},
      // No quotes needed: the cell as it stands.
      {R"("plain")", "\"plain\""},
      {R"("a""b")", "\"a\"\"b\""},
      {R"(" a"b ")", "\" a\"b \""},
      {R"("x)", "\"x"},
  };
  for (const auto& [cell, want] : cells) {
    for (const bool meta : {false, true}) {
      const std::string file = std::string(meta ? "<META!\nTABMENT ! K,T l\nK ! ZAHL\nT ! TEXT\n!META>\n" : "") +
                               "K ,T l\n\n1  " + cell + "\n2  x\n";
      EXPECT_EQ(reading(file), Types_print::pptbt(test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", file, false); }))) << file;
      EXPECT_EQ(text_at(Tab2tbt::tab2tbt_t("", file, false), "T"), want) << file;
    }
  }
  // An empty word, and a word of blanks, under META rules.
  const std::string words = "<META!\nTABMENT ! W l\nW ! WORT\n!META>\nW l\n\n\"\"\n\" \"\n";
  EXPECT_EQ(text_at(Tab2tbt::tab2tbt_t("", words, false), "W"), "");
}

// A cell under a type is the value the conversion of its type gives, the
// same in kind, value and form, whether it is typed at a glance (texts,
// integers of up to 18 digits written as the writers write them) or by the
// conversion itself (other integers, refusals).
TEST(Tab2tbt, TypedCellsAreTheConversionsValues) {
  const std::vector<std::pair<std::string, std::string>> cells{
      {"0", "ZAHL"},
      {"7", "ZAHL"},
      {"-12", "ZAHL"},
      {"999999999999999999", "ZAHL"},
      {"-999999999999999999", "ZAHL"},
      {"1000000000000000000", "ZAHL"},
      {"4611686018427387904", "ZAHL"},
      {"007", "ZAHL"},
      {"-0", "ZAHL"},
      {"1'000", "ZAHL"},
      {"+5", "ZAHL"},
      {"-", "ZAHL"},
      {"", "ZAHL"},
      {"1.5", "ZAHL"},
      {"12a", "ZAHL"},
      {"Kd 0000000 a", "TEXT"},
      {"", "TEXT"},
      {"  x ", "TEXT"}};
  // The value and its kind, or the failure.
  const auto shown = [](const auto& typing) {
    std::string r;
    const std::string failure = quiet_kind_and_text_of_failure([&] {
      const value v = typing();
      r = Types_print::ppflat(Types::El_tab(v)) + " " + std::to_string(static_cast<int>(v.kind()));
    });
    return failure == "no failure" ? r : failure;
  };
  for (const auto& [text, type] : cells)
    for (const bool named : {true, false}) {
      const std::string want = shown([&] { return Value_util::text2value(text, type); });
      const std::string got = shown([&] { return Tab2tbt::text::typed_value(text, type, named); });
      EXPECT_EQ(got, want) << type << " '" << text << "'";
      const value v = [&] {
        try {
          return Tab2tbt::text::typed_value(text, type, named);
        } catch (const Velk::Exn&) {
          return Types::Bar;
        }
      }();
      if (v.kind() != value_kind::Int_v) continue;
      // The integer's form: held inline exactly where the conversion's is.
      int64_t x = 0, y = 0;
      EXPECT_EQ(Strint::inline_value(v.as_int(), x),
                Strint::inline_value(Value_util::text2value(text, type).as_int(), y))
          << text;
      EXPECT_EQ(x, y) << text;
    }
}
