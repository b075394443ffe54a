// The sort-merge natural join on two sets of tagged rows held in memory:
// the first (K, X), the second (K, Y), X and Y = 0 .. n-1 and K the keys of
// key_a and key_b below (the rows bench/natjoin_vs_sqlite.sh gives sqlite3;
// about n/2 of the pairs of rows share their K). The sets are built before
// the clock starts.
//
//   BM_MergeJoin   the natural join of the two collections (every pair of
//                  rows with equal K, as one (K, X, Y) row), Gibplus's
//                  merge_join1_t;
//   BM_JoinCore    the operator joincore on the tuple of both (the K
//                  values they share);
//   BM_NatSel      the operator natsel on the tuple of both (the rows of
//                  each that have a partner in the other);
//   BM_JoinOperator  the operator join (a join b: the same rows as a set),
//                  as the expression engine calls it;
//   BM_JoinRows    Gibplus's one-pass join of two sets of rows, which
//                  gives what the operator gives for such sets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tab_oper/joinop.hpp"
#include "core/types/types.hpp"
#include "core/scheme/segments.hpp"
#include "core/types/velk_int.hpp"
#include "join/gibplus.hpp"

namespace {

using Types::Tabment;

Tabment zahl(int64_t n) { return Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(n))); }

Tabment table(const std::string& v, const std::vector<int64_t>& keys) {
  std::vector<Tabment> rows;
  rows.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    rows.push_back(Types::Tuple_t(
        {Types::Tag0("K", zahl(keys[i])), Types::Tag0(v, zahl(static_cast<int64_t>(i)))}));
  return Scheme_util::tbtl2tbt(Types::Set, Types::Tuple_s({Types::Inj("K"), Types::Inj(v)}), rows);
}

struct tables {
  Tabment a;
  Tabment b;
};

// The key of row i: a multiplicative hash below 2^32, taken below 2n (so
// keys repeat and about half of them have partners).
int64_t key_a(int64_t i, int64_t n) { return ((i * 2654435761LL + 1) % 4294967296LL) % (2 * n); }
int64_t key_b(int64_t i, int64_t n) { return ((i * 2246822519LL + 7) % 4294967296LL) % (2 * n); }

tables make(int64_t n) {
  std::vector<int64_t> ka(static_cast<std::size_t>(n)), kb(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    ka[static_cast<std::size_t>(i)] = key_a(i, n);
    kb[static_cast<std::size_t>(i)] = key_b(i, n);
  }
  return {table("X", ka), table("Y", kb)};
}

void BM_MergeJoin(benchmark::State& state) {
  const tables t = make(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Gibplus::merge_join1_t(t.a, t.b));
}
void BM_JoinCore(benchmark::State& state) {
  const tables t = make(state.range(0));
  const Tabment pair = Types::Tuple_t({t.a, t.b});
  for (auto _ : state) benchmark::DoNotOptimize(Gibplus::joincore_t(pair));
}
void BM_NatSel(benchmark::State& state) {
  const tables t = make(state.range(0));
  const Tabment pair = Types::Tuple_t({t.a, t.b});
  for (auto _ : state) benchmark::DoNotOptimize(Gibplus::natsel_t(pair));
}

void BM_JoinOperator(benchmark::State& state) {
  const tables t = make(state.range(0));
  for (auto _ : state) {
    Tab_oper::oper_ctx ctx;
    benchmark::DoNotOptimize(Tab_oper::join_t(ctx, t.a, t.b));
  }
}
void BM_JoinRows(benchmark::State& state) {
  const tables t = make(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Gibplus::join_rows_t(t.a, t.b));
}

BENCHMARK(BM_MergeJoin)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinCore)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NatSel)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinOperator)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
