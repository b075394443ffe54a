// Operator sequences, the expression rewrites of the recursive extension and
// the splitting of expressions into lists.
#include <string>

#include "core/types/strint.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/util/raisers.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "syntree/syntax_rewrites.hpp"

namespace Syn_tree {

using namespace Types;
using namespace Syntax;

namespace {

ex int_const(int64_t n) { return C_ex(El_tab(Int_v(Strint::strint_of_string(std::to_string(n))))); }

bool is_op2(const ex& e, oper2 op) {
  return e.kind() == ex_kind::Generic2_ex && e.as<generic2_r>().op == op;
}

// The parts of a tuple constant, or none when e is no tuple constant.
const Types::tuple_members* tuple_const(const ex& e) {
  if (e.kind() != ex_kind::C_ex) return nullptr;
  const Tabment& t = e.as<c_r>().tbt;
  // The pointer leads into the constant held by e, so it must not be used after that constant is
  // gone.
  return t.kind() == tbt_kind::Tuple_t ? &t.tuple() : nullptr;
}

bool is_preds(const ex& e) {
  if (e.kind() != ex_kind::C_ex) return false;
  const Tabment& t = e.as<c_r>().tbt;
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Stringi_v &&
         t.el().as_text() == "preds";
}

}  // namespace

// ------------------------------------------------------ operator sequences

std::function<ex(const Tabment&)> operfolgefun(const operfolge& s, cell<oper_ctx> ctx) {
  const oper1 op = s.op();
  if (s.kind() == operfolge_kind::Opseq_one) {
    if (op.is_funname())
      return [name = op.fun_name()](const Tabment& x) {
        return Velk_infun_ex(infun_r{name, C_ex(x)});
      };
    return [op, ctx](const Tabment& x) { return C_ex(Expression::oper1fun(op, ctx)(x)); };
  }
  // The rest is built once, outside the lambda, and the operators run in their written order: for
  // f then g, x goes through f and its result through g. Both get the same ctx.
  auto rest = operfolgefun(s.rest(), ctx);
  return [op, ctx, rest](const Tabment& x) { return rest(Expression::oper1fun(op, ctx)(x)); };
}

// ------------------------------------------------- recursive extension

ex insert2comp_ex(const ex& e, const std::vector<mpath>& paths) {
  const auto again = [&paths](const ex& x) { return insert2comp_ex(x, paths); };
  switch (e.kind()) {
    case ex_kind::V_recext_ex: {
      const auto& r = e.as<path_cur_r>();
      if (r.current.kind() != tbt_kind::Empty_t) return e;
      // The reference becomes the first operand and its position in paths the second: with paths
      // (A, B), a reference to B is read as component 2. A path that is not in the list gives 0.
      return Generic2_ex(e, int_const(nr(r.path, paths)), Op2_nth);
    }
    case ex_kind::Generic1_ex: {
      const auto& r = e.as<generic1_r>();
      return Generic1_ex(again(r.arg), r.op);
    }
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<generic2_r>();
      return Generic2_ex(again(r.arg1), again(r.arg2), r.op);
    }
    case ex_kind::Nest_ex: {
      const tree_com& s = e.as<nest_r>().com;
      if (s.kind() != tc_kind::TCIf) return e;
      const auto& r = s.as<tc_if_r>();
      // The else-branch is left as it is: only the condition and the
      // then-branch take part in the recursion.
      return Nest_ex(TCIf(tc_if_r{r.line, again(r.cond), Expression::touch_all_exprs(again, r.then_part),
                                  r.else_part}));
    }
    case ex_kind::C_ex:
      if (!is_preds(e)) return e;
      // The word needs a first path, so an empty list raises. The new reference is returned
      // without another pass and so, unlike an unbound one met in the input, gets no component
      // number.
      if (paths.empty()) Raise::hd();
      return V_recext_ex(path_cur_r{paths.front(), Empty_t});
    // Other kinds are not searched, so a reference inside them stays as it is.
    default:
      return e;
  }
}

