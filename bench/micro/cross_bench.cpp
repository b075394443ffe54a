// Cross and total tables of one flat table (Name TEXT, W1 ZAHL, W2 PZAHL) of
// n rows under the aggregates Sum, Cnt, Avg and Max. The aggregate rows take
// each column's values from the table once and share them among the
// aggregates; BM_CellsOneByOne takes them once per cell instead, as a
// measure of what that sharing saves.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/stroke/cross.hpp"
#include "core/stroke/total.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/velk_int.hpp"

namespace {

using namespace Types;

Tabment table(int64_t n) {
  std::mt19937_64 rng(7);
  std::vector<Tabment> l;
  l.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const auto w1 = static_cast<int64_t>(rng() % 1000);
    const double w2 = static_cast<double>(rng() % 100000) / 100.0;
    l.push_back(Tuple_t({Tag0("Name", El_tab(String_v("n" + std::to_string(i % 97)))),
                         Tag0("W1", El_tab(Int_v(Velk_int::big_int_of_int(w1)))), Tag0("W2", El_tab(Float_v(w2)))}));
  }
  return Coll_t(List, Tuple_s({Inj("Name"), Inj("W1"), Inj("W2")}), Types_util::tablist_to_tabcontainer(std::move(l)));
}

const Tabment spec = Coll_t(S1, Tuple_s({Inj("Sum"), Inj("Cnt"), Inj("Avg"), Inj("Max")}), Empty_c);

void BM_Cross(benchmark::State& st) {
  const Tabment t = table(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(Stroke::cross_t(t, spec));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_Cross)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Total(benchmark::State& st) {
  const Tabment t = table(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(Stroke::total_t(t, spec));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_Total)->Arg(100000)->Unit(benchmark::kMillisecond);

// The aggregate cells of the four rows, each cell extracting its column anew.
void BM_CellsOneByOne(benchmark::State& st) {
  const Tabment t = table(st.range(0));
  const dtd d = Scheme_util::dtd_t(t);
  const std::vector<std::string> ops{"Op1_sum", "Op1_cnt", "Op1_avg", "Op1_max"};
  for (auto _ : st)
    for (const std::string& op : ops)
      for (const char* col : {"Name", "W1", "W2"}) benchmark::DoNotOptimize(Stroke::agg1(op, t, Empty_s, d, col));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_CellsOneByOne)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
