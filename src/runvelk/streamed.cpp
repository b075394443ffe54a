// Statements over a file's rows as they are read (see streamed.hpp).
//
// The selection keeps a row of cells when its condition holds at the row or
// somewhere inside it. For a condition built of comparisons (=, <, >, <=,
// >=) of a column with an integer constant, joined by "and" and "or", the
// test decides a row where every comparison it needs meets an integer cell
// of that name: the comparison of two integers is then that of their values,
// at the row as inside it. A row it cannot decide is kept, and the
// selection decides it. So the rows dropped are ones the selection drops:
// it keeps the same rows of the table read with the test as of the whole
// table, in the same order, and a set or bag keeps its duplicates out
// because equal rows are dropped or kept alike.
#include "runvelk/streamed.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/scheme/scheme_text.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/types/strint.hpp"
#include "expression/expression.hpp"
#include "expression/expression_load.hpp"
#include "io/tab2tbt_flat.hpp"

namespace Runvelk::Streamed {

using namespace Types;
using namespace Syntax;

namespace {

thread_local bool general_only_ = false;

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// ------------------------------------------------------------------ plan

// The condition as the row test decides it: comparisons of a column with
// an integer, joined by "and" and "or".
struct test_node {
  enum class kind : uint8_t { compare, both, either } k = kind::compare;
  oper2 op = Op2_eq;
  std::string column;
  Strint::t constant;
  bool column_first = true;  // the column is the first operand
  std::unique_ptr<test_node> left, right;
};

bool comparison(oper2 op) { return op == Op2_lt || op == Op2_gt || op == Op2_le || op == Op2_ge || op == Op2_eq; }

// A column name: one plain name, no path.
std::optional<std::string> column_of(const ex& x) {
  if (x.kind() != ex_kind::V_ex) return std::nullopt;
  const v_r& v = x.as<v_r>();
  if (v.number != 0) return std::nullopt;
  std::string n = Scheme_util::string_from_mpath(v.path);
  if (n.empty() || n.find_first_of("/.") != std::string::npos) return std::nullopt;
  return n;
}

const Strint::t* int_constant(const ex& x) {
  if (x.kind() != ex_kind::C_ex) return nullptr;
  const Tabment& t = x.as<c_r>().tbt;
  if (t.kind() != tbt_kind::El_tab || t.el().kind() != value_kind::Int_v) return nullptr;
  return &t.el().as_int();
}

std::unique_ptr<test_node> plan_test(const ex& x, int depth = 0) {
  if (x.kind() != ex_kind::Generic2_ex || depth > 16) return nullptr;
  const generic2_r& g = x.as<generic2_r>();
  auto n = std::make_unique<test_node>();
  n->op = g.op;
  if (g.op == Op2_and || g.op == Op2_or) {
    n->k = g.op == Op2_and ? test_node::kind::both : test_node::kind::either;
    n->left = plan_test(g.arg1, depth + 1);
    n->right = plan_test(g.arg2, depth + 1);
    if (!n->left || !n->right) return nullptr;
    return n;
  }
  if (!comparison(g.op)) return nullptr;
  if (std::optional<std::string> c = column_of(g.arg1); c && int_constant(g.arg2)) {
    n->column = *c;
    n->constant = *int_constant(g.arg2);
    return n;
  }
  if (std::optional<std::string> c = column_of(g.arg2); c && int_constant(g.arg1)) {
    n->column = *c;
    n->constant = *int_constant(g.arg1);
    n->column_first = false;
    return n;
  }
  return nullptr;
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

// ------------------------------------------------------------------ pass

enum class truth : uint8_t { no, yes, open };

// The integer of the cell of the column, or none where the row has no
// such cell or a name that reading the file makes upper case (two columns
// might then share a name).
const Strint::t* column_int(const std::vector<Tabment>& cells, const std::string& column) {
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

truth decide(const test_node& n, const std::vector<Tabment>& cells) {
  switch (n.k) {
    case test_node::kind::both:
    case test_node::kind::either: {
      const truth a = decide(*n.left, cells);
      const truth b = decide(*n.right, cells);
      if (a == truth::open || b == truth::open) return truth::open;
      const bool h = n.k == test_node::kind::both ? a == truth::yes && b == truth::yes
                                                  : a == truth::yes || b == truth::yes;
      return h ? truth::yes : truth::no;
    }
    case test_node::kind::compare: break;
  }
  const Strint::t* cell = column_int(cells, n.column);
  if (cell == nullptr) return truth::open;
  const int c = n.column_first ? Strint::compare(*cell, n.constant) : Strint::compare(n.constant, *cell);
  bool h = false;
  switch (n.op) {
    case Op2_lt: h = c < 0; break;
    case Op2_gt: h = c > 0; break;
    case Op2_le: h = c <= 0; break;
    case Op2_ge: h = c >= 0; break;
    default: h = c == 0; break;
  }
  return h ? truth::yes : truth::no;
}

}  // namespace

// -------------------------------------------------------------- the entry

std::optional<std::function<Tabment(const Tabment&)>> file_then_selection(const env& e,
                                                                          const std::vector<tree_com>& block,
                                                                          size_t read) {
  if (general_only_ || read + 1 >= block.size()) return std::nullopt;
  const tree_com& r = block[read];
  const tree_com& s = block[read + 1];
  if (r.kind() != tc_kind::TCExpr || s.kind() != tc_kind::TCSelection3) return std::nullopt;
  const ex& file = r.as<tc_ex_r>().expr;
  if (file.kind() != ex_kind::File_ex) return std::nullopt;
  const std::string& name = file.as<file_r>().name;
  const tc_selection3_r& sel = s.as<tc_selection3_r>();
  if (!sel.keep || !sel.paths.empty()) return std::nullopt;
  // Only the table text reader tests rows as it reads them; a name too
  // short for any reader is left to the ordinary read and its failure.
  try {
    if (Expression::reader_of(name, "load_file_by_name") != Formats::id::Tab) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (e.global->files->count(name) != 0) return std::nullopt;
  std::shared_ptr<const test_node> test = plan_test(sel.cond);
  if (!test || !read_nowhere_else(block, read, name)) return std::nullopt;
  return [name, test](const Tabment&) {
    const Tab2tbt::flat::row_test keep = [&test](const std::vector<Tabment>& cells) {
      return decide(*test, cells) != truth::no;
    };
    const Tab2tbt::flat::row_test_scope scope(keep);
    // The file as the ordinary read gives it (Expression::file_tabment),
    // not kept in the run's files.
    return Tab_oper::rebuild_uppercase_tags(Expression::load_file_by_name(name));
  };
}

general_only::general_only() : before_(general_only_) { general_only_ = true; }

general_only::~general_only() { general_only_ = before_; }

}  // namespace Runvelk::Streamed
