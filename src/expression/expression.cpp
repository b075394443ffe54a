// Expression engine: the evaluator and the hooks into the program runner.
//
// The evaluator never walks the data: binding and the walks have left every
// path node's value in its record, and evaluation only reads it. What is
// done here is the dispatch over the constructors, the order in which
// operands are computed (visible through user functions and updates of
// in-memory tables), the operator tables, the run's file cache and the calls
// back into the runner.
#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith_detail.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/util/depth_guard.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util.hpp"
#include "expression/expression.hpp"
#include "expression/fused.hpp"
#include "expression/expression_unbuilt.hpp"
#include "expression/files_at_once.hpp"
#include "expression/row_binding.hpp"

namespace Expression {

using namespace Types;
using namespace Syntax;

// ------------------------------------------------------------------ hooks

run_env_fn velk_run_env_ = [](const env&, const tree_com&, const Tabment&) -> Tabment {
  assert_failure("expression/expression", src_loc{19, 39});
};
infun_fn velk_infun_ = [](const std::string&, const env&, const Tabment&) -> Tabment {
  assert_failure("expression/expression", src_loc{25, 37});
};

Tabment velk_run_env(const env& e, const tree_com& com, const Tabment& t) {
  return velk_run_env_(e, com, t);
}
Tabment velk_infun(const std::string& name, const env& e, const Tabment& arg) {
  return velk_infun_(name, e, arg);
}

// ------------------------------------------------------------- file cache

Tabment file_tabment_read(const std::string& name) {
  return Tab_oper::rebuild_uppercase_tags(load_file_by_name(name));
}

Tabment file_tabment(const env& e, const std::string& name) {
  auto& files = *e.global->files;
  if (const auto it = files.find(name); it != files.end()) return it->second;
  Tabment t = file_tabment_read(name);
  files.emplace(name, t);
  return t;
}

namespace {

// Nesting of evaluations on this thread: expressions, nested statement
// trees and user functions all come back here, so a runaway recursion ends
// with Stack_overflow instead of ending the process.
thread_local int eval_depth = 0;

struct depth_guard : Depth_guard::Level {
  depth_guard() : Depth_guard::Level(eval_depth, "val_ex") {}
};

double processor_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

const Tabment& variable(const StringMap<Tabment>& vars, const std::string& name) {
  const auto it = vars.find(name);
  if (it == vars.end()) Raise::not_found();
  return it->second;
}

// The numbered series from `first` to `last`: the part where the two names
// start to differ, up to the four characters of the ending, is the number.
Tabment files_series(const env& e, const std::string& first, const std::string& last) {
  std::size_t i = 0;
  const std::size_t common = std::min(first.size(), last.size());
  while (i < common && first[i] == last[i]) ++i;
  if (i == common) Raise::index_out_of_bounds();
  const auto number_part = [i](const std::string& s) {
    if (s.size() < i + 4) Raise::sub();
    return s.substr(i, s.size() - 4 - i);
  };
  const int64_t low = Util::int_of_string(number_part(first));
  const int64_t high = Util::int_of_string(number_part(last));
  const std::size_t dot = first.rfind('.');
  if (dot == std::string::npos) Raise::sub();
  const std::string suffix = first.substr(dot);
  const std::string prefix = first.substr(0, i);
  Tabment acc = Empty_t;
  for (int64_t k = low; k <= high; ++k)
    acc = Scheme_util::pair_t(acc, file_tabment(e, prefix + std::to_string(k) + suffix));
  return acc;
}

class evaluator {
 public:
  evaluator(const env& e, const std::optional<dtd>& rules, std::vector<std::string>* opentags)
      : e_(e), rules_(rules), opentags_(opentags) {}

  Tabment val(const ex& x) const { return val_ex(e_, x, rules_, opentags_); }

