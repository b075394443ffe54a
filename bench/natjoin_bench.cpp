// The sort-merge natural join on two collections of tagged rows held in
// memory: the first (K, X) with K drawn by std::mt19937_64 seeded with 7
// below 2n and X = 0 .. n-1, the second (K, Y) with K drawn likewise after
// the first and Y = 0 .. n-1 (the rows bench/natjoin_vs_sqlite.sh gives
// sqlite3). The collections are built before the clock starts.
//
//   BM_MergeJoin   the natural join of the two collections (every pair of
//                  rows with equal K, as one (K, X, Y) row), Gibplus's
//                  merge_join1_t;
//   BM_JoinCore    the operator joincore on the tuple of both (the K
//                  values they share);
//   BM_NatSel      the operator natsel on the tuple of both (the rows of
//                  each that have a partner in the other).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "core/types/types_util/segments.hpp"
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
  return Types_util::tbtl2tbt(Types::Set, Types::Tuple_s({Types::Inj("K"), Types::Inj(v)}), rows);
}

struct tables {
  Tabment a;
  Tabment b;
};

tables make(int64_t n) {
  std::mt19937_64 rng(7);
  std::vector<int64_t> ka(static_cast<std::size_t>(n)), kb(static_cast<std::size_t>(n));
  for (auto& k : ka) k = static_cast<int64_t>(rng() % static_cast<uint64_t>(2 * n));
  for (auto& k : kb) k = static_cast<int64_t>(rng() % static_cast<uint64_t>(2 * n));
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

BENCHMARK(BM_MergeJoin)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinCore)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NatSel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
