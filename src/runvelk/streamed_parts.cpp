// What the ways of reading a file for the statement after it share (see
// streamed_parts.hpp).
//
// A selection keeps a row of cells when its condition holds at the row or
// somewhere inside it. For a condition built of comparisons (=, !=, <, >,
// <=, >=) of a column with a constant (an integer, a decimal, an exact
// ratio, a text or a word), joined by "&" and "or", the test decides a row
// where every comparison it needs meets a single value of that name and
// the comparison operator answers a truth value for it (asked as the
// selection asks it, Row_condition::compare_cell): the comparison of a
// value with a constant is then the same at the row as inside it. A row it
// cannot decide is kept, and the selection decides it. So the rows dropped
// are ones the selection drops: it keeps the same rows of the table read
// with the test as of the whole table, in the same order, and a set or bag
// keeps its duplicates out because equal rows are dropped or kept alike.
#include "runvelk/streamed_parts.hpp"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "core/scheme/scheme_text.hpp"
#include "core/stroke/row_groups.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/types/strint.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/read_failure.hpp"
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

// The cell of the column holding a single value, or none where the row has
// no such cell, two of that name, or a name that reading the file makes
// upper case (two columns might then share a name).
const Tabment* column_cell(std::span<const Tabment> cells, const std::string& column) {
  const Tabment* found = nullptr;
  for (const Tabment& c : cells) {
    if (c.kind() != tbt_kind::Tag0) continue;
    const std::string& n = c.tag_name();
    if (Tab_oper::name_has_lower(n)) return nullptr;
    if (n != column) continue;
    if (found != nullptr || c.tag_tbt().kind() != tbt_kind::El_tab) return nullptr;
    found = &c;
  }
  return found;
}

// The constants a row test compares cells with: numbers, texts and words.
bool tested_constant(const value& c) {
  switch (c.kind()) {
    case value_kind::Int_v:
    case value_kind::Float_v:
    case value_kind::Ratio_v:
    case value_kind::String_v:
    case value_kind::Stringi_v: return true;
    default: return false;
  }
}

}  // namespace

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

bool counts_rows(const std::vector<tree_com>& block, size_t at) {
  if (at >= block.size() || block[at].kind() != tc_kind::TCOper || !Fast_ways::on(Fast_ways::way::streamed_chain))
    return false;
  const operfolge& ops = block[at].as<tc_oper_r>().opers;
  return ops.kind() == operfolge_kind::Opseq_one && !ops.op().is_funname() && ops.op() == Op1_count;
}

Tabment count_of(int64_t n) { return Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(n))); }

bool may_name_table(const std::string& file, const std::string& column) {
  std::string stem = file.substr(0, file.rfind('.'));
  const size_t slash = stem.find_last_of('/');
  if (slash != std::string::npos) stem = stem.substr(slash + 1);
  if (column.size() < stem.size()) return false;
  for (size_t i = 0; i < stem.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(column[i])) != std::toupper(static_cast<unsigned char>(stem[i])))
      return false;
  return true;
}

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
  // A reader's failure names the file, as the file's read without the
  // request names it.
  return Tab_oper::rebuild_uppercase_tags(
      Read_failure::at(name, 0, "", [&] { return Expression::load_file_rows(name, request); }));
}

std::unique_ptr<Row_condition::node> plan_test(const ex& x) {
  return Row_condition::plan(
      x, [](const std::string&, const value& c, oper2) { return tested_constant(c); },
      Row_condition::comparisons::operators);
}

bool reads_column(const Row_condition::node& n, const std::string& name) {
  return Tab_oper::name_has_lower(name) ||
         Row_condition::any_compare(n, [&name](const Row_condition::node& c) { return c.column == name; });
}

Row_condition::truth decide_row(const Row_condition::node& n, std::span<const Tabment> cells) {
  return Row_condition::decide_by(n, [&cells](const Row_condition::node& c) {
    const Tabment* cell = column_cell(cells, c.column);
    return cell == nullptr ? Row_condition::truth::open : Row_condition::compare_cell(c, *cell);
  });
}

void text_test::learn(std::span<const Tabment> cells) {
  if (learnt_) return;
  learnt_ = true;
  width_ = cells.size();
  // Every comparison of an integer column of the first row with an
  // integer constant held in a machine word.
  usable_ = !Row_condition::any_compare(*test_, [&](const Row_condition::node& c) {
    const Tabment* cell = column_cell(cells, c.column);
    int64_t constant = 0;
    if (c.by_operators || cell == nullptr || cell->tag_tbt().el().kind() != value_kind::Int_v ||
        c.constant.kind() != value_kind::Int_v ||
        !Strint::inline_value(c.constant.as_int(), constant))
      return true;
    compared_.push_back({&c, static_cast<size_t>(cell - cells.data()), constant});
    return false;
  });
}

Row_condition::truth text_test::decide(const std::vector<std::string_view>& texts) const {
  if (!usable_ || texts.size() != width_) return Row_condition::truth::open;
  return Row_condition::decide_by(*test_, [&](const Row_condition::node& n) {
    for (const compared& c : compared_) {
      if (c.n != &n) continue;
      const std::optional<int64_t> x = Stroke::plain_int(texts[c.place]);
      if (!x) return Row_condition::truth::open;
      const int order = *x < c.constant ? -1 : (*x > c.constant ? 1 : 0);
      return Row_condition::holds(n.op, n.column_first ? order : -order) ? Row_condition::truth::yes
                                                                        : Row_condition::truth::no;
    }
    return Row_condition::truth::open;
  });
}

}  // namespace Parts

}  // namespace Runvelk::Streamed
