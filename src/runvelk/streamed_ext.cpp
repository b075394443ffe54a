// A file read for the extension after it (see streamed_ext.hpp).
//
// An extension `X := A + C` without at-paths, whose expression adds,
// subtracts and multiplies columns of the rows (plain names) and integer
// constants, runs over a table of rows of single values in one pass over
// the rows (Row_columns::rows_with_columns). The same pass is planned at
// the file's first row and extends every row as the reader keeps it (the
// request's maker, Formats::row_maker), so that the rows are made once,
// already extended. At the extension the pass is planned again over the
// table as read (Row_columns::rows_as_read::finish); where it does not make
// every row's cells alike, the extension runs as always over the rows as
// read (their new cells taken off again: the file is not read again), and
// where the reader kept the rows as they were, over those.
#include "runvelk/streamed_ext.hpp"

#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "core/syntax/conditions.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/value/numbers.hpp"
#include "core/util/depth_guard.hpp"
#include "core/util/fast_ways.hpp"
#include "expression/expression_load.hpp"
#include "ext/ext.hpp"
#include "ext/row_columns.hpp"
#include "runvelk/streamed_parts.hpp"

namespace Runvelk::Streamed {

using namespace Types;
using namespace Syntax;
using namespace Parts;

namespace {

// The new name of the extension and the expression that computes it ("",
// for an expression that names nothing).
std::pair<std::string, ex> named_expression(const ex& x) {
  if (x.kind() != ex_kind::Generic2_ex) return {"", x};
  const auto& g = x.as<generic2_r>();
  if (g.arg2.kind() != ex_kind::C_ex) return {"", x};
  const Tabment& c = g.arg2.as<c_r>().tbt;
  if (g.op == Op2_rename_scheme && c.kind() == tbt_kind::Coll_t && c.coll_sym() == S1 &&
      c.coll_scheme().kind() == scheme_kind::Inj && c.coll_contents().kind() == tabc_kind::Empty_c)
    return {c.coll_scheme().inj_name(), g.arg1};
  if (g.op == Op2_tag0 && c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::Empty_t)
    return {c.tag_name(), g.arg1};
  return {"", x};
}

// Sums, differences and products of plain column names (upper case, of
// no value type) and integer constants.
bool arithmetic(const ex& x, int depth = 0) {
  if (Depth_guard::too_deep(depth)) return false;
  switch (x.kind()) {
    case ex_kind::C_ex: {
      const Tabment& t = x.as<c_r>().tbt;
      return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Int_v;
    }
    case ex_kind::V_ex: {
      const std::optional<std::string> c = Row_condition::column_of(x);
      return c && x.as<v_r>().current.kind() == tbt_kind::Empty_t && !Tab_oper::name_has_lower(*c) &&
             !Value_util::is_value_name(*c);
    }
    case ex_kind::Generic2_ex: {
      const generic2_r& g = x.as<generic2_r>();
      return (g.op == Op2_plus || g.op == Op2_minus || g.op == Op2_mult) && arithmetic(g.arg1, depth + 1) &&
             arithmetic(g.arg2, depth + 1);
    }
    default: return false;
  }
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Whether the table of the file may be named after the new column: its
// name is the file's without the ending, with "_" added while a column
// holds it, and the extended rows hold one more column.
bool may_name_table(const std::string& file, const std::string& column) {
  std::string stem = file.substr(0, file.rfind('.'));
  const size_t slash = stem.find_last_of('/');
  if (slash != std::string::npos) stem = stem.substr(slash + 1);
  const std::string u = upper(column);
  return u.compare(0, stem.size(), upper(stem)) == 0;
}

// The reader's maker of the new cells: the pass of the extension.
class ext_maker : public Formats::row_maker {
 public:
  ext_maker(const env& e, std::vector<Row_columns::new_column> columns, Row_columns::rows_as_read::general_under g)
      : rows(e, std::move(columns), std::move(g)) {}
  bool start(collsym sym, const scheme& elem, const std::vector<Tabment>& cells) override {
    return rows.start(sym, elem, cells);
  }
  bool extend(std::vector<Tabment>& cells) override { return rows.extend(cells); }
  scheme elem() const override { return rows.elem_scheme(); }

  Row_columns::rows_as_read rows;
};

}  // namespace

std::optional<streamed_read> extended_read_for_next(const env& e, const std::vector<tree_com>& block, size_t read) {
  const tree_com& s = block[read + 1];
  if (!Fast_ways::on(Fast_ways::way::streamed_extension) || s.kind() != tc_kind::TCExt) return std::nullopt;
  const tc_ext_r& r = s.as<tc_ext_r>();
  if (!r.at.empty()) return std::nullopt;
  auto [column, x] = named_expression(r.expr);
  if (column.empty() || Tab_oper::name_has_lower(column) || Value_util::is_value_name(column) || !arithmetic(x) ||
      !Syntax_util::spezial_at(x).empty())
    return std::nullopt;
  const std::optional<std::string> file = file_read_alone(e, block, read);
  if (!file) return std::nullopt;
  const std::string& name = *file;
  if (may_name_table(name, column)) return std::nullopt;
  const bool flag = r.flag;
  Row_columns::rows_as_read::general_under general = [&e, column, x, flag](const Tabment& t, const dtd& d) {
    return Ext::ext1(e, column, x, {}, t, d, flag);
  };
  auto maker = std::make_shared<ext_maker>(e, std::vector<Row_columns::new_column>{{column, x}}, std::move(general));
  auto extended = std::make_shared<bool>(false);  // the table read has the new cells
  streamed_read out;
  out.read = [name, maker, extended](const Tabment&) {
    Formats::row_request request;
    request.add = maker.get();
    Tabment t = read_file(name, request);
    *extended = request.used;
    if (!*extended) maker->rows.abandon();
    return t;
  };
  out.then = [maker, extended](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    if (!*extended) return next(cur);
    if (std::optional<Tabment> t = maker->rows.finish(cur)) return Tab_oper::normal2_t(*t);
    // Given up: the extension over the rows as read.
    return next(maker->rows.as_read(cur));
  };
  return out;
}

}  // namespace Runvelk::Streamed
