// Graph paths and order numbers over an acyclic edge table built in memory
// (the reading of a file is left out). Nodes are the integers 0 .. n-1;
// each row is (VON node, NACH list of successors), a set ordered by the
// first component. Two shapes, the second argument: 0 a binary tree (node i
// leads to 2i+1 and 2i+2; depth about log2 n), 1 a deep random tree (node i
// hangs below one of the 100 nodes before it; depth about n/50).
//
//   BM_Paths     wege from node 0: every path, prefixes included
//   BM_PathsCyc  wegecyc from node 0 with a stop object no path meets
//   BM_Onrs      onrs below node 0 (binary tree only: the numbers of a deep
//                tree pass the limit of 30 characters)
//   BM_Tree      tree below node 0 (binary tree only)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "paths/paths.hpp"

namespace {

using namespace Types;

Tabment num(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

// The successors of every node.
std::vector<std::vector<int64_t>> shape(int64_t n, bool deep) {
  std::vector<std::vector<int64_t>> succ(static_cast<std::size_t>(n));
  std::mt19937_64 rnd(42);
  for (int64_t i = 1; i < n; ++i) {
    const int64_t lo = i > 100 ? i - 100 : 0;
    const int64_t parent =
        deep ? lo + static_cast<int64_t>(rnd() % static_cast<uint64_t>(i - lo)) : (i - 1) / 2;
    succ[static_cast<std::size_t>(parent)].push_back(i);
  }
  return succ;
}

Tabment set_of(std::vector<Tabment> rows, const scheme& s) {
  return Coll_t(Set, s, Types_util::ctree_to_tabcont(Tab_tree::list_to_ctree(rows, Set)));
}

// Rows (VON i, NACH list) for the nodes with successors.
Tabment edge_table(int64_t n, bool deep) {
  const scheme s = Tuple_s({Inj("VON"), Coll_s(List, Inj("NACH"))});
  std::vector<Tabment> rows;
  const auto succ = shape(n, deep);
  for (int64_t i = 0; i < n; ++i) {
    const auto& l = succ[static_cast<std::size_t>(i)];
    if (l.empty()) continue;
    std::vector<Tabment> e;
    for (const int64_t j : l) e.push_back(Tag0("NACH", num(j)));
    const tabc c =
        e.size() == 1 ? One_c(e.front()) : List_c(clist{static_cast<int64_t>(e.size()), e});
    rows.push_back(Tuple_t({Tag0("VON", num(i)), Coll_t(List, Inj("NACH"), c)}));
  }
  return set_of(std::move(rows), s);
}

// Rows (NODE i, KID set) for every node, and (K i, {(C child, W 1)}).
Tabment child_table(int64_t n, bool tree_form) {
  const scheme kid = tree_form ? Tuple_s({Inj("C"), Inj("W")}) : Inj("KID");
  const scheme s = Tuple_s({Inj(tree_form ? "K" : "NODE"), Coll_s(Set, kid)});
  std::vector<Tabment> rows;
  const auto succ = shape(n, false);
  for (int64_t i = 0; i < n; ++i) {
    std::vector<Tabment> e;
    for (const int64_t j : succ[static_cast<std::size_t>(i)])
      e.push_back(tree_form ? Tuple_t({Tag0("C", num(j)), Tag0("W", num(1))})
                            : Tag0("KID", num(j)));
    rows.push_back(Tuple_t({Tag0(tree_form ? "K" : "NODE", num(i)), set_of(std::move(e), kid)}));
  }
  return set_of(std::move(rows), s);
}

int64_t count_of(const Tabment& t) {
  const Tabment& c = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  return c.kind() == tbt_kind::Coll_t
             ? static_cast<int64_t>(Types_util::tabc_to_list(c.coll_contents()).size())
             : 0;
}

void BM_Paths(benchmark::State& st) {
  const Tabment e = edge_table(st.range(0), st.range(1) != 0);
  int64_t paths = 0;
  for (auto _ : st) paths = count_of(Paths::paths_t(e, num(0)));
  st.counters["paths"] = static_cast<double>(paths);
}
BENCHMARK(BM_Paths)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_PathsCyc(benchmark::State& st) {
  const Tabment e = edge_table(st.range(0), st.range(1) != 0);
  int64_t paths = 0;
  for (auto _ : st) paths = count_of(Paths::paths_cyc_t(e, Tuple_t({num(0), num(-1)})));
  st.counters["paths"] = static_cast<double>(paths);
}
BENCHMARK(BM_PathsCyc)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

void BM_Onrs(benchmark::State& st) {
  const Tabment t = child_table(st.range(0), false);
  int64_t roots = 0;
  for (auto _ : st) roots = count_of(Paths::onrs_t(t, Tuple_t({Tag0("NR", Empty_t), num(0)})));
  st.counters["roots"] = static_cast<double>(roots);
}
BENCHMARK(BM_Onrs)->Args({10000, 0})->Unit(benchmark::kMillisecond);

void BM_Tree(benchmark::State& st) {
  const Tabment t = child_table(st.range(0), true);
  for (auto _ : st) benchmark::DoNotOptimize(Paths::tree_t(t, num(0)));
}
BENCHMARK(BM_Tree)->Args({10000, 0})->Unit(benchmark::kMillisecond);

}  // namespace
