// Expression engine: binding expressions to the data.
//
// The binder walks the expression once. Constants, files and variables of
// another level come back as they are (the same node); structural nodes are
// rebuilt around their bound operands, and a node whose operands all came
// back unchanged is returned itself. Operands are bound from the last to the
// first, because binding advances walk state.
#include <string>
#include <utility>

#include "core/scheme/dtd.hpp"
#include "core/scheme/path_expr.hpp"
#include "expression/occupy_ctx.hpp"

namespace Expression {

using Syntax::ex;
using Syntax::ex_kind;
using Types::Tabment;

namespace Occ {

namespace {

// Counts the expression levels the binder is inside of, so that a deeply
// nested expression ends the statement instead of the process.
class Nesting {
 public:
  explicit Nesting(int& n) : n_(n) { Types::check_depth(++n_, "occupy_ex"); }
  ~Nesting() { --n_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  int& n_;
};

bool same(const ex& a, const ex& b) { return a.node() == b.node(); }

// The record of e with its operand field `f` bound; e itself when the
// operand came back unchanged.
template <class R, class F, class Bind>
ex rebind1(const ex& e, F R::*f, Bind&& bind) {
  const R& r = e.as<R>();
  ex a = bind(r.*f);
  if (same(a, r.*f)) return e;
  R n = r;
  n.*f = std::move(a);
  return ex::make(e.kind(), std::move(n));
}

// The same for a record with three operand fields, bound third, second,
// first.
template <class R, class Bind>
ex rebind3(const ex& e, Bind&& bind) {
  const R& r = e.as<R>();
  ex c = bind(r.expr3);
  ex b = bind(r.expr2);
  ex a = bind(r.expr1);
  if (same(a, r.expr1) && same(b, r.expr2) && same(c, r.expr3)) return e;
  R n = r;
  n.expr1 = std::move(a);
  n.expr2 = std::move(b);
  n.expr3 = std::move(c);
  return ex::make(e.kind(), std::move(n));
}

}  // namespace

const Types::dtd& Ctx::rules() {
  if (given_) return *given_;
  if (!computed_) computed_ = Scheme_util::dtd_t(input_);
  return *computed_;
}

ex Ctx::occ(int64_t depth, const ex& e, const Tabment& t) {
  const Nesting guard(nesting_);
  const auto bind = [&](const ex& x) { return occ(depth, x, t); };
  switch (e.kind()) {
    case ex_kind::Empty_ex:
    case ex_kind::Time_ex:
    case ex_kind::V_recext_ex:
    case ex_kind::Temp_ex:
    case ex_kind::File_ex:
    case ex_kind::Files_ex:
    case ex_kind::C_ex:
      return e;
    case ex_kind::Generic1_ex: {
      const auto& r = e.as<Syntax::generic1_r>();
      ex a = occ(depth, r.arg, t);
      return same(a, r.arg) ? e : Syntax::Generic1_ex(std::move(a), r.op);
    }
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<Syntax::generic2_r>();
      ex b = occ(depth, r.arg2, t);
      ex a = occ(depth, r.arg1, t);
      if (same(a, r.arg1) && same(b, r.arg2)) return e;
      return Syntax::Generic2_ex(std::move(a), std::move(b), r.op);
    }
    case ex_kind::Dslash_ex:
    case ex_kind::Slash_ex:
    case ex_kind::Forget_ex:
    case ex_kind::Forget_minus_ex:
      return rebind1(e, &Syntax::expr_names_r::expr, bind);
    case ex_kind::Tag0_ex: return rebind1(e, &Syntax::tag0_r::expr, bind);
    case ex_kind::Stroke_ex: return rebind1(e, &Syntax::stroke_r::expr, bind);
    case ex_kind::Velk_infun_ex: return rebind1(e, &Syntax::infun_r::arg, bind);
    case ex_kind::Insert_ex: {
      const auto& r = e.as<Syntax::insert_r>();
      ex b = occ(depth, r.expr2, t);
      ex a = occ(depth, r.expr1, t);
      if (same(a, r.expr1) && same(b, r.expr2)) return e;
      return Syntax::Insert_ex({std::move(a), std::move(b)});
    }
    case ex_kind::To_ex:
    case ex_kind::Rand_ex:
      return rebind3<Syntax::ex3_r>(e, bind);
    case ex_kind::Name_to_ex:
    case ex_kind::Name_rand_ex:
      return rebind3<Syntax::name_ex3_r>(e, bind);
    case ex_kind::Nest_ex: return occ_nest(depth, e, t);
    case ex_kind::V_ex: return occ_v(depth, e, t);
    case ex_kind::Pos2_ex: return occ_rec_pos2(*this, e, t);
    case ex_kind::Rpos2_ex: return occ_rec_rpos2(*this, e, t);
    case ex_kind::Succ2_ex: return occ_rec_succ2(*this, depth, e, t);
    case ex_kind::Succ1_ex: return occ_succ1(*this, depth, e, t);
    case ex_kind::Pos_ex:
    case ex_kind::Rpos_ex:
    case ex_kind::Pos22_ex:
    case ex_kind::Rpos22_ex:
    case ex_kind::Vseg_ex:
    case ex_kind::Vallsegs_ex:
    case ex_kind::Vtup_ex:
    case ex_kind::Vtup_ex_fast:
      return occ_walk(*this, depth, e, t);
    case ex_kind::V_s1_ex:
      if (Scheme_util::get_leaf_from_mpath(e.as<Syntax::path_cur_r>().path) == "TABMENT")
        throw Types::Fehler("TABMENT darf nicht mit ? versehen werden");
      return occ_rec_v_s1(*this, e, t);
    case ex_kind::V_coll_ex: return occ_rec_v_coll(*this, e, t);
    default:
      break;
  }
  // If_ex, Save_coll_t, Coll_ex, El_type_ex, V2_ex, V_cse_ex and
  // Velk_infun2_ex are never built.
  Types::assert_failure("expression/occupy");
}

// The expressions of a nested statement are bound one level deeper: its
// plain variables wait for the statement's own run, those written with one
// "~" more belong to this place.
ex Ctx::occ_nest(int64_t depth, const ex& e, const Tabment& t) {
  const Syntax::tree_com& s = e.as<Syntax::nest_r>().com;
  Syntax::tree_com n = touch_all_exprs([&](const ex& x) { return occ(depth + 1, x, t); }, s);
  return n.node() == s.node() ? e : Syntax::Nest_ex(std::move(n));
}

ex Ctx::occ_v(int64_t depth, const ex& e, const Tabment& t) {
  const auto& r = e.as<Syntax::v_r>();
  if (r.number != depth) return e;
  if (Scheme_util::get_leaf_from_mpath(r.path) != "TABMENT") return occ_rec_v(*this, e, t);
  if (r.current.kind() != Types::tbt_kind::Empty_t) return e;
  Syntax::v_r n = r;
  n.current = t;
  return Syntax::V_ex(std::move(n));
}

}  // namespace Occ

const bool* Bind_memo::find(const std::string& leaf, const std::string& name) const {
  for (const leaf_answers& l : leaves_) {
    if (l.leaf != leaf) continue;
    const auto it = l.names.find(name);
    return it == l.names.end() ? nullptr : &it->second;
  }
  return nullptr;
}

void Bind_memo::keep(const std::string& leaf, const std::string& name, bool answer) {
  for (leaf_answers& l : leaves_) {
    if (l.leaf != leaf) continue;
    l.names.emplace(name, answer);
    return;
  }
  leaves_.push_back(leaf_answers{leaf, {{name, answer}}});
}

ex occupy_ex(const Syntax::env& env, const std::optional<Types::dtd>& d, opentags& o, const ex& e,
             const Tabment& t) {
  Occ::Ctx c(env, d, o, t);
  return c.occ(0, e, t);
}

ex occupy_ex(const Syntax::env& env, const std::optional<Types::dtd>& d, opentags& o, const ex& e,
             const Tabment& t, Bind_memo& memo) {
  Occ::Ctx c(env, d, o, t, &memo);
  return c.occ(0, e, t);
}

ex occupy_ex(const Syntax::env& env, const std::optional<Types::dtd>& d, const ex& e,
             const Tabment& t) {
  opentags o;
  return occupy_ex(env, d, o, e, t);
}

}  // namespace Expression
