// A scratch folder of a test's own: made by mkdtemp under the system's
// temporary directory, so that tests running side by side (ctest -j) never
// share one, and removed with everything in it when the helper ends.
// Entered, it is the process's current directory for the helper's lifetime
// and the directory before comes back at its end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace test_builders {

class Scratch_dir {
 public:
  explicit Scratch_dir(bool enter = true, const std::string& prefix = "velk-test") {
    std::string t = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(t.data()) == nullptr)
      throw std::filesystem::filesystem_error("mkdtemp", t, std::error_code(errno, std::generic_category()));
    dir_ = std::filesystem::canonical(t);
    if (enter) {
      home_ = std::filesystem::current_path();
      std::filesystem::current_path(dir_);
    }
  }
  ~Scratch_dir() {
    std::error_code ec;
    if (home_) std::filesystem::current_path(*home_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  Scratch_dir(const Scratch_dir&) = delete;
  Scratch_dir& operator=(const Scratch_dir&) = delete;

  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::optional<std::filesystem::path> home_;
};

// Writes the file byte for byte (a relative name below the current
// directory), with the folders on its way.
inline void write_file(const std::filesystem::path& name, const std::string& content) {
  if (name.has_parent_path()) std::filesystem::create_directories(name.parent_path());
  std::ofstream(name, std::ios::binary) << content;
}

// A fixture whose every test runs in a fresh scratch folder (dir_) that is
// the current directory while the test runs.
class In_scratch_dir : public testing::Test {
 protected:
  explicit In_scratch_dir(std::string prefix = "velk-test") : prefix_(std::move(prefix)) {}
  void SetUp() override {
    scratch_.emplace(true, prefix_);
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }
  static void write(const std::filesystem::path& name, const std::string& content) { write_file(name, content); }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
  std::optional<Scratch_dir> scratch_;
};

}  // namespace test_builders
