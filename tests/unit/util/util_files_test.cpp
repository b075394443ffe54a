#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/util/util.hpp"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh temporary directory and returns to where it was.
class UtilFiles : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    char tmpl[] = "/tmp/velk_util_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = fs::canonical(tmpl);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  fs::path home_, dir_;
};

TEST_F(UtilFiles, GoworkdirFollowsTheFirstLineOfWorkdirTxt) {
  // No workdir.txt: nothing changes.
  Util::goworkdir();
  EXPECT_EQ(fs::current_path(), dir_);

  // A relative name is entered; the next call finds no workdir.txt there.
  fs::create_directory("data");
  write("workdir.txt", "data\nignored\n");
  Util::goworkdir();
  EXPECT_EQ(fs::current_path(), dir_ / "data");
  Util::goworkdir();
  EXPECT_EQ(fs::current_path(), dir_ / "data");

  // Trailing spaces belong to the name; a CR LF end does not.
  fs::current_path(dir_);
  fs::create_directory("with space  ");
  write("workdir.txt", "with space  \r\n");
  Util::goworkdir();
  EXPECT_EQ(fs::current_path(), dir_ / "with space  ");

  // An absolute name without a line end.
  fs::current_path(dir_);
  write("workdir.txt", (dir_ / "data").string());
  Util::goworkdir();
  EXPECT_EQ(fs::current_path(), dir_ / "data");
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
      {"link.txt", "outside the working directory"}, {"outdir/secret.txt", "outside the working directory"},
      {"../out/secret.txt", "outside the working directory"}, {"zero.tab", "outside the working directory"},
      {"pipe.tab", "not a regular file"},             {"d", "Is a directory"},
      {"missing.tab", "No such file or directory"},
  };
  for (const Case& c : refused) {
    std::string why;
    EXPECT_EQ(Util::open_inside(c.name, &why), -1) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    try {
      Util::read_file_inside(c.name);
      ADD_FAILURE() << c.name;
    } catch (const Velk::Sys_error& e) {
      EXPECT_EQ(e.text().rfind(std::string(c.name) + ": ", 0), 0u) << e.text();
    }
  }

  // Writing: atomically, and never through a link out of the directory.
  EXPECT_EQ(Util::write_file_atomically("d/b.tab", "B"), std::nullopt);
  EXPECT_EQ(Util::read_file_inside("d/b.tab"), "B");
  const auto err = Util::write_file_atomically("outdir/secret.txt", "overwritten");
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->find("outside the working directory"), std::string::npos) << *err;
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
}

TEST_F(UtilFiles, GoworkdirFailures) {
  write("workdir.txt", "");
  EXPECT_THROW(Util::goworkdir(), Velk::End_of_file);
  EXPECT_EQ(fs::current_path(), dir_);

  write("workdir.txt", "missing\n");
  try {
    Util::goworkdir();
    ADD_FAILURE();
  } catch (const Velk::Sys_error& e) {
    EXPECT_NE(e.text().find("chdir"), std::string::npos) << e.text();
    EXPECT_NE(e.text().find("missing"), std::string::npos) << e.text();
  }
  EXPECT_EQ(fs::current_path(), dir_);

  // A NUL inside the name must not cut it short to an existing directory.
  fs::create_directory("data");
  write("workdir.txt", std::string("data\0x\n", 7));
  EXPECT_THROW(Util::goworkdir(), Velk::Sys_error);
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
      {Util::isJpgFile, "x.JPEG", true},   {Util::isJpgFile, "x.jpg", true},    {Util::isJpgFile, "../x.jpg", false},
      {Util::isHtmlFile, "x.htm", true},   {Util::isHtmlFile, "x.HTML", true},  {Util::isHtmlFile, "x.txt", false},
      {Util::isVelkFile, "p.velk", true},  {Util::isiVelkFile, "p.ivelk", true}, {Util::isVelkFile, "p.ivelk", false},
      {Util::isXmlFile, "a.xml", true},    {Util::isMentFile, "a.ment", true},  {Util::isJsonFile, "a.json", true},
      {Util::isTabhFile, "a.tabh", true},  {Util::isJsFile, "a.js", true},      {Util::isCssFile, "a.css", true},
      {Util::isGifFile, "a.gif", true},    {Util::isPngFile, "a.PNG", true},    {Util::isTabsFile, "a.tabs", true},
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
  EXPECT_EQ(refusal.rfind("this filename is not allowed (only .velk, ", 0), 0u) << refusal;
  for (const std::string& suffix : Util::request_suffixes()) {
    EXPECT_NE(refusal.find(" " + suffix), std::string::npos) << suffix;
    EXPECT_TRUE(Util::isSaveFile("a" + suffix)) << suffix;
  }
  EXPECT_TRUE(Util::H::h2("x.b", ".a", ".b"));
  EXPECT_FALSE(Util::H::hs("x.c", {".a", ".b"}));
  EXPECT_TRUE(Util::H::hs("x.B", {".a", ".b"}));
}

}  // namespace
