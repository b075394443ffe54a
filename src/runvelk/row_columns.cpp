// New columns over rows of single values in one pass over the rows. Each
// expression is bound above the rows as the extension's walk binds it on
// its way down to the collection, then evaluated at every row by the places
// of the row's form (Expression::Row_binding); the new cells are appended
// to the row, and the rows keep their order (they only grow at the end), so
// the contents are built as the extension builds them.
#include "runvelk/row_columns.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "expression/occupy.hpp"
#include "expression/row_binding.hpp"
#include "ext/extcommon.hpp"

namespace Runvelk {

using namespace Types;

namespace {

// The part names of a row of tagged values, or none for another row.
std::optional<std::vector<std::string>> cell_names(const Tabment& row) {
  if (row.kind() != tbt_kind::Tuple_t || row.tuple().size() < 2) return std::nullopt;
  std::vector<std::string> names;
  for (const Tabment& x : row.tuple()) {
    if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::El_tab ||
        Types_util::is_value_name(x.tag_name()) || Types_util::is_format_tag(x.tag_name()))
      return std::nullopt;
    names.push_back(x.tag_name());
  }
  return names;
}

// The new names are fresh, of no value type or format, and each expression
// reads columns of the row only.
bool columns_taken(const std::vector<new_column>& columns, const dtd& d, const std::vector<std::string>& row) {
  std::set<std::string> known;
  for (const std::string& n : Types_util::names_dtd(d)) known.insert(n);
  std::set<std::string> added;
  for (const new_column& c : columns) {
    if (c.name.empty() || known.contains(c.name) || !added.insert(c.name).second ||
        Types_util::is_value_name(c.name) || Types_util::is_format_tag(c.name))
      return false;
    for (const std::string& n : Expression::names_ex(c.expr))
      if (std::find(row.begin(), row.end(), n) == row.end()) return false;
  }
  return true;
}

const Tabment& first_element(const tabc& c) {
  if (c.kind() == tabc_kind::List_c) return c.list().elems.front();
  return Tab_tree::min_elt(c.tree().tree);
}

// The tags above t's collection, outermost first, and the collection; none
// when a tag is a format tag.
const Tabment* below_tags(const Tabment& t, std::vector<std::string>& tags) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0 && tags.size() < 8) {
    if (Types_util::is_format_tag(x->tag_name())) return nullptr;
    tags.push_back(x->tag_name());
    x = &x->tag_tbt();
  }
  return x->kind() == tbt_kind::Coll_t ? x : nullptr;
}

Tabment under_tags(const std::vector<std::string>& tags, Tabment x) {
  for (size_t i = tags.size(); i-- > 0;) x = Tag0(tags[i], std::move(x));
  return x;
}


// One new column: its expression bound above the rows, the binding by the
// row's form, and the kind of value every row must give it.
struct row_column {
  row_column(const env& e, const std::optional<dtd>& given, Types_util::opentags& open,
             Expression::Bind_memo& memo, const ex& bound, const std::string& name, value_kind kind)
      : rows(e, given, open, memo, bound), name(name), kind(kind) {}
  Expression::Row_binding rows;
  shared_name name;
  value_kind kind;
  Expression::Row_binding::leaves leaves;
  Tabment last_value, last_element;
};

}  // namespace

std::optional<Tabment> rows_with_columns(const env& e, const Tabment& t, const dtd& d,
                                         const std::vector<new_column>& columns,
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
  const std::optional<std::vector<std::string>> names = cell_names(first);
  if (!names || columns.empty() || !columns_taken(columns, d, *names)) return std::nullopt;

  // The general way over the first row alone: the element scheme, and the
  // row this pass must give for it.
  Tabment sample;
  try {
    sample = general(under_tags(tags, Coll_t_known(sym, coll->coll_scheme(), One_c(first), coll_facts::value_rows)));
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
  std::vector<std::string> sample_tags;
  const Tabment* sample_coll = below_tags(sample, sample_tags);
  if (sample_coll == nullptr || sample_tags != tags || sample_coll->coll_sym() != sym ||
      sample_coll->coll_contents().kind() != tabc_kind::One_c)
    return std::nullopt;
  const Tabment& sample_row = sample_coll->coll_contents().one();
  const size_t width = names->size();
  if (sample_row.kind() != tbt_kind::Tuple_t || sample_row.tuple().size() != width + columns.size())
    return std::nullopt;
  for (size_t i = 0; i < width; ++i)
    if (sample_row.tuple()[i].node() != first.tuple()[i].node()) return std::nullopt;
  // The new cells in the order the general way puts them.
  std::vector<const new_column*> order;
  std::vector<value_kind> kinds;
  for (size_t k = 0; k < columns.size(); ++k) {
    const Tabment& x = sample_row.tuple()[width + k];
    if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::El_tab) return std::nullopt;
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [&](const new_column& n) { return n.name == x.tag_name(); });
    if (it == columns.end()) return std::nullopt;
    order.push_back(&*it);
    kinds.push_back(x.tag_tbt().el().kind());
  }

  const std::optional<dtd> given = d;
  Expression::Bind_memo memo(given);
  Types_util::opentags open;
  std::vector<std::unique_ptr<row_column>> cols;
  std::vector<std::unique_ptr<Expression::Walk_bracket>> brackets;
  try {
    for (size_t k = 0; k < order.size(); ++k) {
      ex bound = order[k]->expr;
      const Tabment* x = &t;
      while (true) {
        bound = Expression::occupy_ex(e, given, open, bound, *x, memo);
        if (x->kind() != tbt_kind::Tag0) break;
        x = &x->tag_tbt();
      }
      brackets.push_back(std::make_unique<Expression::Walk_bracket>(e, *coll, open, d, bound));
      cols.push_back(std::make_unique<row_column>(e, given, open, memo, bound, order[k]->name, kinds[k]));
      if (!cols.back()->rows.usable()) return std::nullopt;
    }
    // Every new cell a value of its column's kind under its name: the rows
    // stay rows of single values.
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
            if (v.kind() != tbt_kind::El_tab || v.el().kind() != col->kind) {
              taken = false;
              return row;
            }
            // A value repeated from the row before shares its cell (a count
            // of one per row is one cell).
            if (col->last_element.kind() == tbt_kind::Empty_t || !Extcommon::written_alike(v, col->last_value)) {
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
    Tabment r = Coll_t_known(sym, sample_coll->coll_scheme(), std::move(rows), coll_facts::value_rows);
    if (Types_print::pptbt(first_element(r.coll_contents())) != Types_print::pptbt(sample_row)) return std::nullopt;
    return under_tags(tags, std::move(r));
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
}

}  // namespace Runvelk
