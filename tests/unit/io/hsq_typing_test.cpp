// The .hsq reader types each cell as it makes it (in its one pass over rows
// of single values, or level by level). These tests read texts of tricky
// cells both ways: through the reader, and through the text-celled
// build, the level reduction and the typing pass over the finished Tabment
// (the way the reader used to go); the two Tabments must be equal node for
// node, schemes and values alike.
#include <gtest/gtest.h>

#include <regex>

#include "../test_builders.hpp"
#include "io/text/maketbt_coltypes.hpp"
#include "core/stroke/driver.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "io/tab/tab2tbt.hpp"

using namespace Types;

namespace {

Tabment read(const std::string& text, bool horizontal) {
  return test_builders::quietly([&] { return Tab2tbt::hsqfile2tbt(false, "", text, horizontal); });
}

// A text with its scheme line, without META rules, built line by line with
// text cells, reduced, and typed as a whole.
Tabment read_then_type(const std::string& text, bool horizontal) {
  testing::internal::CaptureStdout();
  auto [header, body, hs] = Tab2tbt::createHsqStruct1(text + "\n", false);
  testing::internal::GetCapturedStdout();
  const scheme& fs = hs.file_scheme;
  scheme skel;
  if (Scheme_util::is_true_coll(fs)) {
    skel = Coll_s(List, hs.segment_schemes[0]);
  } else {
    std::vector<scheme> l;
    for (const int k : Tab2tbt::top_nos(fs)) l.push_back(Coll_s(List, hs.segment_schemes[static_cast<size_t>(k)]));
    skel = Tuple_s(std::move(l));
  }
  Tabment acc = Tab2tbt::empty_tup(skel);
  size_t pos = 0;
  while (body.size() - pos > 1) {
    size_t nl = body.find('\n', pos);
    if (nl == std::string::npos) nl = body.size();
    acc = Tab2tbt::addseg(hs, body.substr(pos, nl - pos), acc, horizontal);
    pos = std::min(nl + 1, body.size());
  }
  Tabment r = Tab2tbt::rev_l_t(Tab2tbt::reducehls_t(acc), horizontal);
  r = Maketbt::removeTag0(r);
  r = Tab_oper::float2onr_t(Tab_oper::correct_types_t_def1(r));
  if (Scheme_util::contains_m_or_b_s(fs)) r = Stroke::gib_s(r, fs);
  return r;
}

// Both ways give equal Tabments, or the reader's failure names the failure
// of the typing pass.
void expect_same(const std::string& text, bool horizontal = false) {
  std::string typing_failure;
  const std::optional<Tabment> b = test_builders::result_or<Velk::Exn>(
      [&]() -> std::optional<Tabment> { return read_then_type(text, horizontal); },
      [&](const Velk::Exn& e) -> std::optional<Tabment> {
        typing_failure = e.text();
        return std::nullopt;
      });
  if (!b) {
    // The reader's refusal names the line, which the line by line build
    // does not know, and puts the words of a line conversion's failure
    // first; a line indented deeper than the levels it refuses before its
    // conversion.
    static const std::regex conversion(R"re(^\{seg2simpletbtl\}\[tab2tbt#hsq2tbt\] "Invalid argument: (.*)" at string .*$)re");
    const std::string words = std::regex_replace(typing_failure, conversion, "$1");
    const std::string msg = test_builders::text_of_failure([&] { read(text, horizontal); });
    if (msg.find(" Leerzeichen eingerueckt, das Schema hat aber ") == std::string::npos) {
      EXPECT_NE(msg.find(words), std::string::npos) << text << "\n" << msg << "\n" << typing_failure;
    }
    return;
  }
  const Tabment a = read(text, horizontal);
  EXPECT_EQ(generic_compare(a, *b), 0)
      << text << "\nread:  " << Types_print::pptbt(a) << "\ntyped: " << Types_print::pptbt(*b);
}

}  // namespace

