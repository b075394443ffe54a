// Answers larger than the memory an answer keeps: the sink's text read back,
// copied out and searched across its file and its buffer; every output form
// written into a sink that goes on into its file equals the form's text made
// in memory; and a failure or stop while a large answer is written answers
// with the failure alone and leaves no temporary file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/util.hpp"
#include "html/htmlprint.hpp"
#include "io/answer.hpp"
#include "io/ocsv.hpp"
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
  std::filesystem::path dir;
  Scratch() {
    std::string t = (std::filesystem::temp_directory_path() / "velk-answer-test-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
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

  // A whole text taken by an empty sink stays as it is, in memory, whatever
  // its size; what comes after it goes on into the file.
  Answer::sink whole(1000);
  whole.take(std::string(5000, 'x'));
  EXPECT_FALSE(whole.in_file());
  EXPECT_TRUE(whole.large() == false && whole.size() == 5000);
  whole.append("yz");
  EXPECT_TRUE(whole.in_file());
  EXPECT_EQ(std::move(whole).text(), std::string(5000, 'x') + "yz");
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
      // The pages go on into the file; the other forms hand over their
      // text whole, which the sink takes as it is.
      const std::string f = form;
      EXPECT_EQ(out.in_file(), f == "html" || f == "bild" || f == "web") << form;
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
  const Tabment t = rows(150000);
  const Runvelk::files_map files{{"big.tab", t}};

  // The temp directory cannot take the answer: the run answers with the
  // failure, whatever the writer had written.
  {
    const Temp_dir_set tmp((scratch.dir / "missing").string());
    Answer::sink out(4096);
    on_worker_stack([&] {
      Velk_lexer::lexbuf b("big.tab\n");
      Runvelk::run_lexbuf_to(out, files, "html", 100, "no", b);
    });
    EXPECT_FALSE(out.in_file());
    EXPECT_EQ(out.memory_text().rfind("VelkFehler: \"Ausgabefehler2: the answer cannot be kept in the temp directory ", 0),
              0u)
        << out.memory_text();
  }

  // The client goes away while the page is written into its file: the
  // answer is the stop's text, as the server gives it, and the file is gone.
  const Temp_dir_set tmp(scratch.dir.string());
  Answer::sink out(4096);
  on_worker_stack([&] {
    const Run_limits::Scope run(Run_limits::configured(), [&out] { return out.in_file(); });
    try {
      Velk_lexer::lexbuf b("big.tab\n");
      Runvelk::run_lexbuf_to(out, files, "html", 100, "no", b);
      Runvelk::answer_stop(out);
    } catch (const Run_limits::Stopped& x) {
      out.clear();
      out.append("* [" + std::string(x.what()) + "]\n");
    }
  });
  EXPECT_EQ(out.memory_text(), "* [run stopped: the client has closed the connection]\n");
  EXPECT_EQ(scratch.files_left(), 0);
}

}  // namespace
