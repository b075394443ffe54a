// The union and the difference of two sets of a million integers (0 .. n-1
// and n/2 .. 3n/2-1, built in a scattered order) as the set operators build
// them now, beside the same result trees built by inserting the elements
// one by one into the growing tree, as they did before. Both give the same
// tree; the figures say what building it in one pass saves on this
// machine. The minimum of the repetitions is the figure to read on a
// shared machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/tab_oper/sets.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/segments.hpp"
#include "core/types/velk_int.hpp"

namespace {

using namespace Types;

Tabment num(int64_t k) { return El_tab(Int_v(Velk_int::big_int_of_int(k))); }

Tabment int_set(int64_t from, int64_t n) {
  Types_util::cont b = Types_util::cont_new(Set);
  for (int64_t i = 0; i < n; ++i)
    b = Types_util::cont_add_one(std::move(b), num(from + (i * 7919) % n));
  return Coll_t(Set, Inj("ZAHL"), Types_util::cont_to_tabcont(std::move(b)));
}

template <class F>
void run(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const Tabment a = int_set(0, n), b = int_set(n / 2, n);
  for (auto _ : state) {
    Tabment r = f(a, b);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();  // freeing the result is not part of the union
    r = Empty_t;
    state.ResumeTiming();
  }
}

void BM_UnionOnePass(benchmark::State& state) {
  run(state, [](const Tabment& a, const Tabment& b) { return Tab_oper::union_t_def1(Set, a, b); });
}

void BM_UnionOneByOne(benchmark::State& state) {
  run(state, [](const Tabment& a, const Tabment& b) {
    ctree r{0, Set, Tab_tree::empty};
    for (const Tabment& x : Scheme_util::tbt2list(a)) r = Tab_tree::cadd(x, std::move(r));
    for (const Tabment& x : Scheme_util::tbt2list(b)) r = Tab_tree::cadd(x, std::move(r));
    return Coll_t(Set, a.coll_scheme(), Tree_c(std::move(r)));
  });
}

void BM_ExceptOnePass(benchmark::State& state) {
  run(state, [](const Tabment& a, const Tabment& b) { return Tab_oper::except_t_def1(Set, a, b); });
}

void BM_ExceptOneByOne(benchmark::State& state) {
  run(state, [](const Tabment& a, const Tabment& b) {
    ctree r{0, Set, Tab_tree::empty};
    for (const Tabment& x : Tab_oper::except_l(Scheme_util::tbt2list(a), Scheme_util::tbt2list(b)))
      r = Tab_tree::cadd(x, std::move(r));
    return Coll_t(Set, a.coll_scheme(), Tree_c(std::move(r)));
  });
}

}  // namespace

BENCHMARK(BM_UnionOnePass)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_UnionOneByOne)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ExceptOnePass)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ExceptOneByOne)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5);
