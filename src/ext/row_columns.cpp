// New columns over rows of single values in one pass over the rows. Each
// expression is bound above the rows as the extension's walk binds it on
// its way down to the collection, then evaluated at every row by the places
// of the row's form (Expression::Row_binding); the new cells are appended
// to the row, and the rows keep their order (they only grow at the end), so
// the contents are built as the extension builds them. The rows of a set
// whose order is a total one ascend strictly, before and after: their tree
// is made as they come, without comparing them.
#include "ext/row_columns.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "core/types/ftag.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/base_kind.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "expression/occupy.hpp"
#include "expression/row_binding.hpp"
#include "ext/extcommon.hpp"
#include "syntree/ordered_cont.hpp"
#include "core/stroke/row_extension.hpp"
#include "core/stroke/row_groups.hpp"
#include "core/util/fast_path.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"

namespace Row_columns {

using namespace Types;
using namespace Syntax;

namespace {

// The part names of a row of tagged values, or none for another row.
std::optional<std::vector<std::string>> cell_names(const Tabment& row) {
  if (row.kind() != tbt_kind::Tuple_t || row.tuple().size() < 2) return std::nullopt;
  std::vector<std::string> names;
  for (const Tabment& x : row.tuple()) {
    if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::El_tab ||
        Value_util::is_value_name(x.tag_name()) || Types_util::is_format_tag(x.tag_name()))
      return std::nullopt;
    names.push_back(x.tag_name());
  }
  return names;
}

// The new names are fresh, of no value type or format, and each expression
// reads columns of the row only.
bool columns_taken(const std::vector<new_column>& columns, const dtd& d, const std::vector<std::string>& row) {
  std::set<std::string> known;
  for (const std::string& n : Scheme_util::names_dtd(d)) known.insert(n);
  std::set<std::string> added;
  for (const new_column& c : columns) {
    if (c.name.empty() || known.contains(c.name) || !added.insert(c.name).second ||
        Value_util::is_value_name(c.name) || Types_util::is_format_tag(c.name))
      return false;
    for (const std::string& n : Expression::names_ex(c.expr))
      if (std::find(row.begin(), row.end(), n) == row.end()) return false;
  }
  return true;
}

const Tabment& first_element(const tabc& c) {
  if (c.kind() == tabc_kind::One_c) return c.one();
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
  row_column(const env& e, const std::optional<dtd>& given, Scheme_util::opentags& open,
             Expression::Bind_memo& memo, const ex& bound, const std::string& name, value_kind kind)
      : bound(bound), rows(e, given, open, memo, bound), column(name), name(name), kind(kind) {}
  ex bound;
  Expression::Row_binding rows;
  std::string column;
  shared_name name;
  value_kind kind;
  Expression::Row_binding::leaves leaves;
  Tabment last_value;
  // The last sum made in one step (Row_binding::cell_int), held inline.
  bool last_int_set = false;
  int64_t last_int = 0;
  // The expression's numbers are worked out from the row's (numbers_serve).
  bool numbers = false;
  // Where each leaf of the binding lies at a row of the form learned
  // (column_pass::learn_places): the expression's own current, or a cell of
  // the row, or the value under its tag.
  struct leaf_place {
    enum class at : uint8_t { keep, cell, value } where = at::keep;
    size_t cell = 0;
    const Tabment* keep = nullptr;
  };
  std::vector<leaf_place> places;
};

// Extcommon::written_alike, two integers held inline told apart without a
// look at their texts (canonical ones are equal exactly when their values
// are).
bool same_cell(const Tabment& a, const Tabment& b) {
  if (a.kind() == tbt_kind::El_tab && b.kind() == tbt_kind::El_tab && a.el().kind() == value_kind::Int_v &&
      b.el().kind() == value_kind::Int_v) {
    int64_t x = 0, y = 0;
    if (Strint::inline_value(a.el().as_int(), x) && Strint::inline_value(b.el().as_int(), y)) return x == y;
  }
  return Extcommon::written_alike(a, b);
}

// ------------------------------------------------ numbers of the row
//
// A new column of sums, differences and products of integer and decimal
// cells and constants, and of remainders of integers, is worked out from
// the numbers themselves, as the operators work it out: two integers by
// their values (a result beyond the inline range is left to the operators,
// which make it a large integer; a remainder only of a number that is not
// negative by one above zero, where no sign rule comes in),
// an integer beside a decimal made that decimal first (exactly: at most 53
// bits), two decimals by the machine's own operation. A value of any other
// kind, a larger integer beside a decimal, or an overflow leaves the row to
// the operators; the value is then theirs, failures included.

// A number of the row: an integer held inline, or a decimal.
struct row_number {
  bool integer = true;
  int64_t i = 0;
  double d = 0.0;
};

// The operators a column's numbers are worked out for.
bool number_operator(oper2 op) { return op == Op2_plus || op == Op2_minus || op == Op2_mult || op == Op2_mod; }

// The number of an operand: a value, or a value under a tag that is no
// format tag (the operators pass over it).
bool number_of(const Tabment& t, row_number& out) {
  const Tabment* v = &t;
  if (v->kind() == tbt_kind::Tag0) {
    if (Types_util::is_format_tag(v->tag_name())) return false;
    v = &v->tag_tbt();
  }
  if (v->kind() != tbt_kind::El_tab) return false;
  const value& x = v->el();
  if (x.kind() == value_kind::Int_v) {
    out.integer = true;
    return Strint::inline_value(x.as_int(), out.i);
  }
  if (x.kind() != value_kind::Float_v) return false;
  out.integer = false;
  out.d = x.as_float();
  return true;
}

// The integer as the decimal the operators make of it, where that is the
// machine's own conversion (exact within 53 bits).
bool as_decimal(const row_number& n, double& out) {
  if (!n.integer) {
    out = n.d;
    return true;
  }
  constexpr int64_t exact = int64_t{1} << 53;
  if (n.i > exact || n.i < -exact) return false;
  out = static_cast<double>(n.i);
  return true;
}

// a op b, where the operators give the same number.
bool combined(oper2 op, const row_number& a, const row_number& b, row_number& out) {
  if (op == Op2_mod) {
    if (!a.integer || !b.integer || a.i < 0 || b.i <= 0) return false;
    out.integer = true;
    out.i = a.i % b.i;
    return true;
  }
  if (a.integer && b.integer) {
    int64_t r = 0;
    const bool over = op == Op2_plus    ? __builtin_add_overflow(a.i, b.i, &r)
                      : op == Op2_minus ? __builtin_sub_overflow(a.i, b.i, &r)
                                        : __builtin_mul_overflow(a.i, b.i, &r);
    if (over || r < Strint::inline_min || r > Strint::inline_max) return false;
    out.integer = true;
    out.i = r;
    return true;
  }
  double x = 0.0, y = 0.0;
  if (!as_decimal(a, x) || !as_decimal(b, y)) return false;
  out.integer = false;
  out.d = op == Op2_plus ? x + y : op == Op2_minus ? x - y : x * y;
  return true;
}

// Whether a number is a value of the kind.
bool of_kind(const row_number& n, value_kind kind) {
  return n.integer ? kind == value_kind::Int_v : kind == value_kind::Float_v;
}

// The base types text_number reads are told apart once per column (by
// Value_util::base_kind_of).
using Value_util::base_kind;

// The number of a cell's text as the reader types it under the column's
// base type into a value of the kind, where it is written plainly: an
// integer (Stroke::plain_int) under ZAHL, or under PZAHL where the text has
// no point; a decimal of digits around one point under PZAHL. False for
// any other text, type or kind.
bool text_number(std::string_view text, base_kind type, value_kind kind, row_number& out) {
  if (kind == value_kind::Int_v && (type == base_kind::zahl || type == base_kind::pzahl)) {
    const std::optional<int64_t> x = Stroke::plain_int(text);
    if (!x) return false;
    out.integer = true;
    out.i = *x;
    return true;
  }
  if (kind != value_kind::Float_v || type != base_kind::pzahl) return false;
  const std::optional<double> x = Stroke::plain_decimal(text);
  if (!x) return false;
  out.integer = false;
  out.d = *x;
  return true;
}

// The most steps of a program the numbers serve (numbers_serve), and so
// the most numbers program_number holds at once.
constexpr size_t most_steps = 64;

// Whether the program is one the numbers serve: leaves, numeric constants
// and the three operators.
bool numbers_serve(const Expression::leaf_program& p) {
  if (p.steps.empty() || p.steps.size() > most_steps) return false;
  for (const Expression::leaf_program::step& s : p.steps) {
    row_number n;
    switch (s.kind) {
      case Expression::leaf_program::step_kind::Leaf: break;
      case Expression::leaf_program::step_kind::Constant:
        if (!number_of(s.constant, n)) return false;
        break;
      case Expression::leaf_program::step_kind::Binary:
        if (!number_operator(s.op2)) return false;
        break;
      case Expression::leaf_program::step_kind::Unary: return false;
    }
  }
  return true;
}

// The program's number, leaf(j, n) giving the number n of leaf j (false
// where it has none), or false where the operators must work it out.
template <class Leaf>
bool program_number(const Expression::leaf_program& p, const Leaf& leaf, row_number& out) {
  // (Room for the numbers, made one by one as they come.)
  alignas(row_number) unsigned char room[most_steps * sizeof(row_number)];
  row_number* const stack = reinterpret_cast<row_number*>(room);
  size_t top = 0;  // the numbers on the stack
  for (const Expression::leaf_program::step& s : p.steps) {
    switch (s.kind) {
      case Expression::leaf_program::step_kind::Leaf:
        if (top == most_steps) return false;
        ::new (&stack[top]) row_number{};
        if (!leaf(s.leaf, stack[top])) return false;
        ++top;
        break;
      case Expression::leaf_program::step_kind::Constant:
        if (top == most_steps) return false;
        ::new (&stack[top]) row_number{};
        if (!number_of(s.constant, stack[top])) return false;
        ++top;
        break;
      case Expression::leaf_program::step_kind::Binary: {
        // The first operand is on top, the second below it.
        if (top < 2) return false;
        --top;
        if (!combined(s.op2, stack[top], stack[top - 1], stack[top - 1])) return false;
        break;
      }
      case Expression::leaf_program::step_kind::Unary: return false;
    }
  }
  if (top != 1) return false;
  out = stack[0];
  return true;
}

// The pass over the rows of one table: the general way over its first row
// tells the element scheme and the row to give for it; then each row gets
// its new cells, evaluated by the bindings of the rows' form inside the
// walk brackets of the expressions (open from open() to close()).
class column_pass {
 public:
  // one_row: t holds one row only, the first of the rows the pass is to
  // extend (which may come one at a time, before their table is made).
  column_pass(const env& e, const Tabment& t, const dtd& d, const std::vector<new_column>& columns,
              const std::function<Tabment(const Tabment&)>& general, bool one_row = false)
      : e_(e), t_(t), d_(d), given_(d), memo_(given_), columns_(columns), general_(general), one_row_(one_row) {}
  column_pass(const column_pass&) = delete;
  column_pass& operator=(const column_pass&) = delete;
  ~column_pass() { close(); }

