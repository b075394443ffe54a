// Statements over a file's rows as they are read (see streamed.hpp).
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
//
// A gib into a set that groups a list of rows by its key columns and sums
// the others (`gib (KEY, VAL) m VAL := VAL ! ++`) places the rows in line order: a
// row of a new key makes its element, the set's shape follows from the
// keys in the order they first come, and each sum is the left fold of the
// integer additions from 0. The rows are read keeping the first of each key
// (keys of identical values; keys the grouping takes as equal but are not
// identical stay apart and are merged by it as before), with the sums of
// every row of the key put in its place. The grouping of that list meets
// the same new keys in the same order and sums one integer per element: the
// same set. A row of another form (a cell not an integer, a name not the
// target's) or a table that is no list gives up: the file is read again
// whole and grouped as always.
#include "runvelk/streamed.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "core/scheme/scheme_text.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/types/contents.hpp"
#include "core/types/strint.hpp"
#include "core/value/numbers.hpp"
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

// Whether the test reads the cells of the column: those it compares, and
// any of a name that reading makes upper case (column_int looks at them).
bool reads_column(const test_node& n, const std::string& name) {
  if (n.k != test_node::kind::compare) return reads_column(*n.left, name) || reads_column(*n.right, name);
  return n.column == name || Tab_oper::name_has_lower(name);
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


// ------------------------------------------------------- the group sums

// The gib as the grouping of a list by key columns with sums of the others:
// the target's columns, and which of them are sums.
struct group_sum_plan {
  std::vector<std::string> columns;
  std::vector<bool> sum;
};

// The plan of the gib statement, or nothing for any other gib: one rule,
// a collection of a tuple of names of their own, each a key or the sum of
// its own column; at least one of each. Only a set groups (a list or bag
// of the target keeps every row as its own element).
std::optional<group_sum_plan> plan_group_sum(const tc_stroke_r& g) {
  if (g.target.size() != 1 || g.target.front().first != "TABMENT") return std::nullopt;
  const scheme& root = g.target.front().second;
  if (root.kind() != scheme_kind::Coll_s || root.coll_sym() != Set || root.coll_elem().kind() != scheme_kind::Tuple_s)
    return std::nullopt;
  group_sum_plan p;
  for (const scheme& c : root.coll_elem().schemes()) {
    if (c.kind() != scheme_kind::Inj) return std::nullopt;
    const std::string& n = c.inj_name();
    if (n == "TABMENT" || Value_util::is_value_name(n) || Tab_oper::name_has_lower(n) ||
        std::find(p.columns.begin(), p.columns.end(), n) != p.columns.end())
      return std::nullopt;
    p.columns.push_back(n);
    p.sum.push_back(false);
  }
  for (const par& item : g.parl) {
    const auto at = std::find(p.columns.begin(), p.columns.end(), item.name);
    const std::optional<std::string> own = column_of(item.expr);
    if (item.agg != Syntax_util::agg::Sum || !own || *own != item.name || at == p.columns.end() ||
        item.expr.as<v_r>().current.kind() != tbt_kind::Empty_t || p.sum[static_cast<size_t>(at - p.columns.begin())])
      return std::nullopt;
    p.sum[static_cast<size_t>(at - p.columns.begin())] = true;
  }
  const auto sums = std::count(p.sum.begin(), p.sum.end(), true);
  if (sums == 0 || static_cast<size_t>(sums) == p.sum.size()) return std::nullopt;
  return p;
}

// The sums of the keys while the rows are read: per key (in the order the
// keys first come) the sums of its rows, in the order of the sum cells.
class group_sums {
 public:
  explicit group_sums(group_sum_plan p) : plan_(std::move(p)) {}

  // Whether the row is kept: the first of its key. Once a row is of
  // another form every row is kept and the sums are not to be used.
  bool take(const std::vector<Tabment>& cells) {
    if (spoiled_) return true;
    if (!read(cells)) {
      spoiled_ = true;
      return true;
    }
    const auto [it, fresh] = index_.try_emplace(id_, sums_.size());
    if (fresh) {
      sums_.emplace_back();
      for (const Strint::t* x : addends_) sums_.back().push_back(Strint::add(Strint::zero(), *x));
      return true;
    }
    std::vector<Strint::t>& s = sums_[it->second];
    for (size_t k = 0; k < addends_.size(); ++k) s[k] = Strint::add(s[k], *addends_[k]);
    return false;
  }

  // The table read with take: its rows of new keys with each sum cell
  // holding the key's sum; nothing when the sums are not to be used.
  std::optional<Tabment> with_sums(const Tabment& t) const {
    if (spoiled_) return std::nullopt;
    if (t.kind() == tbt_kind::Tag0) {
      std::optional<Tabment> in = with_sums(t.tag_tbt());
      if (!in) return std::nullopt;
      return Tag0(t.tag_name(), std::move(*in));
    }
    if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != List) return std::nullopt;
    std::vector<Tabment> rows = Types_util::tabc_to_list(t.coll_contents());
    if (rows.size() != sums_.size()) return std::nullopt;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].kind() != tbt_kind::Tuple_t) return std::nullopt;
      std::vector<Tabment> cells = rows[i].tuple().vec();
      size_t k = 0;
      for (Tabment& c : cells) {
        if (c.kind() != tbt_kind::Tag0 || !is_sum(c.tag_name())) continue;
        if (k >= sums_[i].size()) return std::nullopt;
        c = Tag0_el(shared_name(c.tag_name()), Int_v(sums_[i][k++]));
      }
      rows[i] = Tuple_t(std::move(cells));
    }
    uint8_t facts = 0;
    if (t.coll_knows(coll_facts::names_upper)) facts |= coll_facts::names_upper;
    if (t.coll_knows(coll_facts::value_rows)) facts |= coll_facts::value_rows;
    const auto n = static_cast<int64_t>(rows.size());
    tabc c = n == 1 ? One_c(std::move(rows.front())) : List_c(clist{n, std::move(rows)});
    return Coll_t_known(List, t.coll_scheme(), std::move(c), facts);
  }

 private:
  bool is_sum(const std::string& n) const {
    for (size_t k = 0; k < plan_.columns.size(); ++k)
      if (plan_.columns[k] == n) return plan_.sum[k];
    return false;
  }

  // The key of the row (id_: its values, each with its kind) and its sum
  // cells (addends_): false for a row of another form.
  bool read(const std::vector<Tabment>& cells) {
    if (cells.size() != plan_.columns.size()) return false;
    id_.clear();
    addends_.clear();
    seen_.assign(plan_.columns.size(), false);
    for (const Tabment& c : cells) {
      if (c.kind() != tbt_kind::Tag0 || c.tag_tbt().kind() != tbt_kind::El_tab) return false;
      const auto at = std::find(plan_.columns.begin(), plan_.columns.end(), c.tag_name());
      if (at == plan_.columns.end()) return false;
      const size_t k = static_cast<size_t>(at - plan_.columns.begin());
      if (seen_[k]) return false;
      seen_[k] = true;
      const value& v = c.tag_tbt().el();
      if (plan_.sum[k]) {
        if (v.kind() != value_kind::Int_v) return false;
        addends_.push_back(&v.as_int());
      } else if (!key_part(k, v)) {
        return false;
      }
    }
    return true;
  }

  // The key part of column k into id_: values of one kind and one text (or
  // number) are identical.
  bool key_part(size_t k, const value& v) {
    id_.push_back(static_cast<char>(k));
    id_.push_back(static_cast<char>(v.kind()));
    switch (v.kind()) {
      case value_kind::Stringi_v:
      case value_kind::String_v: {
        const std::string& x = v.as_text();
        const auto n = static_cast<uint32_t>(x.size());
        id_.append(reinterpret_cast<const char*>(&n), sizeof n);
        id_ += x;
        return true;
      }
      case value_kind::Int_v: {
        int64_t n = 0;
        if (!Strint::inline_value(v.as_int(), n)) return false;
        id_.append(reinterpret_cast<const char*>(&n), sizeof n);
        return true;
      }
      case value_kind::Bool_v: id_.push_back(v.as_bool() ? '1' : '0'); return true;
      default: return false;
    }
  }

  group_sum_plan plan_;
  bool spoiled_ = false;
  std::unordered_map<std::string, size_t> index_;
  std::vector<std::vector<Strint::t>> sums_;
  std::string id_;
  std::vector<const Strint::t*> addends_;
  std::vector<bool> seen_;
};

