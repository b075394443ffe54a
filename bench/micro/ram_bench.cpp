// Inserts into and keyed updates of a registered RAM table, one row per
// call as the statements "insert" and "update" make them. Each benchmark
// runs n calls once (n = 1,000 to 100,000) on a table of (NR, WERT) rows
// held as a set; the counter per_call (seconds per call) stays nearly flat as n grows
// because each call costs O(log n). Run by bench/versus/ram_vs_sqlite.sh too.
//
//   build/bench/ram_bench [--benchmark_filter=...]
//
// The operators write a trace line per call on standard output; the
// figures go to the original standard output, the lines to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/velk_int.hpp"
#include "ram/update.hpp"
#include "ram/update_ops.hpp"

namespace {

using namespace Types;

const scheme row_scheme = Tuple_s({Inj("NR"), Inj("WERT")});

Tabment row(int64_t nr, int64_t wert) {
  return Tuple_t({Tag0("NR", El_tab(Int_v(Velk_int::big_int_of_int(nr)))),
                  Tag0("WERT", El_tab(Int_v(Velk_int::big_int_of_int(wert))))});
}

Tabment one_row(int64_t nr, int64_t wert) { return Coll_t(Set, row_scheme, One_c(row(nr, wert))); }

// Registers zahlen.ram with the rows 0 .. n-1.
void load_rows(int64_t n) {
  ctree t{0, Set, Tab_tree::empty};
  for (int64_t i = 0; i < n; ++i) t = Tab_tree::cadd(row(i, i), std::move(t));
  const Tabment table = Coll_t(Set, row_scheme, n == 1 ? One_c(row(0, 0)) : Tree_c(t));
  Update::load_t(table, Tag0("ZAHLEN", Empty_t));
}

const Tabment name = Tag0("zahlen.ram", Empty_t);

void report(benchmark::State& state, int64_t calls) {
  state.counters["calls"] = static_cast<double>(calls);
  state.counters["per_call"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// n inserts of new rows into a table that starts with one row.
void BM_insert(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    Update::init();
    load_rows(1);
    state.ResumeTiming();
    for (int64_t i = 1; i <= n; ++i) Update::insert_t(one_row(i, i), name);
  }
  report(state, n);
}

// n keyed updates, one per stored row, of a table of n rows.
void BM_update(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    Update::init();
    load_rows(n);
    state.ResumeTiming();
    for (int64_t i = 0; i < n; ++i) Update::update_t(one_row(i, i + 1), name);
  }
  report(state, n);
}

BENCHMARK(BM_insert)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_update)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Velk_int::init();
  const int keep = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  if (keep < 0 || null < 0 || ::dup2(null, 1) < 0) return 1;
  std::ofstream out("/proc/self/fd/" + std::to_string(keep));
  benchmark::ConsoleReporter console(benchmark::ConsoleReporter::OO_Tabular);
  console.SetOutputStream(&out);
  console.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&console);
  return 0;
}
