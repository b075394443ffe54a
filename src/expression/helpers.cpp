// Expression engine: small helpers of the evaluator.
#include <algorithm>
#include <functional>

#include "core/tab_oper/seq.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/types/velk_int.hpp"
#include "expression/expression.hpp"

namespace Expression {

using namespace Types;
using namespace Syntax;

namespace {

double start_number(const Tabment& from) {
  if (from.kind() == tbt_kind::El_tab) {
    const value& v = from.el();
    if (v.kind() == value_kind::Int_v)
      return static_cast<double>(Velk_int::int_of_big_int(v.as_int()));
    if (v.kind() == value_kind::Float_v) return v.as_float();
  }
  assert_failure("expression/helpers");
}

// The last value reached from x in steps of `step` without passing `to`.
// A step that makes no progress leaves x where it is; a range that would
// take more steps than any sequence may hold ends with the generators' failure.
double last_step_below(double x, double to, double step) {
  int64_t steps = 0;
  while (x + step <= to && x + step > x) {
    x += step;
    Tab_oper::check_generated(++steps, "name_to_ex_helper");
  }
  return x;
}

}  // namespace

Tabment Helper::name_to_ex_helper(const Tabment& from, double to, double step) {
  const double f = start_number(from);
  // Not above the start, or a step that does not lead towards `to`: the
  // bound stays `to`, and the range generator decides about the step.
  if (f >= to || !(step > 0.0)) return El_tab(Float_v(to));
  double x1 = last_step_below(f, to, step) + step;
  const double over = x1 - to;
  const double eps = std::max(step, 1.0) / 100000000.0;
  if (x1 > x1 - over + eps)
    x1 = x1 - over + eps;
  else if (eps > over)
    x1 = x1 + eps;
  return El_tab(Float_v(x1 > to ? x1 : to));
}

bool subexpression_exists(const std::function<bool(const ex&)>& test, const ex& x) {
  struct Found {};
  try {
    Syntax_util::expr_iter(
        [&test](const ex& sub) {
          if (test(sub)) throw Found{};
        },
        x);
  } catch (const Found&) {
    return true;
  }
  return false;
}

}  // namespace Expression
