// Column extension over a table built in memory, as the runner runs it (the
// reading of a file is left out): a computed column added to every row, and
// gib statements whose aggregates need computed columns. Rows are tuples
// A, B, C of tagged values in a set: A the row number, B one of 1000 texts,
// C the row number modulo the number of keys (the second argument).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/runvelk.hpp"

namespace {

using namespace Types;
using namespace Syntax;

Tabment num(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

Tabment table(int64_t n, int64_t keys) {
  std::vector<Tabment> l;
  l.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    l.push_back(
        Tuple_t({Tag0("A", num(i)), Tag0("B", El_tab(Stringi_v("name" + std::to_string(i % 1000)))),
                 Tag0("C", num(i % keys))}));
  const scheme row = Tuple_s({Inj("A"), Inj("B"), Inj("C")});
  return Coll_t(Set, row, Tree_c(Tab_tree::list_to_ctree(l, Set)));
}

const Tabment& cached_table(int64_t n, int64_t keys) {
  static int64_t rows = -1;
  static int64_t k = -1;
  static Tabment t;
  if (rows != n || k != keys) {
    t = Tabment();
    t = table(n, keys);
    rows = n;
    k = keys;
  }
  return t;
}

void run_statement(benchmark::State& st, const std::string& program) {
  const int64_t n = st.range(0);
  const Tabment& t = cached_table(n, st.range(1));
  const tree_com s = Velk_parser::parse_string(program + "\n");
  for (auto _ : st) {
    const env e = Runvelk::toplevel_env(std::nullopt, t);
    Runvelk::trace_list tl;
    const Tabment r = Runvelk::run(false, tl, e, s, t, std::nullopt).second;
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * n);
}

// A computed column in every row.
void BM_ExtendColumn(benchmark::State& st) { run_statement(st, "X := A + C"); }
// The same at a given position.
void BM_ExtendColumnAt(benchmark::State& st) { run_statement(st, "X := A + C at A"); }
// Count and average per key.
void BM_GibCntAvg(benchmark::State& st) {
  run_statement(st, "gib (C, N, D) m N := C ! ++1 D := A ! ++:");
}
// The grouping alone, for comparison: the sum of a column per key.
void BM_GibSum(benchmark::State& st) { run_statement(st, "gib (C, A) m A := A ! ++"); }

void sizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(3);
  for (int64_t n : {50000, 250000, 500000, 1000000}) b->Args({n, 100});
}

}  // namespace

BENCHMARK(BM_ExtendColumn)->Apply(sizes);
BENCHMARK(BM_ExtendColumnAt)->Apply(sizes);
BENCHMARK(BM_GibCntAvg)->Apply(sizes);
BENCHMARK(BM_GibSum)->Apply(sizes);
