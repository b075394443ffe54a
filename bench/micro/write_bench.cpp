// Writes one table file of the current directory in the answer forms a run
// gives it (Runvelk::print_tbt_to, into an answer sink as the server and
// velk-run keep it: a large answer goes on into its temporary file), several
// times over, and prints per form the seconds of the first and the median
// writing and the output rate. The table is read once, the way a program
// names it; the writers run on a worker-sized stack with the server's
// allocator settings.
//
//   write_bench FILE RUNS META FORM...     (e.g. write_bench big.tab 5 both tab csv)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "core/util/worker_stack.hpp"
#include "expression/expression.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"

namespace {

struct job {
  std::string name;
  int runs = 3;
  std::string meta;
  std::vector<std::string> forms;
  std::string failure;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(job& j) {
  try {
    const auto start = std::chrono::steady_clock::now();
    const Types::Tabment t = Expression::load_file_by_name(j.name);
    std::printf("read %s: %.3f s\n", j.name.c_str(), seconds_since(start));
    for (const std::string& form : j.forms) {
      std::vector<double> times;
      size_t bytes = 0;
      for (int r = 0; r < j.runs; ++r) {
        const auto s = std::chrono::steady_clock::now();
        Answer::sink out;
        Runvelk::print_tbt_to(out, form, 100, j.meta, t);
        times.push_back(seconds_since(s));
        bytes = out.size();
      }
      const double first = times.front();
      std::sort(times.begin(), times.end());
      const double median = times[times.size() / 2];
      std::printf("%-8s %10zu bytes  first %.3f s  median %.3f s  %.1f MB/s\n", form.c_str(), bytes, first,
                  median, static_cast<double>(bytes) / 1e6 / median);
    }
  } catch (const std::exception& e) {
    j.failure = e.what();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: write_bench FILE RUNS META FORM...\n");
    return 2;
  }
  Util::init();
  Velk_int::init();
  Startup::wire();
  Runvelk::init();
  job j;
  j.name = argv[1];
  j.runs = std::max(1, std::atoi(argv[2]));
  j.meta = argv[3];
  for (int k = 4; k < argc; ++k) j.forms.emplace_back(argv[k]);
  try {
    Util::on_worker_stack([&j] { run(j); });
  } catch (const std::runtime_error&) {
    return 2;
  }
  if (!j.failure.empty()) {
    std::fprintf(stderr, "write_bench: %s\n", j.failure.c_str());
    return 1;
  }
  return 0;
}
