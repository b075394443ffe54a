// Recursive extension over trees built in memory, as the runner runs the
// statements (the reading of a file is left out).
//
// The tree: node i (from 1) hangs below a node drawn among the 1000 nodes
// before it, so the depth grows with the size (about 250 levels at 100,000
// nodes). Each node is K ! (N, K l): its name N ("n" and its number) and
// the list of its children. The root Tabment is the list of the top nodes.
//
//   BM_RecextNumber/n    NR := 1 next NR pred + 1 at N
//   BM_RecextTwoNames/n  NR, D := (1, 0) next ((NR pred + 1), (D pred - 1)) at N
//   BM_ReconrextSums/n   S := W nextonr S pred + W at W, over a set of n
//                        order-numbered rows (the same tree, numbered)
//
// The argument is the number of nodes; equal times per node (items per
// second) over the sizes show linear time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/velk_lock.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/runvelk.hpp"

namespace {

using namespace Types;

Tabment num(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

// parent[i] for i >= 1; the same draws every time.
std::vector<int64_t> parents(int64_t n) {
  std::mt19937_64 g(7);
  std::vector<int64_t> p(static_cast<size_t>(n), -1);
  for (int64_t i = 1; i < n; ++i) {
    const int64_t lo = i > 1000 ? i - 1000 : 0;
    p[static_cast<size_t>(i)] = lo + static_cast<int64_t>(g() % static_cast<uint64_t>(i - lo));
  }
  return p;
}

Tabment list_of(std::vector<Tabment> l) {
  Types_util::cont b = Types_util::cont_new(List);
  for (Tabment& x : l) b = Types_util::cont_add_one(std::move(b), x);
  return Coll_t(List, Inj("K"), Types_util::cont_to_tabcont(std::move(b)));
}

// Nodes are built from the last to the first, so every child exists before
// its parent: no recursion.
Tabment tree(int64_t n) {
  const std::vector<int64_t> p = parents(n);
  std::vector<std::vector<Tabment>> kids(static_cast<size_t>(n));
  std::vector<Tabment> top;
  for (int64_t i = n - 1; i >= 0; --i) {
    std::vector<Tabment> mine(kids[static_cast<size_t>(i)].rbegin(), kids[static_cast<size_t>(i)].rend());
    kids[static_cast<size_t>(i)].clear();
    Tabment node =
        Tag0("K", Tuple_t({Tag0("N", El_tab(Stringi_v("n" + std::to_string(i)))), list_of(std::move(mine))}));
    if (p[static_cast<size_t>(i)] < 0)
      top.push_back(std::move(node));
    else
      kids[static_cast<size_t>(p[static_cast<size_t>(i)])].push_back(std::move(node));
  }
  return list_of(std::vector<Tabment>(top.rbegin(), top.rend()));
}

// The same tree as a set of rows (NR, W): NR the node's order number, W its
// number modulo 100.
Tabment numbered(int64_t n) {
  const std::vector<int64_t> p = parents(n);
  std::vector<std::string> nr(static_cast<size_t>(n));
  std::vector<int64_t> count(static_cast<size_t>(n), 0);
  int64_t roots = 0;
  std::vector<Tabment> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const int64_t q = p[static_cast<size_t>(i)];
    nr[static_cast<size_t>(i)] = q < 0 ? std::to_string(++roots)
                                       : nr[static_cast<size_t>(q)] + "." +
                                             std::to_string(++count[static_cast<size_t>(q)]);
    rows.push_back(Tuple_t({Tag0("NR", El_tab(Onr_v(nr[static_cast<size_t>(i)]))), Tag0("W", num(i % 100))}));
  }
  return Coll_t(Set, Tuple_s({Inj("NR"), Inj("W")}), Tree_c(Tab_tree::list_to_ctree(rows, Set)));
}

void run_statement(benchmark::State& st, const Tabment& t, const std::string& program) {
  const Velk_lock::Guard lock;
  const tree_com s = Velk_parser::parse_string(program + "\n");
  for (auto _ : st) {
    const env e = Runvelk::toplevel_env(std::nullopt, t);
    Runvelk::trace_list tl;
    const Tabment r = Runvelk::run(false, tl, e, s, t, std::nullopt).second;
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

const Tabment& cached(int64_t n, bool rows) {
  static int64_t size = -1;
  static bool kind = false;
  static Tabment t;
  if (size != n || kind != rows) {
    t = Tabment();
    t = rows ? numbered(n) : tree(n);
    size = n;
    kind = rows;
  }
  return t;
}

void BM_RecextNumber(benchmark::State& st) {
  run_statement(st, cached(st.range(0), false), "NR := 1 next NR pred + 1 at N");
}
void BM_RecextTwoNames(benchmark::State& st) {
  run_statement(st, cached(st.range(0), false),
                "NR, D := (1, 0) next ((NR pred + 1), (D pred - 1)) at N");
}
void BM_ReconrextSums(benchmark::State& st) {
  run_statement(st, cached(st.range(0), true), "S := W nextonr S pred + W at W");
}

}  // namespace

BENCHMARK(BM_RecextNumber)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecextTwoNames)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReconrextSums)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