TEST(HsqTyping, CellsOfEveryKind) {
  // Each cell text in a one-name list, in a two-name list (as the last
  // name, which takes the rest of its line, and in front), and as a key.
  const char* cells[] = {
      "0",      "-5",     "+7",     "007",      "123456789012345678901234567890", "-0",
      "1.5",    "-0.25",  ".5",     "5.",       "1e3",    "2e3",    "3m2",     "1.5e-3",  "1E400",
      "3/4",    "-1/2",   "6/3",    "1/0",      "1.2.3",  "2.1.",   "1.2.a",   "1,5",     "0x10",
      "1e",     "--1",    ".",      "-",        "si",     "no",     "|",       "||",      "abc",
      "\xc3\xa4pfel",     "12abc",  "1 000",    "_",      "nan",    "inf",     "-inf",    "1:2",
  };
  for (const char* c : cells) {
    expect_same(std::string("Al\n") + c + "\n");
    expect_same(std::string("(A,B) l\nx ") + c + "\n" + c + " y\n");
    expect_same(std::string("(A,B?) l\nx ") + c + "\nz _\n");
  }
}

TEST(HsqTyping, ColumnsOfMixedKinds) {
  // Schemes of collections whose elements differ: numbers of several kinds
  // in one column, order numbers among numbers in the first column, values
  // named by their base types, empty and quoted cells.
  const char* texts[] = {
      "Al\n1\n2.5\n3/4\nx\n",
      "(A,B) l\n1.1 x\n2 y\n3.5 z\n",
      "(A,B) l\n1.1.1 x\n2 y\n",
      "(A,B) l\n1.1 x\na y\n",
      "ZAHLl\n1\n2\n",
      "ZAHLl\n1\nx\n2.5\n",
      "(A,ZAHL l) l\nx\n 1\n 2.5\ny\n 3\n",
      "Am\n3\n1\n2\n1\n",
      "(A,B) b\n2 x\n1 y\n2 x\n",
  };
  for (const char* t : texts) expect_same(t);
}

TEST(HsqTyping, ColumnsWhoseKindChangesMidColumn) {
  // Long columns of one kind, each with a cell of another kind after many
  // rows (the kept cells of the column are in use by then): every cell keeps
  // the type its text gives it, and the first column's numbers become
  // order numbers once one of its cells is one, in a list, a set and a bag.
  const auto column = [](const std::string& head, const std::string& odd) {
    std::string t = head;
    for (int i = 0; i < 300; ++i) t += std::to_string(i % 9) + " v" + std::to_string(i % 4) + "\n";
    t += odd;
    for (int i = 0; i < 50; ++i) t += std::to_string(i % 3) + ".5 w\n";
    return t;
  };
  for (const char* head : {"(A,B) l\n", "(A,B) m\n", "(A,B) b\n"})
    for (const char* odd :
         {"x 1\n", "1.2.10 y\n", "1.10 si\n", "007 |\n", "\"x y\" 3/4\n", "\"\" 1.5\n", "si no\n"})
      expect_same(column(head, odd));
}

TEST(HsqTyping, QuotedAndDeclaredCellsKeepTheirType) {
  // What the writer writes reads back as it was: a quoted cell is a text,
  // "" the empty word, a column named by a base type (an unnamed value's
  // column) or typed by META rules holds that type where the text fits it;
  // the other cells are typed by their content.
  struct typed_case {
    const char* text;
    const char* flat;
  };
  const typed_case cases[] = {
      {"WORTl\nx\n1\n", "{'x';'1';}"},
      {"(ZAHL,TEXT) l\n1 \"a b\"\n2 3\n", "{[1;\"a b\";];[2;\"3\";];}"},
      {"(A,B,C) l\n\"\" \"b c\" 1\n2 \"\" \"12\"\n",
       "{[<A>('');<B>(\"b c\");<C>(1);];[<A>(2);<B>('');<C>(\"12\");];}"},
      {"Al\n\"  lead\"\n\"say \"\"hi\"\"\"\n_\n\"_\"\n", "{<A>(\"  lead\");<A>(\"say \"hi\"\");<A>('_');<A>(\"_\");}"},
      {"<META!\nTABMENT ! A,B l\nA ! TEXT\nB ! WORT\n!META>\n12 x\n\"\" \"\"\n",
       "{[<A>(\"12\");<B>('x');];[<A>(\"\");<B>('');];}"},
  };
  for (const typed_case& c : cases) EXPECT_EQ(Types_print::ppflat(read(c.text, false)), c.flat) << c.text;
}

