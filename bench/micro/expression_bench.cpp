// Benchmarks of binding and evaluating a column expression.
//
// The column expression A + B * 2 over a list of rows (A, B), bound and
// evaluated at every row as the column walk of an extension statement does
// ("ext C := A + B * 2"): the walk holds the input's rules and passes them to
// every binding, so the cost per row must not depend on the number of rows.
// Sizes 100k and 1M show the binding cost is linear in the rows.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/velk_int.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "parser/velk_parser.hpp"

namespace {

using Types::Tabment;

Tabment zahl(int64_t n) { return Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(n))); }

// The list of n rows (A = i, B = i mod 100).
Tabment table(int64_t n) {
  std::vector<Tabment> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    rows.push_back(Types::Tuple_t({Types::Tag0("A", zahl(i)), Types::Tag0("B", zahl(i % 100))}));
  const Types::scheme row = Types::Tuple_s({Types::Inj("A"), Types::Inj("B")});
  return Types::Coll_t(Types::List, row, Types::List_c({n, std::move(rows)}));
}

// The expression of the column, as the parser builds it.
Syntax::ex column_expression() {
  const Syntax::tree_com prog = Velk_parser::parse_string("A + B * 2");
  return prog.as<Syntax::tc_block_r>().body.front().as<Syntax::tc_ex_r>().expr;
}

// One pass over the rows; bind only, or bind and evaluate.
void walk(benchmark::State& state, bool evaluate) {
  const int64_t n = state.range(0);
  const Tabment t = table(n);
  const std::optional<Types::dtd> rules = Scheme_util::dtd_t(t);
  const Syntax::ex e = column_expression();
  const Syntax::env env = Syntax_util::make_env();
  Expression::opentags open;
  for (auto _ : state) {
    for (const Tabment& row : t.coll_contents().list().elems) {
      const Syntax::ex bound = Expression::occupy_ex(env, rules, open, e, row);
      if (evaluate) {
        benchmark::DoNotOptimize(Expression::val_ex(env, bound, rules, &open));
      } else {
        benchmark::DoNotOptimize(bound.node());
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_bind_rows(benchmark::State& state) { walk(state, false); }
void BM_bind_and_evaluate_rows(benchmark::State& state) { walk(state, true); }

BENCHMARK(BM_bind_rows)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_bind_and_evaluate_rows)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
