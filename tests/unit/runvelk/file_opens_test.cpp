// A file read for the statement after it is opened once, also where the
// statement's fast way gives up while the rows come or when they are done:
// the rows read are read again from the file open, never from a file
// opened anew, and the answer (or the failure and its line) is the general
// way's. The opens are counted by the kernel (inotify), not by the reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runvelk/runvelk.hpp"
#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "table_text.hpp"
#include "open_counter.hpp"
#include "wired_suite.hpp"

namespace {

using runvelk_test::table;

class File_opens : public runvelk_test::Wired_suite {};

// The answer of the program and how often it opened the file t.tab.
struct counted {
  std::string answer;
  int opens = 0;
};

counted run_counting_opens(const std::string& program) {
  counted c;
  c.opens = runvelk_test::opens_while("t.tab", [&] { c.answer = Runvelk::run_string("tab", 100, "no", program); });
  if (c.opens < 0) ADD_FAILURE() << "inotify";
  return c;
}

// Rows (K, V) with keys k0..k6 and integer values, one row changed by
// change (its number and its cells).
std::vector<std::vector<std::string>> rows(int n, int changed = -1, std::vector<std::string> change = {}) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < n; ++i)
    out.push_back(i == changed ? change : std::vector<std::string>{"k" + std::to_string(i % 7), std::to_string(i)});
  return out;
}

const std::vector<std::string> kv{"K", "V"};
const std::string words_and_integers = "K ! WORT\nV ! ZAHL\n";
const std::string words_and_decimals = "K ! WORT\nV ! PZAHL\n";
const std::string texts_and_integers = "K ! TEXT\nV ! ZAHL\n";

TEST_F(File_opens, OnceWhereTheFastWayGivesUp) {
  const struct {
    const char* what;
    std::string text;
    const char* program;
  } cases[] = {
      // A row of another form while the rows come: a decimal to sum.
      {"sum of a decimal", table("", kv, "l", rows(50, 30, {"k1", "1.5"})), "t.tab\ngib (K, V) m V := V ! ++\n"},
      {"sums of decimals, in pieces", table("K,V l", kv, "l", rows(30000), words_and_decimals),
       "t.tab\ngib (K, V) m V := V ! ++\n"},
      // Keys of two kinds, found when the rows are done.
      {"keys of two kinds", table("", kv, "l", rows(50, 40, {"5", "2"})), "t.tab\ngib (K, V) m V := V ! ++\n"},
      // Keys equal but for case, found when the rows are done.
      {"keys equal but not identical, in pieces", table("K,V l", kv, "l", rows(30000, 100, {"K1", "2"}),
                                                        texts_and_integers),
       "t.tab\ngib (K, V) m V := V ! ++\n"},
      // A failure of the reading after the rows a selection dropped.
      {"a cell that does not read", table("K,V l", kv, "l", rows(50, 45, {"k1", "y"}), words_and_integers),
       "t.tab\nsel V < 3\n"},
      {"a cell that does not read, in pieces", table("K,V l", kv, "l", rows(30000, 29990, {"k1", "y"}),
                                                      words_and_integers),
       "t.tab\ngib (K, V) m V := V ! ++\n"},
      {"rows kept", table("K,V l", kv, "l", rows(50), words_and_integers), "t.tab\nsel V < 3\n"},
  };
  for (const auto& c : cases) {
    const test_builders::Scratch_dir tmp;
    test_builders::write_file("t.tab", c.text);
    const counted fast = run_counting_opens(c.program);
    const counted general = test_builders::general_way([&] { return run_counting_opens(c.program); });
    EXPECT_EQ(fast.answer, general.answer) << c.what;
    EXPECT_EQ(fast.opens, 1) << c.what;
    EXPECT_EQ(general.opens, 1) << c.what;
  }
}

// A harmless statement between the read and the statement after it leaves
// the answer as it is, also over a file whose rows do not all read: the
// failure and its line are the reading's.
TEST_F(File_opens, AHarmlessStatementBetweenChangesNothing) {
  const std::string broken = table("K,V l", kv, "l", rows(60, 50, {"k1", "z"}), words_and_integers);
  const std::string plain = table("", kv, "l", rows(60, 50, {"k1", "2.5"}));
  for (const std::string& text : {broken, plain}) {
    const test_builders::Scratch_dir tmp;
    test_builders::write_file("t.tab", text);
    for (const std::string next : {"sel V < 3\n", "gib (K, V) m V := V ! ++\n", "gib (K, N) m N := V ! ++1\n"}) {
      const std::string direct = Runvelk::run_string("tab", 100, "no", "t.tab\n" + next);
      const std::string between = Runvelk::run_string("tab", 100, "no", "t.tab\n$ X := 1\n" + next);
      EXPECT_EQ(direct, between) << next << text.substr(0, 40);
      EXPECT_EQ(direct, test_builders::general_way([&] {
                  return Runvelk::run_string("tab", 100, "no", "t.tab\n" + next);
                })) << next;
    }
  }
}

}  // namespace
