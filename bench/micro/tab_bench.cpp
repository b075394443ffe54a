// Rendering of result tables as aligned text ("tab", "tabh") and as the
// plain-text table ("tab2022"): the time should grow with the rows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "io/tab/tab.hpp"
#include "io/tab/tabment2table.hpp"

namespace {

using namespace Types;

// Row k follows from k alone, so repeated builds give equal tables. For k = 1000 it is n1000,
// 1000, 3 / 8 = 0.375, c8 and 6. The division by 8 is exact in binary, so no share carries a
// rounding error.
Tabment row(int64_t k) {
  const auto num = [](int64_t n) { return Strint::strint_of_string(std::to_string(n)); };
  return Tuple_t({Tag0("name", El_tab(String_v("n" + std::to_string(k)))),
                  Tag0("count", El_tab(Int_v(num(k)))),
                  Tag0("share", El_tab(Float_v(static_cast<double>(k % 997) / 8.0))),
                  Tag0("code", El_tab(Stringi_v("c" + std::to_string(k % 31)))),
                  Tag0("rest", El_tab(Int_v(num(k % 7))))});
}

// The names must stay in the order in which row() places its tags, since this scheme describes
// those tuples. It is built on the first call and shared afterwards.
const scheme& row_scheme() {
  static const scheme s =
      Tuple_s({Inj("name"), Inj("count"), Inj("share"), Inj("code"), Inj("rest")});
  return s;
}

Tabment rows(int64_t n, collsym c) {
  std::vector<Tabment> l;
  l.reserve(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) l.push_back(row(k));
  // The count differs in every row, so no two rows are equal and the set keeps all n of them; the
  // item totals of the set cases rely on this.
  if (c == Set) return Coll_t(Set, row_scheme(), Tree_c(Tab_tree::list_to_ctree(l, Set)));
  return Coll_t(c, row_scheme(), Types_util::tablist_to_tabcontainer(std::move(l)));
}

// The table is built before the loop, so only the rendering is timed.
void BM_tab_list(benchmark::State& st) {
  const Tabment t = rows(st.range(0), List);
  for (auto _ : st) benchmark::DoNotOptimize(Tabment2table::tab_of_tabment(false, 80, "normal", t, {}));
  // Counting rows as items gives a rows-per-second rate that can be compared across sizes.
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_tab_set(benchmark::State& st) {
  const Tabment t = rows(st.range(0), Set);
  for (auto _ : st) benchmark::DoNotOptimize(Tabment2table::tab_of_tabment(false, 80, "normal", t, {}));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_tab_nested(benchmark::State& st) {
  // One outer element holding all rows: the rows of one element advance in
  // place instead of rebuilding the element.
  const scheme outer = Tuple_s({Inj("group"), Coll_s(List, row_scheme())});
  // The outer list has a single element, so the argument counts the inner rows, and the rate can
  // be set beside that of BM_tab_list.
  const Tabment t = Coll_t(List, outer,
                           One_c(Tuple_t({Tag0("group", El_tab(String_v("g"))), rows(st.range(0), List)})));
  for (auto _ : st) benchmark::DoNotOptimize(Tabment2table::tab_of_tabment(false, 80, "normal", t, {}));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_tab2022_list(benchmark::State& st) {
  const Tabment t = rows(st.range(0), List);
  for (auto _ : st) benchmark::DoNotOptimize(Tab::tab_fullstring_of_tbt("normal", t));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_tab2022_set(benchmark::State& st) {
  const Tabment t = rows(st.range(0), Set);
  for (auto _ : st) benchmark::DoNotOptimize(Tab::tab_fullstring_of_tbt("normal", t));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

}  // namespace

// The sizes lie a factor of ten apart: linear rendering takes about ten times as long on the
// larger, a quadratic step nearer a hundred times.
BENCHMARK(BM_tab_list)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tab_set)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tab_nested)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tab2022_list)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tab2022_set)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
