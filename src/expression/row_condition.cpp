// The one planner of conditions over rows (see row_condition.hpp).
#include "expression/row_condition.hpp"

#include "core/scheme/scheme_text.hpp"
#include "core/types/strint.hpp"
#include "core/util/depth_guard.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"

namespace Row_condition {

using namespace Syntax;
using Types::Tabment;
using Types::tbt_kind;
using Types::value;
using Types::value_kind;

namespace {

// The operators a computed operand may apply to a column's cell and a
// constant: they keep no state between rows and write nothing.
bool computing(oper2 op) {
  return op == Op2_textindex || op == Op2_plus || op == Op2_minus || op == Op2_mult || op == Op2_div;
}

// The constant operand of a comparison: a single value.
const Tabment* constant_of(const ex& c) {
  if (c.kind() != ex_kind::C_ex || c.as<c_r>().tbt.kind() != tbt_kind::El_tab) return nullptr;
  return &c.as<c_r>().tbt;
}

// `C op k` or `k op C` of a plain column C, a constant k and an operator
// that computes (computing): the column, noted in n with the operator and
// the constant.
std::optional<std::string> computed_of(const ex& x, node& n) {
  if (x.kind() != ex_kind::Generic2_ex || !computing(x.as<generic2_r>().op)) return std::nullopt;
  const generic2_r& g = x.as<generic2_r>();
  for (const bool first : {true, false}) {
    std::optional<std::string> column = column_of(first ? g.arg1 : g.arg2);
    const Tabment* c = constant_of(first ? g.arg2 : g.arg1);
    if (!column || c == nullptr) continue;
    n.inner = g.op;
    n.inner_constant = *c;
    n.inner_column_first = first;
    return column;
  }
  return std::nullopt;
}

std::unique_ptr<node> plan_at(const ex& x, const constant_test& takes, comparisons which, int depth,
                              const member_test* members = nullptr) {
  if (Depth_guard::too_deep(depth)) return nullptr;
  if (x.kind() == ex_kind::Generic1_ex) {
    const generic1_r& g = x.as<generic1_r>();
    if (g.op.is_funname() || g.op.constant() != Op1_not) return nullptr;
    auto n = std::make_unique<node>();
    n->k = node::kind::negate;
    n->left = plan_at(g.arg, takes, which, depth + 1, members);
    return n->left ? std::move(n) : nullptr;
  }
  if (x.kind() != ex_kind::Generic2_ex) return nullptr;
  const generic2_r& g = x.as<generic2_r>();
  auto n = std::make_unique<node>();
  n->op = g.op;
  if (g.op == Op2_and || g.op == Op2_or) {
    n->k = g.op == Op2_and ? node::kind::both : node::kind::either;
    n->left = plan_at(g.arg1, takes, which, depth + 1, members);
    n->right = plan_at(g.arg2, takes, which, depth + 1, members);
    if (!n->left || !n->right) return nullptr;
    return n;
  }
  const bool operators = which == comparisons::operators;
  const bool unequal = which != comparisons::ordered && g.op == Op2_ne;
  if (!is_comparison(g.op) && !unequal && !(operators && g.op == Op2_like)) return nullptr;
  n->by_operators = g.op == Op2_like;
  for (const bool first : {true, false}) {
    const ex& operand = first ? g.arg1 : g.arg2;
    std::optional<std::string> column = column_of(operand);
    const Tabment* c = constant_of(first ? g.arg2 : g.arg1);
    if (operators && !column && c != nullptr && (column = computed_of(operand, *n))) n->by_operators = true;
    if (members != nullptr && !column && c != nullptr)
      if (std::optional<std::pair<std::string, int>> m = member_of(operand)) {
        column = std::move(m->first);
        n->member = m->second;
      }
    if (!column || c == nullptr) continue;
    if (members != nullptr ? !(*members)(*column, n->member, c->el(), g.op) : !takes(*column, c->el(), g.op))
      return nullptr;
    n->column = *column;
    n->constant = c->el();
    n->constant_operand = *c;
    n->column_first = first;
    return n;
  }
  return nullptr;
}

bool is_text(value_kind k) { return k == value_kind::String_v || k == value_kind::Stringi_v; }

// The truth of the operator's answer: a truth value, or nothing (open).
truth truth_of(const Tabment& answer) {
  if (answer.kind() != tbt_kind::El_tab || answer.el().kind() != value_kind::Bool_v) return truth::open;
  return answer.el().as_bool() ? truth::yes : truth::no;
}

// The operators' answer for n where its column holds `cell`; a failure is
// thrown on.
truth operators_at(const node& n, const Tabment& cell) {
  Tabment computed;
  const Tabment* operand = &cell;
  if (n.inner) {
    computed = n.inner_column_first ? Expression::apply_oper2(*n.inner, cell, n.inner_constant, nullptr)
                                    : Expression::apply_oper2(*n.inner, n.inner_constant, cell, nullptr);
    operand = &computed;
  }
  const Tabment& first = n.column_first ? *operand : n.constant_operand;
  const Tabment& second = n.column_first ? n.constant_operand : *operand;
  return truth_of(Expression::apply_oper2(n.op, first, second, nullptr));
}

// A node decided by its operators: asked of the cell under its tag, and
// where that is no, of its value alone (the selection's binding inside the
// cell), both bindings giving one answer or the row left open. Console
// lines are passed on as the selection would write them: those of each
// binding it asks.
truth by_operators(const node& n, const Tabment& cell) {
  Trace::Held written;
  try {
    truth tagged = truth::open;
    {
      const Trace::Hold hold(written);
      tagged = operators_at(n, cell);
    }
    if (tagged == truth::no && cell.kind() == tbt_kind::Tag0) {
      truth inside = truth::open;
      {
        const Trace::Hold hold(written);
        inside = operators_at(n, cell.tag_tbt());
      }
      if (inside != truth::no) return truth::open;
    }
    if (tagged == truth::open) return truth::open;
    written.pass_on();
    return tagged;
  } catch (const std::exception&) {
    return truth::open;
  }
}

}  // namespace

bool is_comparison(oper2 op) { return op == Op2_lt || op == Op2_gt || op == Op2_le || op == Op2_ge || op == Op2_eq; }

std::optional<std::string> column_of(const ex& x) {
  if (x.kind() != ex_kind::V_ex) return std::nullopt;
  const v_r& v = x.as<v_r>();
  if (v.number != 0) return std::nullopt;
  std::string n = Scheme_util::string_from_mpath(v.path);
  if (n.empty() || n.find_first_of("/.") != std::string::npos) return std::nullopt;
  return n;
}

std::unique_ptr<node> plan(const ex& x, const constant_test& takes, comparisons which) {
  return plan_at(x, takes, which, 0);
}

truth compare_cell(const node& n, const Tabment& cell) {
  const Tabment& v = cell.kind() == tbt_kind::Tag0 ? cell.tag_tbt() : cell;
  if (v.kind() != tbt_kind::El_tab) return truth::open;
  if (n.by_operators) return by_operators(n, cell);
  const value& a = v.el();
  const value& c = n.constant;
  // Two integers: every comparison and the equality go by their values.
  if (a.kind() == value_kind::Int_v && c.kind() == value_kind::Int_v) {
    const int order = Strint::compare(a.as_int(), c.as_int());
    return holds(n.op, n.column_first ? order : -order) ? truth::yes : truth::no;
  }
  // Two texts or words of different lengths are never equal: equality
  // compares their bytes, with or without ASCII letters folded, which keeps
  // the length.
  if ((n.op == Op2_eq || n.op == Op2_ne) && is_text(a.kind()) && is_text(c.kind()) &&
      a.as_text().size() != c.as_text().size())
    return n.op == Op2_eq ? truth::no : truth::yes;
  // A comparison that fails leaves the row undecided, and the statement's
  // own walk then meets the failure: the console lines the operator wrote
  // before it failed are the walk's to write, not written here once more.
  Trace::Held written;
  try {
    const Tabment& first = n.column_first ? cell : n.constant_operand;
    const Tabment& second = n.column_first ? n.constant_operand : cell;
    truth t = truth::open;
    {
      const Trace::Hold hold(written);
      t = truth_of(Expression::apply_oper2(n.op, first, second, nullptr));
    }
    written.pass_on();
    return t;
  } catch (const std::exception&) {
    return truth::open;
  }
}

std::optional<std::pair<std::string, int>> member_of(const ex& x) {
  if (x.kind() != ex_kind::Generic2_ex || x.as<generic2_r>().op != Op2_nth) return std::nullopt;
  const generic2_r& g = x.as<generic2_r>();
  std::optional<std::string> column = column_of(g.arg1);
  if (!column || g.arg2.kind() != ex_kind::C_ex) return std::nullopt;
  const Tabment& k = g.arg2.as<c_r>().tbt;
  int64_t place = 0;
  if (k.kind() != tbt_kind::El_tab || k.el().kind() != Types::value_kind::Int_v ||
      !Strint::inline_value(k.el().as_int(), place) || place < 1 || place > 9)
    return std::nullopt;
  return std::pair{std::move(*column), static_cast<int>(place)};
}

std::unique_ptr<node> plan_members(const ex& x, const member_test& takes) {
  return plan_at(x, {}, comparisons::ordered, 0, &takes);
}

bool any_compare(const node& n, const std::function<bool(const node&)>& f) {
  if (n.k == node::kind::negate) return any_compare(*n.left, f);
  if (n.k != node::kind::compare) return any_compare(*n.left, f) || any_compare(*n.right, f);
  return f(n);
}

void each_compare(node& n, const std::function<void(node& compare)>& f) {
  if (n.k == node::kind::negate) {
    each_compare(*n.left, f);
    return;
  }
  if (n.k != node::kind::compare) {
    each_compare(*n.left, f);
    each_compare(*n.right, f);
    return;
  }
  f(n);
}

}  // namespace Row_condition
