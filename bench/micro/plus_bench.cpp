// Element-wise addition over large collections: a list of integers plus an
// integer (every element rebuilt), a list of pairs plus a pair (the vector
// form), two lists added pairwise, a list of texts plus an integer (nothing
// changes, the same node comes back), and the sum aggregate of the list.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"

namespace {

using namespace Types;

constexpr int n_elems = 1000000;

Tabment num(int64_t i) { return El_tab(Int_v(Velk_int::big_int_of_int(i))); }

Tabment list_of(std::vector<Tabment> l, scheme s) {
  return Coll_t(List, std::move(s), Types_util::tablist_to_tabcontainer(std::move(l)));
}

// Calls elem once for each index from 0 to n_elems - 1, in order, so an element can be derived
// from its position.
template <class F>
Tabment make_list(F elem, scheme s) {
  std::vector<Tabment> l;
  l.reserve(n_elems);
  for (int i = 0; i < n_elems; ++i) l.push_back(elem(i));
  return list_of(std::move(l), std::move(s));
}

const Tabment& int_list() {
  // Shared by the benchmarks that add a value, add two lists and sum. Whichever runs first builds
  // it, outside its timed loop, and the others must find it unchanged, hence the const reference.
  static const Tabment t = make_list([](int i) { return num(i); }, Inj("ZAHL"));
  return t;
}

const Tabment& pair_list() {
  // Element i is (i, -i), so the two components differ in all rows but the first.
  static const Tabment t =
      make_list([](int i) { return Tuple_t({num(i), num(-i)}); }, Tuple_s({Inj("ZAHL"), Inj("ZAHL")}));
  return t;
}

const Tabment& text_list() {
  // The index is ignored: every element is the same text, which leaves an added integer nothing to
  // act on.
  static const Tabment t = make_list([](int) { return El_tab(String_v("x")); }, Inj("TEXT"));
  return t;
}

void BM_PlusListValue(benchmark::State& state) {
  const Tabment& l = int_list();
  const Tabment one = num(1);
  for (auto _ : state) benchmark::DoNotOptimize(Tab_oper::plus_t(l, one));
  state.SetItemsProcessed(state.iterations() * n_elems);
}
BENCHMARK(BM_PlusListValue)->Unit(benchmark::kMillisecond);

void BM_PlusListOfPairsPair(benchmark::State& state) {
  const Tabment& l = pair_list();
  // Two different summands show the componentwise sum: element 3, (3, -3), becomes (13, 17).
  const Tabment pair = Tuple_t({num(10), num(20)});
  for (auto _ : state) benchmark::DoNotOptimize(Tab_oper::plus_t(l, pair));
  state.SetItemsProcessed(state.iterations() * n_elems);
}
BENCHMARK(BM_PlusListOfPairsPair)->Unit(benchmark::kMillisecond);

void BM_PlusListList(benchmark::State& state) {
  const Tabment& l = int_list();
  // The same list serves as both operands, so the lengths agree and no element is left without a
  // partner. Element i becomes 2i, up to 1999998.
  for (auto _ : state) benchmark::DoNotOptimize(Tab_oper::plus_t(l, l));
  // Counts pairs, not operands: one iteration is n_elems items although two lists are read, which
  // keeps the rate comparable with BM_PlusListValue.
  state.SetItemsProcessed(state.iterations() * n_elems);
}
BENCHMARK(BM_PlusListList)->Unit(benchmark::kMillisecond);

// With no element rebuilt, this measures the walk and its checks; the distance to BM_PlusListValue
// hints at what rebuilding costs.
void BM_PlusUnchanged(benchmark::State& state) {
  const Tabment& l = text_list();
  const Tabment one = num(1);
  for (auto _ : state) benchmark::DoNotOptimize(Tab_oper::plus_t(l, one));
  state.SetItemsProcessed(state.iterations() * n_elems);
}
BENCHMARK(BM_PlusUnchanged)->Unit(benchmark::kMillisecond);

void BM_SumList(benchmark::State& state) {
  const Tabment& l = int_list();
  // The numbers 0 to 999999 add up to 499999500000, which is beyond 32 bits, so the running sum
  // outgrows a 32-bit integer on the way.
  for (auto _ : state) benchmark::DoNotOptimize(Tab_oper::sum_t(l));
  state.SetItemsProcessed(state.iterations() * n_elems);
}
BENCHMARK(BM_SumList)->Unit(benchmark::kMillisecond);

}  // namespace
