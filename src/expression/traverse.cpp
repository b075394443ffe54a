// Expression engine: traversal of expressions and statements, the names and
// paths an expression refers to, and the rewriting of its paths. Nothing
// here evaluates anything.
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "expression/occupy.hpp"

namespace Expression {

using Syntax::ex;
using Syntax::ex_kind;
using Types::tbt_kind;
using Types::Tabment;
using Syntax::tc_kind;
using Syntax::tree_com;

namespace {

// Empty_t doubles as "no value yet", so a variable whose current value is Empty_t counts as
// unbound everywhere below.
bool unbound(const Tabment& v) { return v.kind() == tbt_kind::Empty_t; }
// Compares node identity, not contents: an expression rebuilt with equal contents counts as
// another one. This keeps the change test cheap, and it means an ex_fn has to hand back its
// argument itself to report "no change".
bool same(const ex& a, const ex& b) { return a.node() == b.node(); }

// ------------------------------------------------------ statement rewrite

// Rebuilds statement s of record R after `edit` changed the copy of its
// record; s itself when edit reports no change.
template <class R, class Edit>
tree_com edit_record(const tree_com& s, Edit&& edit) {
  // The edit works on a copy, so s and whatever shares its node stay as they were. Handing back s
  // itself when nothing changed matters to the enclosing block or loop, which finds out by
  // comparing nodes whether it has to be rebuilt.
  R n = s.as<R>();
  if (!edit(n)) return s;
  return Syntax::make_tc(s.kind(), std::move(n));
}

// f applied to one expression field; true when it gave another node.
bool apply(const ex_fn& f, ex& field) {
  // The field is assigned in either case; when f returned the same node, that changes nothing. f
  // gets only the expression at the top of the field, so going down into its operands is up to f.
  ex n = f(field);
  const bool changed = !same(n, field);
  field = std::move(n);
  return changed;
}

// Rebuilds from the inside out, and only along the way to a change: in a block of three statements
// where f alters the second, the first and third keep their nodes and the block gets a new record.
// Where f alters nothing, the result is s itself. Only blocks and loop bodies recurse, and level
// counts that nesting for the depth guard.
tree_com touch(const ex_fn& f, const tree_com& s, int level) {
  Types::check_depth(level, "touch_all_exprs");
  switch (s.kind()) {
    case tc_kind::TCExpr:
    case tc_kind::TCInclude:
      return edit_record<Syntax::tc_ex_r>(s, [&](auto& r) { return apply(f, r.expr); });
    case tc_kind::TCOper2:
      return edit_record<Syntax::tc_oper2_r>(s, [&](auto& r) { return apply(f, r.expr); });
    case tc_kind::TCBlock:
      // Every statement is visited even after one has changed, since the result of touch is taken
      // before the flags are joined.
      return edit_record<Syntax::tc_block_r>(s, [&](auto& r) {
        bool changed = false;
        for (tree_com& c : r.body) {
          tree_com n = touch(f, c, level + 1);
          changed |= n.node() != c.node();
          c = std::move(n);
        }
        return changed;
      });
    case tc_kind::TCForeach:
      // The body is handled before the list, which an f that keeps state will notice. The `|=`
      // does not short-circuit, so the list is rewritten even when the body has already changed.
      return edit_record<Syntax::tc_foreach_r>(s, [&](auto& r) {
        tree_com body = touch(f, r.body, level + 1);
        bool changed = body.node() != r.body.node();
        r.body = std::move(body);
        changed |= apply(f, r.list);
        return changed;
      });
    case tc_kind::TCStroke:
      return edit_record<Syntax::tc_stroke_r>(s, [&](auto& r) {
        bool changed = false;
        for (Syntax::par& p : r.parl) changed |= apply(f, p.expr);
        return changed;
      });
    case tc_kind::TCExt:
      return edit_record<Syntax::tc_ext_r>(s, [&](auto& r) { return apply(f, r.expr); });
    case tc_kind::TCRecExt:
    case tc_kind::TCRecExtOnr:
      // The call stands to the left of `||` on purpose: written as `b || apply(...)`, a change in
      // expr2 would skip expr1 and leave it unrewritten. The operands go last to first.
      return edit_record<Syntax::tc_recext_r>(s, [&](auto& r) {
        const bool b = apply(f, r.expr2);
        return apply(f, r.expr1) || b;
      });
    case tc_kind::TCRecExt2:
      // As above, expr1 is applied before the flags are looked at, so no operand is skipped; the
      // order is expr3, expr2, expr1.
      return edit_record<Syntax::tc_recext2_r>(s, [&](auto& r) {
        const bool c = apply(f, r.expr3);
        const bool b = apply(f, r.expr2);
        return apply(f, r.expr1) || b || c;
      });
    case tc_kind::TCSetVar:
      return edit_record<Syntax::tc_setvar_r>(s, [&](auto& r) { return apply(f, r.expr); });
    case tc_kind::TCSelection3:
      return edit_record<Syntax::tc_selection3_r>(s, [&](auto& r) { return apply(f, r.cond); });
    case tc_kind::TCReplace:
      return edit_record<Syntax::tc_replace_r>(s, [&](auto& r) { return apply(f, r.expr); });
    case tc_kind::TCReplace1c:
      return edit_record<Syntax::tc_replace1c_r>(s, [&](auto& r) { return apply(f, r.expr); });
    default:
      // Function definitions (their bodies run with their own bindings),
      // operator statements and the statements without expressions.
      return s;
  }
}

// ----------------------------------------------------------------- names

// The path and the bound value of the variables with one path.
struct one_path {
  // Both pointers lead into the record of the expression asked about, so they hold only as long as
  // that expression does.
  const Types::mpath* path;
  const Tabment* value;
};

// The single path of the position, successor and recursion variables.
bool path_of(const ex& e, one_path& out) {
  // On false, out is left untouched. does_change_expr ignores the result and dereferences the
  // pointers straight away, so a kind added to its one-path cases must be added here too, or it
  // reads through null.
  switch (e.kind()) {
    case ex_kind::Succ1_ex: {
      const auto& r = e.as<Syntax::succ1_r>();
      out = {&r.path, &r.current};
      return true;
    }
    case ex_kind::Succ2_ex: {
      const auto& r = e.as<Syntax::succ2_r>();
      out = {&r.path, &r.current};
      return true;
    }
    case ex_kind::Rpos2_ex:
    case ex_kind::Pos_ex:
    case ex_kind::Rpos_ex:
    case ex_kind::Pos22_ex:
    case ex_kind::Rpos22_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      out = {&r.path, &r.current};
      return true;
    }
    case ex_kind::Pos2_ex: {
      const auto& r = e.as<Syntax::pos2_r>();
      out = {&r.path, &r.current};
      return true;
    }
    case ex_kind::V_recext_ex: {
      const auto& r = e.as<Syntax::path_cur_r>();
      out = {&r.path, &r.current};
      return true;
    }
    default: return false;
  }
}

// The paths and the bound value of the segment and tuple variables.
bool paths_of(const ex& e, const std::vector<Types::mpath>*& paths, const Tabment*& value) {
  // The same contract as path_of: on false both pointers stay as the caller set them, and
  // does_change_expr relies on its segment and tuple kinds all being listed here.
  switch (e.kind()) {
    case ex_kind::Vseg_ex:
    case ex_kind::Vallsegs_ex:
    case ex_kind::Vtup_ex: {
      const auto& r = e.as<Syntax::vseg_r>();
      paths = &r.paths;
      value = &r.current;
      return true;
    }
    case ex_kind::Vtup_ex_fast: {
      const auto& r = e.as<Syntax::vtup_fast_r>();
      paths = &r.paths;
      value = &r.current;
      return true;
    }
    default: return false;
  }
}

// What one node adds to the lists of names and paths. Names_ex lists the
// position, successor and segment variables only while unbound, names_ex2
// also when bound.
template <class Add>
void names_of_node(const ex& e, bool with_bound, Add&& add) {
  // The three groups are tried in turn and a node belongs to at most one. with_bound matters only
  // to the first two: V_s1_ex, V_coll_ex and V_ex are listed only while unbound, whoever asks. The
  // marker tells the caller how to decorate the path: "?" for V_s1_ex, "*" for V_coll_ex, "" for
  // the rest.
  one_path p{};
  if (path_of(e, p)) {
    if (with_bound || unbound(*p.value)) add(*p.path, "");
    return;
  }
  const std::vector<Types::mpath>* paths = nullptr;
  const Tabment* value = nullptr;
  if (paths_of(e, paths, value)) {
    if (with_bound || unbound(*value))
      for (const Types::mpath& q : *paths) add(q, "");
    return;
  }
  switch (e.kind()) {
    case ex_kind::V_s1_ex: {
      const auto& r = e.as<Syntax::path_cur_r>();
      if (unbound(r.current)) add(r.path, "?");
      return;
    }
    case ex_kind::V_coll_ex: {
      const auto& r = e.as<Syntax::v_coll_r>();
      if (unbound(r.current)) add(r.target.second, "*");
      return;
    }
    case ex_kind::V_ex: {
      const auto& r = e.as<Syntax::v_r>();
      // A V_ex with a number above 0 adds nothing, even while unbound.
      if (r.number <= 0 && unbound(r.current)) add(r.path, "");
      return;
    }
    default: return;
  }
}

// The walk variables and the plain path references.
bool is_path_variable(ex_kind k) {
  return is_walk_variable(k) || k == ex_kind::V_s1_ex || k == ex_kind::V_recext_ex ||
         k == ex_kind::V_coll_ex || k == ex_kind::V_ex;
}

// ---------------------------------------------------------- walk changes

bool proper(const Tabment& t) {
  // S1 collections are left out because V_s1_ex alone answers for them; the element and collection
  // variables react to the other symbols.
  return t.kind() == tbt_kind::Coll_t && t.coll_sym() != Types::S1;
}

// Identity again: a walk passes the root as its own parent, as Succ_scheme::mark does with node 0,
// and this is how the root is recognised. Two equal but separate nodes must not pass for it.
bool same_tabment(const Tabment& a, const Tabment& b) { return a.node() == b.node(); }

// While a segment variable is tested at a tagged node, the node's own tag
// (the last open one) is closed; it is opened again afterwards, also when
// the test fails.
class Closed_tag {
 public:
  // Expects the walk to have opened the node's tag already: with A and B open at a node tagged B,
  // the test sees only A. At an untagged node, or with no tag open, nothing is closed and nothing
  // is put back.
  Closed_tag(opentags& o, const Tabment& node)
      : o_(o), active_(node.kind() == tbt_kind::Tag0 && !o.empty()) {
    if (!active_) return;
    name_ = node.tag_name();
    o_.pop_back();
  }
  ~Closed_tag() {
    if (active_) o_.push_back(name_);
  }
  // A copy would open the tag a second time when it is destroyed.
  Closed_tag(const Closed_tag&) = delete;
  Closed_tag& operator=(const Closed_tag&) = delete;

