// The one-pass reading of tables under META rules against the general
// reader: both must give the same table, node for node in content, and the
// same failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/types/strint.hpp"
#include "core/types/types_print.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/value/value_text.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/util.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/tab/tab2tbt_flat.hpp"
#include "io/text/tab2tbt_text.hpp"
#include "io/text/tab_columns.hpp"

using namespace Types;

namespace {

// Every node with its kind: tag names, value kinds and texts, collection
// symbols, element schemes and container kinds, elements in order.
void deep(const Tabment& t, std::string& out) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: out += "E"; return;
    case tbt_kind::El_tab:
      out += "V" + std::to_string(static_cast<int>(t.el().kind())) + "(" + Value_util::string_of_value(t.el()) + ")";
      return;
    case tbt_kind::Tag0:
      out += "<" + t.tag_name() + ">";
      deep(t.tag_tbt(), out);
      return;
    case tbt_kind::Tuple_t:
      out += "[";
      for (const Tabment& m : t.tuple()) {
        deep(m, out);
        out += ";";
      }
      out += "]";
      return;
    case tbt_kind::Alternate_t:
      out += "|";
      deep(t.alt_tbt(), out);
      return;
    case tbt_kind::Coll_t: {
      const tabc& k = t.coll_contents();
      out += "{" + std::to_string(static_cast<int>(t.coll_sym())) + " " +
             Scheme_util::string_of_scheme(t.coll_scheme()) + " c" + std::to_string(static_cast<int>(k.kind())) + ":";
      for (const Tabment& x : Types_util::tabc_to_array(k)) {
        deep(x, out);
        out += ";";
      }
      out += "}";
      return;
    }
  }
}

template <class F>
std::string outcome(F&& read) {
  return test_builders::result_or_failure([&] {
    std::string out;
    deep(read(), out);
    return out;
  });
}

// What the one-pass reading alone gives: nothing when it leaves the text to
// the general reader.
std::optional<Tabment> one_pass(const std::string& text, bool tabh) {
  std::string x = text;
  x += '\n';
  const auto [meta, line0, body] = Tab2tbt::meta_schema_prim(x);
  const std::string line = Util::trim(line0);
  const dtd d = Tab2tbt::text::meta2ttd(Util::trim(meta));
  dtd target;
  for (const rule& r : d)
    if (!Scheme_util::type_is_value(r.second)) target.push_back(r);
  const auto plan = Tab2tbt::flat::meta_plan_of(Scheme_util::get_scheme(line), tabh, d, target);
  if (!plan) return std::nullopt;
  return Tab2tbt::flat::read_meta(*plan, line, body);
}

std::string meta(const std::string& rules) { return "<META!\n" + rules + "!META>\n"; }

// What the reader says it knows of the rows it read holds: the walks it
// spares find the same on the collection without those facts.
void expect_facts_hold(const Tabment& t, const std::string& text) {
  const Tabment* c = &t;
  while (c->kind() == tbt_kind::Tag0) c = &c->tag_tbt();
  ASSERT_EQ(c->kind(), tbt_kind::Coll_t) << text;
  const Tabment plain = Coll_t(c->coll_sym(), c->coll_scheme(), c->coll_contents());
  if (c->coll_knows(coll_facts::value_rows)) {
    EXPECT_TRUE(Tabment2table::rows_of_single_values(plain)) << text;
  }
  if (c->coll_knows(coll_facts::names_upper)) {
    std::string before, after;
    deep(plain, before);
    deep(Tab_oper::rebuild_uppercase_tags(plain), after);
    EXPECT_EQ(after, before) << text;
  }
}

struct meta_case {
  std::string text;
  bool tabh;
  bool one_pass;  // read in one pass (else left to the general reader)
};

}  // namespace

