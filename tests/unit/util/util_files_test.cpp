#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/util/util_files.hpp"
#include "../scratch_dir.hpp"
#include "../test_builders.hpp"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh temporary directory and returns to where it was.
class UtilFiles : public test_builders::In_scratch_dir {};

// The path of an open directory.
fs::path path_of(const Util::Dir& d) { return fs::read_symlink("/proc/self/fd/" + std::to_string(d.fd())); }

// The working directory of each request comes from the base's workdir.txt,
// resolved against the base every time; the process's directory stays.
TEST_F(UtilFiles, WorkdirOfFollowsTheFirstLineOfWorkdirTxt) {
  const Util::Dir base = Util::open_dir(".");
  // No workdir.txt: the base itself.
  EXPECT_EQ(path_of(Util::workdir_of(base.fd())), dir_);

  // A relative name is taken from the base, also when the directory it
  // names holds a workdir.txt of its own.
  fs::create_directories("data/deeper");
  write("workdir.txt", "data\nignored\n");
  write("data/workdir.txt", "deeper\n");
  EXPECT_EQ(path_of(Util::workdir_of(base.fd())), dir_ / "data");
  EXPECT_EQ(path_of(Util::workdir_of(base.fd())), dir_ / "data");
  EXPECT_EQ(fs::current_path(), dir_);

  // Trailing spaces belong to the name; a CR LF end does not.
  fs::create_directory("with space  ");
  write("workdir.txt", "with space  \r\n");
  EXPECT_EQ(path_of(Util::workdir_of(base.fd())), dir_ / "with space  ");

  // An absolute name without a line end.
  write("workdir.txt", (dir_ / "data").string());
  EXPECT_EQ(path_of(Util::workdir_of(base.fd())), dir_ / "data");

  // Removing the file takes effect with the next request.
  fs::remove("workdir.txt");
  EXPECT_EQ(path_of(Util::workdir_of(base.fd())), dir_);
}

// The file helpers name files relative to the thread's working directory.
TEST_F(UtilFiles, FileHelpersOpenInTheThreadsWorkingDirectory) {
  fs::create_directory("sub");
  write("sub/a.txt", "in sub");
  write("a.txt", "at the top");
  const Util::Dir sub = Util::open_dir("sub");
  {
    const Util::In_dir in(sub.fd());
    EXPECT_EQ(Util::read_file_inside("a.txt"), "in sub");
    struct stat st {};
    EXPECT_TRUE(Util::stat_inside("a.txt", st));
    EXPECT_EQ(st.st_size, 6);
    EXPECT_FALSE(Util::stat_inside("../a.txt", st));
    EXPECT_EQ(Util::write_file_atomically("b.txt", "B"), std::nullopt);
    EXPECT_FALSE(Util::locked());
    write("sub/save_lock.txt", "");
    EXPECT_TRUE(Util::locked());
  }
  EXPECT_FALSE(Util::locked());
  EXPECT_EQ(Util::read_file_inside("a.txt"), "at the top");
  EXPECT_TRUE(fs::exists("sub/b.txt"));
  EXPECT_FALSE(fs::exists("b.txt"));
  std::string data, why;
  EXPECT_FALSE(Util::read_file_inside("missing.txt", data, &why));
  EXPECT_EQ(why, "No such file or directory");
}

// Files named by requests and programs are opened only inside the current
// directory, and only when they are regular files.
TEST_F(UtilFiles, OpenInsideRefusesEscapesAndSpecialFiles) {
  fs::create_directory("sub");
  write("sub/in.tab", "inside");
  fs::create_directory(dir_ / "out");
  write(dir_ / "out" / "secret.txt", "outside");
  fs::create_directory("work");
  fs::current_path("work");
  fs::create_directory("d");
  write("d/a.tab", "A");
  fs::create_symlink("../out/secret.txt", "link.txt");
  fs::create_directory_symlink("../out", "outdir");
  fs::create_symlink("/dev/zero", "zero.tab");
  ASSERT_EQ(::mkfifo("pipe.tab", 0600), 0);

  EXPECT_EQ(Util::read_file_inside("d/a.tab"), "A");
  EXPECT_EQ(Util::read_file_inside("./d/a.tab"), "A");
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case refused[] = {
      {"link.txt", "leads outside the working directory"},
      {"outdir/secret.txt", "leads outside the working directory"},
      {"../out/secret.txt", "leads outside the working directory"},
      {"zero.tab", "leads outside the working directory"},
      {"pipe.tab", "not a regular file"},             {"d", "Is a directory"},
      {"missing.tab", "No such file or directory"},
  };
  for (const Case& c : refused) {
    std::string why;
    EXPECT_EQ(Util::open_inside(c.name, &why), -1) << c.name;
    EXPECT_EQ(why, c.reason) << c.name;
    EXPECT_EQ(test_builders::text_of_failure<Velk::Sys_error>([&] { Util::read_file_inside(c.name); }),
              std::string(c.name) + ": " + why);
  }

  // Writing: atomically, and never through a link out of the directory.
  EXPECT_EQ(Util::write_file_atomically("d/b.tab", "B"), std::nullopt);
  EXPECT_EQ(Util::read_file_inside("d/b.tab"), "B");
  const auto err = Util::write_file_atomically("outdir/secret.txt", "overwritten");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*err, "outdir/secret.txt: leads outside the working directory");
  std::ifstream kept(dir_ / "out" / "secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "outside");
  // A link in place of the target is replaced by the file, not followed.
  EXPECT_EQ(Util::write_file_atomically("link.txt", "new"), std::nullopt);
  EXPECT_FALSE(fs::is_symlink("link.txt"));
  std::ifstream still(dir_ / "out" / "secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), "outside");
}

TEST_F(UtilFiles, StaleSaveFilesAreRemoved) {
  write(".velk-save-abc123", "half");
  write("d.velk-save-x", "kept");
  fs::create_directory(".velk-save-dir");
  EXPECT_EQ(Util::remove_stale_saves("."), 1);
  EXPECT_FALSE(fs::exists(".velk-save-abc123"));
  EXPECT_TRUE(fs::exists("d.velk-save-x"));
  EXPECT_TRUE(fs::exists(".velk-save-dir"));

  // The first save into a subdirectory cleans it too.
  fs::create_directories("sub/deeper");
  write("sub/deeper/.velk-save-k1ll3d", "half");
  EXPECT_EQ(Util::write_file_atomically("sub/deeper/t.tab", "T"), std::nullopt);
  EXPECT_EQ(fs::directory_iterator("sub/deeper")->path().filename(), "t.tab");
  EXPECT_EQ(std::distance(fs::directory_iterator("sub/deeper"), fs::directory_iterator{}), 1);
}

TEST_F(UtilFiles, WorkdirOfFailures) {
  const Util::Dir base = Util::open_dir(".");
  write("workdir.txt", "");
  EXPECT_EQ(test_builders::text_of_failure<Velk::End_of_file>([&] { Util::workdir_of(base.fd()); }), "");

  write("workdir.txt", "missing\n");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Sys_error>([&] { Util::workdir_of(base.fd()); }), "open \"missing\": No such file or directory");

  // A NUL inside the name must not cut it short to an existing directory.
  fs::create_directory("data");
  write("workdir.txt", std::string("data\0x\n", 7));
  EXPECT_EQ(test_builders::text_of_failure<Velk::Sys_error>([&] { Util::workdir_of(base.fd()); }), 
            "open \"data" + std::string(1, '\0') + "x\": No such file or directory");
  // A file is no directory.
  write("workdir.txt", "workdir.txt\n");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Sys_error>([&] { Util::workdir_of(base.fd()); }), "open \"workdir.txt\": Not a directory");
  EXPECT_EQ(fs::current_path(), dir_);
}

