// The set operators on collections of a million elements: union,
// difference and intersection of two sets of integers that overlap by half,
// and the flattening of a list of small lists and of a set of sets. Goal:
// the union of two 1,000,000-element sets in under 1 s, all of them in
// O(n log n) and in bounded stack (the cases run on the main thread's
// ordinary stack). bench/setops_vs_python.sh sets the figures beside
// python3's own set operators on the same numbers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/tab_oper/sets.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"

namespace {

using namespace Types;

Tabment num(int64_t k) { return El_tab(Int_v(Velk_int::big_int_of_int(k))); }

// The set of the integers from .. from+n-1, inserted in a scattered order
// by the contents builder, as the table readers build their sets.
Tabment int_set(int64_t from, int64_t n) {
  Types_util::cont b = Types_util::cont_new(Set);
  for (int64_t i = 0; i < n; ++i)
    b = Types_util::cont_add_one(std::move(b), num(from + (i * 7919) % n));
  return Coll_t(Set, Inj("ZAHL"), Types_util::cont_to_tabcont(std::move(b)));
}

// The pair of sets 0 .. n-1 and n/2 .. 3n/2-1.
struct Operands {
  Tabment a, b;
  explicit Operands(int64_t n) : a(int_set(0, n)), b(int_set(n / 2, n)) {}
};

template <class F>
void run(benchmark::State& state, F f) {
  const Operands ops(state.range(0));
  int64_t n = 0;
  for (auto _ : state) {
    Tabment r = f(ops.a, ops.b);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();  // freeing the result is not part of the operator
    n = Types_util::tabc_to_array(r.coll_contents()).size();
    r = Empty_t;
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(n);
}

void BM_UnionSets(benchmark::State& state) {
  run(state, [](const Tabment& a, const Tabment& b) { return Tab_oper::union_t_def1(Set, a, b); });
}

void BM_ExceptSets(benchmark::State& state) {
  run(state, [](const Tabment& a, const Tabment& b) { return Tab_oper::except_t_def1(Set, a, b); });
}

void BM_IntersectSets(benchmark::State& state) {
  run(state,
      [](const Tabment& a, const Tabment& b) { return Tab_oper::intersect_t_def1(Set, a, b); });
}

// A list of n/10 lists of ten integers each, or a set of sqrt(n) sets.
Tabment nested(collsym outer, int64_t n, int64_t per) {
  std::vector<Tabment> inner;
  for (int64_t i = 0; i < n / per; ++i) {
    if (outer == List) {
      std::vector<Tabment> l;
      for (int64_t j = 0; j < per; ++j) l.push_back(num(i * per + j));
      inner.push_back(Coll_t(List, Inj("ZAHL"), Types_util::tablist_to_tabcontainer(std::move(l))));
    } else {
      inner.push_back(int_set(i * per / 2, per));
    }
  }
  const scheme s = Coll_s(outer, Inj("ZAHL"));
  if (outer == List) return Coll_t(List, s, Types_util::tablist_to_tabcontainer(std::move(inner)));
  Types_util::cont b = Types_util::cont_new(Set);
  for (const Tabment& x : inner) b = Types_util::cont_add_one(std::move(b), x);
  return Coll_t(Set, s, Types_util::cont_to_tabcont(std::move(b)));
}

void flatten_case(benchmark::State& state, collsym outer, int64_t per) {
  const Tabment t = nested(outer, state.range(0), per);
  int64_t n = 0;
  for (auto _ : state) {
    Tabment r = Tab_oper::flatten_t(t);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    n = Types_util::tabc_to_array(r.coll_contents()).size();
    r = Empty_t;
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(n);
}

void BM_FlattenListOfLists(benchmark::State& state) { flatten_case(state, List, 10); }
void BM_FlattenSetOfSets(benchmark::State& state) { flatten_case(state, Set, 1000); }

}  // namespace

BENCHMARK(BM_UnionSets)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExceptSets)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectSets)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlattenListOfLists)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlattenSetOfSets)->Arg(1000000)->Unit(benchmark::kMillisecond);
