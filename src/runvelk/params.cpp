// The parameters of the gib statement: the aggregated column names sorted
// into the restructuring record, and the columns that some aggregates need
// computed before the restructuring.
#include "core/types/types_util/dtd.hpp"
#include "core/types/types_util/paths.hpp"
#include "ext/ext.hpp"
#include "runvelk/runvelk.hpp"

namespace Runvelk {

using namespace Types;

namespace {

// The aggregates that read the column's own values unchanged.
bool plain_aggregate(Types_util::agg a) {
  using Types_util::agg;
  return a == agg::Sum || a == agg::Max || a == agg::Min || a == agg::Prod || a == agg::Ex || a == agg::All;
}

// The expression is the bare name n as the parser builds it.
bool is_own_name(const ex& x, const std::string& n) {
  if (x.kind() != ex_kind::V_ex) return false;
  const auto& v = x.as<v_r>();
  return v.current.kind() == tbt_kind::Empty_t && v.number == 0 &&
         generic_equal(v.path, Types_util::mpath_from_string(n));
}

bool needs_column(const Types::par& item) {
  if (item.expr.kind() == ex_kind::Empty_ex) return false;
  return !(plain_aggregate(item.agg) && is_own_name(item.expr, item.name));
}

// The operator that prepares the values of a computed column.
oper1 column_operator(Types_util::agg a) {
  using Types_util::agg;
  switch (a) {
    case agg::Sum: return Op1_sum;
    case agg::Max: return Op1_max;
    case agg::Min: return Op1_min;
    case agg::Prod: return Op1_prod;
    case agg::Ex: return Op1_ex;
    case agg::All: return Op1_all;
    case agg::Cnt:
    case agg::Cntstrich: return Op1_count1;
    case agg::Avg: return Op1_avgagg;
    case agg::Variance:
    case agg::Mad:
    case agg::Median:
    case agg::Linreg: return Op1_zahlen2;
  }
  return Op1_sum;
}

}  // namespace

dtd get_dtd(const Tabment& t, const known_dtd& known) { return known ? *known : Types_util::dtd_t(t); }

std::pair<Tabment, Types_util::par> gen_parm(const env& e, Types_util::par p, const Tabment& t,
                                             const known_dtd& known, const std::vector<Types::par>& items) {
  Tabment cur = t;
  bool first = true;
  for (const Types::par& item : items) {
    Types_util::par_add(p, item.name, item.agg);
    // The dtd known before the statement holds for the first item only;
    // later items see the columns that earlier items added.
    const bool first_item = first;
    first = false;
    if (!needs_column(item)) continue;
    const dtd d = first_item && known ? *known : Types_util::dtd_t(cur);
    const ex column = Generic1_ex(item.expr, column_operator(item.agg));
    cur = Ext::ext1(e, item.name, column, {}, cur, d, false);
  }
  return {cur, std::move(p)};
}

}  // namespace Runvelk
