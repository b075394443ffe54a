// The one-pass paths of the table reader answer exactly as its general path
// does, failures included: every .tab and .tabh file of the project's tests
// and examples (and the table texts of the fuzzing seeds) is read both ways,
// as it is and with rules added to its META block that the table's own
// rules do not reach (a cycle, a ".." name), which the general path refuses
// or reads in its own way.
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
#include "io/tab2tbt.hpp"
#include "io/tab2tbt_flat.hpp"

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
    const table_text& t = out[i];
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
    throw Velk::Fehler("read: " + Types_print::ppflat(t));
  });
}

}  // namespace

TEST(FastPaths, AnswerAsTheGeneralReaderDoes) {
  const std::vector<table_text> texts = table_texts();
  ASSERT_GT(texts.size(), 60u);
  size_t cycles = 0;
  for (const table_text& t : texts) {
    const std::string fast = outcome([&] { return Tab2tbt::tab2tbt_t("", t.text, t.tabh); });
    const std::string general = outcome([&] { return Tab2tbt::flat::general_t("", t.text, t.tabh); });
    EXPECT_EQ(fast, general) << t.where;
    if (fast.find("Zielstruktur ist rekursiv") != std::string::npos) ++cycles;
  }
  Trace::flush();
  // The added cycle is refused wherever the table has META rules.
  EXPECT_GT(cycles, 10u);
}