TEST(HsqTyping, NestedLevelsAndHorizontalLists) {
  const char* texts[] = {
      "(A,B,(C,D l)) l\nx 1\n 1.5 2\n 3/4 k\nz \"w v\"\ny 2\n 1.2.3 4\n",
      "(A,(B,(C l)) l) l\n1\n 2\n  3\n  x\n 4.5\n2\n",
      "(Al, Bl)\n",
      "(A,Cl) l\n1\n 10 11 x\n2\n 12 1.5\n",
  };
  for (const char* t : texts) expect_same(t);
  expect_same("(A,Cl) l\n1\n 10 11 x\n2\n 12 1.5\n", true);
  expect_same("Cl\n1 2 x\n3.5 4/5\n", true);
}

TEST(HsqTyping, FailuresAfterSettledRows) {
  // Rows settled (and reduced) before a line that fails: the failure is the
  // one the whole build gives.
  const char* texts[] = {
      "(A,B) l\nx 1\ny 2\nz\n",
      "(A,B) l\nx 1\ny 2\n\"z 3\n",
      "(A,Bl) l\nx\n 1\ny\n  2\n",
      "Al\n1\n2\n 0x10\n",
      "Al\n0x10\n2\n",
  };
  for (const char* t : texts) expect_same(t);
}

TEST(HsqTyping, RepeatedCellsKeepTheirColumn) {
  // The same text in two columns, and a column whose texts all repeat: each
  // cell names its own column and the values stay what they were.
  std::string text = "(A,B) l\n";
  for (int i = 0; i < 200; ++i) text += "k" + std::to_string(i % 7) + " k" + std::to_string(i % 5) + "\n";
  expect_same(text);
  const Tabment t = read(text, false);
  ASSERT_EQ(t.kind(), tbt_kind::Coll_t);
  EXPECT_EQ(Types_print::ppflat(t.coll_contents().list().elems[12]), "[<A>('k5');<B>('k2');]");
}

TEST(HsqTyping, LongTextsLoseNoLineWhileTheReadTextIsLetGo) {
  // Over 1 MiB of lines: the text already read is dropped piece by piece
  // while the reading goes on; every line is read once, in order.
  std::string text = "(A,B) l\n";
  constexpr int n = 130000;
  for (int i = 0; i < n; ++i) text += "k" + std::to_string(i % 7) + " " + std::to_string(i) + "\n";
  ASSERT_GT(text.size(), size_t{1} << 20);
  // In one pass, and level by level (the reading that lets the text go).
  for (const bool one_pass : {true, false}) {
    const Tabment t = one_pass ? read(text, false) : test_builders::quietly([&] {
      return test_builders::general_way([&] { return Tab2tbt::hsqfile2tbt(true, "", text, false); });
    });
    ASSERT_EQ(t.kind(), tbt_kind::Coll_t);
    const std::vector<Tabment>& rows = t.coll_contents().list().elems;
    ASSERT_EQ(rows.size(), static_cast<size_t>(n));
    int wrong = 0;
    for (int i = 0; i < n; ++i) {
      const std::string want = "[<A>('k" + std::to_string(i % 7) + "');<B>(" + std::to_string(i) + ");]";
      if (Types_print::ppflat(rows[static_cast<size_t>(i)]) != want) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << Types_print::ppflat(rows[1]);
  }
}
