// The selection and forget statements over a table built in memory, as the
// runner runs them (name check, dtd, scheme tree, marking and the data walk;
// the reading of a file is left out). Rows are tuples A, B, C of tagged
// values: A the row number, B one of 1000 texts, C the row number modulo
// 100. The second argument chooses the symbol: 0 a list, 1 a set.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/runvelk.hpp"

namespace {

using namespace Types;
using namespace Syntax;

Tabment num(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

Tabment table(int64_t n, bool set) {
  std::vector<Tabment> l;
  l.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    l.push_back(Tuple_t({Tag0("A", num(i)), Tag0("B", El_tab(Stringi_v("name" + std::to_string(i % 1000)))),
                         Tag0("C", num(i % 100))}));
  const scheme row = Tuple_s({Inj("A"), Inj("B"), Inj("C")});
  if (!set) return Tag0("T", Coll_t(List, row, Types_util::tablist_to_tabcontainer(std::move(l))));
  return Tag0("T", Coll_t(Set, row, Tree_c(Tab_tree::list_to_ctree(l, Set))));
}

const Tabment& cached_table(int64_t n, bool set) {
  static int64_t rows = -1;
  static bool is_set = false;
  static Tabment t;
  if (rows != n || is_set != set) {
    t = table(n, set);
    rows = n;
    is_set = set;
  }
  return t;
}

void run_statement(benchmark::State& st, const std::string& program) {
  const int64_t n = st.range(0);
  const Tabment& t = cached_table(n, st.range(1) != 0);
  const tree_com s = Velk_parser::parse_string(program + "\n");
  int64_t kept = 0;
  for (auto _ : st) {
    const env e = Runvelk::toplevel_env(std::nullopt, t);
    Runvelk::trace_list tl;
    const Tabment r = Runvelk::run(false, tl, e, s, t, std::nullopt).second;
    const Tabment& c = r.kind() == tbt_kind::Tag0 ? r.tag_tbt() : r;
    kept = c.kind() == tbt_kind::Coll_t ? static_cast<int64_t>(Types_util::tabc_to_array(c.coll_contents()).size()) : 0;
    benchmark::DoNotOptimize(r);
  }
  st.counters["kept"] = static_cast<double>(kept);
  st.SetItemsProcessed(st.iterations() * n);
}

// Half of the rows kept.
void BM_SelectHalf(benchmark::State& st) { run_statement(st, "sel C < 50"); }
// One row kept.
void BM_SelectOne(benchmark::State& st) { run_statement(st, "sel A = 4711"); }
// Every row kept (a set is rebuilt, a list is shared).
void BM_SelectAll(benchmark::State& st) { run_statement(st, "sel C < 1000"); }
// The "sans" form, half of the rows removed.
void BM_SelectSansHalf(benchmark::State& st) { run_statement(st, "sel- C < 50"); }
// One column forgotten, rows stay distinct.
void BM_ForgetColumn(benchmark::State& st) { run_statement(st, "proj- C"); }
// The row number forgotten: a set merges its rows into 1000.
void BM_ForgetKey(benchmark::State& st) { run_statement(st, "proj- A"); }

void sizes(benchmark::internal::Benchmark* b) {
  for (const int64_t n : {100000, 1000000})
    for (const int64_t set : {0, 1}) b->Args({n, set});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_SelectHalf)->Apply(sizes);
BENCHMARK(BM_SelectOne)->Apply(sizes);
BENCHMARK(BM_SelectAll)->Apply(sizes);
BENCHMARK(BM_SelectSansHalf)->Apply(sizes);
BENCHMARK(BM_ForgetColumn)->Apply(sizes);
BENCHMARK(BM_ForgetKey)->Apply(sizes);

}  // namespace
