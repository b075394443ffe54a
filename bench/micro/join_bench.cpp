// The join operator on two tables of tagged rows held in memory: the first
// (K, X) with K = 0 .. n-1, the second (K, Y) with K drawn by
// std::mt19937_64 seeded with 42 below n and Y = 0 .. n-1 (the rows
// bench/join_vs_sqlite.sh gives sqlite3). The tables are built before the
// clock starts; one iteration is one call of the operator, including the
// tag removal and the normalisation it does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/tab_oper/joinop.hpp"
#include "core/types/types.hpp"
#include "core/scheme/segments.hpp"
#include "core/types/velk_int.hpp"

namespace {

using Types::Tabment;

Tabment zahl(int64_t n) { return Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(n))); }

Tabment table(Types::collsym c, const std::string& v, const std::vector<int64_t>& keys) {
  std::vector<Tabment> rows;
  rows.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    rows.push_back(Types::Tuple_t({Types::Tag0("K", zahl(keys[i])), Types::Tag0(v, zahl(static_cast<int64_t>(i)))}));
  return Scheme_util::tbtl2tbt(c, Types::Tuple_s({Types::Inj("K"), Types::Inj(v)}), rows);
}

void join(benchmark::State& state, Types::collsym c) {
  const int64_t n = state.range(0);
  std::vector<int64_t> first(static_cast<std::size_t>(n));
  std::vector<int64_t> second(static_cast<std::size_t>(n));
  std::mt19937_64 rng(42);
  for (int64_t i = 0; i < n; ++i) {
    first[static_cast<std::size_t>(i)] = i;
    second[static_cast<std::size_t>(i)] = static_cast<int64_t>(rng() % static_cast<uint64_t>(n));
  }
  const Tabment a = table(c, "X", first);
  const Tabment b = table(c, "Y", second);
  for (auto _ : state) {
    Tab_oper::oper_ctx ctx;
    benchmark::DoNotOptimize(Tab_oper::join_t(ctx, a, b));
  }
}

void BM_JoinLists(benchmark::State& state) { join(state, Types::List); }
void BM_JoinSets(benchmark::State& state) { join(state, Types::Set); }

BENCHMARK(BM_JoinLists)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinSets)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
