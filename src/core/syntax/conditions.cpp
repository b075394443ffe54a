// Conditions and statement parts read off the syntax trees.
//
// Invariants: the trees are only read; every recursive walk counts its
// depth and ends with Stack_overflow on trees nested too deep.
#include "core/syntax/conditions.hpp"

#include "core/util/depth_guard.hpp"

namespace Syntax_util {

using namespace Types;
using namespace Syntax;

namespace {

ex condwords(const std::vector<Tabment>& l, oper2 op, const char* what) {
  if (l.empty()) throw Velk::Fehler(what);
  ex e = C_ex(l.back());
  for (size_t i = l.size() - 1; i-- > 0;) e = Generic2_ex(C_ex(l[i]), e, op);
  return e;
}

// Counts the levels of one recursive walk; past the limit the walk ends with
// Stack_overflow instead of exhausting the stack.
using Level = Depth_guard::Level;

void arguments_into(const ex& e, std::vector<ex>& out, int& depth) {
  Level lv(depth, "get_argmuments_from_boolean_expression");
  if (e.kind() == ex_kind::Generic1_ex) {
    const auto& r = e.as<generic1_r>();
    if (r.op == Op1_not) {
      arguments_into(r.arg, out, depth);
      return;
    }
  } else if (e.kind() == ex_kind::Generic2_ex) {
    const auto& r = e.as<generic2_r>();
    if (r.op == Op2_and || r.op == Op2_or) {
      arguments_into(r.arg1, out, depth);
      arguments_into(r.arg2, out, depth);
      return;
    }
    const bool c1 = r.arg1.kind() == ex_kind::C_ex;
    const bool c2 = r.arg2.kind() == ex_kind::C_ex;
    if (c1 != c2) {
      out.push_back(c1 ? r.arg2 : r.arg1);
      return;
    }
  }
  out.push_back(e);
}

void spezial_at_into(const ex& e, std::vector<std::vector<mpath>>& out, int depth) {
  check_depth(depth, "spezial_at");
  switch (e.kind()) {
    case ex_kind::Vseg_ex:
    case ex_kind::Vtup_ex: out.push_back(e.as<vseg_r>().paths); return;
    case ex_kind::Generic1_ex:
      spezial_at_into(e.as<generic1_r>().arg, out, depth + 1);
      return;
    case ex_kind::Generic2_ex:
      spezial_at_into(e.as<generic2_r>().arg1, out, depth + 1);
      spezial_at_into(e.as<generic2_r>().arg2, out, depth + 1);
      return;
    default: return;
  }
}

}  // namespace

ex build_condwords2_and(const std::vector<Tabment>& l) {
  return condwords(l, Op2_and, "build_condwords2_and");
}

ex build_condwords2_or(const std::vector<Tabment>& l) {
  return condwords(l, Op2_or, "build_condwords2_or");
}

bool is_boolean_expression(const ex& e) {
  if (e.kind() == ex_kind::Generic1_ex) return e.as<generic1_r>().op == Op1_not;
  if (e.kind() == ex_kind::Generic2_ex) {
    const oper2 op = e.as<generic2_r>().op;
    return op == Op2_and || op == Op2_or;
  }
  return false;
}

std::vector<ex> get_argmuments_from_boolean_expression(const ex& e) {
  std::vector<ex> out;
  int depth = 0;
  arguments_into(e, out, depth);
  return out;
}

std::vector<std::vector<mpath>> spezial_at(const ex& e) {
  std::vector<std::vector<mpath>> out;
  spezial_at_into(e, out, 0);
  return out;
}

int64_t tree_com_line(const tree_com& s) { return s.line(); }

}  // namespace Syntax_util