  // Prepares the pass: false when the table, a name or an expression is
  // not of the kind it takes, or on any failure.
  bool open() {
    try {
      return prepare();
    } catch (const Velk::Exn&) {
      close();
      return false;
    }
  }

  // The new cells of the row (held until the next row), or false where
  // the row or a cell is not of the kind the pass takes (the first row must
  // come out as the general way makes it).
  bool cells(const Tabment& row, std::span<const Tabment>& out) {
    try {
      if (!new_cells(row)) return false;
      out = cells_;
      if (!first_checked_) {
        first_checked_ = true;
        if (Types_print::pptbt(extended(row)) != Types_print::pptbt(sample_row_)) return false;
        learn_places(row);
      }
      return true;
    } catch (const Velk::Exn&) {
      return false;
    }
  }

  // The new cells of a row given by its cells, not made a row: where the
  // row has the form of the first row and every new column's number is
  // worked out from the row's numbers (number_cell), with the leaves where
  // the binding puts them at a row of that form. False where cells (over
  // the row made) must tell. gaps: a cell left empty (of a column the
  // reader did not type) stands for any cell no new column reads.
  bool cells_of(const std::vector<Tabment>& row, std::span<const Tabment>& out, bool gaps = false) {
    if (form_.empty() || row.size() != form_.size()) return false;
    bool gap = false;
    for (size_t i = 0; i < row.size(); ++i) {
      const Tabment& x = row[i];
      if (gaps && x.kind() == tbt_kind::Empty_t) {
        gap = true;
        continue;
      }
      const cell_form& f = form_[i];
      const Tabment* v = &x;
      if (f.tagged) {
        if (x.kind() != tbt_kind::Tag0) return false;
        // (Names of numbers not 0 are one name exactly when the numbers are.)
        const uint16_t no = f.name_no != 0 ? x.tag_name_no() : 0;
        if (no != 0) {
          if (no != f.name_no) return false;
        } else {
          const std::string& n = x.tag_name();
          if (&n != f.name_at && n != f.name) return false;
        }
        v = &x.tag_tbt();
      }
      if (v->kind() != tbt_kind::El_tab || v->el().kind() != f.kind) return false;
    }
    if (gap)
      for (const auto& col : cols_)
        for (const row_column::leaf_place& p : col->places)
          if (p.where != row_column::leaf_place::at::keep && row[p.cell].kind() == tbt_kind::Empty_t) return false;
    for (size_t k = 0; k < cols_.size(); ++k) {
      row_column& col = *cols_[k];
      col.leaves.resize(col.places.size());
      for (size_t j = 0; j < col.places.size(); ++j) {
        const row_column::leaf_place& p = col.places[j];
        col.leaves[j] = p.where == row_column::leaf_place::at::keep   ? p.keep
                        : p.where == row_column::leaf_place::at::cell ? &row[p.cell]
                                                                       : &row[p.cell].tag_tbt();
      }
      if (!number_cell(col, cells_[k])) return false;
    }
    out = cells_;
    return true;
  }

