// Normalisation of large collections: a list that is already normal (the
// walk only checks and hands back the same node), a list whose every
// element must be rebuilt, and a set already normal.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/tab_oper/norm.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"

namespace {

using namespace Types;

// An int is wide enough here: the item counts below multiply it by state.iterations(), which is 64
// bits wide, so the product is formed in 64 bits.
constexpr int n_elems = 1000000;

Tabment num(int64_t i) { return El_tab(Int_v(Velk_int::big_int_of_int(i))); }

// Takes the vector by value and moves it on, so a caller that moves its rows in hands over a
// million elements without copying the vector.
Tabment list_of(std::vector<Tabment> l, scheme s) {
  return Coll_t(List, std::move(s), Types_util::tablist_to_tabcontainer(std::move(l)));
}

const Tabment& normal_list() {
  // Built on the first call and kept until the process ends. The library may call a benchmark
  // function several times while it settles the iteration count, and each call then reuses the
  // same list.
  static const Tabment t = [] {
    std::vector<Tabment> l;
    l.reserve(n_elems);
    for (int i = 0; i < n_elems; ++i) l.push_back(Tuple_t({num(i), El_tab(String_v("x"))}));
    return list_of(std::move(l), Tuple_s({Inj("ZAHL"), Inj("TEXT")}));
  }();
  return t;
}

// The inner tuple with Empty_t in front is what sets these rows apart from those of normal_list:
// row 3 is (3, (Empty_t, x)), while the scheme gives the inner tuple the single column TEXT.
const Tabment& nested_list() {
  static const Tabment t = [] {
    std::vector<Tabment> l;
    l.reserve(n_elems);
    for (int i = 0; i < n_elems; ++i)
      l.push_back(Tuple_t({num(i), Tuple_t({Empty_t, El_tab(String_v("x"))})}));
    return list_of(std::move(l), Tuple_s({Inj("ZAHL"), Tuple_s({Inj("TEXT")})}));
  }();
  return t;
}

const Tabment& normal_set() {
  static const Tabment t = [] {
    std::vector<Tabment> l;
    l.reserve(n_elems);
    for (int i = 0; i < n_elems; ++i) l.push_back(num(i));
    // The numbers are distinct, so the set keeps n_elems elements and the item count of its
    // benchmark holds.
    return Coll_t(Set, Inj("ZAHL"), Types_util::ctree_to_tabcont(Tab_tree::list_to_ctree(l, Set)));
  }();
  return t;
}

void BM_norm_t_normal_list(benchmark::State& state) {
  // Fetched before the loop, so building the list stays outside the measured time.
  const Tabment& t = normal_list();
  for (auto _ : state) benchmark::DoNotOptimize(Tab_oper::norm_t(t));
  state.SetItemsProcessed(state.iterations() * n_elems);
}

void BM_norm_t_nested_list(benchmark::State& state) {
  const Tabment& t = nested_list();
  // The result is a temporary that ends with the iteration, so releasing the rebuilt list is
  // measured along with building it.
  for (auto _ : state) benchmark::DoNotOptimize(Tab_oper::norm_t(t));
  state.SetItemsProcessed(state.iterations() * n_elems);
}

void BM_norm_t_normal_set(benchmark::State& state) {
  const Tabment& t = normal_set();
  for (auto _ : state) benchmark::DoNotOptimize(Tab_oper::norm_t(t));
  state.SetItemsProcessed(state.iterations() * n_elems);
}

BENCHMARK(BM_norm_t_normal_list)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_norm_t_nested_list)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_norm_t_normal_set)->Unit(benchmark::kMillisecond);

}  // namespace
