// Expression engine: format tags. A format operator over an arithmetic
// expression is not applied to the finished result: it is pushed down to the
// values the expression reads (path values and constants), and the operators
// are recomputed on the formatted values, so that the format survives the
// arithmetic.
#include <ostream>
#include <string>

#include "core/types/types_print.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"
#include "core/syntax/syntax_print.hpp"

namespace Expression {

using namespace Types;
using namespace Syntax;

namespace {

// The form of a three-operand operator: its last two operands joined by the
// pure comma. Gives the joined pair, or null.
const generic2_r* comma_pure_pair(const ex& x) {
  if (x.kind() != ex_kind::Generic2_ex) return nullptr;
  const auto& r = x.as<generic2_r>();
  return r.op == Op2_comma_pure ? &r : nullptr;
}

Tabment push_down(const oper1& op, const ex& x, oper_ctx* ctx, int depth) {
  check_depth(depth, "add_format_tag");
  switch (x.kind()) {
    case ex_kind::Empty_ex: return Empty_t;
    case ex_kind::V_ex: return apply_oper1(op, x.as<v_r>().current, ctx);
    case ex_kind::C_ex: return apply_oper1(op, x.as<c_r>().tbt, ctx);
    case ex_kind::Generic1_ex: {
      const auto& r = x.as<generic1_r>();
      return apply_oper1(r.op, push_down(op, r.arg, ctx, depth + 1), ctx);
    }
    case ex_kind::Generic2_ex: {
      const auto& r = x.as<generic2_r>();
      if (const generic2_r* ab = comma_pure_pair(r.arg2)) {
        if (r.op == Op3_if) throw Velk::Fehler(" apo3 fuer if nicht definiert");
        Trace::out_text() << "OP3" << std::endl;
        const Tabment hb = push_down(op, ab->arg2, ctx, depth + 1);
        const Tabment ha = push_down(op, ab->arg1, ctx, depth + 1);
        const Tabment h1 = push_down(op, r.arg1, ctx, depth + 1);
        return apply_oper2(r.op, h1, Tuple_t({ha, hb}), ctx);
      }
      const Tabment h2 = push_down(op, r.arg2, ctx, depth + 1);
      const Tabment h1 = push_down(op, r.arg1, ctx, depth + 1);
      return apply_oper2(r.op, h1, h2, ctx);
    }
    case ex_kind::File_ex:
    case ex_kind::Files_ex: throw Velk::Fehler("Format Tag bitte ans Ende des Programms setzen");
    default:
      Trace::out_text() << "add_Format:" << Syntax_print::str_ex(x) << std::endl;
      throw Velk::Fehler("add_format_tag_ftag nicht definiert");
  }
}

}  // namespace

bool is_format_op(const oper1& op) {
  if (op.is_funname()) return false;
  const oper1_c c = op.constant();
  return c == Op1_apo3 || c == Op1_apo4 || c == Op1_norm10e || c == Op1_norm10m;
}

Tabment format_ex(const env& e, const oper1& op, const ex& x, const std::optional<dtd>& rules,
                  std::vector<std::string>* opentags) {
  oper_ctx* ctx = e.global->opers.get();
  switch (x.kind()) {
    case ex_kind::Empty_ex: return Empty_t;
    case ex_kind::Generic1_ex:
    case ex_kind::File_ex:
    case ex_kind::Files_ex: return apply_oper1(op, val_ex(e, x, rules, opentags), ctx);
    case ex_kind::V_ex: return apply_oper1(op, x.as<v_r>().current, ctx);
    case ex_kind::C_ex: return apply_oper1(op, x.as<c_r>().tbt, ctx);
    case ex_kind::Generic2_ex: {
      const auto& r = x.as<generic2_r>();
      const generic2_r* ab = comma_pure_pair(r.arg2);
      if (r.op != Op3_if || ab == nullptr) return push_down(op, x, ctx, 0);
      // A conditional: the condition and the second branch are formatted,
      // the first branch is computed as it stands.
      const Tabment hb = push_down(op, ab->arg2, ctx, 0);
      const Tabment va = val_ex(e, ab->arg1, rules, opentags);
      const Tabment hc = push_down(op, r.arg1, ctx, 0);
      return apply_oper2(Op3_if, hc, Tuple_t({va, hb}), ctx);
    }
    default:
      Trace::out_text() << "add_Format val_ex:" << Syntax_print::str_ex(x) << std::endl;
      throw Velk::Fehler("add_format_tag_ftag in val_ex nicht definiert");
  }
}

Tabment add_format_tag(const oper1& op, const ex& x, oper_ctx* ctx) {
  return push_down(op, x, ctx, 0);
}

std::string fname(const oper1& op) {
  if (!op.is_funname()) {
    switch (op.constant()) {
      case Op1_apo3: return "_APO3";
      case Op1_apo4: return "_APO4";
      case Op1_norm10e: return "_NORM10E";
      case Op1_norm10m: return "_NORM10M";
      default: break;
    }
  }
  throw Velk::Fehler("fname nicht definiert");
}

Tabment omit_C_ex(const ex& x) {
  if (x.kind() == ex_kind::C_ex) return x.as<c_r>().tbt;
  if (x.kind() == ex_kind::Generic2_ex) {
    const auto& r = x.as<generic2_r>();
    if (r.op == Op2_comma && r.arg1.kind() == ex_kind::C_ex && r.arg2.kind() == ex_kind::C_ex)
      return Tuple_t({r.arg1.as<c_r>().tbt, r.arg2.as<c_r>().tbt});
  }
  Trace::out_text() << Syntax_print::str_ex(x) << std::endl;
  throw Velk::Fehler("omit_C_ex_t +");
}

}  // namespace Expression
