// What the ways of reading a file for the statement after it share (see
// streamed_parts.hpp).
//
// A selection keeps a row of cells when its condition holds at the row or
// somewhere inside it. For a condition built of comparisons (=, <, >, <=,
// >=) of a column with an integer constant, joined by "&" and "or", the
// test decides a row where every comparison it needs meets an integer cell
// of that name: the comparison of two integers is then that of their values,
// at the row as inside it. A row it cannot decide is kept, and the
// selection decides it. So the rows dropped are ones the selection drops:
// it keeps the same rows of the table read with the test as of the whole
// table, in the same order, and a set or bag keeps its duplicates out
// because equal rows are dropped or kept alike.
#include "runvelk/streamed_parts.hpp"

#include <string>

#include "core/scheme/scheme_text.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/types/contents.hpp"
#include "expression/expression.hpp"
#include "expression/expression_load.hpp"
#include "runvelk/streamed.hpp"

namespace Runvelk::Streamed {

using namespace Types;
using namespace Syntax;

namespace Parts {

namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Whether the statements other than block[read] read no file of the name
// (nor any series of files or included program, which may): the table
// read with the test is not kept for them.
bool read_nowhere_else(const std::vector<tree_com>& block, size_t read, const std::string& name) {
  const std::string lower = lower_ascii(name);
  bool other = false;
  const Syntax_util::ex_visitor fe = [&](const ex& x) {
    if (x.kind() == ex_kind::Files_ex) other = true;
    if (x.kind() == ex_kind::File_ex && lower_ascii(x.as<file_r>().name) == lower) other = true;
  };
  const Syntax_util::tc_visitor ft = [&](const tree_com& s) {
    if (s.kind() == tc_kind::TCInclude) other = true;
  };
  for (size_t j = 0; j < block.size() && !other; ++j)
    if (j != read) Syntax_util::tree_com_iter(fe, ft, block[j]);
  return !other;
}
// The integer of the cell of the column, or none where the row has no
// such cell or a name that reading the file makes upper case (two columns
// might then share a name).
const Strint::t* column_int(std::span<const Tabment> cells, const std::string& column) {
  const Strint::t* found = nullptr;
  for (const Tabment& c : cells) {
    if (c.kind() != tbt_kind::Tag0) continue;
    const std::string& n = c.tag_name();
    if (Tab_oper::name_has_lower(n)) return nullptr;
    if (n != column) continue;
    const Tabment& v = c.tag_tbt();
    if (found != nullptr || v.kind() != tbt_kind::El_tab || v.el().kind() != value_kind::Int_v) return nullptr;
    found = &v.el().as_int();
  }
  return found;
}

}  // namespace

std::optional<std::string> file_read_alone(const env& e, const std::vector<tree_com>& block, size_t read) {
  const tree_com& r = block[read];
  if (r.kind() != tc_kind::TCExpr) return std::nullopt;
  const ex& file = r.as<tc_ex_r>().expr;
  if (file.kind() != ex_kind::File_ex) return std::nullopt;
  const std::string& name = file.as<file_r>().name;
  try {
    if (Formats::of(Expression::reader_of(name, "load_file_by_name")).read_rows == nullptr) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (e.global->files->count(name) != 0 || !read_nowhere_else(block, read, name)) return std::nullopt;
  return name;
}

Tabment read_file(const std::string& name, Formats::row_request& request) {
  return Tab_oper::rebuild_uppercase_tags(Expression::load_file_rows(name, request));
}

std::unique_ptr<Row_condition::node> plan_test(const ex& x) {
  return Row_condition::plan(x, [](const std::string&, const value& c, oper2) { return c.kind() == value_kind::Int_v; });
}

bool reads_column(const Row_condition::node& n, const std::string& name) {
  return Tab_oper::name_has_lower(name) ||
         Row_condition::any_compare(n, [&name](const Row_condition::node& c) { return c.column == name; });
}

Row_condition::truth decide_row(const Row_condition::node& n, std::span<const Tabment> cells) {
  return Row_condition::decide(n, [&cells](const Row_condition::node& c) {
    const Strint::t* cell = column_int(cells, c.column);
    if (cell == nullptr) return Row_condition::no_cell;
    return Strint::compare(*cell, c.constant.as_int());
  });
}
}  // namespace Parts

}  // namespace Runvelk::Streamed