  // The numbers of the new cells of a row given by the texts of its cells,
  // not typed (types: per cell, the base type the reader types its text
  // as), into out: where the row is of the first row's form, every new
  // column's number is worked out from the row's numbers (number_cell) and
  // every text a leaf reads is a number written plainly (text_number) of
  // the kind of the first row's cell. False otherwise: the row typed then
  // gets its cells from cells_of, or cells.
  bool texts_numbers(const std::vector<std::string_view>& texts, const std::vector<std::string>& types,
                     std::vector<Stroke::row_number>& out) {
    // (The cells after the texts are the new cells of the passes before
    // this one, whose numbers out holds.)
    if (form_.empty() || texts.size() + out.size() != form_.size() || types.size() != texts.size()) return false;
    // (The reader tells the types before the first row of its read, whose
    // pass this is: they are told apart at the first row offered.)
    if (text_types_.size() != types.size()) {
      text_types_.clear();
      for (const std::string& t : types) text_types_.push_back(Value_util::base_kind_of(t));
    }
    const size_t before = out.size();
    for (const std::unique_ptr<row_column>& c : cols_) {
      row_column& col = *c;
      const auto leaf = [&](size_t j, row_number& x) {
        if (j >= col.places.size()) return false;
        const row_column::leaf_place& p = col.places[j];
        if (p.where == row_column::leaf_place::at::keep) return number_of(*p.keep, x);
        const cell_form& f = form_[p.cell];
        // (A cell that is its own leaf under a tag is under a format tag.)
        if (p.where == row_column::leaf_place::at::cell && f.tagged) return false;
        if (p.cell >= texts.size()) {
          // A new cell of a pass before: its number, of the first row's
          // cell's kind.
          const Stroke::row_number& n = out[p.cell - texts.size()];
          if (p.cell - texts.size() >= before || (n.decimal ? f.kind != value_kind::Float_v : f.kind != value_kind::Int_v))
            return false;
          x.integer = !n.decimal;
          x.i = n.i;
          x.d = n.f;
          return true;
        }
        return text_number(texts[p.cell], text_types_[p.cell], f.kind, x);
      };
      row_number n;
      if (!program_number(col.rows.program(), leaf, n) || !of_kind(n, col.kind)) return false;
      out.push_back(Stroke::row_number{!n.integer, n.i, n.d});
    }
    return true;
  }

