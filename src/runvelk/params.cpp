// The parameters of the gib statement: the aggregated column names sorted
// into the restructuring record, and the columns that some aggregates need
// computed before the restructuring.
#include "runvelk/params.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/rename.hpp"
#include "core/types/types_util/columns.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/dtd.hpp"
#include "core/types/types_util/path_expr.hpp"
#include "core/types/types_util/scheme_comp.hpp"
#include "core/types/types_util/numbers.hpp"
#include "expression/occupy.hpp"
#include "expression/row_binding.hpp"
#include "ext/extcommon.hpp"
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

// Every name a rule of d or one of its schemes holds.
std::set<std::string> all_names(const dtd& d) {
  const std::vector<std::string> l = Types_util::names_dtd(d);
  return {l.begin(), l.end()};
}

// The names an item's expression reads must be columns of the table: a
// name the table does not hold would aggregate nothing, without a word.
void check_expression_names(const Types::par& item, const dtd& d) {
  if (item.expr.kind() == ex_kind::Empty_ex) return;
  const std::set<std::string> known = all_names(d);
  for (std::string n : Expression::names_ex(item.expr)) {
    while (!n.empty() && (n.back() == '?' || n.back() == '*')) n.pop_back();
    if (!n.empty() && !known.contains(n))
      throw Fehler("One name of the expression is not contained in the input table");
  }
}

// A name for a computed column that the table does not hold yet.
std::string fresh_name(const std::string& base, const dtd& d) {
  const std::set<std::string> known = all_names(d);
  std::string n = base + "0";
  while (known.contains(n)) n += "0";
  return n;
}

// ---------------------------------------------- computed columns in one pass
//
// Each computed column extends the table by one column, a new copy of every
// row. Where several columns are computed over a table of rows of single
// values (every row of one form, each column of one kind), the new rows get
// all their columns in one pass instead: each expression is evaluated at
// the row by the places of the row's form, as the extension does. The
// form of the new rows and the element scheme are taken from the extension
// itself, run over the first row alone; any table, expression or row this
// pass does not take, and any failure, leaves the work to the extension,
// column by column.

// The items that compute a column under a new name, in order; none when
// some item is another kind (a plain aggregate, a replaced column) or an
// expression reads what is not a column of the row.
std::optional<std::vector<const Types::par*>> one_pass_items(const std::vector<Types::par>& items,
                                                              const dtd& d,
                                                              const std::vector<std::string>& columns) {
  std::vector<const Types::par*> out;
  const std::set<std::string> known = all_names(d);
  std::set<std::string> added;
  for (const Types::par& item : items) {
    if (item.expr.kind() == ex_kind::Empty_ex) continue;
    if (!needs_column(item) || known.contains(item.name) || !added.insert(item.name).second ||
        Types_util::is_value_name(item.name))
      return std::nullopt;
    for (const std::string& n : Expression::names_ex(item.expr))
      if (std::find(columns.begin(), columns.end(), n) == columns.end()) return std::nullopt;
    out.push_back(&item);
  }
  if (out.size() < 2) return std::nullopt;
  return out;
}

// The part names of a row of tagged values, or none for another row.
std::optional<std::vector<std::string>> cell_names(const Tabment& row) {
  if (row.kind() != tbt_kind::Tuple_t) return std::nullopt;
  std::vector<std::string> names;
  for (const Tabment& x : row.tuple()) {
    if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::El_tab ||
        Types_util::is_value_name(x.tag_name()))
      return std::nullopt;
    names.push_back(x.tag_name());
  }
  return names;
}

const Tabment& first_element(const tabc& c) {
  if (c.kind() == tabc_kind::List_c) return c.list().elems.front();
  return Tab_tree::min_elt(c.tree().tree);
}

// The tags above t's collection, outermost first, and the collection.
const Tabment* below_tags(const Tabment& t, std::vector<std::string>& tags) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0 && tags.size() < 8) {
    tags.push_back(x->tag_name());
    x = &x->tag_tbt();
  }
  return x->kind() == tbt_kind::Coll_t ? x : nullptr;
}

Tabment under_tags(const std::vector<std::string>& tags, Tabment x) {
  for (size_t i = tags.size(); i-- > 0;) x = Tag0(tags[i], std::move(x));
  return x;
}