  Tabment eval(const ex& x) const {
    switch (x.kind()) {
      case ex_kind::Empty_ex: return Coll_t(Any, Empty_s, Empty_c);
      case ex_kind::Time_ex: return El_tab(Float_v(processor_seconds()));
      case ex_kind::Succ1_ex: return x.as<succ1_r>().current;
      case ex_kind::Succ2_ex: return x.as<succ2_r>().current;
      case ex_kind::Rpos2_ex:
      case ex_kind::Pos_ex:
      case ex_kind::Rpos_ex:
      case ex_kind::Pos22_ex:
      case ex_kind::Rpos22_ex: return x.as<pos_r>().current;
      case ex_kind::Pos2_ex: return x.as<pos2_r>().current;
      case ex_kind::Vseg_ex:
      case ex_kind::Vtup_ex: return x.as<vseg_r>().current;
      case ex_kind::Vtup_ex_fast: return x.as<vtup_fast_r>().current;
      case ex_kind::V_s1_ex: return x.as<path_cur_r>().current;
      case ex_kind::V_coll_ex: return x.as<v_coll_r>().current;
      case ex_kind::V_ex: return x.as<v_r>().current;
      case ex_kind::Vallsegs_ex: return Tab_oper::norm_t(x.as<vseg_r>().current);
      case ex_kind::V_recext_ex: return Empty_t;
      case ex_kind::Generic1_ex: return generic1(x, x.as<generic1_r>());
      case ex_kind::Generic2_ex: {
        const auto& r = x.as<generic2_r>();
        if (auto both = files_at_once(e_, r.arg1, r.arg2))
          return apply_oper2(r.op, both->first, both->second, e_.global->opers.get());
        const Tabment b = val(r.arg2);
        const Tabment a = val(r.arg1);
        return apply_oper2(r.op, a, b, e_.global->opers.get());
      }
      case ex_kind::Nest_ex: return velk_run_env_(e_, x.as<nest_r>().com, Empty_t);
      case ex_kind::Temp_ex: {
        const auto& r = x.as<temp_r>();
        return variable(r.global ? *e_.global->globals : *e_.vars, r.name);
      }
      case ex_kind::File_ex: return file_tabment(e_, x.as<file_r>().name);
      case ex_kind::Files_ex: {
        const auto& r = x.as<files_r>();
        return files_series(e_, r.first, r.last);
      }
      case ex_kind::C_ex: return x.as<c_r>().tbt;
      case ex_kind::Dslash_ex: {
        const auto& r = x.as<expr_names_r>();
        return Tab_oper::double_slash_t(val(r.expr), r.names);
      }
      case ex_kind::Slash_ex: {
        const auto& r = x.as<expr_names_r>();
        return Tab_oper::slash_t(val(r.expr), r.names);
      }
      case ex_kind::Tag0_ex: {
        const auto& r = x.as<tag0_r>();
        return Tab_oper::tag0_t_n(val(r.expr), r.name);
      }
      case ex_kind::Stroke_ex: {
        const auto& r = x.as<stroke_r>();
        return Stroke::stroke(val(r.expr), Stroke::empty_par(), dtd{{"TABMENT", r.target}});
      }
      case ex_kind::Insert_ex: {
        const auto& r = x.as<insert_r>();
        const Tabment b = val(r.expr2);
        const Tabment a = val(r.expr1);
        return insert(a, b);
      }
      case ex_kind::Forget_ex: {
        const auto& r = x.as<expr_names_r>();
        const Tabment v = val(r.expr);
        return Tab_oper::forget_op_t(v, r.names, Scheme_util::dtd_t(v));
      }
      case ex_kind::Forget_minus_ex: {
        const auto& r = x.as<expr_names_r>();
        return Tab_oper::forget2_minus_t(val(r.expr), r.names);
      }
      case ex_kind::Velk_infun_ex: {
        const auto& r = x.as<infun_r>();
        const Tabment v = val(r.arg);
        return velk_infun_(r.name, e_, v);
      }
      case ex_kind::To_ex: {
        const auto& r = x.as<ex3_r>();
        const Tabment c = val(r.expr3);
        const Tabment b = val(r.expr2);
        const Tabment a = val(r.expr1);
        return Tab_oper::dot3_list_t("", a, b, c);
      }
      case ex_kind::Rand_ex: {
        const auto& r = x.as<ex3_r>();
        const Tabment c = val(r.expr3);
        const Tabment b = val(r.expr2);
        const Tabment a = val(r.expr1);
        return rand_list("", a, b, c);
      }
      case ex_kind::Name_to_ex: return name_to(x.as<name_ex3_r>());
      case ex_kind::Name_rand_ex: {
        const auto& r = x.as<name_ex3_r>();
        const Tabment c = val(r.expr3);
        const Tabment b = val(r.expr2);
        const Tabment a = val(r.expr1);
        return rand_list(r.name, a, b, c);
      }
      case ex_kind::Coll_ex:
      case ex_kind::El_type_ex:
      case ex_kind::V_cse_ex:
      case ex_kind::V2_ex:
      case ex_kind::Save_coll_t:
      case ex_kind::If_ex:
      case ex_kind::Velk_infun2_ex: break;
    }
    assert_failure("expression/expression");
  }

