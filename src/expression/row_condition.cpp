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

std::unique_ptr<node> plan_at(const ex& x, const constant_test& takes, comparisons which, int depth,
                              const member_test* members = nullptr) {
  if (x.kind() != ex_kind::Generic2_ex || Depth_guard::too_deep(depth)) return nullptr;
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
  if (!is_comparison(g.op) && !(which == comparisons::with_unequal && g.op == Op2_ne)) return nullptr;
  const auto constant = [](const ex& c) -> const Tabment* {
    if (c.kind() != ex_kind::C_ex || c.as<c_r>().tbt.kind() != tbt_kind::El_tab) return nullptr;
    return &c.as<c_r>().tbt;
  };
  for (const bool first : {true, false}) {
    const ex& operand = first ? g.arg1 : g.arg2;
    std::optional<std::string> column = column_of(operand);
    const Tabment* c = constant(first ? g.arg2 : g.arg1);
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
  if (n.k != node::kind::compare) return any_compare(*n.left, f) || any_compare(*n.right, f);
  return f(n);
}

void each_compare(node& n, const std::function<void(node& compare)>& f) {
  if (n.k != node::kind::compare) {
    each_compare(*n.left, f);
    each_compare(*n.right, f);
    return;
  }
  f(n);
}

}  // namespace Row_condition