  // The row followed by its new cells (those of the last call of cells),
  // its parts gathered in a list used again for every row.
  Tabment extended(const Tabment& row) {
    const tuple_members& parts = row.tuple();
    row_.reserve(parts.size() + cells_.size());
    row_.insert(row_.end(), parts.begin(), parts.end());
    row_.insert(row_.end(), cells_.begin(), cells_.end());
    return Tuple_t_moved(row_);
  }

  // The first row tells that every row has a form whose order is a total
  // one: the rows of the collection then ascend strictly one after the
  // other, and so do the extended rows (they only grow at the end).
  bool rows_ordered_totally() const {
    const Tabment& first = first_element(coll_->coll_contents());
    return Ordered_cont::one_total_form(first, first);
  }

  // Ends the walk brackets of the expressions, innermost first.
  void close() {
    for (size_t i = brackets_.size(); i-- > 0;) brackets_[i]->end();
    brackets_.clear();
    cols_.clear();
  }

  collsym sym() const { return coll_->coll_sym(); }
  const tabc& contents() const { return coll_->coll_contents(); }
  const scheme& elem_scheme() const { return elem_; }
  const std::vector<std::string>& tags() const { return tags_; }
  size_t width() const { return width_; }

  // Whether both passes make the new cells of the row alike: the same
  // columns in the same order and of the same kinds, each expression bound
  // alike above the rows (so compiled alike) and its names bound at the
  // same places of the row. As a binding's places follow from the row's
  // form alone, both then make the same cells of every row of that form.
  bool alike_at(column_pass& o, const Tabment& row) {
    if (cols_.size() != o.cols_.size() || width_ != o.width_) return false;
    for (size_t k = 0; k < cols_.size(); ++k) {
      row_column& a = *cols_[k];
      row_column& b = *o.cols_[k];
      Expression::Row_binding::leaves la, lb;
      if (a.column != b.column || a.kind != b.kind || a.bound.node() != b.bound.node() || !a.rows.at_row(row, la) ||
          !b.rows.at_row(row, lb) || la != lb)
        return false;
    }
    return true;
  }

 private:
  // The plan of the pass (see core/util/fast_path.hpp): the table, the
  // general way over its first row, and the expressions bound above the
  // rows.
  bool prepare() {
    std::optional<std::vector<std::string>> names = table_taken();
    if (!names || !sample_taken(*names)) return false;
    std::vector<const new_column*> order;
    std::vector<value_kind> kinds;
    if (!new_cells_named(order, kinds)) return false;
    if (!bind_columns(order, kinds)) return false;
    cells_.assign(cols_.size(), Tabment{});
    return true;
  }

  // A set, bag or list of rows of single values that its builder knows as
  // such, under tags that only group, and the new columns fresh names over
  // its rows' columns: the part names of its rows.
  std::optional<std::vector<std::string>> table_taken() {
    coll_ = below_tags(t_, tags_);
    if (coll_ == nullptr || !coll_->coll_knows(coll_facts::value_rows)) return std::nullopt;
    const collsym s = coll_->coll_sym();
    const tabc& c = coll_->coll_contents();
    const bool rows = one_row_ ? c.kind() == tabc_kind::One_c
                               : c.kind() == tabc_kind::List_c || c.kind() == tabc_kind::Tree_c;
    if ((s != Set && s != Bag && s != List) || !rows) return std::nullopt;
    std::optional<std::vector<std::string>> names = cell_names(first_element(c));
    if (!names || columns_.empty() || !columns_taken(columns_, d_, *names)) return std::nullopt;
    return names;
  }

  // The general way over the first row alone: the element scheme, and the
  // row this pass must give for it, which keeps the first row's cells and
  // appends one cell per new column.
  bool sample_taken(const std::vector<std::string>& names) {
    const collsym s = coll_->coll_sym();
    const Tabment& first = first_element(coll_->coll_contents());
    const Tabment sample =
        general_(under_tags(tags_, Coll_t_known(s, coll_->coll_scheme(), One_c(first), coll_facts::value_rows)));
    std::vector<std::string> sample_tags;
    const Tabment* sample_coll = below_tags(sample, sample_tags);
    if (sample_coll == nullptr || sample_tags != tags_ || sample_coll->coll_sym() != s ||
        sample_coll->coll_contents().kind() != tabc_kind::One_c)
      return false;
    sample_row_ = sample_coll->coll_contents().one();
    elem_ = sample_coll->coll_scheme();
    width_ = names.size();
    if (sample_row_.kind() != tbt_kind::Tuple_t || sample_row_.tuple().size() != width_ + columns_.size())
      return false;
    // The row's own cells kept (in a row of tags, a cell is its name and
    // element).
    const auto kept = [](const Tabment& a, const Tabment& b) {
      if (a.node() == b.node()) return true;
      return (a.is_member_tag() || b.is_member_tag()) && a.kind() == tbt_kind::Tag0 && b.kind() == tbt_kind::Tag0 &&
             a.tag_tbt().node() == b.tag_tbt().node() &&
             a.tag_name() == b.tag_name();
    };
    for (size_t i = 0; i < width_; ++i)
      if (!kept(sample_row_.tuple()[i], first.tuple()[i])) return false;
    return true;
  }

