// The general table reader gathers rows of single values under META rules
// as the rules name them, without restructuring them one by one, and keeps
// every row of single values it settles as read: the table is the one the
// cells cut level by level, typed and restructured into the rules make,
// node for node, on the edges too (empty operands, duplicates in sets and
// bags, NaN, -0 beside 0, texts with blanks, named rows, a nested list
// riding along), and its failures are those of the reader with every way
// on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/stroke/driver.hpp"
#include "core/stroke/driver_par.hpp"
#include "core/types/contents.hpp"
#include "core/types/types_print.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/util.hpp"
#include "core/value/value_text.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/text/maketbt_coltypes.hpp"
#include "io/text/tab2tbt_text.hpp"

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

std::string deep_of(const Tabment& t) {
  std::string out;
  deep(t, out);
  return out;
}

std::string meta(const std::string& rules) { return "<META!\n" + rules + "!META>\n"; }

// The table of a text with META rules as the cells cut level by level,
// their column numbers taken off, typed by the rules and restructured into
// them make it (a text whose columns all have names of their own).
Tabment restructured(const std::string& text) {
  std::string x = text + "\n";
  const auto [m, line0, body] = Tab2tbt::meta_schema_prim(x);
  const std::string line = Util::trim(line0);
  const dtd d = Tab2tbt::text::meta2ttd(Util::trim(m));
  dtd target;
  for (const rule& r : d)
    if (!Scheme_util::type_is_value(r.second)) target.push_back(r);
  Tabment t = Tab2tbt::tab2tbt0(m, line, body, Scheme_util::get_scheme(line), false);
  t = Tab2tbt::fix_el_type(Maketbt::ohne3_t(t), d);
  return Stroke::stroke(t, Stroke::empty_par(), target);
}

}  // namespace

