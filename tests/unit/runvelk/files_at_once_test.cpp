// Two files that an operator takes, read side by side, give what reading the
// second and then the first gives: the answer, the failure (the second
// file's where both fail), the console text in its order, and the files
// read from the run's working directory. Small files, a file named twice and
// a run whose budget has no room for both reads are read one after the
// other.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_files.hpp"
#include "expression/files_at_once.hpp"
#include "runvelk/runvelk.hpp"
#include "wired_suite.hpp"

namespace {

using test_builders::Scratch_dir;
using test_builders::write_file;

class Files_at_once : public runvelk_test::Wired_suite {};

const char* const meta = "<META!\nTABMENT ! ID, TAG m\nID ! ZAHL\nTAG ! WORT\n!META>\n";

// A .tab text of n rows (ID, TAG) whose IDs repeat every `mod` rows (about
// 280 KiB for 30,000 rows); the row at `bad` (counted from 0) has a word
// for its ID.
std::string rows(int n, int mod, const std::string& sym, bool typed, int bad = -1) {
  std::string s = std::string(typed ? meta : "") + "ID        ,TAG " + sym + "\n\n";
  for (int i = 0; i < n; ++i) {
    std::string id = i == bad ? "zwei" : std::to_string(static_cast<int64_t>(i) * 7919 % mod);
    id.resize(11, ' ');
    s += id + "t" + std::to_string(i % 97) + "\n";
  }
  return s;
}

// An .hsq text of n rows under the given scheme line.
std::string hsq(int n, const std::string& scheme, const std::string& word) {
  std::string s = scheme + "\n";
  for (int i = 0; i < n; ++i) s += std::to_string(i) + " " + word + std::to_string(i % 89) + "\n";
  return s;
}

struct answer {
  std::string text;
  std::string console;
};

answer run(const std::string& program) {
  Trace::flush();
  testing::internal::CaptureStdout();
  std::string text = Runvelk::run_string("tab", 100, "no", program);
  Trace::flush();
  return {std::move(text), testing::internal::GetCapturedStdout()};
}

// The program's answer and console text with the way on, which it must
// take (or not), against the same with the way off.
void same_both_ways(const std::string& program, bool taken) {
  const uint64_t before = Expression::file_pairs_read_at_once();
  const answer fast = run(program);
  EXPECT_EQ(Expression::file_pairs_read_at_once() - before, taken ? 1u : 0u) << program;
  answer general;
  {
    const Fast_ways::switched_off off({Fast_ways::way::files_at_once});
    general = run(program);
  }
  EXPECT_EQ(fast.text, general.text) << program;
  EXPECT_EQ(fast.console, general.console) << program;
}

void write_files() {
  write_file("a.tab", rows(30000, 20000, "m", false));
  write_file("b.tab", rows(30000, 25000, "m", false));
  write_file("ba.tab", rows(30000, 20000, "b", true));
  write_file("bb.tab", rows(30000, 25000, "b", true));
  write_file("c.tab", rows(30000, 20000, "m", true));
  write_file("x.tab", rows(30000, 20000, "m", true, 20000));
  write_file("y.tab", rows(30000, 25000, "m", true, 25000));
  write_file("small.tab", rows(100, 50, "m", true));
  write_file("p.hsq", hsq(30000, "(ID,TAG) m", "t"));
  write_file("q.hsq", hsq(30000, "(NR,NAME) l", "n"));
  std::string csv = "ID,TAG\n", json = "[";
  for (int i = 0; i < 40000; ++i) {
    csv += std::to_string(i % 30000) + ",t" + std::to_string(i % 97) + "\n";
    json += std::string(i == 0 ? "" : ",\n") + R"({"ID": )" + std::to_string(i % 30000) + R"(, "TAG": "t)" +
            std::to_string(i % 97) + "\"}";
  }
  write_file("r.csv", csv);
  write_file("s.json", json + "]\n");
}

TEST_F(Files_at_once, AnswersFailuresAndConsoleAsReadOneAfterTheOther) {
  const Scratch_dir dir;
  write_files();
  struct row {
    std::string program;
    bool taken;
  };
  const std::vector<row> programs{
      {"a.tab +coll b.tab\n++1\n", true},
      {"b.tab +coll a.tab\n", true},
      {"ba.tab +coll bb.tab\n++1\n", true},
      {"gib (ID) m\nba.tab +coll c.tab\n", true},
      {"r.csv +coll s.json\n++1\n", true},
      {"c.tab, r.csv\n", true},
      // Failures: the second operand's where both fail, the file and its line.
      {"c.tab +coll y.tab\n++1\n", true},
      {"x.tab +coll c.tab\n++1\n", true},
      {"x.tab +coll y.tab\n++1\n", true},
      // The console lines of the .hsq reader, the second file's first.
      {"p.hsq, q.hsq\n++1\n", true},
      {"q.hsq +coll p.hsq\n++1\n", true},
      // Read one after the other: a small file, a file named twice, a file
      // read before in the run, a file that is not there.
      {"a.tab +coll small.tab\n++1\n", false},
      {"a.tab +coll a.tab\n++1\n", false},
      {"X := a.tab\na.tab +coll b.tab\n++1\n", false},
      {"a.tab +coll nichtda.tab\n++1\n", false},
  };
  for (const row& r : programs) same_both_ways(r.program, r.taken);
  EXPECT_NE(run("x.tab +coll y.tab\n").text.find("y.tab, Zeile"), std::string::npos);
  EXPECT_NE(run("x.tab +coll c.tab\n").text.find("x.tab, Zeile"), std::string::npos);
  const std::string console = run("p.hsq, q.hsq\n").console;
  const size_t nr = console.find("Inj \"NR\""), id = console.find("Inj \"ID\"");
  ASSERT_NE(nr, std::string::npos);
  ASSERT_NE(id, std::string::npos);
  EXPECT_LT(nr, id);
}

TEST_F(Files_at_once, TheFirstFileIsReadFromTheRunsWorkingDirectory) {
  const Scratch_dir dir;
  write_file("daten/a.tab", rows(30000, 20000, "m", false));
  write_file("daten/b.tab", rows(30000, 25000, "m", false));
  const int fd = ::open("daten", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    // As the server runs a program: in its working directory, under limits.
    const Util::In_dir in(fd);
    const Run_limits::Scope limits;
    same_both_ways("a.tab +coll b.tab\n++1\n", true);
    EXPECT_EQ(run("a.tab +coll b.tab\n++1\n").text, "\n\n53998");
  }
  ::close(fd);
}

TEST_F(Files_at_once, ARunWithoutRoomForBothReadsThemOneAfterTheOther) {
  const Scratch_dir dir;
  write_files();
  const Run_limits::budget before = Run_limits::configured();
  Run_limits::configure({before.time, int64_t{12} << 20});
  {
    const Run_limits::Scope limits;
    same_both_ways("a.tab +coll b.tab\n++1\n", false);
    EXPECT_EQ(run("a.tab +coll b.tab\n++1\n").text, "\n\n53998");
  }
  Run_limits::configure(before);
}

}  // namespace
