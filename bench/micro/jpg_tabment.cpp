// A JPEG picture as a Tabment: the time of reading FILE into its Tabment
// (the decode; the list makes its elements on first use), and then of
// making its elements, wall and processor (user and system, which a loaded
// machine changes less), the peak resident memory before and after, and
// the peak per pixel.
//
//   jpg_tabment FILE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The processor time of the process so far (user and system), in ms.
double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return 1000.0 * static_cast<double>(t.tv_sec) + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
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
    const double c0 = cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    const Types::Tabment t = Jpg::jpg2tbt(argv[1], bytes);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpu_ms() - c0;
    const double pixels = static_cast<double>(t.coll_contents().list_count() - 1);
    std::printf("Tabment of %s: %.0f ms (processor %.0f ms); peak memory %ld KB (%ld KB before), %.0f bytes per pixel\n",
                argv[1], ms, cpu, peak_kb(), before, 1024.0 * static_cast<double>(peak_kb()) / pixels);
    // Then its elements, which the list makes when they are first read.
    const double c1 = cpu_ms();
    const auto t1 = std::chrono::steady_clock::now();
    const std::size_t made = t.coll_contents().list().elems.size();
    const double ms1 = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
    std::printf("its %zu elements: %.0f ms (processor %.0f ms); peak memory %ld KB, %.0f bytes per pixel\n", made, ms1,
                cpu_ms() - c1, peak_kb(), 1024.0 * static_cast<double>(peak_kb()) / pixels);
    // Ends without freeing the Tabment, as a run of velk-run does, so that
    // a profile of this tool shows the reading alone.
    std::fflush(stdout);
    std::_Exit(0);
  } catch (const Velk::Exn& e) {
    std::fprintf(stderr, "%s: %s\n", e.identity(), e.what());
    return 1;
  }
  return 0;
}
