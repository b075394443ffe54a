// Benchmark of fused aggregates over generated sequences: the sum over a
// range of ten million integers runs in one pass without building the
// sequence. The counter peak_rss_kb is the process's peak resident size
// (getrusage) after the run; it stays flat from one million to ten million
// elements because no element is kept.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <optional>
#include <string>

#include "core/syntax/env.hpp"
#include "expression/fused.hpp"
#include "parser/velk_parser.hpp"

namespace {

using namespace Types;
using namespace Syntax;

ex expr_of(const std::string& program) {
  const tree_com block = Velk_parser::parse_string(program + "\n");
  return block.as<tc_block_r>().body.back().as<tc_ex_r>().expr;
}

double peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss);
}

void run_fused(benchmark::State& state, const std::string& program) {
  const ex x = expr_of(program);
  const env e;
  for (auto _ : state) {
    const std::optional<Tabment> v = Expression::fused_aggregate(e, x);
    if (!v) state.SkipWithError("not fused");
    benchmark::DoNotOptimize(v);
  }
  state.counters["peak_rss_kb"] = peak_rss_kb();
}

void BM_sum_range_1e6(benchmark::State& s) { run_fused(s, "1 .. 1000000 ++"); }
void BM_sum_range_1e7(benchmark::State& s) { run_fused(s, "1 .. 10000000 ++"); }
void BM_sum_chain_1e7(benchmark::State& s) { run_fused(s, "1 .. 10000000 * 2 - 1 ++"); }
void BM_max_float_1e7(benchmark::State& s) { run_fused(s, "1.0 .. 10000000.0 sqrt max"); }

}  // namespace

BENCHMARK(BM_sum_range_1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sum_range_1e7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sum_chain_1e7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_max_float_1e7)->Unit(benchmark::kMillisecond);