 private:
  opentags& o_;
  bool active_;
  std::string name_;
};

// -------------------------------------------------------- path rewriting

template <class R>
ex with_path(const ex& e, const path_fn& f) {
  // The kind is taken from e because several kinds share one record type. The node is made anew
  // without asking whether f altered the path, so a caller comparing nodes sees a change even when
  // the path came back equal.
  R n = e.as<R>();
  n.path = f(n.path);
  return ex::make(e.kind(), std::move(n));
}

template <class R>
ex with_paths(const ex& e, const path_fn& f) {
  R n = e.as<R>();
  for (Types::mpath& p : n.paths) p = f(p);
  return ex::make(e.kind(), std::move(n));
}

ex rr_ex(const path_fn& f, const ex& e, int level);

// The record of e with its operand field rewritten.
template <class R, class F>
ex with_operand(const ex& e, F R::*field, const path_fn& f, int level) {
  // The other fields of the record are carried over by the copy; only the operand is replaced.
  R n = e.as<R>();
  n.*field = rr_ex(f, n.*field, level + 1);
  return ex::make(e.kind(), std::move(n));
}

template <class R>
ex with_three(const ex& e, const path_fn& f, int level) {
  // Operands go last to first, as in touch, so an f that keeps state meets them in the same order.
  R n = e.as<R>();
  n.expr3 = rr_ex(f, n.expr3, level + 1);
  n.expr2 = rr_ex(f, n.expr2, level + 1);
  n.expr1 = rr_ex(f, n.expr1, level + 1);
  return ex::make(e.kind(), std::move(n));
}

// Returns a rewritten copy and leaves e alone. Each kind listed is rebuilt even if no path below
// it changed, while the default hands back the same node. A variable's own path is rewritten
// before its operand, and level grows by one per operand for the depth guard.
ex rr_ex(const path_fn& f, const ex& e, int level) {
  Types::check_depth(level, "apply_func_to_all_paths_in_expr");
  switch (e.kind()) {
    case ex_kind::Succ1_ex: {
      // Copying the whole record keeps the current value, the step and the arrays, counters and
      // work1 entries through which occ_succ1 finds its state in the cells.
      Syntax::succ1_r n = e.as<Syntax::succ1_r>();
      n.path = f(n.path);
      n.expr = rr_ex(f, n.expr, level + 1);
      return Syntax::Succ1_ex(std::move(n));
    }
    case ex_kind::Succ2_ex: {
      Syntax::succ2_r n = e.as<Syntax::succ2_r>();
      n.path = f(n.path);
      n.expr = rr_ex(f, n.expr, level + 1);
      return Syntax::Succ2_ex(std::move(n));
    }
    case ex_kind::Rpos2_ex:
    case ex_kind::Pos_ex:
    case ex_kind::Rpos_ex:
    case ex_kind::Pos22_ex:
    case ex_kind::Rpos22_ex:
      return with_path<Syntax::pos_r>(e, f);
    case ex_kind::Pos2_ex: return with_path<Syntax::pos2_r>(e, f);
    case ex_kind::V_recext_ex:
    case ex_kind::V_s1_ex:
      return with_path<Syntax::path_cur_r>(e, f);
    case ex_kind::Vseg_ex:
    case ex_kind::Vallsegs_ex:
    case ex_kind::Vtup_ex:
      return with_paths<Syntax::vseg_r>(e, f);
    case ex_kind::Vtup_ex_fast: return with_paths<Syntax::vtup_fast_r>(e, f);
    case ex_kind::V_coll_ex: {
      Syntax::v_coll_r n = e.as<Syntax::v_coll_r>();
      n.target.second = f(n.target.second);
      return Syntax::V_coll_ex(std::move(n));
    }
    case ex_kind::Generic1_ex: {
      const auto& r = e.as<Syntax::generic1_r>();
      return Syntax::Generic1_ex(rr_ex(f, r.arg, level + 1), r.op);
    }
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<Syntax::generic2_r>();
      // Two statements rather than two calls inside the constructor's arguments: C++ leaves the
      // order of argument evaluation open, and this fixes arg2 before arg1.
      ex b = rr_ex(f, r.arg2, level + 1);
      ex a = rr_ex(f, r.arg1, level + 1);
      return Syntax::Generic2_ex(std::move(a), std::move(b), r.op);
    }
    case ex_kind::Dslash_ex:
    case ex_kind::Slash_ex:
    case ex_kind::Forget_ex:
    case ex_kind::Forget_minus_ex:
      return with_operand(e, &Syntax::expr_names_r::expr, f, level);
    case ex_kind::Tag0_ex: return with_operand(e, &Syntax::tag0_r::expr, f, level);
    case ex_kind::Stroke_ex: return with_operand(e, &Syntax::stroke_r::expr, f, level);
    case ex_kind::Velk_infun_ex: return with_operand(e, &Syntax::infun_r::arg, f, level);
    case ex_kind::Insert_ex: {
      Syntax::insert_r n = e.as<Syntax::insert_r>();
      n.expr2 = rr_ex(f, n.expr2, level + 1);
      n.expr1 = rr_ex(f, n.expr1, level + 1);
      return Syntax::Insert_ex(std::move(n));
    }
    case ex_kind::To_ex:
    case ex_kind::Rand_ex:
      return with_three<Syntax::ex3_r>(e, f, level);
    case ex_kind::Name_to_ex:
    case ex_kind::Name_rand_ex:
      return with_three<Syntax::name_ex3_r>(e, f, level);
    default:
      // V_ex keeps its path; nested statements, variables of the run, files,
      // constants, Empty_ex and Time_ex hold no path to rewrite.
      return e;
  }
}