  // The new columns in the order the general way puts their cells, and the
  // kind of each one's value.
  bool new_cells_named(std::vector<const new_column*>& order, std::vector<value_kind>& kinds) const {
    for (size_t k = 0; k < columns_.size(); ++k) {
      const Tabment& x = sample_row_.tuple()[width_ + k];
      if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::El_tab) return false;
      const auto it = std::find_if(columns_.begin(), columns_.end(),
                                   [&](const new_column& n) { return n.name == x.tag_name(); });
      if (it == columns_.end()) return false;
      order.push_back(&*it);
      kinds.push_back(x.tag_tbt().el().kind());
    }
    return true;
  }

  // Each expression bound above the rows as the extension's walk binds it
  // on its way down, inside its walk bracket; false where a binding by the
  // rows' form cannot serve it.
  bool bind_columns(const std::vector<const new_column*>& order, const std::vector<value_kind>& kinds) {
    for (size_t k = 0; k < order.size(); ++k) {
      ex bound = order[k]->expr;
      const Tabment* x = &t_;
      while (true) {
        bound = Expression::occupy_ex(e_, given_, open_, bound, *x, memo_);
        if (x->kind() != tbt_kind::Tag0) break;
        x = &x->tag_tbt();
      }
      brackets_.push_back(std::make_unique<Expression::Walk_bracket>(e_, *coll_, open_, d_, bound));
      cols_.push_back(std::make_unique<row_column>(e_, given_, open_, memo_, bound, order[k]->name, kinds[k]));
      if (!cols_.back()->rows.usable()) {
        close();
        return false;
      }
      cols_.back()->numbers =
          Fast_ways::on(Fast_ways::way::row_numbers) && numbers_serve(cols_.back()->rows.program());
    }
    return true;
  }

  // Every new cell a value of its column's kind under its name: the rows
  // stay rows of single values.
  bool new_cells(const Tabment& row) {
    if (cols_.empty() || row.kind() != tbt_kind::Tuple_t || row.tuple().size() != width_) return false;
    for (size_t k = 0; k < cols_.size(); ++k) {
      row_column& col = *cols_[k];
      if (!col.rows.at_row(row, col.leaves)) return false;
      if (col.kind == value_kind::Int_v && sum_cell(col, cells_[k])) continue;
      if (col.numbers && number_cell(col, cells_[k])) continue;
      Tabment v = col.rows.cell_value(col.leaves);
      if (v.kind() != tbt_kind::El_tab || v.el().kind() != col.kind) return false;
      // A value repeated from the row before shares its cell (a count of
      // one per row is one cell).
      if (cells_[k].kind() == tbt_kind::Empty_t || !same_cell(v, col.last_value)) {
        cells_[k] = Tag0(col.name, v);
        col.last_value = std::move(v);
        col.last_int_set = false;
      }
    }
    return true;
  }

  // The new cell of a sum of two integer cells that fits a machine
  // integer, made in one block with its tag; a sum repeated from the row
  // before shares its cell, as in new_cells. False for any other cell.
  static bool sum_cell(row_column& col, Tabment& cell) {
    Strint::t sum;
    int64_t n = 0;
    if (!col.rows.cell_int(col.leaves, sum) || !Strint::inline_value(sum, n)) return false;
    if (col.last_int_set && n == col.last_int && cell.kind() != tbt_kind::Empty_t) return true;
    cell = Tag0_el(col.name, Int_v(std::move(sum)));
    col.last_int_set = true;
    col.last_int = n;
    col.last_value = Tabment{};
    return true;
  }

  // After the first row: where every new column is worked out from the
  // row's numbers, the form of the row (each cell's tag, by its name's
  // text, and the kind of its value) and where each leaf of the bindings
  // lies in it, for cells_of. A binding's places follow from the row's form
  // alone, so they are those of every row of that form. Nothing is learnt
  // where a leaf lies anywhere else.
  void learn_places(const Tabment& row) {
    const tuple_members& parts = row.tuple();
    std::vector<cell_form> form;
    for (const Tabment& x : parts) {
      cell_form f;
      const Tabment* v = &x;
      if (x.kind() == tbt_kind::Tag0) {
        f.tagged = true;
        f.name_at = &x.tag_name();
        f.name = x.tag_name();
        f.name_no = x.tag_name_no();
        v = &x.tag_tbt();
      }
      if (v->kind() != tbt_kind::El_tab) return;
      f.kind = v->el().kind();
      form.push_back(f);
    }
    for (const std::unique_ptr<row_column>& c : cols_) {
      if (!c->numbers) return;
      Expression::Row_binding::leaves given;
      c->rows.given(given);
      if (given.size() != c->leaves.size()) return;
      c->places.clear();
      for (size_t j = 0; j < c->leaves.size(); ++j) {
        row_column::leaf_place p;
        const Tabment* h = c->leaves[j];
        if (h != given[j]) {
          size_t i = 0;
          while (i < parts.size() && h != &parts[i] && !(form[i].tagged && h == &parts[i].tag_tbt())) ++i;
          if (i == parts.size()) return;
          // A cell under a tag that is no format tag gives its number as
          // the value under it does (number_of): read there.
          const bool at_cell = h == &parts[i] && !(form[i].tagged && !Types_util::is_format_tag(form[i].name));
          p.where = at_cell ? row_column::leaf_place::at::cell : row_column::leaf_place::at::value;
          p.cell = i;
        } else {
          p.keep = h;
        }
        c->places.push_back(p);
      }
    }
    form_ = std::move(form);
  }

