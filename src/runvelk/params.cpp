// The parameters of the gib statement: the aggregated column names sorted
// into the restructuring record, and the columns that some aggregates need
// computed before the restructuring. Over rows of single values the columns
// are handed to the restructuring (Stroke::stroke), which computes each
// row's new cells as it places the row; the table then comes back as it is,
// and the extended table is made only where the restructuring falls back to
// it (see core/stroke/row_extension.hpp).
#include "runvelk/params.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "core/stroke/driver.hpp"
#include "core/stroke/row_extension.hpp"
#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/rename.hpp"
#include "core/scheme/columns.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/value/numbers.hpp"
#include "core/util/fast_ways.hpp"
#include "expression/occupy.hpp"
#include "ext/ext.hpp"
#include "ext/row_columns.hpp"
#include "runvelk/runvelk.hpp"

namespace Runvelk {

using namespace Types;
using namespace Syntax;

namespace {

// The aggregates that read the column's own values unchanged.
bool plain_aggregate(Syntax_util::agg a) {
  using Syntax_util::agg;
  return a == agg::Sum || a == agg::Max || a == agg::Min || a == agg::Prod || a == agg::Ex || a == agg::All;
}

// The expression is the bare name n as the parser builds it.
bool is_own_name(const ex& x, const std::string& n) {
  if (x.kind() != ex_kind::V_ex) return false;
  const auto& v = x.as<v_r>();
  return v.current.kind() == tbt_kind::Empty_t && v.number == 0 &&
         generic_equal(v.path, Scheme_util::mpath_from_string(n));
}

bool needs_column(const Syntax::par& item) {
  if (item.expr.kind() == ex_kind::Empty_ex) return false;
  return !(plain_aggregate(item.agg) && is_own_name(item.expr, item.name));
}

// The operator that prepares the values of a computed column.
oper1 column_operator(Syntax_util::agg a) {
  using Syntax_util::agg;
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
  const std::vector<std::string> l = Scheme_util::names_dtd(d);
  return {l.begin(), l.end()};
}

// The names an item's expression reads must be columns of the table: a
// name the table does not hold would aggregate nothing, without a word.
void check_expression_names(const Syntax::par& item, const dtd& d) {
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

// The computed columns of the items as new columns, in order; none when
// some item is another kind (a plain aggregate, a column computed in place
// of one of its name).
std::optional<std::vector<Row_columns::new_column>> new_columns_of(const std::vector<Syntax::par>& items,
                                                                   const dtd& d) {
  std::vector<Row_columns::new_column> out;
  const std::set<std::string> known = all_names(d);
  for (const Syntax::par& item : items) {
    if (item.expr.kind() == ex_kind::Empty_ex) continue;
    if (!needs_column(item) || known.contains(item.name)) return std::nullopt;
    out.push_back({item.name, Generic1_ex(item.expr, column_operator(item.agg))});
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

dtd get_dtd(const Tabment& t, const known_dtd& known) { return known ? *known : Scheme_util::dtd_t(t); }

namespace {

// The computed columns of the items added to t one after another, each by
// the extension.
Tabment columns_one_by_one(const env& e, const Tabment& t, const known_dtd& known,
                           const std::vector<Syntax::par>& items) {
  Tabment cur = t;
  bool first = true;
  for (const Syntax::par& item : items) {
    // The dtd known before the statement holds for the first item only;
    // later items see the columns that earlier items added.
    const bool first_item = first;
    first = false;
    const dtd d = first_item && known ? *known : Scheme_util::dtd_t(cur);
    check_expression_names(item, d);
    if (!needs_column(item)) continue;
    const ex column = Generic1_ex(item.expr, column_operator(item.agg));
    if (!all_names(d).contains(item.name)) {
      // Rows of single values stay so with a computed column of values:
      // noted, the dtd of the next item, the name check and the
      // restructuring pass over them without a look at every row.
      // The table of the item before is this loop's alone: its rows are let
      // go of as the extension makes the new ones.
      cur = Types_util::with_value_rows_known(Ext::ext1_handed(e, item.name, column, {}, std::move(cur), d, false));
      continue;
    }
    // The computed column takes the place of the column of its name (the
    // aggregate reads the computed values, not both): it is computed under
    // a name of its own, the old column is dropped, and the new one gets the
    // name.
    const std::string tmp = fresh_name(item.name, d);
    cur = Ext::ext1_handed(e, tmp, column, {}, std::move(cur), d, false);
    cur = Tab_oper::forgetmitdup_t(cur, {item.name}, Scheme_util::dtd_t(cur));
    cur = Tab_oper::rename_t_def1(item.name, Scheme_util::mpath_from_string(tmp), cur);
  }
  return cur;
}

// The names that the rules of the table extended by the computed columns
// of the items hold for certain, read off the rules d derived from the
// table before them: a column added under a name of its own leaves every
// tag of the table where it was, so each name of d is a name of the new
// table's rules, except a base type name (a tag of such a name gives way
// to its content) and the marks of mixed columns. None where an item
// computes a column in place of a column of its name, or two items share
// a name.
std::optional<std::set<std::string>> names_kept(const dtd& d, const std::vector<Syntax::par>& items) {
  std::set<std::string> names = all_names(d);
  std::set<std::string> added;
  for (const Syntax::par& item : items) {
    if (!needs_column(item)) continue;
    if (names.contains(item.name) || !added.insert(item.name).second) return std::nullopt;
  }
  std::erase_if(names, [](const std::string& n) { return n == "MIXE" || n == "MIX" || Value_util::is_value_name(n); });
  return names;
}

Tabment columns_under(const env& e, const Tabment& t, const dtd& d, const std::vector<Syntax::par>& items,
                      bool* took_one_pass) {
  const auto general = [&](const Tabment& x) { return columns_one_by_one(e, x, d, items); };
  if (const std::optional<std::vector<Row_columns::new_column>> columns = new_columns_of(items, d))
    if (std::optional<Tabment> r = Row_columns::rows_with_columns(e, t, d, *columns, general)) {
      if (took_one_pass != nullptr) *took_one_pass = true;
      return *r;
    }
  return columns_one_by_one(e, t, d, items);
}

}  // namespace

Tabment computed_columns(const env& e, const Tabment& t, const known_dtd& known,
                         const std::vector<Syntax::par>& items, bool* took_one_pass) {
  if (took_one_pass != nullptr) *took_one_pass = false;
  if (items.empty()) return t;
  return columns_under(e, t, known ? *known : Scheme_util::dtd_t(t), items, took_one_pass);
}

namespace {

// The computed columns of the items over the rows of t, to be computed row
// by row while the restructuring places the rows; none where the one pass
// never takes them (each is a new column, the table a collection of rows
// of single values).
std::shared_ptr<Stroke::row_extension> deferred_columns(const env& e, const Tabment& t, const known_dtd& known,
                                                        const std::vector<Syntax::par>& items) {
  const Tabment& c = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (items.empty() || c.kind() != tbt_kind::Coll_t || !c.coll_knows(coll_facts::value_rows) ||
      !Fast_ways::on(Fast_ways::way::gib_deferred_columns))
    return nullptr;
  const dtd d = known ? *known : Scheme_util::dtd_t(t);
  std::optional<std::vector<Row_columns::new_column>> columns = new_columns_of(items, d);
  if (!columns) return nullptr;
  const auto general = [&e, d, items](const Tabment& x) { return columns_one_by_one(e, x, d, items); };
  const auto whole = [&e, t, known, items] { return computed_columns(e, t, known, items); };
  return Row_columns::columns_row_by_row(e, t, d, std::move(*columns), general, whole);
}

// The check of the names the target reads from the table with its
// computed columns (they are aggregate columns, so the table as it came
// passes as the extended one does).
void check_names(const dtd& target, const Syntax_util::par& p, const Tabment& source,
                 const std::set<std::string>* source_names) {
  if (source.kind() == tbt_kind::Empty_t || Scheme_util::containsdotdot_dtd(target) || Scheme_util::any_in_dtd(target))
    return;
  std::set<std::string> not_taken;
  for (const rule& r : target) not_taken.insert(r.first);
  for (Syntax_util::agg a : Syntax_util::list_kinds) not_taken.insert(p.list(a).begin(), p.list(a).end());
  not_taken.insert(p.list(Syntax_util::Cntstrich).begin(), p.list(Syntax_util::Cntstrich).end());
  // The rules of the table are derived (a walk over every row) only where
  // a name is to be looked up in them.
  std::optional<std::set<std::string>> known;
  for (const std::string& n : Stroke::names_rightsides(target)) {
    if (not_taken.contains(n) || n == "TABMENT") continue;
    if (source_names != nullptr && source_names->contains(n)) continue;
    if (!known) {
      known = all_names(Scheme_util::dtd_t(source));
      if (known->contains("MIXE") || known->contains("MIX")) return;
    }
    if (known->contains(n)) continue;
    throw Fehler("gib: der Name " + n + " kommt in der Tabelle nicht vor");
  }
}

}  // namespace

std::pair<Tabment, Syntax_util::par> gen_parm(const env& e, Syntax_util::par p, const Tabment& t,
                                             const known_dtd& known, const std::vector<Syntax::par>& items,
                                             std::shared_ptr<Stroke::row_extension>* deferred,
                                             std::optional<std::set<std::string>>* source_names) {
  for (const Syntax::par& item : items) Syntax_util::par_add(p, item.name, item.agg);
  if (source_names != nullptr) source_names->reset();
  // The restructuring that follows computes the columns as it places the
  // rows: the table comes back as it is, its columns in *deferred.
  if (deferred != nullptr) {
    *deferred = deferred_columns(e, t, known, items);
    if (*deferred) return {t, std::move(p)};
  }
  if (items.empty() || known) return {computed_columns(e, t, known, items), std::move(p)};
  // The rules of the table, derived here from its rows, also tell most
  // names of the extended table, which the names check then need not
  // derive again from every row.
  const dtd d = Scheme_util::dtd_t(t);
  if (source_names != nullptr) *source_names = names_kept(d, items);
  return {columns_under(e, t, d, items, nullptr), std::move(p)};
}

void check_gib_names(const dtd& target, const Syntax_util::par& p, const Tabment& source,
                     Stroke::row_extension* deferred, const std::set<std::string>* source_names) {
  try {
    check_names(target, p, source, source_names);
  } catch (const Velk::Exn&) {
    // The computed columns come before the check: a failure of theirs is
    // the one reported.
    if (deferred != nullptr) (void)deferred->whole();
    throw;
  }
}

}  // namespace Runvelk