TEST(TabMetaRows, OnePassReadingIsTheGeneralReading) {
  const std::string kv = meta("TABMENT ! BIG\nBIG ! KEY,VAL l\nKEY ! WORT\nVAL ! ZAHL\n");
  const std::string kv_set = meta("TABMENT ! BIG\nBIG ! KEY,VAL m\nKEY ! WORT\nVAL ! ZAHL\n");
  const std::string kv_bag = meta("TABMENT ! BIG\nBIG ! KEY,VAL b\nKEY ! WORT\nVAL ! ZAHL\n");
  const std::string rows = "KEY ,VAL   l\n\nk3         1\nk1        20\nk3         1\nk2        -4\nk1        20\n";
  const std::string all = meta(
      "TABMENT ! ROWS\nROWS ! T,W,Z,P,R,B,O,S l\nT ! TEXT\nW ! WORT\nZ ! ZAHL\nP ! PZAHL\nR ! RATIO\n"
      "B ! BOOL\nO ! ONR\nS ! BAR\n");
  const std::string all_line = "T    ,W  ,Z  ,P    ,R  ,B  ,O     ,S l\n";
  const std::string text_zahl = meta("TABMENT ! Xl\nX ! A,N\nA ! TEXT\nN ! PZAHL\n");
  const std::vector<meta_case> cases = {
      // List, set (duplicates once, in order) and bag (duplicates kept).
      {kv + rows, false, true},
      {kv_set + rows, false, true},
      {kv_bag + rows, false, true},
      {kv + "KEY,VAL m\nb   2\na   1\n", false, true},
      {kv + "KEY,VAL l\nonly 1\n", false, true},
      // Elements that the order finds equal though they differ: the set
      // keeps the one the general reader keeps.
      {meta("TABMENT ! Xm\nX ! A,N\nA ! TEXT\nN ! ONR\n") + "A   ,N l\nAbc  1.2\nabc  1.02\nabc  1.2\nABC  1.02\nb    1\n", false, true},
      {meta("TABMENT ! Xm\nX ! A,N\nA ! TEXT\nN ! ONR\n") + "A   ,N l\nabc  1.02\nAbc  1.2\nb    1\n", false, true},
      {meta("TABMENT ! Xb\nX ! A,N\nA ! TEXT\nN ! ONR\n") + "A   ,N l\nabc  1.02\nAbc  1.2\nABC  1.02\nb    1\n", false, true},
      // Sets and bags are sorted by the first two cells where they tell
      // the order, and by the whole rows where they do not: long words and
      // texts alike in their first bytes, texts equal but for case, numbers
      // beyond 64 bits and at the machine integers' bounds, numbers not written
      // plainly, a third column.
      {meta("TABMENT ! Xm\nX ! A,N\nA ! WORT\nN ! ZAHL\n") +
           "A                 ,N l\n"
           "abcdefghij         2\nabcdefghi          1\nabcdefgh           3\nabcdefghij         1\n"
           "abcdefghij         2\nABCDEFGHIJ         9\nab                 99999999999999999999999\n"
           "ab                 -99999999999999999999999\nab                 1'000\nab                 +5\n"
           "ab                 007\nab                 -3\nab                 7\n"
           "ab                 4611686018427387904\nab                 4611686018427387903\n"
           "ab                 -4611686018427387905\nab                 -4611686018427387904\n",
       false, true},
      {meta("TABMENT ! Xb\nX ! A,N\nA ! TEXT\nN ! ZAHL\n") +
           "A                 ,N l\nHausnummer         2\nhausnummer         2\nHAUSNUMMERN        1\n"
           "hausnummer         1\nHaus               3\nhaus               3\n",
       false, true},
      {meta("TABMENT ! Xm\nX ! A,N\nA ! TEXT\nN ! ZAHL\n") +
           "A                 ,N l\nHausnummer         2\nhausnummer         2\nHAUSNUMMER         2\nhaus               1\n",
       false, true},
      {meta("TABMENT ! Xm\nX ! P,B,S,Z\nP ! PZAHL\nB ! BOOL\nS ! BAR\nZ ! ZAHL\n") +
           "P   ,B  ,S ,Z l\n2.5  si  |  1\nnan  no  |  2\n-1   si  |  3\n2.5  si  |  1\n2.5  no  |  4\ninf  si  |  0\n"
           "nan  no  |  2\n2.5  si  |  0\n",
       false, true},
      {meta("TABMENT ! Xm\nX ! B,A\nA ! WORT\nB ! BOOL\n") + "B  ,A l\nsi  x\nsi  x\n", false, true},
      {meta("TABMENT ! Xm\nX ! B,A\nA ! WORT\nB ! ONR\n") + "B  ,A l\n1.2 x\n1.2 x\n", false, true},
      // Every base type.
      {all + all_line + "ann   a b  -7  1.5   3/4 si  1.2.3  |\nbo    x   0   2     1/3 no  4      |\n", false, true},
      // Values the type converts: integers as texts, decimals, order numbers.
      {text_zahl + "A   ,N l\n12   3\n1.5  2.25\nsi   -0\n", false, true},
      {meta("TABMENT ! Xm\nX ! A,N\nA ! WORT\nN ! ONR\n") + "A,N l\nx 3\ny 1.2\nz 007\n", false, true},
      // Cells that do not fit their type fail as the general reader fails.
      {kv + "KEY,VAL l\na 1\nb 1.5\n", false, false},
      {kv + "KEY,VAL l\na 1\nb x\n", false, false},
      {all + all_line + "ann   a b  -7  1.5   3/4 ja  1.2.3  |\n", false, false},
      {all + all_line + "ann   a b  -7  1.5   3/4 si  1.2.3  -\n", false, false},
      {meta("TABMENT ! ZAHL,A l\nA ! ZAHL\n") + "ZAHL,A l\nx    y\n", false, false},
      // A column without rule.
      {meta("TABMENT ! Xl\nX ! A,B\nA ! ZAHL\n") + "A,B l\n1 2\n", false, false},
      // Blank first cells add no row; empty cells and an empty body are the
      // general reader's.
      {kv + "KEY,VAL l\n\n    7\nk   1\n\t\n    8\nm   2\n", false, true},
      {kv + "KEY,VAL l\nk   1\nm\n", false, false},
      {kv + "KEY,VAL l\n", false, false},
      {kv + "KEY,VAL l\n\n   \n", false, false},
      // Characters, not bytes; a line that is not UTF-8.
      {text_zahl + "A      ,N l\nGrüße   1\nKöln    2\n€€€€€€€€3\n", false, true},
      {text_zahl + "A      ,N l\nGrüße   1\nK\xC3   2\n", false, false},
      // Carriage returns.
      {kv + "KEY,VAL l\r\na   1\r\nb   2\r\n", false, true},
      // The .tabh form: several words in a cell are one text.
      {text_zahl + "A          ,N l\nein Wort    1\n\"a b\" c     2\n", true, true},
      {meta("TABMENT ! Xl\nX ! A,N\nA ! WORT\nN ! ZAHL\n") + "A          ,N l\nzwei Worte  1\n", true, true},
      // Unnamed values, one column, a direct collection, names above it.
      {meta("TABMENT ! ZAHL,WORT l\n") + "ZAHL,WORT l\n1    a\n2    b\n", false, true},
      {meta("TABMENT ! ZAHL l\n") + "ZAHL l\n\n3\n1\n2\n", false, true},
      {meta("TABMENT ! ZAHLm\n") + "ZAHLm\n3\n1\n3\n", false, true},
      {meta("TABMENT ! Al\nA ! PZAHL\n") + "Al\n1\n2.5\n", false, true},
      {meta("TABMENT ! X\nX ! Y\nY ! Z\nZ ! A,B b\nA ! WORT\nB ! BOOL\n") + "A,B l\nq si\np no\nq si\n", false, true},
      // Shapes left to the general reader: other column order, mixed values,
      // a nested collection, optional values.
      {meta("TABMENT ! Xl\nX ! B,A\nA ! WORT\nB ! ZAHL\n") + "A,B l\nx 1\ny 2\n", false, false},
      {meta("TABMENT ! MIXE l\n") + "MIXE l\n1\na\n", false, false},
      {meta("TABMENT ! Xl\nX ! A,MIXE\nA ! WORT\n") + "A,MIXE l\nk 1\nk x\n", false, false},
      {meta("TABMENT ! Xl\nX ! A,Bl\nA ! WORT\nB ! ZAHL\n") + "A,Bl\nx 1\n  2\n", false, false},
      {meta("TABMENT ! Xl\nX ! A,B\nA ! WORT\nB ! ZAHL l\n") + "A,B l\nx 1\n", false, false},
  };
  for (const meta_case& c : cases) {
    const std::string general = outcome([&] { return test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", c.text, c.tabh); }); });
    EXPECT_EQ(outcome([&] { return Tab2tbt::tab2tbt_t("", c.text, c.tabh); }), general) << c.text;
    // A text the one-pass path refuses is left to the general reading.
    const std::optional<Tabment> fast = test_builders::optional_result<Velk::Exn>([&] {
                                          return one_pass(c.text, c.tabh);
                                        }).value_or(std::nullopt);
    EXPECT_EQ(fast.has_value(), c.one_pass) << c.text << general;
    if (fast) {
      EXPECT_EQ(outcome([&] { return *fast; }), general) << c.text;
      expect_facts_hold(*fast, c.text);
    }
  }
}

// The rows typed as their lines are cut give each cell the value that typing
// its text alone gives (text::cell_value of the text inside its quotes), for
// every base type and numbers at the edges: signs, leading zeros, exponents,
// integers beyond 64 bits, decimals of many places, words of special floats,
// grouping marks. Each text comes twice, the second time from the column's
// kept cells. The general reader and the one-pass reading (which types a
// cell by its column's kind straight from the line) give the same cells,
// under a column of a name of its own and under the bare decimal type
// (whose integers are decimals).
TEST(TabMetaRows, RowTypingGivesEachCellTheValueOfItsText) {
  struct column_case {
    const char* type;
    std::vector<std::string> cells;
  };
  const std::vector<column_case> cases = {
      {"ZAHL",
       {"0", "7", "-3", "007", "+5", "-0", "1'000", "123456789012345678", "-123456789012345678",
        "1234567890123456789", "4611686018427387903", "4611686018427387904", "-4611686018427387905",
        "99999999999999999999999", "-99999999999999999999999", "\"12\""}},
      {"PZAHL",
       {"0",          "-0",          "0.0",        "-0.0",          "12",          "007",
        "-5",         "205.03",      "0.059",      "1.",            ".5",          "-.5e+2",
        "+2.5",       "1e22",        "1e23",       "2.5E-3",        "1e-22",       "9007199254740993",
        "0.30000000000000004",       "12345678901234567890.5",      "0.1234567890123456789",
        "1'234.5",    "1_0.5",       "inf",        "-inf",          "nan",         "Infinity",
        "0x1.8p1",    "1e400",       "4.9e-324",   "2e-400",        "99999999999999999999",
        "-123456789012345678",       "\"2.5\"",   "-05",        "+0",            "1e5",
        "-",          ".",           "5.5.5",      "1-2"}},
      {"WORT", {"a", "sku102", "x_y", "\u00c4rger", "\"\"", "\" a\"", "si"}},
      {"TEXT", {"Unterdorf 47", "a", "\"\"", "\"_\"", "1.5", "\"\"\"q\"\"\""}},
      {"RATIO", {"3/4", "-1/3", "10/5", "0/7", "123456789012345678901/3"}},
      {"BOOL", {"si", "no"}},
      {"ONR", {"1.2.3", "4", "1.02", "007"}},
  };
  // Each cell's kind and text, a float's to the last bit.
  const auto cell_text = [](const value& v) {
    std::string out = std::to_string(static_cast<int>(v.kind())) + " " + Value_util::string_of_value(v);
    if (v.kind() == value_kind::Float_v) {
      char bits[64];
      std::snprintf(bits, sizeof bits, " %a", v.as_float());
      out += bits;
    }
    return out + "\n";
  };
  for (const column_case& c : cases) {
    for (const bool bare : {false, true}) {
      if (bare && std::string(c.type) != "PZAHL") continue;
      const std::string type = c.type;
      std::string text = bare ? meta("TABMENT ! Xl\nX ! K," + type + "\nK ! ZAHL\n") + "K    ," + type + " l\n"
                              : meta("TABMENT ! Xl\nX ! K,V\nK ! ZAHL\nV ! " + type + "\n") + "K    ,V l\n";
      // The same rows without the quoted cells, which the one-pass reading
      // leaves to the general reader.
      std::string plain = text;
      std::string want_plain;
      // The value of a cell's text alone.
      const auto typed = [&](const std::string& txt) {
        return bare ? Tab2tbt::text::typed_value(txt, type, false) : Tab2tbt::text::cell_value(txt, type);
      };
      std::vector<std::string> texts;
      for (int round = 0; round < 2; ++round)
        for (const std::string& cell : c.cells) {
          std::string inner;
          const std::string txt = Tab2tbt::text::quoted_cell(cell, inner) ? inner : cell;
          if (!test_builders::optional_result<Velk::Exn>([&] { return typed(txt); })) continue;
          std::string k = std::to_string(texts.size());
          const std::string line = k + std::string(6 - k.size(), ' ') + cell + "\n";
          text += line;
          texts.push_back(txt);
          if (cell == txt) {
            plain += line;
            want_plain += cell_text(typed(txt));
          }
        }
      std::string want;
      for (const std::string& txt : texts) want += cell_text(typed(txt));
      const auto cells_of = [&](const Tabment& t) {
        const Tabment* rows = &t;
        while (rows->kind() == tbt_kind::Tag0) rows = &rows->tag_tbt();
        if (rows->kind() != tbt_kind::Coll_t) return std::string("not a collection");
        std::string got;
        for (const Tabment& r : Types_util::tabc_to_array(rows->coll_contents())) {
          const Tabment& row = r.kind() == tbt_kind::Tag0 ? r.tag_tbt() : r;
          if (row.kind() != tbt_kind::Tuple_t || row.tuple().size() != 2) return got + "not a row of two cells";
          const Tabment& v = row.tuple()[1];
          if (v.kind() != (bare ? tbt_kind::El_tab : tbt_kind::Tag0)) return got + "a cell of another form";
          got += cell_text(v.kind() == tbt_kind::Tag0 ? v.tag_tbt().el() : v.el());
        }
        return got;
      };
      EXPECT_EQ(cells_of(test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", text, false); })), want)
          << text;
      const std::optional<Tabment> fast = one_pass(plain, false);
      ASSERT_TRUE(fast.has_value()) << plain;
      EXPECT_EQ(cells_of(*fast), want_plain) << plain;
    }
  }
}

// Sets and bags without META rules: the one-pass reading gives what the
// general reader gives, node for node (the rows in line order under the
// scheme's symbol where every column has a name of its own).
TEST(TabMetaRows, SetsWithoutRulesAreTheGeneralReading) {
  const std::string rows = "k3         1\nk1        20\nk3         1\nk2        -4\nk1        20\nK1        20\n";
  const std::vector<std::string> texts = {
      "KEY ,VAL   m\n\n" + rows,
      "KEY ,VAL   b\n\n" + rows,
      "P   ,B  ,Z m\n2.5  si  1\n-1   no  2\n2.5  si  1\n2.5  no  4\n1.25 si  0\n",
      "KEY m\nb\na\nb\nc\n",
      "KEY b\nb\na\nb\n",
      "KEY m\nonly\n",
      // Columns of several kinds, order numbers first, columns named by a
      // base type, other symbols.
      "KEY ,VAL m\nk1   1\nk2   x\nk1   1\n",
      "N   ,V m\n1.2  a\n3    b\n1.2  a\n",
      "ZAHL,WORT m\n2    b\n1    a\n2    b\n",
      "KEY ,ZAHL b\nb    2\na    1\nb    2\n",
      "KEY ,VAL m-\nk1   1\nk1   1\n",
  };
  for (const std::string& t : texts) {
    const std::string general = outcome([&] { return test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", t, false); }); });
    EXPECT_EQ(outcome([&] { return Tab2tbt::tab2tbt_t("", t, false); }), general) << t;
    expect_facts_hold(Tab2tbt::tab2tbt_t("", t, false), t);
  }
}

// A set or bag read from lines out of order holds its rows in the Tabment
// order, a set each row once, whichever reader reads it (a set counted its
// duplicate lines and kept the order of the lines).
TEST(TabMetaRows, SetsAndBagsOfUnorderedLinesAreOrdered) {
  struct order_case {
    std::string text;
    int64_t count;
  };
  const std::vector<order_case> cases = {
      {"KEY ,VAL m\n\nk3   1\nk1   20\nk3   1\nk2   -4\n", 3},
      {"KEY ,VAL b\n\nk3   1\nk1   20\nk3   1\nk2   -4\n", 4},
      {"A ,B m\n\n1  2\n3  4\n1  2\n0  9\n", 3},
      {"A ,B m\n\n1  2\n1  2\n", 1},
      {"A ,B m\n\n0  2\n1  2\n", 2},
  };
  for (const order_case& c : cases) {
    for (const bool general : {false, true}) {
      Tabment t = general ? test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", c.text, false); }) : Tab2tbt::tab2tbt_t("", c.text, false);
      while (t.kind() == tbt_kind::Tag0) t = t.tag_tbt();
      ASSERT_EQ(t.kind(), tbt_kind::Coll_t) << c.text;
      EXPECT_EQ(Cmp_tab::tabc_len(t.coll_contents()), c.count) << c.text << general;
      const std::vector<Tabment> rows = Types_util::tabc_to_list(t.coll_contents());
      for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(Cmp_tab::cmp_tabment(rows[i - 1], rows[i]), t.coll_sym() == Set ? 0 : 1) << c.text << general;
    }
  }
}

// Rows whose first column holds texts longer than eight bytes: texts equal
// but for case, or alike in their first eight or sixteen bytes, are ordered
// and told apart as the Tabment order does, by the general way and the
// fast ways alike.
TEST(TabMetaRows, LongTextsOfSetsAreOrderedWholly) {
  const std::string rules = "TABMENT ! LOT,N m\nLOT ! TEXT\nN ! ZAHL\n";
  const std::string lines =
      "Strasse 10 Nr 1    1\nstrasse 10 nr 1    1\nStrasse 10 Nr 2    1\nStrasse 10 Nr 1    2\n"
      "Strasse 10 Nr 1X   1\nStrasse 10 Nr 1x   1\nStrasse 1          5\nStrasse            5\n"
      "Strassenbahnhalt   3\nStrassenbahnhalte  3\nStrasse 10 Nr 1X   0\n";
  for (const auto& [sym, count] : {std::pair<std::string, int64_t>{"m", 9}, {"b", 11}}) {
    const std::string text = meta(rules.substr(0, rules.find(" m\n")) + " " + sym + rules.substr(rules.find("\n"))) +
                             "LOT               ,N " + sym + "\n\n" + lines;
    std::string seen[2];
    for (const bool general : {false, true}) {
      Tabment t = general ? test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", text, false); })
                          : Tab2tbt::tab2tbt_t("", text, false);
      deep(t, seen[general ? 1 : 0]);
      while (t.kind() == tbt_kind::Tag0) t = t.tag_tbt();
      ASSERT_EQ(t.kind(), tbt_kind::Coll_t) << sym;
      EXPECT_EQ(Cmp_tab::tabc_len(t.coll_contents()), count) << sym << general;
      const std::vector<Tabment> rows = Types_util::tabc_to_list(t.coll_contents());
      for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(Cmp_tab::cmp_tabment(rows[i - 1], rows[i]), sym == "m" ? 0 : 1) << sym << general << i;
    }
    EXPECT_EQ(seen[0], seen[1]) << sym;
  }
}

// Tables without META rules: what the reader knows of its rows holds, and it
// knows the rows of single values of the common tables.
TEST(TabMetaRows, FactsOfTablesReadInOnePass) {
  struct fact_case {
    std::string text;
    bool value_rows;
  };
  const std::vector<fact_case> cases = {
      {"KEY    ,VAL l\nk1      1\nk2      20\nk1      3\n", true},
      // A column of numbers and words; order numbers among numbers first.
      {"KEY ,VAL l\nk1   1\nk2   x\n", false},
      {"N   ,V l\n1.2  a\n3    b\n", false},
      // Bare values, one column.
      {"ZAHL,WORT l\n1    a\n2    b\n", true},
      {"ZAHL l\n1\n2\n", true},
  };
  for (const fact_case& c : cases) {
    const Tabment t = Tab2tbt::tab2tbt_t("", c.text, false);
    expect_facts_hold(t, c.text);
    const Tabment* coll = &t;
    while (coll->kind() == tbt_kind::Tag0) coll = &coll->tag_tbt();
    EXPECT_EQ(coll->coll_knows(coll_facts::value_rows), c.value_rows) << c.text;
  }
}

// A large file is read a piece at a time: its rows cross the pieces' ends,
// the kept cells' texts outlive the piece they came from, and whatever the
// pieces cannot take (carriage returns, a head without its whole scheme
// line, a bad cell far down) is read whole. Each gives what the general
// reader gives, failures included.
TEST(TabMetaRows, LargeFilesReadInPiecesAreTheGeneralReading) {
  const test_builders::Scratch_dir tmp;
  const size_t big = 5 * Tab2tbt::flat::file_pieces::piece;
  // Rows of (A, B, C) until the text passes `big` bytes: A counts, B one of
  // a few long words (kept cells), C a word that may carry a non-ASCII
  // letter; row(i) may change a line.
  const auto table = [big](const std::string& sym, const std::string& head_pad, const std::string& end,
                           const std::function<std::string(size_t, std::string)>& row) {
    std::string t = head_pad + meta("TABMENT ! X" + sym + "\nX ! A,B,C\nA ! ZAHL\nB ! WORT\nC ! TEXT\n") +
                    "A" + std::string(9, ' ') + ",B" + std::string(23, ' ') + ",C " + sym + end + end;
    for (size_t i = 0; t.size() < big; ++i) {
      std::string line = std::to_string(i % 7 == 3 ? i / 2 : i);
      line.resize(11, ' ');
      std::string b = "a-rather-long-word-" + std::to_string(i % 5);
      b.resize(25, ' ');
      line += b + (i % 11 == 0 ? "grün" : "gruen") + std::to_string(i % 3);
      t += row(i, line) + end;
    }
    return t;
  };
  const auto same = [](size_t, std::string l) { return l; };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a list", table("l", "", "\n", same)},
      {"a set of lines out of order and repeated", table("m", "", "\n", [](size_t i, std::string l) {
         return i % 13 == 5 ? "0          a-rather-long-word-0     grün0" : l;
       })},
      {"a bag", table("b", "", "\n", same)},
      {"no line end at the end", table("l", "", "\n", same) + "77         w                        c"},
      {"carriage returns", table("m", "", "\r\n", same)},
      {"a head of blanks longer than a piece", table("l", std::string(big / 4, ' '), "\n", same)},
      {"a bad cell far down", table("l", "", "\n", [](size_t i, std::string l) {
         return i == 6000 ? "x" + l.substr(1) : l;
       })},
      {"an empty cell far down", table("l", "", "\n", [](size_t i, std::string l) {
         return i == 6000 ? l.substr(0, 11) + std::string(25, ' ') + l.substr(36) : l;
       })},
      {"a line that is not UTF-8 far down", table("l", "", "\n", [](size_t i, std::string l) {
         return i == 6000 ? l + "\xff" : l;
       })},
  };
  for (const auto& c : cases) {
    ASSERT_GE(c.text.size(), big) << c.what;
    test_builders::write_file("big.tab", c.text);
    const std::string general = outcome([] { return test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("big.tab", "", false); }); });
    EXPECT_EQ(outcome([] { return Tab2tbt::tab2tbt_t("big.tab", "", false); }), general) << c.what;
  }
}

// A cell's text is its slice of the line without the blanks at both ends,
// whatever its length and padding: the padding told eight bytes at a time
// may reach into the bytes before the slice, which never count.
TEST(TabMetaRows, CellsAreTrimmedAsByteByByte) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  const auto plain = [&](std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
  };
  const std::vector<std::string> fronts{"", " ", "   ", "\t", " \t "};
  const std::vector<std::string> bodies{"", "7", "ab", "a b", "714.81", "zone220", "Am Feld 17", "x\ty", "abcdefghijk"};
  const std::vector<std::string> backs{"", " ", "  ", "       ", "        ", "         ", "\t", " \r", "\t        ",
                                       "                 "};
  const std::vector<std::string> befores{"", "z", "abcdefgh", "        ", "1234567890123456"};
  for (const std::string& before : befores)
    for (const std::string& f : fronts)
      for (const std::string& body : bodies)
        for (const std::string& back : backs) {
          const std::string line = before + f + body + back + "tail";
          const std::string_view cell = std::string_view(line).substr(before.size(), f.size() + body.size() + back.size());
          const std::string_view got = Tab2tbt::text::trim_cell(cell);
          EXPECT_EQ(got, plain(cell)) << '[' << before << '|' << f << body << back << ']';
          EXPECT_TRUE(got.empty() || (got.data() >= cell.data() && got.data() + got.size() <= cell.data() + cell.size()));
        }
}