  // The new cell of an expression whose number is worked out from the
  // row's numbers (program_number), of the column's kind; a value repeated
  // from the row before shares its cell, as in new_cells. False where the
  // operators must work it out.
  bool number_cell(row_column& col, Tabment& cell) {
    row_number n;
    const auto leaf = [&col](size_t j, row_number& x) { return number_of(*col.leaves[j], x); };
    if (!program_number(col.rows.program(), leaf, n) || !of_kind(n, col.kind)) return false;
    if (n.integer) {
      if (col.last_int_set && n.i == col.last_int && cell.kind() != tbt_kind::Empty_t) return true;
      cell = Tag0_el(col.name, Int_v(Strint::of_int(n.i)));
      col.last_int_set = true;
      col.last_int = n.i;
    } else {
      cell = Tag0_el(col.name, Float_v(n.d));
      col.last_int_set = false;
    }
    col.last_value = Tabment{};
    return true;
  }

  const env& e_;
  const Tabment t_;
  const dtd d_;
  const std::optional<dtd> given_;
  Expression::Bind_memo memo_;
  const std::vector<new_column> columns_;
  const std::function<Tabment(const Tabment&)> general_;
  const bool one_row_;
  Scheme_util::opentags open_;
  std::vector<std::string> tags_;
  const Tabment* coll_ = nullptr;
  Tabment sample_row_;
  scheme elem_;
  size_t width_ = 0;
  bool first_checked_ = false;
  std::vector<Tabment> cells_;  // the new cells of the last row
  std::vector<base_kind> text_types_;  // per cell, the type its text is read as (texts_numbers)
  // The form of the first row, where cells_of serves its rows: per cell,
  // whether it is under a tag, the tag's name text and its value's kind.
  struct cell_form {
    bool tagged = false;
    const std::string* name_at = nullptr;
    std::string name;
    uint16_t name_no = 0;  // the number of the name, 0 for none
    value_kind kind = value_kind::Bar;
  };
  std::vector<cell_form> form_;
  std::vector<Tabment> row_;    // the parts of the next extended row
  std::vector<std::unique_ptr<row_column>> cols_;
  std::vector<std::unique_ptr<Expression::Walk_bracket>> brackets_;
};

}  // namespace

namespace {

// The elements of a tree in ascending order, one at a time.
class in_order {
 public:
  explicit in_order(const tab_tree& t) { descend(t.get()); }
  // The next element, or null after the last.
  const Tabment* next() {
    if (path_.empty()) return nullptr;
    const tree_detail::Node* n = path_.back();
    path_.pop_back();
    descend(n->right.get());
    return &n->elem;
  }

