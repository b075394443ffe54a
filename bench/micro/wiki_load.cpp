// The wiki corpus's start-up load alone, for bench/versus/wiki_load.sh:
//
//   wiki_load DIR [TABLES]
//
// changes into DIR, initialises the units the load needs and runs the load
// that DIR/wiki.txt names, as the server's start-up does. It prints the
// corpus size, the wall and processor time of the load, the rate, the
// process's peak resident memory and the timing totals of the load's
// steps. With TABLES ("index1", "content1", ...) it builds those tables
// afterwards and prints the time of each.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/tab_oper/oper_init.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/timed_func.hpp"
#include "wiki/wiki.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The resident memory now, in kB.
long resident_kb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peak_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: wiki_load DIR [TABLES...]\n");
    return 2;
  }
  std::uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator("."))
    if (e.is_regular_file() && e.path().extension() == ".txt" && e.path().filename() != "wiki.txt")
      bytes += e.file_size();
  Util::init();
  Velk_int::init();
  Tab_oper::init();
  const double cpu0 = Timed_func::process_time();
  const auto t0 = std::chrono::steady_clock::now();
  Wiki::init();
  const double wall = seconds_since(t0);
  const double cpu = Timed_func::process_time() - cpu0;
  Trace::flush();
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf(
      "corpus %.1f MB, load %.2f s wall, %.2f s cpu, %.1f MB/s, peak memory %.0f MB (%.1fx the "
      "corpus), %.0f MB after\n",
      mb, wall, cpu, mb / wall, static_cast<double>(peak_kb()) / 1024.0,
      static_cast<double>(peak_kb()) * 1024.0 / static_cast<double>(bytes),
      static_cast<double>(resident_kb()) / 1024.0);
  for (const auto& [label, secs] : Util::timed_function_totals())
    std::printf("  %-24s %.2f s\n", label.c_str(), secs);
  for (int i = 2; i < argc; ++i) {
    const auto t = std::chrono::steady_clock::now();
    Wiki::init_ram(std::string(argv[i]) + ".ram");
    std::printf("%s.ram built in %.2f s, peak memory %.0f MB\n", argv[i], seconds_since(t),
                static_cast<double>(peak_kb()) / 1024.0);
  }
  std::printf("%zu messages in error.ram\n", Wiki::wiki_exceptions().size());
  return 0;
}
