// A JPEG picture as a Tabment: the time of reading FILE into its Tabment
// (decode and elements) and the peak resident memory before and after.
//
//   jpg_tabment FILE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/util/base/exn.hpp"
#include "io/jpg/jpg.hpp"

namespace {

// The bytes of a file named on the command line, wherever it lies (the
// system's own reading keeps to the working directory).
std::string whole_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw Velk::Sys_error(name + ": cannot be read");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long peak_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: jpg_tabment FILE\n");
    return 2;
  }
  try {
    const std::string bytes = whole_file(argv[1]);
    const long before = peak_kb();
    const auto t0 = std::chrono::steady_clock::now();
    const Types::Tabment t = Jpg::jpg2tbt(argv[1], bytes);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("Tabment of %s: %.0f ms; peak memory %ld KB (%ld KB before)\n", argv[1], ms, peak_kb(), before);
  } catch (const Velk::Exn& e) {
    std::fprintf(stderr, "%s: %s\n", e.identity(), e.what());
    return 1;
  }
  return 0;
}