TEST_F(UtilFiles, SaveLock) {
  EXPECT_FALSE(Util::locked());
  write("save_lock.txt", "");
  EXPECT_TRUE(Util::locked());
  fs::remove("save_lock.txt");
  EXPECT_FALSE(Util::locked());
}

TEST(UtilFileNames, IsFileOKKeepsNamesInsideTheWorkingDirectory) {
  const std::string good[] = {"data/x.tab", "x.tab", "a..b", "", "...", "a/b/c.velk", "x..", ".hidden"};
  for (const auto& n : good) EXPECT_TRUE(Util::isFileOK(n)) << n;
  const std::string bad[] = {
      "../x.tab", "..\\x.tab", "./x.tab", ".\\x.tab", "/x.tab", "\\x.tab", "C:x.tab", "C:\\x.tab",
      "a/../b",   "a\\..\\b",  "a/..b",   "..",       "a/..",   "a\\b",    "x.tab\\", "/",
      "/etc/passwd", std::string("x.tab\0.txt", 10), std::string("\0", 1),
  };
  for (const auto& n : bad) EXPECT_FALSE(Util::isFileOK(n)) << n;
}

TEST(UtilFileNames, SuffixTests) {
  EXPECT_TRUE(Util::check_suffix_ic("DATA.TAB", ".tab"));
  EXPECT_TRUE(Util::check_suffix_ic("data.tab", ".TAB"));
  EXPECT_FALSE(Util::check_suffix_ic("ab", ".tab"));
  EXPECT_TRUE(Util::check_suffix_ic("anything", ""));
  EXPECT_FALSE(Util::check_suffix_ic("x.t\xc3\x84" "b", ".t\xc3\xa4" "b"));  // only ASCII letters fold

  struct Case {
    bool (*pred)(const std::string&);
    const char* name;
    bool ok;
  };
  const Case cases[] = {
      {Util::isNotRiskFile, "tool.EXE", false}, {Util::isNotRiskFile, "code.ml", false},
      {Util::isNotRiskFile, "../x.html", false}, {Util::isNotRiskFile, "code.mli", true},
      {Util::isNotRiskFile, "x.exe.txt", true},
      // Saving and loading through a request is limited to the system's own
      // file kinds, and never touches the files that steer the server.
      {Util::isSaveFile, "data.tab", true},  {Util::isSaveFile, "sub/P.VELK", true}, {Util::isSaveFile, "x.tabs", true},
      {Util::isSaveFile, "notes.txt", true}, {Util::isSaveFile, "pic.JPG", true},   {Util::isSaveFile, "run.exe", false},
      {Util::isSaveFile, "../data.tab", false}, {Util::isSaveFile, "save_lock.txt", false},
      {Util::isSaveFile, "workdir.txt", false}, {Util::isSaveFile, "WORKDIR.TXT", false},
      {Util::isSaveFile, "sub/Wiki.Txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pred(c.name), c.ok) << c.name;
  // The refusal text of "save" names exactly the suffixes it accepts.
  const std::string refusal = Util::save_refusal_text();
  EXPECT_EQ(refusal, "this filename is not allowed (only .velk, .tab, .tabh, .ment, .xml, .csv, .hsq, .hsqh, .txt, .html, .json, .jpg, .tabs)");
  for (const std::string& suffix : Util::request_suffixes()) {
    EXPECT_NE(refusal.find(" " + suffix), std::string::npos) << suffix;
    EXPECT_TRUE(Util::isSaveFile("a" + suffix)) << suffix;
  }
}

}  // namespace
