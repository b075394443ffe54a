// Parsing long programs: the time per line must stay the same as programs
// grow (one pass over the tokens, no rescanning), for a mix of the common
// statement forms, and for one long block.
#include <benchmark/benchmark.h>

#include <string>

#include "parser/velk_parser.hpp"

namespace {

// n lines cycling through extensions, selections, restructurings, operator
// chains, comments and value tables.
std::string program(int64_t n) {
  static const char* const lines[] = {
      "PREIS := MENGE * 2.5 + 1 at POSTEN",
      "sel PREIS > 100 & MENGE < 1'000",
      "gib LAND m  STADT = NAME, EINW",
      "A, B := 1, 2 next preds + 1 at X",
      "# a comment line",
      "X := [1 2 3] +coll {4 5} abs",
      "\"ein Text\" ++text",
      "Y := begin\n    Z ++\n    Z max\nend",
      "$V := A ~ if C ! 2m3",
  };
  std::string p;
  for (int64_t i = 0; i < n; ++i) {
    p += lines[i % (sizeof lines / sizeof lines[0])];
    p += '\n';
  }
  return p;
}

void BM_parse_program(benchmark::State& state) {
  const std::string p = program(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Velk_parser::parse_string(p));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_parse_program)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

void BM_parse_block(benchmark::State& state) {
  std::string p = "X := begin\n";
  for (int64_t i = 0; i < state.range(0); ++i) p += "    A := B + " + std::to_string(i) + "\n";
  p += "end\n";
  for (auto _ : state) benchmark::DoNotOptimize(Velk_parser::parse_string(p));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_parse_block)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

}  // namespace
