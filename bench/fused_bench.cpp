// Benchmark of fused aggregates over generated sequences.
#include <benchmark/benchmark.h>
