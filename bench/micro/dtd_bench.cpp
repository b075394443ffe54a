// The dtd of a set of tagged tuples (one rule per tag name, looked up by
// name), with and without format tags, and the untagging that derives a dtd
// and rebuilds the set. Goal: dtd_t linear in the size of the Tabment.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/velk_int.hpp"

namespace {

using namespace Types;

// A set of n rows p = (id, name, score); every fourth score carries a format tag.
Tabment rows(int64_t n) {
  Types_util::cont b = Types_util::cont_new(Set);
  for (int64_t i = 0; i < n; ++i) {
    Tabment score = Tag0("score", El_tab(Float_v(static_cast<double>(i) * 0.5)));
    if (i % 4 == 0) score = Tag0("score", Tag0("_APO3", El_tab(Float_v(static_cast<double>(i)))));
    const Tabment row = Tag0("p", Tuple_t({Tag0("id", El_tab(Int_v(Velk_int::big_int_of_int(i)))),
                                           Tag0("name", El_tab(String_v("n" + std::to_string(i)))),
                                           std::move(score)}));
    b = Types_util::cont_add_one(std::move(b), row);
  }
  return Coll_t(Set, Inj("p"), Types_util::cont_to_tabcont(std::move(b)));
}

void BM_DtdOfSet(benchmark::State& state) {
  const Tabment t = rows(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Scheme_util::dtd_t(t));
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DtdOfSet)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_DtdOfSetNoFtags(benchmark::State& state) {
  const Tabment t = rows(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Scheme_util::dtd_t(t, true));
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DtdOfSetNoFtags)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A tag met n times with empty contents (one rule each) and then n times
// with a value: each later occurrence finds its equal rule at once.
void BM_DtdManyEmptyTags(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<Tabment> l;
  for (int64_t i = 0; i < n; ++i) l.push_back(Tag0("e", Empty_t));
  for (int64_t i = 0; i < n; ++i) l.push_back(Tag0("e", El_tab(Int_v(Velk_int::big_int_of_int(i)))));
  const Tabment t = Coll_t(List, Inj("e"), List_c(clist{2 * n, l}));
  for (auto _ : state) benchmark::DoNotOptimize(Scheme_util::dtd_t(t));
  state.SetComplexityN(n);
}
BENCHMARK(BM_DtdManyEmptyTags)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_TrueDtdOfSet(benchmark::State& state) {
  const Tabment t = rows(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Scheme_util::true_dtd_t(t));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TrueDtdOfSet)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UntageleOfSet(benchmark::State& state) {
  const Tabment t = rows(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Scheme_util::untagele_t(t));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UntageleOfSet)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
