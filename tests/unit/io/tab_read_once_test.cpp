// The table text reader reads a file's bytes once for a statement, whether
// its one-pass way takes the rows or gives them up to the general reader,
// and refuses text that is not UTF-8 in words, naming the file and the
// line, the same with its fast ways on and off.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "core/util/trace.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/tab/tab2tbt_flat.hpp"

using namespace Types;

namespace {

// The bytes this process has read from files so far (the kernel's count).
uint64_t bytes_read() {
  std::ifstream in("/proc/self/io");
  std::string key;
  uint64_t n = 0;
  while (in >> key >> n)
    if (key == "rchar:") return n;
  return 0;
}

// The flat text of the reading, or the kind and text of its failure.
std::string outcome(const std::function<Tabment()>& read) {
  return test_builders::quiet_kind_and_text_of_failure([&] {
    const Tabment t = read();
    throw Velk::Fehler("read: " + Types_print::pptbt(t));
  });
}

// A table text of rows (A, B) until it passes `size` bytes; row(i, line)
// may change a line.
std::string rows_text(const std::string& head, size_t size, const std::string& end,
                      const std::function<std::string(size_t, std::string)>& row) {
  std::string t = head;
  for (size_t i = 0; t.size() < size; ++i) {
    std::string line = std::to_string(i);
    line.resize(11, ' ');
    t += row(i, line + "word-" + std::to_string(i % 9)) + end;
  }
  return t;
}

}  // namespace

TEST(TabReadOnce, ALargeFileIsReadOnceWhetherItsRowsAreTakenOrGivenUp) {
  const test_builders::Scratch_dir tmp;
  const size_t big = 12 * Tab2tbt::flat::file_pieces::piece;
  const std::string meta = "<META!\nTABMENT ! X l\nX ! A,B\nA ! ZAHL\nB ! WORT\n!META>\nA         ,B l\n";
  const auto same = [](size_t, std::string l) { return l; };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      // Read in pieces and taken.
      {"rows under META rules", rows_text(meta, big, "\n", same)},
      {"rows under META rules with carriage returns", rows_text(meta, big, "\r\n", same)},
      // Read in pieces, then given up far down: the general reader goes on
      // from what the pieces read.
      {"an empty cell far down", rows_text(meta, big, "\n", [](size_t i, std::string l) {
         return i == 40000 ? l.substr(0, 11) : l;
       })},
      // Read whole.
      {"rows without META rules", rows_text("A         ,B l\n", big, "\n", same)},
  };
  for (const auto& c : cases) {
    test_builders::write_file("big.tab", c.text);
    const std::string general =
        outcome([] { return test_builders::general_way([] { return Tab2tbt::tab2tbt_t("big.tab", "", false); }); });
    const uint64_t before = bytes_read();
    const std::string fast = outcome([] { return Tab2tbt::tab2tbt_t("big.tab", "", false); });
    const uint64_t read = bytes_read() - before;
    EXPECT_EQ(fast.substr(0, 200), general.substr(0, 200)) << c.what;
    EXPECT_EQ(fast, general) << c.what;
    // (The count itself is read too: a few hundred bytes.)
    EXPECT_LE(read, c.text.size() + 4096) << c.what;
    EXPECT_GE(read, c.text.size()) << c.what;
  }
  Trace::flush();
}

TEST(TabReadOnce, TextsThatAreNoUtf8AreRefusedAtTheirLineInWords) {
  const test_builders::Scratch_dir tmp;
  const size_t big = 6 * Tab2tbt::flat::file_pieces::piece;
  const std::string meta = "<META!\nTABMENT ! X l\nX ! A,B\nA ! ZAHL\nB ! WORT\n!META>\nA         ,B l\n";
  const auto bad_at = [](size_t at) {
    return [at](size_t i, std::string l) { return i == at ? l + "\x80x" : l; };
  };
  const struct {
    const char* what;
    std::string text;
    const char* failure;
  } cases[] = {
      {"a scheme line", "<M\x80TA!\n",
       "Types.Fehler: t.tab, Zeile 1: die Schemazeile ist kein gueltiges UTF-8 (Byte 0x80 an Stelle 3)"},
      {"a META rule", "<META!\nTABMENT ! X\x80 l\n!META>\nA l\n1\n",
       "Types.Fehler: t.tab, Zeile 2: die META-Regel ist kein gueltiges UTF-8 (Byte 0x80 an Stelle 12)"},
      {"a row", "A ,B l\n1  x\n2  \xC3y\n",
       "Types.Fehler: t.tab, Zeile 3: die Zeile ist kein gueltiges UTF-8 (Byte 0xC3 an Stelle 4)"},
      {"a row under META rules", meta + "1          x\n2          y\x80\n",
       "Types.Fehler: t.tab, Zeile 9: die Zeile ist kein gueltiges UTF-8 (Byte 0x80 an Stelle 13)"},
      {"a row far down in a large file", rows_text(meta, big, "\n", bad_at(20000)),
       "Types.Fehler: t.tab, Zeile 20008: die Zeile ist kein gueltiges UTF-8 (Byte 0x80 an Stelle 18)"},
      {"a row far down in a large file without META", rows_text("A         ,B l\n", big, "\n", bad_at(20000)),
       "Types.Fehler: t.tab, Zeile 20002: die Zeile ist kein gueltiges UTF-8 (Byte 0x80 an Stelle 18)"},
  };
  for (const auto& c : cases) {
    test_builders::write_file("t.tab", c.text);
    const auto read = [] { return Tab2tbt::tab2tbt_t("t.tab", "", false); };
    EXPECT_EQ(outcome(read), c.failure) << c.what;
    EXPECT_EQ(outcome([&] { return test_builders::general_way(read); }), c.failure) << c.what;
  }
  Trace::flush();
}