// The file as the ordinary read gives it (Expression::file_tabment), not
// kept in the run's files.
Tabment read_file(const std::string& name) {
  return Tab_oper::rebuild_uppercase_tags(Expression::load_file_by_name(name));
}

}  // namespace

// -------------------------------------------------------------- the entry

std::optional<std::function<Tabment(const Tabment&)>> file_read_for_next(const env& e,
                                                                         const std::vector<tree_com>& block,
                                                                         size_t read) {
  if (general_only_ || read + 1 >= block.size()) return std::nullopt;
  const tree_com& r = block[read];
  const tree_com& s = block[read + 1];
  if (r.kind() != tc_kind::TCExpr) return std::nullopt;
  const ex& file = r.as<tc_ex_r>().expr;
  if (file.kind() != ex_kind::File_ex) return std::nullopt;
  const std::string& name = file.as<file_r>().name;
  std::shared_ptr<const test_node> test;
  std::optional<group_sum_plan> sums;
  if (s.kind() == tc_kind::TCSelection3) {
    const tc_selection3_r& sel = s.as<tc_selection3_r>();
    if (!sel.keep || !sel.paths.empty()) return std::nullopt;
    test = plan_test(sel.cond);
    if (!test) return std::nullopt;
  } else if (s.kind() == tc_kind::TCStroke) {
    sums = plan_group_sum(s.as<tc_stroke_r>());
    if (!sums) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Only the table text reader tests rows as it reads them; a name too
  // short for any reader is left to the ordinary read and its failure.
  try {
    if (Expression::reader_of(name, "load_file_by_name") != Formats::id::Tab) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (e.global->files->count(name) != 0 || !read_nowhere_else(block, read, name)) return std::nullopt;
  if (test)
    return [name, test](const Tabment&) {
      const Tab2tbt::flat::row_test keep = [&test](const std::vector<Tabment>& cells) {
        return decide(*test, cells) != truth::no;
      };
      const Tab2tbt::flat::row_test_scope scope(keep, [&test](const std::string& n) { return reads_column(*test, n); });
      return read_file(name);
    };
  return [name, plan = *sums](const Tabment&) {
    group_sums g(plan);
    const Tab2tbt::flat::row_test keep = [&g](const std::vector<Tabment>& cells) { return g.take(cells); };
    Tabment t;
    {
      Tab2tbt::flat::row_test_scope scope(keep);
      t = read_file(name);
      if (!scope.used()) return t;
    }
    if (std::optional<Tabment> reduced = g.with_sums(t)) return *reduced;
    // Given up: the whole table.
    t = Tabment();
    return read_file(name);
  };
}

general_only::general_only() : before_(general_only_) { general_only_ = true; }

general_only::~general_only() { general_only_ = before_; }

}  // namespace Runvelk::Streamed
