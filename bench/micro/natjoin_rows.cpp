// The join of two table files as a run would make it with the one-pass
// join of rows: both files read as the loader of a run reads them, joined
// by Gibplus::join_rows_t (or the join operator when that declines), the
// joined rows counted. Prints the milliseconds of the reads and of the
// join, the peak memory of the process, and what the reads peaked at and
// left held.
//
//   natjoin_rows DIR A.tab B.tab [operator]
//
// With "operator" the join operator itself joins (as `A.tab join B.tab`
// does today), for a comparison in the same process shape.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/tab_oper/joinop.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/util/base/exn.hpp"
#include "expression/expression.hpp"
#include "join/gibplus.hpp"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

long peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// The memory the process holds now (resident).
long now_mb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: natjoin_rows DIR A.tab B.tab [operator]\n");
    return 2;
  }
  const bool by_operator = argc > 4 && std::strcmp(argv[4], "operator") == 0;
  try {
    const auto t0 = std::chrono::steady_clock::now();
    const Types::Tabment a = Expression::load_file_by_name(argv[2]);
    const Types::Tabment b = Expression::load_file_by_name(argv[3]);
    const double read_ms = ms_since(t0);
    const long read_peak = peak_mb();
    const long read_now = now_mb();
    const auto t1 = std::chrono::steady_clock::now();
    std::optional<Types::Tabment> j;
    if (!by_operator) j = Gibplus::join_rows_t(a, b);
    const bool one_pass = j.has_value();
    if (!j) {
      Tab_oper::oper_ctx ctx;
      j = Tab_oper::join_t(ctx, a, b);
    }
    const double join_ms = ms_since(t1);
    std::printf("%lld rows joined (%s): read %.0f ms, join %.0f ms, peak %ld MB (read: peak %ld MB, held %ld MB)\n",
                static_cast<long long>(Cmp_tab::tabc_len(j->coll_contents())),
                one_pass ? "one pass" : "operator", read_ms, join_ms, peak_mb(), read_peak, read_now);
    std::fflush(stdout);
    _exit(0);  // as velk-run: the tables are not freed
  } catch (const Velk::Exn& e) {
    std::fprintf(stderr, "%s: %s\n", e.identity(), e.what());
    return 1;
  }
}
