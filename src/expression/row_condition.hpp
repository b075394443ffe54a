// The one planner of conditions over rows: a condition built of comparisons
// (=, <, >, <=, >=, and != where the caller asks for it) of a plain column
// with a constant, joined by "&" and "or" and negated by "not", planned once
// into a tree that a fast way decides at every row from the order of the
// row's cell against each constant. A caller that decides each comparison
// by the operators themselves (compare_cell) may ask for more: `like`, and
// comparisons of a value computed from one column's cell and a constant
// (`SKU textindex "77" > 0`, `QTY * 2 < 9`). The selection of a file's rows as they are read (values of
// every kind, compare_cell), the selection of a picture's pixels by their
// places (decimals) and the row binding's comparisons of two integers all
// decide a comparison the same way (holds).
//
// The plan refuses a condition nested deeper than the one depth guard
// allows (core/util/depth_guard): the general way then takes it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Row_condition {

// A node of the plan: a comparison of a column with a constant, both or
// either of two conditions, or the negation of one (left).
struct node {
  enum class kind : uint8_t { compare, both, either, negate } k = kind::compare;
  Syntax::oper2 op = Syntax::Op2_eq;
  std::string column;
  Types::value constant;
  // What a fast way notes of the comparison for its rows (each_compare):
  // the constant as the decimal it compares it as, the place of the
  // column's cell.
  double number = 0.0;
  int place = 0;
  bool column_first = true;  // the column is the first operand
  // The constant as the operand the comparison operator is given.
  Types::Tabment constant_operand;
  int member = 0;            // the comparison reads the member-th member of the column's tuple (0: the column)
  // An operator that no order decides (`like`), or a comparison whose
  // operand is computed from the column's cell: the cell `inner` the
  // inner constant (the constant first where !inner_column_first), then
  // compared with the constant. Only compare_cell decides such a node.
  bool by_operators = false;
  std::optional<Syntax::oper2> inner;
  Types::Tabment inner_constant;
  bool inner_column_first = true;
  std::unique_ptr<node> left, right;
};

// Whether the operator is one of the comparisons a plan takes.
bool is_comparison(Syntax::oper2 op);

// Whether the comparison op holds where the first operand's order against
// the second is c (negative: before, 0: equal, positive: after).
inline bool holds(Syntax::oper2 op, int c) {
  switch (op) {
    case Syntax::Op2_lt: return c < 0;
    case Syntax::Op2_gt: return c > 0;
    case Syntax::Op2_le: return c <= 0;
    case Syntax::Op2_ge: return c >= 0;
    case Syntax::Op2_ne: return c != 0;
    default: return c == 0;
  }
}

// A plain column name: one name, no path, no value bound to it.
std::optional<std::string> column_of(const Syntax::ex& x);

// The plan of the condition x where each of its comparisons compares a
// column with a constant that `takes` accepts (column, constant, operator);
// nothing otherwise.
// Which comparisons a plan takes: those of is_comparison, or those and the
// inequality "!=", or those, `like` and comparisons of a value computed
// from a column's cell (operators: for a caller that decides every
// comparison by compare_cell).
enum class comparisons : uint8_t { ordered, with_unequal, operators };
using constant_test = std::function<bool(const std::string& column, const Types::value& constant, Syntax::oper2 op)>;
std::unique_ptr<node> plan(const Syntax::ex& x, const constant_test& takes,
                           comparisons which = comparisons::ordered);

// The condition at a row: order(n) is the order of the row's cell of the
// column of the comparison n against its constant (the column first), or
// no_cell where the row has no such cell the fast way can compare.
enum class truth : uint8_t { no, yes, open };
inline constexpr int no_cell = 2;
// "not" of a truth value: the other one; open stays open.
inline truth negated(truth t) { return t == truth::open ? t : t == truth::yes ? truth::no : truth::yes; }
template <class Order>
truth decide(const node& n, Order&& order) {
  switch (n.k) {
    case node::kind::negate: return negated(decide(*n.left, order));
    case node::kind::both:
    case node::kind::either: {
      const truth a = decide(*n.left, order);
      const truth b = decide(*n.right, order);
      if (a == truth::open || b == truth::open) return truth::open;
      const bool h = n.k == node::kind::both ? a == truth::yes && b == truth::yes : a == truth::yes || b == truth::yes;
      return h ? truth::yes : truth::no;
    }
    case node::kind::compare: break;
  }
  const int c = order(n);
  if (c == no_cell) return truth::open;
  return holds(n.op, n.column_first ? c : -c) ? truth::yes : truth::no;
}

// The condition at a row where every comparison meets a cell (order never
// no_cell): whether it holds, each "&" and "or" deciding by its left side
// where that decides it.
template <class Order>
bool holds_at(const node& n, Order&& order) {
  switch (n.k) {
    case node::kind::negate: return !holds_at(*n.left, order);
    case node::kind::both: return holds_at(*n.left, order) && holds_at(*n.right, order);
    case node::kind::either: return holds_at(*n.left, order) || holds_at(*n.right, order);
    case node::kind::compare: break;
  }
  const int c = order(n);
  return holds(n.op, n.column_first ? c : -c);
}

// The comparison n at a row whose cell of its column is `cell` (a single
// value under its column's tag), as the comparison operator of the
// language decides it: yes or no where it answers a truth value, open where
// it answers none or fails (the general way then decides, and fails, at
// that row). Kinds, numbers of different kinds (exactly), texts against
// words and texts against each other (case folded or not) go by the
// operator's own rules; the operator itself is asked wherever no shortcut
// gives its answer. A node decided by its operators (by_operators) is
// asked of the cell under its tag and of its value alone, as a selection
// binds the column at the row and inside the cell: yes or no where both
// answer it, open where they differ.
truth compare_cell(const node& n, const Types::Tabment& cell);

// The condition at a row where the truth of each comparison is given by
// at(n) (yes, no, or open where the fast way cannot tell): open where a
// comparison it needs is open.
template <class At>
truth decide_by(const node& n, At&& at) {
  switch (n.k) {
    case node::kind::negate: return negated(decide_by(*n.left, at));
    case node::kind::both:
    case node::kind::either: {
      const truth a = decide_by(*n.left, at);
      const truth b = decide_by(*n.right, at);
      if (a == truth::open || b == truth::open) return truth::open;
      const bool h = n.k == node::kind::both ? a == truth::yes && b == truth::yes : a == truth::yes || b == truth::yes;
      return h ? truth::yes : truth::no;
    }
    case node::kind::compare: break;
  }
  return at(n);
}
// The column and the place k of `C nth k`, C a plain column and k an
// integer 1 to 9: the k-th member of the column's tuple.
std::optional<std::pair<std::string, int>> member_of(const Syntax::ex& x);
// plan, where the operand of a comparison may also be a member of a
// column's tuple (member_of, noted in node::member): takes is asked with
// the member's place too (0 for the column itself).
using member_test =
    std::function<bool(const std::string& column, int member, const Types::value& constant, Syntax::oper2 op)>;
std::unique_ptr<node> plan_members(const Syntax::ex& x, const member_test& takes);

// Whether any comparison of the plan satisfies f.
bool any_compare(const node& n, const std::function<bool(const node&)>& f);

// Each comparison of the plan, to note what a fast way needs of it.
void each_compare(node& n, const std::function<void(node& compare)>& f);

}  // namespace Row_condition
