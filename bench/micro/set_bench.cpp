// Building a Set of a million integer Tabments by insertion, and walking it.
// Goals: built in under 2 seconds, held in at most 160 bytes per element
// (peak resident size, counted by BM_SetMemory).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"

namespace {

constexpr int64_t million = 1000000;

// The numbers 0 .. n-1 in a fixed shuffled order.
std::vector<int64_t> shuffled(int64_t n) {
  std::vector<int64_t> v(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
  std::mt19937_64 rng(42);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

Types::tabc build_set(const std::vector<int64_t>& keys) {
  Types_util::cont b = Types_util::cont_new(Types::Set);
  for (const int64_t k : keys) {
    b = Types_util::cont_add_one(std::move(b), Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(k))));
  }
  return Types_util::cont_to_tabcont(std::move(b));
}

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_SetBuildShuffled(benchmark::State& state) {
  const std::vector<int64_t> keys = shuffled(state.range(0));
  for (auto _ : state) {
    Types::tabc s = build_set(keys);
    benchmark::DoNotOptimize(s);
    state.PauseTiming();  // freeing the set is not part of building it
    s = Types::Empty_c;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SetBuildAscending(benchmark::State& state) {
  std::vector<int64_t> keys(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int64_t>(i);
  for (auto _ : state) {
    Types::tabc s = build_set(keys);
    benchmark::DoNotOptimize(s);
    state.PauseTiming();  // freeing the set is not part of building it
    s = Types::Empty_c;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SetIterate(benchmark::State& state) {
  const Types::tabc s = build_set(shuffled(state.range(0)));
  for (auto _ : state) {
    int64_t n = 0;
    Types_util::tabc_iter([&n](const Types::Tabment& x) { n += x.kind() == Types::tbt_kind::El_tab; }, s);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Peak resident size grown by holding one Set; run first, in a fresh process
// the figure is the Set's own footprint (elements, nodes and allocator slack).
void BM_SetMemory(benchmark::State& state) {
  const std::vector<int64_t> keys = shuffled(state.range(0));
  const long before = peak_rss_kib();
  Types::tabc s;
  for (auto _ : state) {
    s = build_set(keys);
    benchmark::DoNotOptimize(s);
  }
  const long after = peak_rss_kib();
  state.counters["bytes_per_elem"] =
      static_cast<double>(after - before) * 1024.0 / static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_SetMemory)->Arg(million)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetBuildShuffled)->Arg(million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetBuildAscending)->Arg(million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetIterate)->Arg(million)->Unit(benchmark::kMillisecond);
