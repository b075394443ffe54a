// Restructuring (key, value) rows into a set of keys, each with the list of
// its values: the grouping at the heart of the gib statement. The rows come
// as one List of tuples K, V in a fixed random order; the number of distinct
// keys is the second argument, so the group size is rows / keys. Also the
// group-sum by word key and a set built from a list of integers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"

namespace {

using namespace Types;

Tabment num(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

// A list of n rows (key tag kn, value tag vn): row i holds key(k), with k
// drawn from 0 .. keys - 1 by a fixed generator, and value(i).
template <class Key, class Value>
Tabment keyed_rows(int64_t n, int64_t keys, const std::string& kn, const std::string& vn, Key key, Value value) {
  std::mt19937_64 rng(42);
  std::vector<Tabment> l;
  l.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const auto k = static_cast<int64_t>(rng() % static_cast<uint64_t>(keys));
    l.push_back(Tuple_t({Tag0(kn, key(k)), Tag0(vn, value(i))}));
  }
  return Coll_t(List, Tuple_s({Inj(kn), Inj(vn)}), Types_util::tablist_to_tabcontainer(std::move(l)));
}

Tabment rows(int64_t n, int64_t keys) { return keyed_rows(n, keys, "K", "V", num, num); }

void BM_GroupValuesByKey(benchmark::State& st) {
  const int64_t n = st.range(0);
  const int64_t keys = st.range(1);
  const Tabment src = rows(n, keys);
  const dtd target = {{"TABMENT", Coll_s(Set, Tuple_s({Inj("K"), Coll_s(List, Inj("V"))}))}};
  for (auto _ : st) {
    const Tabment r = Stroke::stroke(src, Syntax_util::empty_par(), target);
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * n);
}

// The same grouping into a bag of values per key, which the insertion
// places row by row (no list per key to fill).
void BM_GroupValueBagsByKey(benchmark::State& st) {
  const int64_t n = st.range(0);
  const int64_t keys = st.range(1);
  const Tabment src = rows(n, keys);
  const dtd target = {{"TABMENT", Coll_s(Set, Tuple_s({Inj("K"), Coll_s(Bag, Inj("V"))}))}};
  for (auto _ : st) {
    const Tabment r = Stroke::stroke(src, Syntax_util::empty_par(), target);
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * n);
}

// The insertion stage alone (gib_s: no ordering, no aggregate finishing).
void BM_GroupValuesByKeyInsert(benchmark::State& st) {
  const int64_t n = st.range(0);
  const int64_t keys = st.range(1);
  const Tabment src = rows(n, keys);
  const scheme target = Coll_s(Set, Tuple_s({Inj("K"), Coll_s(List, Inj("V"))}));
  for (auto _ : st) {
    const Tabment r = Stroke::gib_s(src, target);
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * n);
}

// The gib group-sum of a table read from a file: (KEY word, VAL integer)
// rows under the table's tag, summed per key (gib (KEY, VAL) m VAL := VAL ! ++).
Tabment word_rows(int64_t n, int64_t keys) {
  return Tag0("BIG", keyed_rows(
                         n, keys, "KEY", "VAL", [](int64_t k) { return El_tab(Stringi_v("k" + std::to_string(k))); },
                         [](int64_t i) { return num(i * 7919 % 1000003); }));
}

void BM_GroupSumByWordKey(benchmark::State& st) {
  const int64_t n = st.range(0);
  const Tabment src = word_rows(n, st.range(1));
  Syntax_util::par p = Syntax_util::empty_par();
  p.list(Syntax_util::Sum) = {"VAL"};
  const dtd target = {{"TABMENT", Coll_s(Set, Tuple_s({Inj("KEY"), Inj("VAL")}))}};
  for (auto _ : st) {
    const Tabment r = Stroke::stroke(src, p, target);
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * n);
}

// A set of the integers 1 .. n from their list (1 .. n then gib ZAHLm).
void BM_SetOfAscendingList(benchmark::State& st) {
  const int64_t n = st.range(0);
  std::vector<Tabment> l;
  l.reserve(static_cast<size_t>(n));
  for (int64_t i = 1; i <= n; ++i) l.push_back(num(i));
  const Tabment src = Coll_t(List, Inj("ZAHL"), Types_util::tablist_to_tabcontainer(std::move(l)));
  for (auto _ : st) {
    const Tabment r = Stroke::gib_s(src, Coll_s(Set, Inj("ZAHL")));
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * n);
}

}  // namespace

BENCHMARK(BM_GroupSumByWordKey)
    ->Args({100000, 100000})
    ->Args({1000000, 1000})
    ->Args({1000000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_SetOfAscendingList)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_GroupValuesByKeyInsert)
    ->Args({100000, 10000})
    ->Args({1000000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_GroupValueBagsByKey)
    ->Args({100000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_GroupValuesByKey)
    ->Args({10000, 1000})
    ->Args({100000, 10000})
    ->Args({100000, 100000})
    ->Args({1000000, 100000})
    ->Args({300000, 30000})
    ->Args({100000, 100})
    ->Args({1000000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