std::vector<ex> ex2exlist(const ex& e) {
  std::vector<ex> out;
  // Rows that start over with a new expression loop here; the comma row
  // splits both operands, the left one first.
  std::vector<ex> todo{e};
  while (!todo.empty()) {
    // x is a copy because pop_back destroys the entry, and the pointers and references below lead
    // into x.
    ex x = todo.back();
    todo.pop_back();
    if (const auto* parts = tuple_const(x)) {
      for (const Tabment& t : *parts) out.push_back(C_ex(t));
      continue;
    }
    if (x.kind() == ex_kind::Generic1_ex) {
      const auto& g = x.as<generic1_r>();
      // The operator is spread over the tuple: applied to (1, 2) it gives one expression for 1 and
      // one for 2, in that order.
      if (const auto* parts = tuple_const(g.arg)) {
        for (const Tabment& t : *parts) out.push_back(Generic1_ex(C_ex(t), g.op));
        continue;
      }
      if (is_op2(g.arg, Op2_divrest)) {
        const auto& d = g.arg.as<generic2_r>();
        todo.push_back(Generic2_ex(Generic1_ex(d.arg1, g.op), Generic1_ex(d.arg2, g.op), Op2_divrest));
        continue;
      }
      out.push_back(x);
      continue;
    }
    if (x.kind() != ex_kind::Generic2_ex) {
      out.push_back(x);
      continue;
    }
    const auto& g = x.as<generic2_r>();
    // This operator stands for two values: a divrest b gives a divbigint b, followed by a mod b.
    if (g.op == Op2_divrest) {
      out.push_back(Generic2_ex(g.arg1, g.arg2, Op2_divbigint));
      out.push_back(Generic2_ex(g.arg1, g.arg2, Op2_mod));
    } else if (g.op == Op2_comma) {
      todo.push_back(g.arg2);
      todo.push_back(g.arg1);
    } else if (const auto* left = tuple_const(g.arg1)) {
      // A tuple on the left is tried before one on the right. (1, 2) + x gives 1 + x and 2 + x,
      // which go straight to out, so a tuple in x stays whole.
      for (const Tabment& t : *left) out.push_back(Generic2_ex(C_ex(t), g.arg2, g.op));
    } else if (is_op2(g.arg1, Op2_divrest)) {
      const auto& d = g.arg1.as<generic2_r>();
      todo.push_back(Generic2_ex(Generic2_ex(d.arg1, g.arg2, g.op), Generic2_ex(d.arg2, g.arg2, g.op),
                                 Op2_divrest));
    } else if (const auto* right = tuple_const(g.arg2)) {
      for (const Tabment& t : *right) out.push_back(Generic2_ex(g.arg1, C_ex(t), g.op));
    } else {
      out.push_back(x);
    }
  }
  return out;
}

Tabment rename_to_plus(const Tabment& t) {
  switch (t.kind()) {
    // Only the outermost tag is renamed: A becomes A+1, while tags inside its content keep their
    // names.
    case tbt_kind::Tag0: return Tag0(t.tag_name() + "+1", t.tag_tbt());
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> parts;
      parts.reserve(t.tuple().size());
      for (const Tabment& p : t.tuple()) parts.push_back(rename_to_plus(p));
      return Tuple_t(std::move(parts));
    }
    case tbt_kind::Coll_t:
      // Only an S1 collection is refused; any other passes through with its tags unchanged.
      if (t.coll_sym() == S1) throw Fehler("rec_zuw->rename_to_plus: Coll_t");
      return t;
    case tbt_kind::Alternate_t: throw Fehler("rec_zuw->rename_to_plus: Alternate_t");
    default: return t;
  }
}

// ------------------------------------------------------------ expressions

bool plain_expression(const ex& e, bool files) {
  // The flag only ever goes from true to false, so the order in which the nodes are visited does
  // not matter.
  bool plain = true;
  Syntax_util::expr_iter(
      [&plain, files](const ex& x) {
        switch (x.kind()) {
          case ex_kind::C_ex:
          case ex_kind::V_ex:
          case ex_kind::Empty_ex:
          case ex_kind::Temp_ex: return;
          case ex_kind::File_ex:
          case ex_kind::Files_ex: plain = plain && files; return;
          case ex_kind::Generic1_ex:
            if (x.as<generic1_r>().op.is_funname()) plain = false;
            return;
          case ex_kind::Generic2_ex:
            if (x.as<generic2_r>().op == Op3_zufall) plain = false;
            return;
          // A kind not listed above counts as not plain, so a new kind is turned down until it is
          // added here.
          default: plain = false; return;
        }
      },
      e);
  return plain;
}

}  // namespace Syn_tree
