// Recursive extension over a tree read from an XML file, as the runner runs
// the statements (the reading itself is done once, before the clock starts).
//
// The tree: node i (from 10) hangs below a node drawn among the 2000 nodes
// before it; nodes 0 to 9 are the top nodes (bench/gen/recext_tree.py draws the
// same shape). Each node is <K><N>name</N> its children </K>, so the rules
// are BAUM ! K l and K ! N, K l; the depth grows with the size (about 20
// levels at 10,000 nodes, 120 at 100,000).
//
//   BM_RecextNumber/n    NR := 1 next NR pred + 1 at N
//   BM_RecextNumberSameDepth/n  the same over trees of one depth (the window
//                        grows with the size), the cost per node alone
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
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "expression/expression.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/runvelk.hpp"

namespace {

using namespace Types;
using namespace Syntax;

Tabment num(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

// parent[i] for i >= 10 (-1 for the top nodes); the same draws every time.
std::vector<int64_t> parents(int64_t n, int64_t window = 2000) {
  std::mt19937_64 g(7);
  std::vector<int64_t> p(static_cast<size_t>(n), -1);
  for (int64_t i = 10; i < n; ++i) {
    const int64_t lo = i > window ? i - window : 0;
    p[static_cast<size_t>(i)] = lo + static_cast<int64_t>(g() % static_cast<uint64_t>(i - lo));
  }
  return p;
}

// The tree as the text of an XML file, written without recursion: an open
// node is closed after its children.
std::string tree_xml(int64_t n, int64_t window) {
  const std::vector<int64_t> p = parents(n, window);
  std::vector<std::vector<int64_t>> kids(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    if (p[static_cast<size_t>(i)] >= 0) kids[static_cast<size_t>(p[static_cast<size_t>(i)])].push_back(i);
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!DOCTYPE BAUM [<!ELEMENT BAUM (K*)>\n"
      "<!ELEMENT K (N, K*)>\n<!ELEMENT N (#PCDATA)>\n]>\n<BAUM>";
  std::vector<std::pair<int64_t, bool>> stack;
  for (int64_t i = std::min<int64_t>(n, 10); i-- > 0;) stack.emplace_back(i, false);
  while (!stack.empty()) {
    const auto [i, closing] = stack.back();
    stack.pop_back();
    if (closing) {
      x += "</K>";
      continue;
    }
    x += "<K><N>n" + std::to_string(i) + "</N>";
    stack.emplace_back(i, true);
    const std::vector<int64_t>& k = kids[static_cast<size_t>(i)];
    for (auto it = k.rbegin(); it != k.rend(); ++it) stack.emplace_back(*it, false);
  }
  return x + "</BAUM>\n";
}

Tabment tree(int64_t n, int64_t window) {
  return Expression::load_file_by_content("baum.xml", tree_xml(n, window));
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
  const tree_com s = Velk_parser::parse_string(program + "\n");
  for (auto _ : st) {
    const env e = Runvelk::toplevel_env(std::nullopt, t);
    Runvelk::trace_list tl;
    const Tabment r = Runvelk::run(false, tl, e, s, t, std::nullopt).second;
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// The tree of n nodes (window 0: the rows numbered), read once per shape.
const Tabment& cached(int64_t n, bool rows, int64_t window = 2000) {
  static int64_t size = -1;
  static int64_t shape = -1;
  static Tabment t;
  const int64_t want = rows ? 0 : window;
  if (size != n || shape != want) {
    t = Tabment();
    t = rows ? numbered(n) : tree(n, window);
    size = n;
    shape = want;
  }
  return t;
}

void BM_RecextNumber(benchmark::State& st) {
  run_statement(st, cached(st.range(0), false), "NR := 1 next NR pred + 1 at N");
}
// The window grows with the size, so the depth stays the same (about 120
// levels at every size): the time per node alone.
void BM_RecextNumberSameDepth(benchmark::State& st) {
  run_statement(st, cached(st.range(0), false, st.range(0) / 50), "NR := 1 next NR pred + 1 at N");
}
void BM_RecextTwoNames(benchmark::State& st) {
  run_statement(st, cached(st.range(0), false),
                "NR, D := (1, 0) next ((NR pred + 1), (D pred - 1)) at N");
}
void BM_ReconrextSums(benchmark::State& st) {
  run_statement(st, cached(st.range(0), true), "S := W nextonr S pred + W at W");
}

}  // namespace

BENCHMARK(BM_RecextNumber)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecextNumberSameDepth)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecextTwoNames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReconrextSums)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