// One computed column: its expression bound above the rows and the
// binding by the row's form.
struct row_column {
  row_column(const env& e, const std::optional<dtd>& given, Types_util::opentags& open,
             Expression::Bind_memo& memo, const ex& bound, std::string name)
      : rows(e, given, open, memo, bound), name(std::move(name)) {}
  Expression::Row_binding rows;
  Types::shared_name name;
  Expression::Row_binding::leaves leaves;
  Tabment last_value, last_element;
};

std::optional<Tabment> columns_in_one_pass(const env& e, const Tabment& t, const dtd& d,
                                           const std::vector<Types::par>& items,
                                           const std::function<Tabment(const Tabment&)>& general) {
  std::vector<std::string> tags;
  const Tabment* coll = below_tags(t, tags);
  if (coll == nullptr || !coll->coll_knows(coll_facts::value_rows)) return std::nullopt;
  const collsym sym = coll->coll_sym();
  const tabc& c = coll->coll_contents();
  if ((sym != Set && sym != Bag && sym != List) ||
      (c.kind() != tabc_kind::List_c && c.kind() != tabc_kind::Tree_c))
    return std::nullopt;
  const Tabment& first = first_element(c);
  const std::optional<std::vector<std::string>> columns = cell_names(first);
  if (!columns) return std::nullopt;
  const std::optional<std::vector<const Types::par*>> computed = one_pass_items(items, d, *columns);
  if (!computed) return std::nullopt;

  // The extension over the first row alone: the element scheme, and the
  // row the pass must give for it.
  Tabment sample;
  try {
    sample = general(under_tags(tags, Coll_t_known(sym, coll->coll_scheme(), One_c(first),
                                                   coll_facts::value_rows)));
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
  std::vector<std::string> sample_tags;
  const Tabment* sample_coll = below_tags(sample, sample_tags);
  if (sample_coll == nullptr || sample_tags != tags || sample_coll->coll_sym() != sym ||
      sample_coll->coll_contents().kind() != tabc_kind::One_c)
    return std::nullopt;
  const Tabment& sample_row = sample_coll->coll_contents().one();
  const size_t width = columns->size();
  if (sample_row.kind() != tbt_kind::Tuple_t || sample_row.tuple().size() != width + computed->size())
    return std::nullopt;
  for (size_t i = 0; i < width; ++i)
    if (sample_row.tuple()[i].node() != first.tuple()[i].node()) return std::nullopt;
  for (size_t k = 0; k < computed->size(); ++k) {
    const Tabment& x = sample_row.tuple()[width + k];
    if (x.kind() != tbt_kind::Tag0 || x.tag_name() != (*computed)[k]->name) return std::nullopt;
  }

  // The expressions bound above the rows, as the extension's walk binds
  // them on its way down to the collection.
  const std::optional<dtd> given = d;
  Expression::Bind_memo memo(given);
  Types_util::opentags open;
  std::vector<std::unique_ptr<row_column>> cols;
  std::vector<std::unique_ptr<Expression::Walk_bracket>> brackets;
  try {
    for (const Types::par* item : *computed) {
      ex bound = Generic1_ex(item->expr, column_operator(item->agg));
      const Tabment* x = &t;
      while (true) {
        bound = Expression::occupy_ex(e, given, open, bound, *x, memo);
        if (x->kind() != tbt_kind::Tag0) break;
        x = &x->tag_tbt();
      }
      brackets.push_back(std::make_unique<Expression::Walk_bracket>(e, *coll, open, d, bound));
      cols.push_back(std::make_unique<row_column>(e, given, open, memo, bound, item->name));
      if (!cols.back()->rows.usable()) return std::nullopt;
    }
    bool taken = true;
    tabc rows = Extcommon::map_contents(
        [&](const Tabment& row) -> Tabment {
          if (!taken || row.kind() != tbt_kind::Tuple_t || row.tuple().size() != width) {
            taken = false;
            return row;
          }
          std::vector<Tabment> out;
          out.reserve(width + cols.size());
          out.insert(out.end(), row.tuple().begin(), row.tuple().end());
          for (const std::unique_ptr<row_column>& col : cols) {
            if (!col->rows.at_row(row, col->leaves)) {
              taken = false;
              return row;
            }
            Tabment v = Extcommon::strip_tag(col->rows.value(col->leaves));
            if (v.kind() == tbt_kind::Empty_t) {
              taken = false;
              return row;
            }
            // A column of one repeated value shares one element.
            if (col->last_element.kind() == tbt_kind::Empty_t || v.node() != col->last_value.node()) {
              col->last_element = Tag0(col->name, v);
              col->last_value = std::move(v);
            }
            out.push_back(col->last_element);
          }
          return Tuple_t(std::move(out));
        },
        sym, c);
    for (size_t i = brackets.size(); i-- > 0;) brackets[i]->end();
    if (!taken) return std::nullopt;
    const Tabment r = Types_util::with_value_rows_known(
        under_tags(tags, Coll_t(sym, sample_coll->coll_scheme(), std::move(rows))));
    std::vector<std::string> result_tags;
    const Tabment* result_coll = below_tags(r, result_tags);
    if (result_coll == nullptr || !result_coll->coll_knows(coll_facts::value_rows)) return std::nullopt;
    if (Types_print::pptbt(first_element(result_coll->coll_contents())) != Types_print::pptbt(sample_row))
      return std::nullopt;
    return r;
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
}

}  // namespace

dtd get_dtd(const Tabment& t, const known_dtd& known) { return known ? *known : Types_util::dtd_t(t); }

namespace {

// The computed columns of the items added to t one after another, each by
// the extension.
Tabment columns_one_by_one(const env& e, const Tabment& t, const known_dtd& known,
                           const std::vector<Types::par>& items) {
  Tabment cur = t;
  bool first = true;
  for (const Types::par& item : items) {
    // The dtd known before the statement holds for the first item only;
    // later items see the columns that earlier items added.
    const bool first_item = first;
    first = false;
    const dtd d = first_item && known ? *known : Types_util::dtd_t(cur);
    check_expression_names(item, d);
    if (!needs_column(item)) continue;
    const ex column = Generic1_ex(item.expr, column_operator(item.agg));
    if (!all_names(d).contains(item.name)) {
      // Rows of single values stay so with a computed column of values:
      // noted, the dtd of the next item, the name check and the
      // restructuring pass over them without a look at every row.
      cur = Types_util::with_value_rows_known(Ext::ext1(e, item.name, column, {}, cur, d, false));
      continue;
    }
    // The computed column takes the place of the column of its name (the
    // aggregate reads the computed values, not both): it is computed under
    // a name of its own, the old column is dropped, and the new one gets the
    // name.
    const std::string tmp = fresh_name(item.name, d);
    cur = Ext::ext1(e, tmp, column, {}, cur, d, false);
    cur = Tab_oper::forgetmitdup_t(cur, {item.name}, Types_util::dtd_t(cur));
    cur = Tab_oper::rename_t_def1(item.name, Types_util::mpath_from_string(tmp), cur);
  }
  return cur;
}

}  // namespace

Tabment computed_columns(const env& e, const Tabment& t, const known_dtd& known,
                         const std::vector<Types::par>& items, bool one_pass, bool* took_one_pass) {
  if (took_one_pass != nullptr) *took_one_pass = false;
  if (one_pass) {
    const dtd d = known ? *known : Types_util::dtd_t(t);
    const auto general = [&](const Tabment& x) { return columns_one_by_one(e, x, d, items); };
    if (std::optional<Tabment> r = columns_in_one_pass(e, t, d, items, general)) {
      if (took_one_pass != nullptr) *took_one_pass = true;
      return *r;
    }
    return columns_one_by_one(e, t, d, items);
  }
  return columns_one_by_one(e, t, known, items);
}

std::pair<Tabment, Types_util::par> gen_parm(const env& e, Types_util::par p, const Tabment& t,
                                             const known_dtd& known, const std::vector<Types::par>& items) {
  for (const Types::par& item : items) Types_util::par_add(p, item.name, item.agg);
  return {computed_columns(e, t, known, items, true), std::move(p)};
}

void check_gib_names(const dtd& target, const Types_util::par& p, const Tabment& source) {
  if (source.kind() == tbt_kind::Empty_t || Types_util::containsdotdot_dtd(target) || Types_util::any_in_dtd(target))
    return;
  const dtd sd = Types_util::dtd_t(source);
  const std::set<std::string> known = all_names(sd);
  if (known.contains("MIXE") || known.contains("MIX")) return;
  std::set<std::string> not_taken;
  for (const rule& r : target) not_taken.insert(r.first);
  for (Types_util::agg a : Types_util::list_kinds) not_taken.insert(p.list(a).begin(), p.list(a).end());
  not_taken.insert(p.cntstrich.begin(), p.cntstrich.end());
  for (const std::string& n : Stroke::names_rightsides(target)) {
    if (not_taken.contains(n) || known.contains(n) || n == "TABMENT") continue;
    throw Fehler("gib: der Name " + n + " kommt in der Tabelle nicht vor");
  }
}

}  // namespace Runvelk
