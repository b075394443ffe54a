// Answers larger than the memory an answer keeps: the sink's text read back,
// copied out and searched across its file and its buffer; every output form
// goes on into the file and equals the form's text made in memory; and a failure or stop while a large answer is written answers
// with the failure alone and leaves no temporary file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/util.hpp"
#include "html/htmlprint.hpp"
#include "io/answer.hpp"
#include "io/csv/ocsv.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"
#include "wired_suite.hpp"

namespace {

using Types::Tabment;
using test_builders::on_worker_stack;

class Answers : public runvelk_test::Wired_suite {};

// Sets TMPDIR for the lifetime of the object.
struct Temp_dir_set {
  std::string saved;
  bool had;
  explicit Temp_dir_set(const std::string& dir) : had(std::getenv("TMPDIR") != nullptr) {
    if (had) saved = std::getenv("TMPDIR");
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~Temp_dir_set() {
    if (had) {
      ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
};

// A fresh directory, removed with the object.
struct Scratch {
  const test_builders::Scratch_dir folder{false, "velk-answer-test"};
  const std::filesystem::path dir = folder.path();
  // Files of the directory, and descriptors of this process that lead into
  // it (an unnamed temporary file shows there as the directory's path).
  int files_left() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string to = std::filesystem::read_symlink(e.path(), ec).string();
      if (!ec && to.rfind(dir.string(), 0) == 0) ++n;
    }
    return n;
  }
};

// A table of n rows: an integer, a word and a decimal, as a CSV file gives it.
Tabment rows(int n) {
  std::string csv = "a;b;c\n";
  std::mt19937 r(7);
  for (int i = 0; i < n; ++i)
    csv += std::to_string(r() % 1000) + ";w<" + std::to_string(r() % 50) + ">&;" + std::to_string(r() % 100) + ",5\n";
  return Ocsv::tabment_of_csv1(csv);
}

TEST(Answer_sink, TextReadAndSearchedAcrossFileAndBuffer) {
  // Pieces of every size against a plain text: small ones collect in the
  // buffer, large ones go past it, in memory and after the sink went on
  // into its file.
  Answer::sink s(1000);
  std::string model;
  std::mt19937 r(3);
  for (int i = 0; i < 400; ++i) {
    const size_t n = r() % 7 == 0 ? 3000 + r() % 5000 : r() % 40;
    const std::string piece(n, static_cast<char>('a' + r() % 26));
    if (i % 5 == 0) {
      s.push_back('>');
      model.push_back('>');
    }
    s.append(piece);
    model += piece;
  }
  ASSERT_TRUE(s.in_file());
  EXPECT_EQ(s.size(), model.size());
  for (const size_t pos : {size_t{0}, size_t{999}, model.size() / 2, model.size() - 3})
    EXPECT_EQ(s.read(pos, 5000), model.substr(pos, 5000)) << pos;
  EXPECT_EQ(s.rfind('>'), model.rfind('>'));
  EXPECT_EQ(s.rfind('#'), std::string::npos);
  s.finish();

  FILE* f = std::tmpfile();
  ASSERT_TRUE(s.copy_to(fileno(f)));
  std::string copied(model.size(), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(copied.data(), 1, copied.size(), f), model.size());
  std::fclose(f);
  EXPECT_EQ(copied, model);
  EXPECT_EQ(std::move(s).text(), model);

  // A whole text that the sink keeps in memory is taken over as it is; a
  // larger one goes into the file at once, behind what was written, and
  // so does what comes after it.
  Answer::sink small(1000);
  small.take(std::string(1000, 'x'));
  EXPECT_FALSE(small.in_file());
  EXPECT_EQ(small.memory_text(), std::string(1000, 'x'));
  Answer::sink whole(1000);
  whole.append("<");
  whole.take(std::string(5000, 'x'));
  EXPECT_TRUE(whole.in_file());
  whole.append("yz");
  EXPECT_EQ(std::move(whole).text(), "<" + std::string(5000, 'x') + "yz");
}

TEST_F(Answers, FormsWrittenIntoAFileEqualTheirTextInMemory) {
  const Tabment t = rows(3000);
  for (const char* form : {"html", "bild", "web", "xml", "csv", "tab", "hsq", "json", "ment", "edit"}) {
    for (const char* meta : {"no", "both"}) {
      std::string in_memory;
      Answer::sink out(4096);
      on_worker_stack([&] {
        in_memory = Runvelk::print_tbt(form, 100, meta, t);
        Runvelk::print_tbt_to(out, form, 100, meta, t);
      });
      // Every form's answer larger than the sink's memory is in its file,
      // the pages written row by row, the other forms' texts handed over
      // whole.
      const std::string f = form;
      EXPECT_EQ(out.in_file(), in_memory.size() > 4096) << form << " " << meta;
      EXPECT_EQ(std::move(out).text(), in_memory) << form << " " << meta;
      // The pages written row by row are those that the page writers give
      // as one text.
      if (f == "html") {
        EXPECT_EQ(in_memory, Htmlprint::html_of_tabment(meta, t, Scheme_util::dtd_t(t))) << meta;
      } else if (f == "web") {
        EXPECT_EQ(in_memory, Htmlprint::web_of_tabment(meta, t, Scheme_util::dtd_t(t))) << meta;
      }
    }
  }
}

TEST_F(Answers, FailureOrStopWhileALargeAnswerIsWrittenAnswersAloneAndLeavesNoFile) {
  const Scratch scratch;
  // Rows enough that the page is still being written when the client is
  // next asked after its file appears (it is asked at most every 100 ms).
  const Tabment t = rows(400000);
  const Runvelk::files_map files{{"big.tab", t}};

  // The temp directory cannot take the answer: the run answers with the
  // failure, whatever the writer had written.
  {
    const Temp_dir_set tmp((scratch.dir / "missing").string());
    Runvelk::run_answer r;
    on_worker_stack([&] {
      Velk_lexer::lexbuf b("big.tab\n");
      r = Runvelk::run_lexbuf_to(Answer::sink(4096), files, "html", 100, "no", b);
    });
    const Answer::sink& out = r.answer;
    EXPECT_EQ(r.kind, Runvelk::answer_kind::failure);
    EXPECT_FALSE(out.in_file());
    EXPECT_EQ(out.memory_text().rfind("VelkFehler: \"Ausgabefehler2: the answer cannot be kept in the temp directory ", 0),
              0u)
        << out.memory_text();
  }

  // The client goes away while the page is written into its file: the
  // answer is the stop's text, as the server gives it, and the file is gone.
  const Temp_dir_set tmp(scratch.dir.string());
  Runvelk::run_answer r;
  on_worker_stack([&] {
    // The client is gone once the answer has gone on into its file (the
    // only file of the scratch folder).
    const Run_limits::Scope run(Run_limits::configured(), [&scratch] { return scratch.files_left() > 0; });
    Velk_lexer::lexbuf b("big.tab\n");
    r = Runvelk::run_lexbuf_to(Answer::sink(4096), files, "html", 100, "no", b);
  });
  EXPECT_EQ(r.kind, Runvelk::answer_kind::stopped);
  EXPECT_EQ(r.answer.memory_text(), "* [run stopped: the client has closed the connection]\n");
  EXPECT_EQ(scratch.files_left(), 0);
}

}  // namespace
