// The one-pass paths of the table readers answer exactly as their general
// paths do, failures included: every .tab and .tabh file of the project's
// tests and examples (and the table texts of the fuzzing seeds) is read both
// ways, as it is and with rules added to its META block that the table's
// own rules do not reach (a cycle, a ".." name), which the general path
// refuses or reads in its own way; so is every .hsq and .hsqh file, every
// such table written as hsq (as the client saves it and as save writes
// it), and texts of the cases where the one-pass path must leave the text
// to the general one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "core/util/trace.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/tab/tab2tbt_flat.hpp"
#include "io/hsq/tabment2table_hsq.hpp"

namespace fs = std::filesystem;

namespace {

struct table_text {
  std::string where;
  std::string text;
  bool tabh;
};

std::string content(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The table texts of the tests and examples, each also with added rules.
std::vector<table_text> table_texts() {
  std::vector<table_text> out;
  const fs::path root = VELK_SOURCE_DIR;
  for (const char* dir : {"tests", "examples"}) {
    for (const auto& f : fs::recursive_directory_iterator(root / dir)) {
      if (!f.is_regular_file()) continue;
      const std::string ext = f.path().extension().string();
      const std::string where = fs::relative(f.path(), root).string();
      if (ext == ".tab" || ext == ".tabh") out.push_back({where, content(f.path()), ext == ".tabh"});
      // Seeds of the readers' fuzzing: the first byte picks the reader.
      if (f.path().parent_path().filename() == "reader_corpus") {
        const std::string c = content(f.path());
        if (!c.empty() && (c[0] == '0' || c[0] == '1')) out.push_back({where, c.substr(1), c[0] == '1'});
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const table_text& a, const table_text& b) { return a.where < b.where; });
  const size_t files = out.size();
  for (size_t i = 0; i < files; ++i) {
    const table_text t = out[i];  // a copy: the pushes below may move the elements
    const size_t end = t.text.find("!META>");
    if (t.text.rfind("<META!", 0) != 0 || end == std::string::npos) continue;
    for (const char* rules : {"ZYKLUS ! SCHLEIFE\nSCHLEIFE ! ZYKLUS\n", "ABSEITS ! ..X,Y\n"})
      out.push_back({t.where + " + " + rules, t.text.substr(0, end) + rules + t.text.substr(end), t.tabh});
  }
  return out;
}

// The flat text of the reading, or the kind and text of its failure.
template <class F>
std::string outcome(F&& read) {
  return test_builders::quiet_kind_and_text_of_failure([&] {
    const Types::Tabment t = read();
    throw Velk::Fehler("read: " + Types_print::pptbt(t));
  });
}

}  // namespace

TEST(FastPaths, AnswerAsTheGeneralReaderDoes) {
  const std::vector<table_text> texts = table_texts();
  ASSERT_GT(texts.size(), 60u);
  size_t cycles = 0;
  for (const table_text& t : texts) {
    const std::string fast = outcome([&] { return Tab2tbt::tab2tbt_t("", t.text, t.tabh); });
    const std::string general = outcome([&] { return test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", t.text, t.tabh); }); });
    EXPECT_EQ(fast, general) << t.where;
    if (fast.find("Zielstruktur ist rekursiv") != std::string::npos) ++cycles;
  }
  Trace::flush();
  // The added cycle is refused wherever the table has META rules.
  EXPECT_GT(cycles, 10u);
}

namespace {

// What the client saves of an hsq answer of meta mode "both": the META block,
// a line end, the data part.
std::string client_hsq(const std::string& answer) {
  const size_t meta_end = answer.find("!META>");
  const size_t data = answer.find("\n\n");
  if (meta_end == std::string::npos || data == std::string::npos) return answer;
  return answer.substr(0, meta_end + 6) + "\n" + answer.substr(data + 2);
}

}  // namespace

TEST(FastPaths, HsqAnswersAsTheGeneralReaderDoes) {
  std::vector<std::string> texts;
  const fs::path root = VELK_SOURCE_DIR;
  for (const char* dir : {"tests", "examples"})
    for (const auto& f : fs::recursive_directory_iterator(root / dir))
      if (f.is_regular_file() && (f.path().extension() == ".hsq" || f.path().extension() == ".hsqh"))
        texts.push_back(content(f.path()));
  // The tables of the table texts, written as hsq.
  for (const table_text& t : table_texts()) {
    const auto table = test_builders::optional_result<Velk::Exn>(
        [&] { return Tab2tbt::tab2tbt_t("", t.text, t.tabh); });
    if (!table) continue;
    // A table the hsq writers refuse gives no text.
    for (const bool h : {false, true})
      for (const auto& text :
           {test_builders::optional_result<Velk::Exn>(
                [&] { return client_hsq(Tabment2table::tabment2hsq(h, 0, "both", *table, {})); }),
            test_builders::optional_result<Velk::Exn>(
                [&] { return Tabment2table::hsq_file_text(h, *table); })})
        if (text) texts.push_back(*text);
  }
  // Where the one-pass path leaves the text to the general one.
  const std::string meta = "<META!\nTABMENT ! R\nR ! A,B m\nA ! ZAHL\nB ! TEXT\n!META>\n";
  for (const char* rows : {"2 x\n1 y\n2 x\n", "1 \"\"\n", "1\n", "1 x y\n", " 1 x\n", "x 1\n", "1 \"x\n",
                           "1 \"x y\" \n\n  \n3 \"a \"\"b\"\"\"\n", "\"1\" x\n", "1  x\n"})
    texts.push_back(meta + rows);
  for (const char* rows : {"2 x\n2 x\n1 y\n", "1 \"\"\n"}) {
    texts.push_back("<META!\nTABMENT ! A,B b\nA ! ZAHL\nB ! WORT\n!META>\n" + std::string(rows));
    texts.push_back("<META!\nTABMENT ! ROW l\nROW ! A,B\nA ! ZAHL\nB ! WORT\n!META>\n" + std::string(rows));
  }
  // Rows of values of their own names without META rules, typed by look;
  // and where the one-pass path leaves such a text to the general one (a
  // deeper line, a line of another number of cells, a cell that cannot be
  // typed, names of base types or twice the same name).
  for (const char* head : {"A,B l\n", "A,B m\n", "A,B b\n", "a,b l\n"})
    for (const char* rows : {"1 x\n2 y\n1 x\n", "1 x\nx 2\n2.5 si\n1/2 |\n\"x y\" \"\"\n",
                             "1.10 a\n3 b\n1.2.3 c\n007 d\n", "x 1_000\n", "1 x\n 2 y\n", "1\n",
                             "1 x\r\n\n  \n2 y\r\n", "1 \"x\n"})
      texts.push_back(head + std::string(rows));
  for (const char* t : {"A l\nx y\n\"q\"\n\"\"\n3\n", "A m\nb\na\nb\n", "a b\nc\n", "ZAHL,WORT l\n1 a\n",
                        "A,A l\n1 2\n"})
    texts.push_back(t);
  // Records of cells with a list of rows of single values, read in one
  // pass; and where such a text is left to the general path (a row before
  // the first record, a line two levels deep or of another number of
  // cells, a cell that does not fit its type, an empty cell, a tab).
  const std::string nested =
      "<META!\nTABMENT ! ID,CITY,ORDERS l\nID ! ZAHL\nCITY ! TEXT\nORDERS ! SKU,QTY l\nSKU ! WORT\nQTY ! PZAHL\n!META>\n";
  for (const char* rows : {"1 \"A b\" \n a 1 \n b -0.\n2 \"x \"\"q\"\"\"\n3 C\n c 0.\n", "1 A\n", "1 A\n a 2.50\n",
                           "1 A\r\n a 1\r\n\n  \n2 B\r\n", " a 1\n1 A\n", "1 A\n  a 1\n", "1 A\n a 1 2\n",
                           "x A\n", "1 A\n a x\n", "1 \"\"\n", "1 A\n\ta 1\n", "1 \"A\n a 1\n", "1 A B\n"})
    texts.push_back(nested + rows);
  texts.push_back("<META!\nTABMENT ! CITY,ORDERS l\nCITY ! TEXT\nORDERS ! SKU,QTY l\nSKU ! WORT\nQTY ! ZAHL\n!META>\n"
                  "Nord heim 5\n a 1\n\"  x \"\n b 2\n");
  // Every base type in the nested rows and the records (truth values and
  // order numbers are left to the general path); a record's cell named by a
  // base type; the record's names split otherwise than the rules'.
  for (const char* rules : {"K ! RATIO\nL ! BAR\nROWS ! A,B,C l\nA ! BAR\nB ! RATIO\nC ! PZAHL\n",
                            "K ! RATIO\nL ! BOOL\nROWS ! A,B,C l\nA ! BAR\nB ! ONR\nC ! BOOL\n"})
    for (const char* rows : {"1/2 |\n | 3/4 -0.\n | -1/3 2\n2 |\n", "1/2 true\n | 1 true\n",
                             "0.5 1\n | 7 0\n", "1/2 x\n", "1/2 |\n x 1 1.5\n"})
      texts.push_back("<META!\nTABMENT ! K,L,ROWS l\n" + std::string(rules) + "!META>\n" + rows);
  texts.push_back("<META!\nTABMENT ! ZAHL,ROWS l\nROWS ! A,B l\nA ! WORT\nB ! ZAHL\n!META>\n1\n a 1\n");
  texts.push_back("<META!\nTABMENT ! K,ROWS l\nK ! ZAHL\nROWS ! A,B l\nA ! WORT\nB ! ZAHL\n!META>\n"
                  "K,A ! B l\n1 a\n 2\n");
  texts.push_back("<META!\nTABMENT ! ZAHL m\n!META>\n3\n1\n3\n\"2\"\n");
  texts.push_back("<META!\nTABMENT ! K m\nK ! WORT\n!META>\nb\n\"a b\"\n\"\"\"\"\n");
  ASSERT_GT(texts.size(), 40u);
  for (const std::string& x : texts)
    for (const bool h : {false, true}) {
      const std::string fast = outcome([&] { return Tab2tbt::hsqfile2tbt(true, "", x, h); });
      const std::string general = outcome([&] { return test_builders::general_way([&] { return Tab2tbt::hsqfile2tbt(true, "", x, h); }); });
      EXPECT_EQ(fast, general) << x.substr(0, 300);
    }
  Trace::flush();
}

namespace {

// The number of elements under n when every node has as many elements on
// its left as half of its own (the balanced shape the one-pass reader
// builds from sorted rows), else -1.
long balanced_size(const Types::tree_detail::Node* n) {
  if (n == nullptr) return 0;
  const long l = balanced_size(n->left.get());
  const long r = balanced_size(n->right.get());
  if (l < 0 || r < 0 || l != (l + r + 1) / 2) return -1;
  return l + r + 1;
}

}  // namespace

TEST(FastPaths, LargeTablesAnswerAsTheGeneralReaderDoes) {
  // More rows than the one-pass reader keys and builds by one thread, with
  // repeated rows in a scattered order.
  const int n = 70001;
  const struct {
    const char* meta;
    bool word;
  } cases[] = {
      {"<META!\nTABMENT ! K,W m\nK ! ZAHL\nW ! WORT\n!META>\nK          ,W          m\n\n", true},
      {"<META!\nTABMENT ! K,W b\nK ! ZAHL\nW ! WORT\n!META>\nK          ,W          b\n\n", true},
      {"<META!\nTABMENT ! A m\nA ! ZAHL\n!META>\nA          m\n\n", false},
  };
  for (const auto& c : cases) {
    std::string text = c.meta;
    for (int i = 0; i < n; ++i) {
      const int k = (i * 7919) % (n - 3000);
      std::string key = std::to_string(k);
      if (c.word) key = key + std::string(12 - key.size(), ' ') + "w" + std::to_string(k % 7);
      text += key + "\n";
    }
    const Types::Tabment fast = Tab2tbt::tab2tbt_t("", text, false);
    const Types::Tabment general = test_builders::general_way([&] { return Tab2tbt::tab2tbt_t("", text, false); });
    EXPECT_EQ(Types_print::pptbt(fast), Types_print::pptbt(general)) << c.meta;
    ASSERT_EQ(fast.kind(), Types::tbt_kind::Coll_t);
    ASSERT_EQ(fast.coll_contents().kind(), Types::tabc_kind::Tree_c);
    EXPECT_EQ(balanced_size(fast.coll_contents().tree().tree.get()),
              static_cast<long>(fast.coll_contents().tree().count))
        << c.meta;
  }
}