 private:
  void descend(const tree_detail::Node* n) {
    for (; n != nullptr; n = n->left.get()) path_.push_back(n);
  }
  std::vector<const tree_detail::Node*> path_;
};

// A row the pass does not take: the pass over a set's tree stops there.
struct row_not_taken {};

// The tree of the extended rows of a set whose rows are ordered totally:
// the rows come out ascending, so the tree is that of inserting them one
// after the other, made in one pass without comparing them.
std::optional<tabc> extended_set(column_pass& pass) {
  const ctree& source = pass.contents().tree();
  in_order rows(source.tree);
  std::span<const Tabment> cells;
  try {
    tab_tree tree = Tab_tree::ascending_tree_made(static_cast<size_t>(source.count), [&]() {
      const Tabment* row = rows.next();
      if (row == nullptr || !pass.cells(*row, cells)) throw row_not_taken{};
      return pass.extended(*row);
    });
    if (rows.next() != nullptr) return std::nullopt;
    return Tree_c(ctree{source.count, Set, std::move(tree)});
  } catch (const row_not_taken&) {
    return std::nullopt;
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<Tabment> rows_with_columns(const env& e, const Tabment& t, const dtd& d,
                                         const std::vector<new_column>& columns,
                                         const std::function<Tabment(const Tabment&)>& general) {
  // The plan runs the general way over the first row (the element scheme
  // and the row to give): it is planned inside the pass, so that the
  // console lines it writes are the pass's, held back where the pass gives
  // up and the general walk writes them itself.
  const auto plan = [] { return std::optional<bool>(true); };
  return Fast_path::run(Fast_ways::way::row_columns, plan, [&](bool) -> std::optional<Tabment> {
    column_pass pass(e, t, d, columns, general);
    if (!pass.open()) return Fast_path::give_up;
    bool taken = true;
    tabc rows;
    if (pass.sym() == Set && pass.contents().kind() == tabc_kind::Tree_c && pass.rows_ordered_totally()) {
      std::optional<tabc> set = extended_set(pass);
      taken = set.has_value();
      if (taken) rows = std::move(*set);
    } else {
      try {
        rows = Extcommon::map_contents(
            [&](const Tabment& row) -> Tabment {
              if (!taken) return row;
              std::span<const Tabment> cells;
              if (!pass.cells(row, cells)) {
                taken = false;
                return row;
              }
              return pass.extended(row);
            },
            pass.sym(), pass.contents());
      } catch (const Velk::Exn&) {
        taken = false;
      }
    }
    pass.close();
    if (!taken) return Fast_path::give_up;
    return under_tags(pass.tags(),
                      Coll_t_known(pass.sym(), pass.elem_scheme(), std::move(rows), coll_facts::value_rows));
  });
}

namespace {

// The computed columns of gib, row by row while the grouping places the
// rows (see Stroke::row_extension); whole() is the table the runner
// builds without the pass.
class deferred_columns : public Stroke::row_extension {
 public:
  deferred_columns(const env& e, const Tabment& t, const dtd& d, std::vector<new_column> columns,
                   std::function<Tabment(const Tabment&)> general, std::function<Tabment()> whole)
      : e_(e), t_(t), d_(d), columns_(std::move(columns)), general_(std::move(general)), whole_(std::move(whole)) {}

  // The console lines of the pass are held back (see core/util/fast_path.hpp):
  // where the restructuring gives up, whole() makes the table by the
  // general walk, which writes them itself; otherwise they come out when
  // the statement is done with the pass.
  ~deferred_columns() override {
    try {
      if (!gave_up_) written_.pass_on();
    } catch (...) {
    }
  }

  std::optional<scheme> open() override {
    const Trace::Hold hold(written_);
    pass_ = std::make_unique<column_pass>(e_, t_, d_, columns_, general_);
    if (!pass_->open() || pass_->tags().size() > 1) return std::nullopt;
    return pass_->elem_scheme();
  }
  bool cells(const Tabment& row, std::span<const Tabment>& out) override {
    const Trace::Hold hold(written_);
    return pass_->cells(row, out);
  }
  void close() override {
    const Trace::Hold hold(written_);
    pass_.reset();
  }
  Tabment whole() override {
    close();
    gave_up_ = true;
    return whole_();
  }

 private:
  const env& e_;
  const Tabment t_;
  const dtd d_;
  const std::vector<new_column> columns_;
  const std::function<Tabment(const Tabment&)> general_;
  const std::function<Tabment()> whole_;
  std::unique_ptr<column_pass> pass_;
  Trace::Held written_;
  bool gave_up_ = false;
};

}  // namespace

std::shared_ptr<Stroke::row_extension> columns_row_by_row(const env& e, const Tabment& t, const dtd& d,
                                                          std::vector<new_column> columns,
                                                          std::function<Tabment(const Tabment&)> general,
                                                          std::function<Tabment()> whole) {
  if (!Fast_ways::on(Fast_ways::way::row_columns)) return nullptr;
  const Tabment& c = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (c.kind() != tbt_kind::Coll_t || !c.coll_knows(coll_facts::value_rows) || columns.empty()) return nullptr;
  const tabc_kind k = c.coll_contents().kind();
  if (k != tabc_kind::List_c && k != tabc_kind::Tree_c) return nullptr;
  return std::make_shared<deferred_columns>(e, t, d, std::move(columns), std::move(general), std::move(whole));
}

// ------------------------------------------------------- rows as read
//
// The pass over the first row plans the new cells of every row as it
// comes. At the end the pass is planned again as rows_with_columns plans
// it over the table of the rows as read: under its tags, at its first row
// (that of the extended table without the new cells), under its rules,
// which those of a table of rows of single values take from that row
// alone. Where both passes make the new cells alike (same columns, same
// bindings at the same places), every row got the cells rows_with_columns
// gives it; the rows keep their order, and a set's or bag's rows of one
// total form make the tree of their ascending insertion, as its pass
// makes it.

struct rows_as_read::state {
  collsym sym = List;
  scheme elem;          // the element scheme of the rows as read
  Tabment table;        // the table of the first row
  std::unique_ptr<column_pass> pass;
  std::vector<Tabment> scratch;  // the cells of the row being extended
};

rows_as_read::rows_as_read(const env& e, std::vector<new_column> columns, general_under general)
    : e_(e), columns_(std::move(columns)), general_(std::move(general)) {}

rows_as_read::~rows_as_read() = default;

bool rows_as_read::start(collsym sym, const scheme& elem, const std::vector<Tabment>& cells) {
  st_ = std::make_unique<state>();
  st_->sym = sym;
  st_->elem = elem;
  read_elem_ = elem;
  st_->table = Coll_t_known(sym, elem, One_c(Tuple_t(cells)), coll_facts::value_rows);
  try {
    const dtd d = Scheme_util::dtd_t(st_->table);
    const general_under& general = general_;
    st_->pass = std::make_unique<column_pass>(
        e_, st_->table, d, columns_, [general, d](const Tabment& t) { return general(t, d); }, true);
  } catch (const Velk::Exn&) {
    st_.reset();
    return false;
  }
  if (!st_->pass->open()) {
    st_.reset();
    return false;
  }
  return true;
}

bool rows_as_read::extend(std::vector<Tabment>& cells) {
  if (!st_) return false;
  std::span<const Tabment> made;
  if (st_->pass->cells_of(cells, made, true)) {
    cells.insert(cells.end(), made.begin(), made.end());
    return true;
  }
  // A row whose cells the reader left empty (columns the pass does not
  // read) is extended only as a row of the first row's form. Nor is a row
  // of a set that holds a text: a set keeps one of its equal rows, and
  // texts that differ in case alone are equal, while the operators may
  // tell them apart (a text less another is case by case); extended before
  // the set keeps one of them, two rows equal as read could stay two. (The
  // rows whose new cells follow from their numbers, above, hold equal
  // numbers where they are equal.)
  for (const Tabment& c : cells) {
    if (c.kind() == tbt_kind::Empty_t) return false;
    if (st_->sym == Set) {
      const Tabment& v = c.kind() == tbt_kind::Tag0 ? c.tag_tbt() : c;
      if (v.kind() == tbt_kind::El_tab && v.el().kind() == value_kind::String_v) return false;
    }
  }
  st_->scratch.assign(cells.begin(), cells.end());
  const Tabment row = Tuple_t_moved(st_->scratch);
  std::span<const Tabment> out;
  if (!st_->pass->cells(row, out)) return false;
  cells.insert(cells.end(), out.begin(), out.end());
  return true;
}

bool rows_as_read::texts_numbers(const std::vector<std::string_view>& texts, const std::vector<std::string>& types,
                                 std::vector<Stroke::row_number>& out) {
  return st_ && st_->pass->texts_numbers(texts, types, out);
}

void rows_as_read::abandon() { st_.reset(); }

Tabment rows_as_read::as_read(const Tabment& made, size_t later) const {
  std::vector<std::string> tags;
  const Tabment* coll = below_tags(made, tags);
  if (coll == nullptr) assert_failure("ext/row_columns");
  std::vector<Tabment> rows;
  Types_util::tabc_iter(
      [&](const Tabment& r) {
        const tuple_members& m = r.tuple();
        rows.push_back(
            Tuple_t(std::vector<Tabment>(m.begin(), m.end() - static_cast<std::ptrdiff_t>(columns_.size() + later))));
      },
      coll->coll_contents());
  const collsym sym = coll->coll_sym();
  const auto n = static_cast<int64_t>(rows.size());
  tabc c = n == 1                ? One_c(std::move(rows.front()))
           : sym == List         ? List_c(clist{n, std::move(rows)})
                                 : Tree_c(ctree{n, sym, Tab_tree::ascending_tree(rows)});
  uint8_t facts = 0;
  for (const uint8_t f : {coll_facts::names_upper, coll_facts::value_rows, coll_facts::one_form})
    if (coll->coll_knows(f)) facts |= f;
  return under_tags(tags, Coll_t_known(sym, read_elem_, std::move(c), facts));
}

scheme rows_as_read::elem_scheme() const { return st_ ? st_->pass->elem_scheme() : scheme(); }

const scheme& rows_as_read::read_elem() const { return read_elem_; }

std::optional<Tabment> rows_as_read::finish(const Tabment& made, bool one_row_too, size_t later) {
  // The pass of the rows ends here, after the one planned again (its walk
  // brackets close last).
  const std::unique_ptr<state> st = std::move(st_);
  if (!st) return std::nullopt;
  std::vector<std::string> tags;
  const Tabment* coll = below_tags(made, tags);
  if (coll == nullptr || coll->coll_sym() != st->sym || !coll->coll_knows(coll_facts::value_rows)) return std::nullopt;
  const tabc& c = coll->coll_contents();
  if (c.kind() != tabc_kind::List_c && c.kind() != tabc_kind::Tree_c && !(one_row_too && c.kind() == tabc_kind::One_c))
    return std::nullopt;
  const Tabment& first = first_element(c);
  const size_t width = st->pass->width();
  if (first.kind() != tbt_kind::Tuple_t || first.tuple().size() != width + columns_.size() + later) return std::nullopt;
  // A set's or bag's rows of one total form: the tree is that of their
  // ascending insertion (their forms are one: the columns as read held
  // values of one kind each, the new ones too).
  if (st->sym != List && !Ordered_cont::one_total_form(first, first)) return std::nullopt;
  const tuple_members& m = first.tuple();
  const Tabment row = Tuple_t(std::vector<Tabment>(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(width)));
  try {
    const Tabment read =
        under_tags(tags, Coll_t_known(st->sym, st->elem, One_c(row), coll_facts::value_rows));
    const dtd d = Scheme_util::dtd_t(read);
    const general_under& general = general_;
    column_pass again(e_, read, d, columns_, [general, d](const Tabment& t) { return general(t, d); }, true);
    std::span<const Tabment> cells;
    // (The cells of the passes after this one left aside.)
    const Tabment own =
        later == 0 ? first
                   : Tuple_t(std::vector<Tabment>(m.begin(), m.end() - static_cast<std::ptrdiff_t>(later)));
    if (!again.open() || !again.cells(row, cells) || !again.alike_at(*st->pass, row) ||
        Types_print::pptbt(again.extended(row)) != Types_print::pptbt(own))
      return std::nullopt;
    scheme elem = again.elem_scheme();
    again.close();
    return under_tags(tags, Coll_t_known(coll->coll_sym(), std::move(elem), c, coll_facts::value_rows));
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
}

}  // namespace Row_columns