// n elements made by `one`, counted down from n to 1; none for n below 1
// (counting down from there would never reach 1).
template <class Make>
std::vector<Tabment> strokes(const Strint::t& n, Make&& one) {
  // For n = 3, k runs 3, 2, 1 and three elements are made; the loop leaves at 1 before subtracting
  // again. Counting stays in Strint, so n need not fit a machine integer, but no upper limit is
  // checked here and the vector grows with n.
  std::vector<Tabment> out;
  if (Strint::compare(n, Strint::one()) < 0) return out;
  for (Strint::t k = n;; k = Strint::sub(k, Strint::one())) {
    out.push_back(one());
    if (Strint::compare(k, Strint::one()) == 0) break;
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------- interface

tree_com touch_all_exprs(const ex_fn& f, const tree_com& s) { return touch(f, s, 0); }

// Names come in the order expr_iter first meets them. Duplicates are judged by the finished text,
// so two different paths with the same leaf X give one "X", while "X", "X?" and "X*" remain three
// entries.
std::vector<std::string> names_ex(const ex& e) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  Syntax_util::expr_iter(
      [&](const ex& x) {
        names_of_node(x, false, [&](const Types::mpath& p, const char* marker) {
          std::string n = Scheme_util::get_leaf_from_mpath(p) + marker;
          if (seen.insert(n).second) out.push_back(std::move(n));
        });
      },
      e);
  return out;
}

// Unlike names_ex, whole paths are compared, so equal leaves under different paths both stay. The
// set only tests membership; the result keeps the order of first meeting. Succ_scheme::signature
// makes one number per entry and compares signatures place by place, so it depends on this list
// having a fixed order.
std::vector<Types::mpath> names_ex2(const ex& e) {
  const auto less = [](const Types::mpath& a, const Types::mpath& b) {
    return Types::generic_compare(a, b) < 0;
  };
  std::vector<Types::mpath> out;
  std::set<Types::mpath, decltype(less)> seen(less);
  Syntax_util::expr_iter(
      [&](const ex& x) {
        names_of_node(x, true, [&](const Types::mpath& p, const char* marker) {
          // The marker becomes part of the path before the duplicate test, so a path and its "?"
          // form count as two. An empty marker matches neither test and leaves the path as it is.
          Types::mpath q = p;
          if (marker[0] == '?') q = Scheme_util::add_quest_to_mpath(p);
          if (marker[0] == '*') q = Scheme_util::add_star_to_mpath(p);
          if (seen.insert(q).second) out.push_back(std::move(q));
        });
      },
      e);
  return out;
}

// Lists every occurrence, bound or not, without removing duplicates: a variable used twice appears
// twice.
std::vector<ex> get_base_expression(const ex& e) {
  std::vector<ex> out;
  Syntax_util::expr_iter(
      [&](const ex& x) {
        if (is_path_variable(x.kind())) out.push_back(x);
      },
      e);
  return out;
}

// An untagged node never changes such a variable. The node's own tag should already be the last in
// o, as the walk opens it before asking.
bool does_change_expr_helper(const Types::mpath& p, const opentags& o, const Tabment& node) {
  return node.kind() == tbt_kind::Tag0 && Scheme_util::test_mpath_opentags(p, o);
}

// Answers for the single variable e and does not look into operands: a compound expression falls
// to the default and gives false, as does V_recext_ex. Element variables are judged by the
// parent's collection, V_s1_ex and V_coll_ex by the node's own, and the remaining kinds by tag, or
// for V_ex also by base type. o is not const only because Closed_tag alters it for a moment; it is
// restored on return.
bool does_change_expr(const Types::dtd& d, opentags& o, const Tabment& parent, const Tabment& node,
                      const ex& e) {
  const auto component = [&](const Types::mpath& p, const Types::scheme& s) {
    return Scheme_util::is_comp2_dtd_mpath(o, p, d, s);
  };
  switch (e.kind()) {
    case ex_kind::Succ1_ex:
    case ex_kind::Pos_ex:
    case ex_kind::Rpos_ex:
    case ex_kind::Pos22_ex:
    case ex_kind::Rpos22_ex: {
      // The variable changes at the elements, not at the collection holding them. The root, being
      // its own parent, is no element of anything, and this is tested before the parent's scheme
      // is read.
      if (same_tabment(parent, node) || !proper(parent)) return false;
      one_path p{};
      path_of(e, p);
      return component(*p.path, parent.coll_scheme());
    }
    case ex_kind::Succ2_ex:
    case ex_kind::Rpos2_ex:
    case ex_kind::Pos2_ex: {
      one_path p{};
      path_of(e, p);
      return does_change_expr_helper(*p.path, o, node);
    }
    case ex_kind::Vseg_ex:
    case ex_kind::Vallsegs_ex:
    case ex_kind::Vtup_ex:
    case ex_kind::Vtup_ex_fast: {
      if (same_tabment(parent, node) || !proper(parent)) return false;
      const std::vector<Types::mpath>* paths = nullptr;
      const Tabment* value = nullptr;
      paths_of(e, paths, value);
      // Declared before the loop so that each path is tested with the tag closed; component reads
      // o by reference and sees this. The tag is open again by the time the caller continues,
      // whichever return is taken.
      const Closed_tag closed(o, node);
      for (const Types::mpath& p : *paths)
        if (component(p, parent.coll_scheme())) return true;
      return false;
    }
    case ex_kind::V_s1_ex: {
      // Here the collection node itself is the place of change, so the parent is not consulted.
      if (node.kind() != tbt_kind::Coll_t || node.coll_sym() != Types::S1) return false;
      return component(e.as<Syntax::path_cur_r>().path, node.coll_scheme());
    }
    case ex_kind::V_coll_ex:
      return proper(node) && component(e.as<Syntax::v_coll_r>().target.second, node.coll_scheme());
    case ex_kind::V_ex: {
      const auto& r = e.as<Syntax::v_r>();
      // Once bound, the variable keeps its value, so no later node changes it.
      if (!unbound(r.current)) return false;
      const std::string leaf = Scheme_util::get_leaf_from_mpath(r.path);
      // TABMENT stands for the whole document and so changes only at the root, where parent and
      // node are the same.
      if (leaf == "TABMENT") return same_tabment(parent, node);
      // At a bare value only the leaf decides, by the name of the value's type; the open tags and
      // the rest of the path are not looked at.
      if (node.kind() == tbt_kind::El_tab) return Types_util::type_v(node.el()) == leaf;
      return does_change_expr_helper(r.path, o, node);
    }
    default:
      return false;
  }
}

ex apply_func_to_all_paths_in_expr(const path_fn& f, const ex& e) { return rr_ex(f, e, 0); }

// Since rr_ex returns a V_ex as it stands, a relative path in a V_ex is not resolved against base
// here.
ex replace_relative_paths_in_expr(const ex& e, const Types::mpath& base) {
  return apply_func_to_all_paths_in_expr(
      [&base](const Types::mpath& p) { return Scheme_util::mpath_replace_relative_with(base, p); },
      e);
}

std::vector<Tabment> f10_t(const Strint::t& n) {
  return strokes(n, [] { return Types::El_tab(Types::Bar); });
}

// The name is captured by reference, which holds because strokes makes all its elements before
// returning. For n = 2 the result is two Bar elements, each under the tag name; f10_t gives the
// same without the tag.
std::vector<Tabment> f11_t(const std::string& name, const Strint::t& n) {
  return strokes(n, [&name] { return Types::Tag0(name, Types::El_tab(Types::Bar)); });
}

}  // namespace Expression