 private:
  // Sum, product, maximum and minimum over a generated number sequence are
  // folded while the numbers are generated, without building the sequence;
  // what fusion does not take is evaluated the ordinary way.
  Tabment generic1(const ex& whole, const generic1_r& r) const {
    if (is_format_op(r.op)) return format_ex(e_, r.op, r.arg, rules_, opentags_);
    if (r.op == Op1_sum || r.op == Op1_prod || r.op == Op1_max || r.op == Op1_min)
      if (std::optional<Tabment> f = fused_aggregate(e_, whole)) return *std::move(f);
    return apply_oper1(r.op, val(r.arg), e_.global->opers.get());
  }

  Tabment name_to(const name_ex3_r& r) const {
    const Tabment a = val(r.expr1);
    Tabment b = val(r.expr2);
    const Tabment c = val(r.expr3);
    if (is_float(b) && is_float(c))
      b = Helper::name_to_ex_helper(a, b.el().as_float(), c.el().as_float());
    return Tab_oper::dot3_list_t(r.name, a, b, c);
  }

  static bool is_float(const Tabment& t) {
    return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Float_v;
  }

  const env& e_;
  const std::optional<dtd>& rules_;
  std::vector<std::string>* opentags_;
};

}  // namespace

namespace {

// Programs of up to this many steps run on a stack of operands in place.
constexpr size_t short_program = 16;

Tabment val_long_program(oper_ctx* ctx, const leaf_program& p, const Tabment* const* leaves,
                         std::vector<Tabment>& stack) {
  stack.clear();
  for (const leaf_program::step& s : p.steps) {
    switch (s.kind) {
      case leaf_program::step_kind::Leaf: stack.push_back(*leaves[s.leaf]); break;
      case leaf_program::step_kind::Constant: stack.push_back(s.constant); break;
      case leaf_program::step_kind::Unary: stack.back() = apply_oper1(s.op1, stack.back(), ctx); break;
      case leaf_program::step_kind::Binary: {
        const Tabment a = std::move(stack.back());
        stack.pop_back();
        stack.back() = apply_oper2(s.op2, a, stack.back(), ctx);
        break;
      }
    }
  }
  Tabment r = std::move(stack.back());
  stack.clear();
  return r;
}

}  // namespace

namespace {

// The operators whose step on two single numbers arith_numbers takes.
std::optional<Tab_oper::arith_op> number_op(oper2 op) {
  switch (op) {
    case Op2_plus: return Tab_oper::arith_op::Plus;
    case Op2_minus: return Tab_oper::arith_op::Minus;
    case Op2_mult: return Tab_oper::arith_op::Mult;
    case Op2_div: return Tab_oper::arith_op::Div;
    case Op2_mod: return Tab_oper::arith_op::Mod;
    case Op2_divbigint: return Tab_oper::arith_op::Div_big_int;
    default: return std::nullopt;
  }
}

// apply_oper2 (op, a, b) without the one tag it may come under, where a and
// b are single numbers: the value alone, no tag made for it.
std::optional<Tabment> number_cell(oper2 op, const Tabment& a, const Tabment& b) {
  const std::optional<Tab_oper::arith_op> o = number_op(op);
  if (!o) return std::nullopt;
  std::optional<Tabment> r = Tab_oper::arith_numbers_value(Tab_oper::frame_of(*o), a, b);
  // Addition and multiplication normalise their result.
  if (r && (*o == Tab_oper::arith_op::Plus || *o == Tab_oper::arith_op::Mult))
    r = Tab_oper::norm_numbers(std::move(*r));
  return r;
}

Tabment untagged(Tabment t) { return t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t; }

// The operand of a float step: a float, or an integer that a double holds
// exactly (what the value rules turn it into beside a float).
bool float_operand(const value& v, bool& is_float, double& d) {
  is_float = v.kind() == value_kind::Float_v;
  if (is_float) {
    d = v.as_float();
    return true;
  }
  const std::optional<double> x = Tab_oper::detail::exact_double(v);
  if (!x) return false;
  d = *x;
  return true;
}

// number_cell (op, a, b) where it is a float: a and b single numbers, at
// least one of them a float and the other a float or an integer that a
// double holds exactly, op one of +, - and *. The value rules give the
// machine's operation on the two doubles then, and addition and
// multiplication leave a single float as it is. False for everything else.
bool float_cell(oper2 op, const Tabment& a, const Tabment& b, double& out) {
  if (op != Op2_plus && op != Op2_minus && op != Op2_mult) return false;
  const Tabment& x = a.kind() == tbt_kind::Tag0 ? a.tag_tbt() : a;
  if (x.kind() != tbt_kind::El_tab) return false;
  const Tabment& y = b.kind() == tbt_kind::Tag0 ? b.tag_tbt() : b;
  if (y.kind() != tbt_kind::El_tab) return false;
  bool fx = false, fy = false;
  double p = 0, q = 0;
  if (!float_operand(x.el(), fx, p) || !float_operand(y.el(), fy, q) || (!fx && !fy)) return false;
  switch (op) {
    case Op2_plus: out = p + q; break;
    case Op2_minus: out = p - q; break;
    default: out = p * q; break;
  }
  return true;
}

// float_operand of a single number, alone or under one tag.
bool float_leaf(const Tabment& t, bool& is_float, double& d) {
  const Tabment& x = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  return x.kind() == tbt_kind::El_tab && float_operand(x.el(), is_float, d);
}

// The float a program of + - * (leaf_program::arithmetic) gives a cell,
// worked out on doubles: every operator meets two single numbers, one of
// them a float at least and the other a float or an integer that a double
// holds exactly. Each operator's value is then the machine's operation on
// the two (float_cell), a single float alone or under the one tag that
// addition, subtraction and multiplication keep of their left operand,
// which is what the next operator reads; so the float of the last one is
// the cell's. False, nothing set, where some operator meets other operands
// (integers alone, ratios, texts, anything else): those take the operators.
bool float_program(const leaf_program& p, const Tabment* const* leaves, double& out) {
  // One operator of two operands (a new column of two cells, or of a cell
  // and a constant): the second operand first, as below.
  if (p.steps.size() == 3 && p.steps[2].kind == leaf_program::step_kind::Binary) {
    const leaf_program::step& second = p.steps[0];
    const leaf_program::step& first = p.steps[1];
    if (second.kind == leaf_program::step_kind::Binary || second.kind == leaf_program::step_kind::Unary ||
        first.kind == leaf_program::step_kind::Binary || first.kind == leaf_program::step_kind::Unary)
      return false;
    bool fa = false, fb = false;
    double a = 0, b = 0;
    if (!float_leaf(first.kind == leaf_program::step_kind::Leaf ? *leaves[first.leaf] : first.constant, fa, a) ||
        !float_leaf(second.kind == leaf_program::step_kind::Leaf ? *leaves[second.leaf] : second.constant, fb, b) ||
        (!fa && !fb))
      return false;
    switch (p.steps[2].op2) {
      case Op2_plus: out = a + b; break;
      case Op2_minus: out = a - b; break;
      default: out = a * b; break;
    }
    return true;
  }
  std::array<double, short_program> d;
  std::array<bool, short_program> fl;
  size_t n = 0;
  for (const leaf_program::step& s : p.steps) {
    switch (s.kind) {
      case leaf_program::step_kind::Leaf:
        if (!float_leaf(*leaves[s.leaf], fl[n], d[n])) return false;
        ++n;
        break;
      case leaf_program::step_kind::Constant:
        if (!float_leaf(s.constant, fl[n], d[n])) return false;
        ++n;
        break;
      case leaf_program::step_kind::Binary: {
        // The first operand is on top, the second below it.
        if (!fl[n - 1] && !fl[n - 2]) return false;
        const double a = d[n - 1], b = d[n - 2];
        --n;
        switch (s.op2) {
          case Op2_plus: d[n - 1] = a + b; break;
          case Op2_minus: d[n - 1] = a - b; break;
          default: d[n - 1] = a * b; break;
        }
        fl[n - 1] = true;
        break;
      }
      case leaf_program::step_kind::Unary: return false;
    }
  }
  out = d[0];
  return true;
}

}  // namespace

bool float_of_program(const leaf_program& p, const Tabment* const* leaves, double& out) {
  if (!p.arithmetic || p.steps.size() > short_program) return false;
  // The evaluation's level is counted as val_leaf_program counts it.
  const depth_guard guard;
  return float_program(p, leaves, out);
}

Tabment val_leaf_program(const env& e, const leaf_program& p, const Tabment* const* leaves,
                         std::vector<Tabment>& stack, bool cell, std::optional<double>* float_value) {
  const depth_guard guard;
  oper_ctx* ctx = e.global->opers.get();
  if (p.steps.size() > short_program) {
    Tabment r = val_long_program(ctx, p, leaves, stack);
    return cell ? untagged(std::move(r)) : r;
  }
  // The operands are read where they are: leaf values and constants in
  // place, results of operators in `stack`, whose room for every step is
  // made first so that they stay where they are. This spares every row the
  // shared-count traffic of copies that live for one operator only. The
  // first operand of a binary operator is on top, its second below.
  if (cell && float_value != nullptr && p.arithmetic) {
    double f = 0;
    if (float_program(p, leaves, f)) {
      *float_value = f;
      return Empty_t;
    }
  }
  stack.clear();
  stack.reserve(p.steps.size());
  std::array<const Tabment*, short_program> st;
  size_t n = 0;
  const leaf_program::step* const last = p.steps.empty() ? nullptr : &p.steps.back();
  for (const leaf_program::step& s : p.steps) {
    if (cell && &s == last && s.kind == leaf_program::step_kind::Binary) {
      // The last operator makes the cell's value: two numbers give it
      // without the tag that would be taken off again. A float the caller
      // makes itself is handed back as the double alone.
      double f = 0;
      if (float_value != nullptr && float_cell(s.op2, *st[n - 1], *st[n - 2], f)) {
        stack.clear();
        *float_value = f;
        return Empty_t;
      }
      if (std::optional<Tabment> r = number_cell(s.op2, *st[n - 1], *st[n - 2])) {
        stack.clear();
        return std::move(*r);
      }
    }
    if (cell && &s == last && s.kind == leaf_program::step_kind::Unary && s.op1 == Op1_sum) {
      // The sum of a single number, alone or under a tag, is the number:
      // the cell's value is the operand's own element.
      const Tabment& x = *st[n - 1];
      const Tabment& v = x.kind() == tbt_kind::Tag0 ? x.tag_tbt() : x;
      if (v.kind() == tbt_kind::El_tab && Tab_oper::detail::is_number(v.el().kind())) {
        Tabment r = v;
        stack.clear();
        return r;
      }
    }
    switch (s.kind) {
      case leaf_program::step_kind::Leaf: st[n++] = leaves[s.leaf]; break;
      case leaf_program::step_kind::Constant: st[n++] = &s.constant; break;
      case leaf_program::step_kind::Unary:
        stack.push_back(apply_oper1(s.op1, *st[n - 1], ctx));
        st[n - 1] = &stack.back();
        break;
      case leaf_program::step_kind::Binary:
        stack.push_back(apply_oper2(s.op2, *st[n - 1], *st[n - 2], ctx));
        --n;
        st[n - 1] = &stack.back();
        break;
    }
  }
  Tabment r = !stack.empty() && st[0] == &stack.back() ? std::move(stack.back()) : *st[0];
  stack.clear();
  return cell ? untagged(std::move(r)) : r;
}

Tabment val_ex(const env& e, const ex& x, const std::optional<dtd>& rules,
               std::vector<std::string>* opentags) {
  const depth_guard guard;
  return evaluator(e, rules, opentags).eval(x);
}

}  // namespace Expression
