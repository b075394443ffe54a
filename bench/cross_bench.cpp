// Benchmark of cross tables.
#include <benchmark/benchmark.h>
BENCHMARK_MAIN();