TEST(TabGeneralRows, RowsOfSingleValuesAreTheRestructuredRows) {
  const std::string kv = "TABMENT ! BIG\nBIG ! KEY,VAL %\nKEY ! TEXT\nVAL ! PZAHL\n";
  const std::string rows = "KEY       ,VAL   l\n\nk 3        1\nk 1        20\nk 3        1\nk 2        -4\nk 1        20\n"
                           "k 0        nan\nk 0        -0\nk 0        0\nk 0        nan\nk 0        0.0\n";
  std::vector<std::string> texts;
  for (const char* sym : {"l", "m", "b"}) {
    std::string rules = kv;
    rules.replace(rules.find('%'), 1, sym);
    texts.push_back(meta(rules) + rows);
    // One row; rows in line order already; the same row twice.
    texts.push_back(meta(rules) + "KEY,VAL l\nk   1\n");
    texts.push_back(meta(rules) + "KEY,VAL l\na   1\nb   2\nc   3\n");
    texts.push_back(meta(rules) + "KEY,VAL l\na   1\na   1\n");
  }
  const std::vector<std::string> more = {
      // Named rows; one column; every base type; a quoted cell (a text
      // with blanks at its ends) and an empty text.
      meta("TABMENT ! ROWS\nROWS ! ROW m\nROW ! A,N\nA ! WORT\nN ! ZAHL\n") + "A,N l\nb 2\na 1\nb 2\n",
      meta("TABMENT ! Kb\nK ! WORT\n") + "K l\nb\na\nb\n",
      meta("TABMENT ! ROWS\nROWS ! T,W,Z,P,R,B,O,S l\nT ! TEXT\nW ! WORT\nZ ! ZAHL\nP ! PZAHL\nR ! RATIO\n"
           "B ! BOOL\nO ! ONR\nS ! BAR\n") +
          "T    ,W  ,Z  ,P    ,R  ,B  ,O     ,S l\nann   a b  -7  1.5   3/4 si  1.2.3  |\nbo    x   0   -0    1/3 no  4      |\n",
      meta("TABMENT ! Xm\nX ! A,N\nA ! TEXT\nN ! ZAHL\n") + "A      ,N l\n\" a b \" 1\n\"\"      2\nc       3\n",
      // An empty cell, a blank first cell (no row), no rows at all.
      meta("TABMENT ! Xm\nX ! A,N\nA ! TEXT\nN ! TEXT\n") + "A  ,N l\nk   \nm   2\n    3\n",
      meta("TABMENT ! Xl\nX ! A,N\nA ! TEXT\nN ! ZAHL\n") + "A,N l\n",
      // A nested list rides along (restructured, not gathered).
      meta("TABMENT ! Xm\nX ! A,Bl\nA ! WORT\nB ! ZAHL\n") + "A,Bl m\nx 1\n  2\ny 3\nx 1\n  2\n",
      // Columns start at characters, not bytes; a text met again, quoted
      // or not, and a line shorter than the scheme line.
      meta("TABMENT ! Xl\nX ! A,N,W\nA ! TEXT\nN ! ZAHL\nW ! WORT\n") +
          "A     ,N  ,W l\nÄpfel  1   ü\nbü     2   a\nÄpfel  1   ü\n\"bü\"   2   a\nc      3\n",
  };
  texts.insert(texts.end(), more.begin(), more.end());
  // Enough rows that the kept cells of each column are weighed (a key of
  // few texts kept, a column of distinct numbers let go).
  std::string many = meta("TABMENT ! Xl\nX ! A,N,P\nA ! TEXT\nN ! ZAHL\nP ! PZAHL\n") + "A    ,N     ,P l\n";
  for (int i = 0; i < 20000; ++i) {
    std::string n = std::to_string(i);
    many += "k " + std::to_string(i % 7) + "   " + n + std::string(7 - n.size(), ' ') + std::to_string(i % 13) + ".5\n";
  }
  texts.push_back(many);
  for (const std::string& text : texts) {
    const std::string general = test_builders::result_or_failure(
        [&] { return deep_of(test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", text, false); })); });
    EXPECT_EQ(test_builders::result_or_failure([&] { return deep_of(restructured(text)); }), general) << text;
    EXPECT_EQ(test_builders::result_or_failure([&] { return deep_of(Tab2tbt::tab2tbt_t("", text, false)); }), general)
        << text;
  }
}

// A cell its rule cannot type is refused at its line, with its column and
// text, by the general reader as by the reader with its ways on.
TEST(TabGeneralRows, CellsThatDoNotFitTheirRuleAreRefusedAtTheirLine) {
  const std::vector<std::string> texts = {
      meta("TABMENT ! Xl\nX ! A,N\nA ! WORT\nN ! ZAHL\n") + "A,N l\na 1\nb 2\nc x\nd 4\n",
      meta("TABMENT ! Xm\nX ! A,N\nA ! WORT\nN ! BOOL\n") + "A,N l\na si\nb no\nc ja\n",
      meta("TABMENT ! Xl\nX ! A,N\nA ! WORT\nN ! ZAHL\n") + "A,N l\na 1\nb\nc x\n",
      meta("TABMENT ! Xl\nX ! A,N\nA ! WORT\n") + "A,N l\na 1\n",
      // A line that is not UTF-8.
      meta("TABMENT ! Xl\nX ! A,N\nA ! WORT\nN ! ZAHL\n") + "A,N l\na 1\n\xff 2\n",
  };
  for (const std::string& text : texts) {
    const std::string general = test_builders::result_or_failure(
        [&] { return deep_of(test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", text, false); })); });
    EXPECT_NE(general.find("TAB-Text"), std::string::npos) << general;
    EXPECT_EQ(test_builders::result_or_failure([&] { return deep_of(Tab2tbt::tab2tbt_t("", text, false)); }), general)
        << text;
  }
}

namespace {

// The reading of a text, or its failure, with every way on and with every
// way off: the two must be the same.
std::pair<std::string, std::string> both_ways(const std::string& file, const std::string& text) {
  const auto read = [&] { return deep_of(Tab2tbt::tab2tbt_t(file, text, false)); };
  return {test_builders::result_or_failure(read),
          test_builders::result_or_failure([&] { return test_builders::general_way(read); })};
}

class in_temp_dir : public test_builders::In_scratch_dir {};

}  // namespace

// A table of more columns than the reading level by level tells apart (it
// numbers a line's cells by three digits) is read where its rows are rows
// of single values, with and without rules, as with the ways on; otherwise
// it is refused alike both ways (nested rows, a cell the one pass over the
// lines does not take).
TEST(TabGeneralRows, TablesOfMoreThan999ColumnsReadAlikeBothWays) {
  const int n = 1200;
  // Each cell starts where its column's name does in the scheme line.
  std::string names;
  std::string row;
  std::string rules = "TABMENT ! ";
  for (int i = 0; i < n; ++i) {
    const std::string name = "C" + std::to_string(i);
    names += name + (i + 1 < n ? "," : " l\n");
    rules += name + (i + 1 < n ? "," : " l\n");
    std::string cell = i % 2 == 0 ? std::to_string(i) : "w";
    row += cell + std::string(name.size() + 1 - cell.size(), ' ');
  }
  for (int i = 0; i < n; ++i) rules += "C" + std::to_string(i) + " ! " + (i % 2 == 0 ? "ZAHL\n" : "WORT\n");
  const std::string refused = "Tabelle hat mehr als 999 Spalten (Spalte 1000: C999)";
  const struct {
    std::string text;
    bool read;
  } cases[] = {
      {names + row + "\n" + row + "\n", true},
      {meta(rules) + names + row + "\n" + row + "\n", true},
      // A line shorter than the scheme line; a cell that does not fit its
      // rule; nested rows.
      {names + row + "\n" + row.substr(0, row.size() - 20) + "\n", true},
      {meta(rules) + names + "x" + row.substr(1) + "\n", false},
      {"(" + names.substr(0, names.size() - 3) + ",Dl) l\n" + row + "\n", false},
  };
  for (const auto& c : cases) {
    const auto [on, off] = both_ways("", c.text);
    EXPECT_EQ(off, on) << c.text.substr(0, 200);
    EXPECT_EQ(on.find(refused) == std::string::npos, c.read) << on.substr(0, 300);
    if (c.read) {
      EXPECT_NE(on.find("<C1199>"), std::string::npos) << on.substr(0, 300);
    }
  }
}

// A large file under rules is read by the general reader a piece at a time
// as its whole text reads: lines across the pieces' edges, carriage
// returns, a last line without its end, blank lines at the end, and a cell
// that does not fit far into the file (the whole text read again for its
// refusal, as with the ways on).
TEST_F(in_temp_dir, ALargeFileReadInPiecesIsItsWholeText) {
  const std::string head = meta("TABMENT ! Xl\nX ! A,N,P\nA ! TEXT\nN ! ZAHL\nP ! PZAHL\n") + "A       ,N      ,P l\n";
  const auto line = [](const std::string& a, const std::string& n, const std::string& p) {
    return a + std::string(9 - a.size(), ' ') + n + std::string(8 - n.size(), ' ') + p;
  };
  std::string body;
  for (int i = 0; i < 15000; ++i)
    body += line("k " + std::to_string(i % 11), std::to_string(i), std::to_string(i % 13) + ".25") +
            (i % 7 == 0 ? "\r\n" : "\n");
  ASSERT_GT(head.size() + body.size(), std::size_t{4} << 16);
  const std::vector<std::string> texts = {head + body + line("z", "1", "2.5"),
                                          head + body + line("z", "1", "2.5") + "\n\n\n",
                                          head + body + line("z", "x", "2.5") + "\n" + body};
  for (const std::string& text : texts) {
    write("big.tab", text);
    const auto [on, off] = both_ways("big.tab", "");
    EXPECT_EQ(off, on);
    std::string whole = text;
    std::erase(whole, '\r');
    std::string given = test_builders::result_or_failure(
        [&] { return deep_of(test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", whole, false); })); });
    if (const size_t at = given.find("TAB-Text"); at != std::string::npos) {
      EXPECT_EQ(off, given.replace(at, 8, "big.tab"));
      EXPECT_NE(off.find("Zeile 15009"), std::string::npos) << off;
    } else {
      EXPECT_EQ(off, "<big>" + given);
    }
  }
}
