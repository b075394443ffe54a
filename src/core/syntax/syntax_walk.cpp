// Generic rebuild, iteration and replacement over statement and expression
// trees. The children of a node are fixed once, by map_ex_children and
// map_tc_children; the walks differ only in what they do with each child.
#include "core/syntax/syntax_walk.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/util/depth_guard.hpp"

namespace Syntax_util {

using namespace Types;
using namespace Syntax;

namespace {

// ------------------------------------------------------------ depth bound

// The nesting of the trees comes from program text; a walk deeper than the
// limit ends with Stack_overflow. The count is per thread, so that walks
// started from inside a callback count on.
thread_local int walk_depth = 0;

// Stands as a local at the head of a recursive step, so the count covers just the time that step's
// frame is alive. Rebuild, Iterate and Replace_walk all count on the same walk_depth: a
// replacement started from a rebuild callback adds its nesting to the one already reached.
class Level : Depth_guard::Level {
 public:
  explicit Level(const char* walk) : Depth_guard::Level(walk_depth, walk) {}
};

// ------------------------------------------------- unchanged children

bool same(const ex& a, const ex& b) { return a.node() == b.node(); }
// Identity of the node, not equality of content. Two nodes built separately with equal content
// count as different, which costs a record copy further up but does not make the result wrong.
bool same(const tree_com& a, const tree_com& b) { return a.node() == b.node(); }

// For the else part of TCIf: two absent parts are the same, while an absent one against a present
// one is a change.
bool same(const std::optional<tree_com>& a, const std::optional<tree_com>& b) {
  if (!a || !b) return !a && !b;
  return same(*a, *b);
}

bool same(const std::pair<ex, ex>& a, const std::pair<ex, ex>& b) {
  return same(a.first, b.first) && same(a.second, b.second);
}

// Compares the expression alone, because the TCStroke case of map_tc_children hands name and
// aggregate on untouched. A walk that altered either of them would have to compare it here, or
// Rec_copy::field would throw the change away.
bool same(const Syntax::par& a, const Syntax::par& b) { return same(a.expr, b.expr); }

// Lets a rebuilt list be dropped in favour of the old one when its elements are the old nodes. The
// overloads for the element types stand above, where this unqualified call finds them.
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  // Also keeps the index below within b.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

// A record taken over field by field: it is copied the first time a field
// changes, and the node is rebuilt only then.
template <class Node, class R>
class Rec_copy {
 public:
  // Holds references to the node and its record, so n has to outlive this object; with_record uses
  // it within a single call.
  explicit Rec_copy(const Node& n) : n_(n), r_(n.template as<R>()) {}

  // Field m becomes f of its old value; fields are taken in call order.
  template <class T, class F>
  void field(T R::*m, F&& f) {
    // f reads the original record, not the copy, so a field's new value does not depend on which
    // fields changed before it.
    T v = f(r_.*m);
    if (same(v, r_.*m)) return;
    // A second change goes into the same copy. For an Insert_ex with both children changed, expr1
    // causes the copy, expr2 only overwrites its field in it, and done() makes one node.
    if (!copy_) copy_.emplace(r_);
    (*copy_).*m = std::move(v);
  }

  // To be called once, after the last field, since it moves the copy out. The kind comes from the
  // old node, which matters where several kinds share a record type: a Slash_ex stays a Slash_ex
  // although Forget_ex uses expr_names_r too.
  Node done() {
    if (!copy_) return n_;
    // The choice is made at compile time, because the two makers return different types and only
    // one of them fits Node.
    if constexpr (std::is_same_v<Node, ex>)
      return ex::make(n_.kind(), std::move(*copy_));
    else
      return make_tc(n_.kind(), std::move(*copy_));
  }

 private:
  const Node& n_;
  const R& r_;
  std::optional<R> copy_;
};

// ------------------------------------------------------- children of nodes

// Takes the record of n over with `fields`, which sets its changed children.
// Each record kind gets a function of its own, so that the frames of the
// recursive walks stay small.
template <class R, class Node, class Fields>
[[gnu::noinline]] Node with_record(const Node& n, Fields&& fields) {
  // R is named by the caller and must be the record type that belongs to the kind of n, since
  // Rec_copy reads the record through as<R>().
  Rec_copy<Node, R> r(n);
  fields(r);
  return r.done();
}

// The returned function refers to ft and does not copy it, so it may be used only while ft is
// alive, as in the TCBlock case. It builds a list of equal length on every call; if no statement
// changed, field() discards that list and the old one stays shared.
template <class FT>
auto over_statements(FT& ft) {
  return [&ft](const std::vector<tree_com>& l) {
    std::vector<tree_com> out;
    out.reserve(l.size());
    for (const tree_com& s : l) out.push_back(ft(s));
    return out;
  };
}

// The expression e with every child expression c replaced by fe(c) and the
// statement of a Nest_ex by ft of it, children in field order; e itself when
// no child changed.
template <class FE, class FT>
ex map_ex_children(const ex& e, FE& fe, FT& ft) {
  // A kind without a case here is a leaf for every walk, Iterate::expr included. A new kind with
  // child expressions needs a case, or callbacks and predicates will not reach them.
  switch (e.kind()) {
    case ex_kind::Succ1_ex:
      return with_record<succ1_r>(e, [&](auto& r) { r.field(&succ1_r::expr, fe); });
    case ex_kind::Succ2_ex:
      return with_record<succ2_r>(e, [&](auto& r) { r.field(&succ2_r::expr, fe); });
    case ex_kind::V_cse_ex:
      return with_record<v_cse_r>(e, [&](auto& r) { r.field(&v_cse_r::expr, fe); });
    case ex_kind::Generic1_ex:
      return with_record<generic1_r>(e, [&](auto& r) { r.field(&generic1_r::arg, fe); });
    case ex_kind::Generic2_ex:
      return with_record<generic2_r>(e, [&](auto& r) {
        r.field(&generic2_r::arg1, fe);
        r.field(&generic2_r::arg2, fe);
      });
    // The one case in which an expression walk crosses over to statements, hence ft instead of fe.
    case ex_kind::Nest_ex:
      return with_record<nest_r>(e, [&](auto& r) { r.field(&nest_r::com, ft); });
    case ex_kind::If_ex:
      return with_record<if_r>(e, [&](auto& r) {
        r.field(&if_r::pairs, [&fe](const std::vector<std::pair<ex, ex>>& l) {
          std::vector<std::pair<ex, ex>> out;
          out.reserve(l.size());
          for (const auto& [c, v] : l) {
            // Two named locals fix the order, condition before value. Written as arguments of one
            // emplace_back, the two calls could run in either order.
            ex c2 = fe(c);
            ex v2 = fe(v);
            out.emplace_back(std::move(c2), std::move(v2));
          }
          return out;
        });
      });
    // These four kinds store their data in the same record type; only the expression is a child,
    // the rest of the record is taken over as it is.
    case ex_kind::Dslash_ex:
    case ex_kind::Slash_ex:
    case ex_kind::Forget_ex:
    case ex_kind::Forget_minus_ex:
      return with_record<expr_names_r>(e, [&](auto& r) { r.field(&expr_names_r::expr, fe); });
    case ex_kind::Tag0_ex:
      return with_record<tag0_r>(e, [&](auto& r) { r.field(&tag0_r::expr, fe); });
    case ex_kind::Stroke_ex:
      return with_record<stroke_r>(e, [&](auto& r) { r.field(&stroke_r::expr, fe); });
    case ex_kind::Insert_ex:
      return with_record<insert_r>(e, [&](auto& r) {
        r.field(&insert_r::expr1, fe);
        r.field(&insert_r::expr2, fe);
      });
    case ex_kind::Velk_infun_ex:
      return with_record<infun_r>(e, [&](auto& r) { r.field(&infun_r::arg, fe); });
    case ex_kind::Velk_infun2_ex:
      return with_record<infun2_r>(e, [&](auto& r) {
        r.field(&infun2_r::arg1, fe);
        r.field(&infun2_r::arg2, fe);
      });
    case ex_kind::To_ex:
    case ex_kind::Rand_ex:
      return with_record<ex3_r>(e, [&](auto& r) {
        r.field(&ex3_r::expr1, fe);
        r.field(&ex3_r::expr2, fe);
        r.field(&ex3_r::expr3, fe);
      });
    case ex_kind::Name_to_ex:
    case ex_kind::Name_rand_ex:
      return with_record<name_ex3_r>(e, [&](auto& r) {
        r.field(&name_ex3_r::expr1, fe);
        r.field(&name_ex3_r::expr2, fe);
        r.field(&name_ex3_r::expr3, fe);
      });
    default:
      return e;
  }
}

// The statement s with every child expression c replaced by fe(c) and every
// child statement t by ft(t), children in field order; s itself when no child
// changed. The body of a function definition is a child only with `defop`.
template <class FE, class FT>
tree_com map_tc_children(const tree_com& s, FE& fe, FT& ft, bool defop) {
  // The counterpart of map_ex_children for Rebuild and Replace_walk. Iterate::com does not come
  // through here and has its own list of kinds, so a new kind with children has to be entered in
  // both.
  switch (s.kind()) {
    case tc_kind::TCExpr:
    case tc_kind::TCInclude:
      return with_record<tc_ex_r>(s, [&](auto& r) { r.field(&tc_ex_r::expr, fe); });
    case tc_kind::TCOper2:
      return with_record<tc_oper2_r>(s, [&](auto& r) { r.field(&tc_oper2_r::expr, fe); });
    case tc_kind::TCBlock:
      return with_record<tc_block_r>(
          s, [&](auto& r) { r.field(&tc_block_r::body, over_statements(ft)); });
    case tc_kind::TCDefop:
      // Rebuild passes true and so reaches function bodies; Replace_walk passes false, and the
      // definition comes back as the same node.
      if (!defop) return s;
      return with_record<tc_defop_r>(s, [&](auto& r) { r.field(&tc_defop_r::body, ft); });
    case tc_kind::TCWhile:
      return with_record<tc_while_r>(s, [&](auto& r) {
        r.field(&tc_while_r::cond, fe);
        r.field(&tc_while_r::body, ft);
      });
    case tc_kind::TCIf:
      return with_record<tc_if_r>(s, [&](auto& r) {
        r.field(&tc_if_r::cond, fe);
        r.field(&tc_if_r::then_part, ft);
        // An absent else part stays absent without a call of ft, and same() then counts it as
        // unchanged.
        r.field(&tc_if_r::else_part, [&ft](const std::optional<tree_com>& o) {
          return o ? std::optional<tree_com>(ft(*o)) : std::nullopt;
        });
      });
    case tc_kind::TCFor:
      return with_record<tc_for_r>(s, [&](auto& r) {
        r.field(&tc_for_r::init, ft);
        r.field(&tc_for_r::cond, fe);
        r.field(&tc_for_r::step_part, ft);
        r.field(&tc_for_r::body, ft);
      });
    case tc_kind::TCForeach:
      return with_record<tc_foreach_r>(s, [&](auto& r) {
        r.field(&tc_foreach_r::list, fe);
        r.field(&tc_foreach_r::body, ft);
      });
    case tc_kind::TCStroke:
      return with_record<tc_stroke_r>(s, [&](auto& r) {
        r.field(&tc_stroke_r::parl, [&fe](const std::vector<Syntax::par>& l) {
          std::vector<Syntax::par> out;
          out.reserve(l.size());
          // Name and aggregate are carried over so that the new item differs from the old one in
          // its expression at most.
          for (const Syntax::par& x : l) out.push_back(Syntax::par{x.name, x.agg, fe(x.expr)});
          return out;
        });
      });
    case tc_kind::TCExt:
      return with_record<tc_ext_r>(s, [&](auto& r) { r.field(&tc_ext_r::expr, fe); });
    case tc_kind::TCRecExt:
    case tc_kind::TCRecExtOnr:
      return with_record<tc_recext_r>(s, [&](auto& r) {
        r.field(&tc_recext_r::expr1, fe);
        r.field(&tc_recext_r::expr2, fe);
      });
    case tc_kind::TCRecExt2:
      return with_record<tc_recext2_r>(s, [&](auto& r) {
        r.field(&tc_recext2_r::expr1, fe);
        r.field(&tc_recext2_r::expr2, fe);
        r.field(&tc_recext2_r::expr3, fe);
      });
    case tc_kind::TCSetVar:
      return with_record<tc_setvar_r>(s, [&](auto& r) { r.field(&tc_setvar_r::expr, fe); });
    case tc_kind::TCSelection3:
      return with_record<tc_selection3_r>(s, [&](auto& r) { r.field(&tc_selection3_r::cond, fe); });
    case tc_kind::TCReplace:
      return with_record<tc_replace_r>(s, [&](auto& r) { r.field(&tc_replace_r::expr, fe); });
    case tc_kind::TCReplace1c:
      return with_record<tc_replace1c_r>(s, [&](auto& r) { r.field(&tc_replace1c_r::expr, fe); });
    default:
      return s;
  }
}

// ------------------------------------------------------------------ rebuild

class Rebuild {
 public:
  // Stores references to the callbacks. The entry functions create a Rebuild as a temporary and
  // finish the walk in the same expression, so the callbacks outlive it.
  Rebuild(const ex_rebuilder& fe, const tc_rebuilder& ft) : fe_(fe), ft_(ft) {}

  // Asks the callback about e first and acts on its answer, so the walk runs from the top down.
  // For Descend the children come back through expr and com and are asked about in turn.
  ex expr(const ex& e) {
    Level lv("expr_rebuild");
    rebuild_step<ex> st = fe_(e);
    switch (st.kind) {
      case rebuild_kind::Keep:
        return e;
      case rebuild_kind::Replace:
        // The carried node goes out unvisited; a callback that wants its inside rebuilt has to do
        // that before answering, or answer Descend_into.
        return std::move(st.node);
      case rebuild_kind::Descend:
        return children(e);
      case rebuild_kind::Descend_into:
        // Goes to the children and not back to expr: a callback that answers Descend_into for the
        // carried node as well would otherwise be asked about its own results without end.
        return children(st.node);
    }
    return e;
  }

  // The same protocol for statements. Both functions use children(), through which a Nest_ex leads
  // from expr to com and a statement's expressions lead back.
  tree_com com(const tree_com& s) {
    Level lv("tree_com_rebuild");
    rebuild_step<tree_com> st = ft_(s);
    switch (st.kind) {
      case rebuild_kind::Keep:
        return s;
      case rebuild_kind::Replace:
        return std::move(st.node);
      case rebuild_kind::Descend:
        return children(s);
      case rebuild_kind::Descend_into:
        return children(st.node);
    }
    return s;
  }

 private:
  // The lambdas are named because map_ex_children takes its callbacks by non-const reference and a
  // temporary would not bind.
  ex children(const ex& e) {
    auto fe = [this](const ex& c) { return expr(c); };
    auto ft = [this](const tree_com& c) { return com(c); };
    return map_ex_children(e, fe, ft);
  }
  tree_com children(const tree_com& s) {
    auto fe = [this](const ex& c) { return expr(c); };
    auto ft = [this](const tree_com& c) { return com(c); };
    // With true, the bodies of function definitions are rebuilt as well.
    return map_tc_children(s, fe, ft, true);
  }

  const ex_rebuilder& fe_;
  const tc_rebuilder& ft_;
};

// ---------------------------------------------------------------- iteration

class Iterate {
 public:
  Iterate(const ex_visitor& fe, const tc_visitor& ft) : fe_(fe), ft_(ft) {}

  // Borrows map_ex_children as a plain loop over the children. Both lambdas return the node they
  // were given, so same() holds for each field, no record is copied, and the result can be
  // dropped.
  void expr(const ex& e) {
    Level lv("expr_iter");
    fe_(e);
    auto on_ex = [this](const ex& c) {
      expr(c);
      return c;
    };
    auto on_com = [this](const tree_com& c) {
      com(c);
      return c;
    };
    map_ex_children(e, on_ex, on_com);
  }

  // Statements visit their children in an order of their own (a loop's body
  // before its condition), not always in field order.
  void com(const tree_com& s) {
    Level lv("tree_com_iter");
    ft_(s);
    switch (s.kind()) {
      case tc_kind::TCExpr:
      case tc_kind::TCInclude:
        expr(s.as<tc_ex_r>().expr);
        return;
      case tc_kind::TCOper2:
        expr(s.as<tc_oper2_r>().expr);
        return;
      case tc_kind::TCExt:
        expr(s.as<tc_ext_r>().expr);
        return;
      case tc_kind::TCBlock:
        for (const tree_com& c : s.as<tc_block_r>().body) com(c);
        return;
      case tc_kind::TCDefop:
        // Function bodies are visited here as in Rebuild, whereas Replace_walk passes them by.
        com(s.as<tc_defop_r>().body);
        return;
      case tc_kind::TCWhile: {
        const auto& r = s.as<tc_while_r>();
        // The body goes first here, while map_tc_children takes the condition first. A callback
        // that numbers or collects what it meets would give another result if the two lines were
        // swapped.
        com(r.body);
        expr(r.cond);
        return;
      }
      case tc_kind::TCIf: {
        const auto& r = s.as<tc_if_r>();
        expr(r.cond);
        com(r.then_part);
        if (r.else_part) com(*r.else_part);
        return;
      }
      case tc_kind::TCFor: {
        const auto& r = s.as<tc_for_r>();
        // The condition comes before the init part here, unlike the rebuild, which takes init,
        // condition, step and body.
        expr(r.cond);
        com(r.init);
        com(r.step_part);
        com(r.body);
        return;
      }
      case tc_kind::TCForeach: {
        const auto& r = s.as<tc_foreach_r>();
        com(r.body);
        expr(r.list);
        return;
      }
      case tc_kind::TCStroke:
        for (const Syntax::par& p : s.as<tc_stroke_r>().parl) expr(p.expr);
        return;
      case tc_kind::TCRecExt:
      case tc_kind::TCRecExtOnr: {
        const auto& r = s.as<tc_recext_r>();
        expr(r.expr1);
        expr(r.expr2);
        return;
      }
      case tc_kind::TCRecExt2: {
        const auto& r = s.as<tc_recext2_r>();
        expr(r.expr1);
        expr(r.expr2);
        expr(r.expr3);
        return;
      }
      case tc_kind::TCSetVar:
        expr(s.as<tc_setvar_r>().expr);
        return;
      case tc_kind::TCSelection3:
        expr(s.as<tc_selection3_r>().cond);
        return;
      case tc_kind::TCReplace:
        expr(s.as<tc_replace_r>().expr);
        return;
      case tc_kind::TCReplace1c:
        expr(s.as<tc_replace1c_r>().expr);
        return;
      // Kinds not listed are offered to ft_ above and nothing inside them is visited.
      default:
        return;
    }
  }

 private:
  const ex_visitor& fe_;
  const tc_visitor& ft_;
};

// -------------------------------------------------------------- replacement

class Replace_walk {
 public:
  Replace_walk(const ex_pred& p, const ex_fun& f) : p_(p), f_(f) {}

  // The node itself offered to the predicate.
  ex outer(const ex& e) {
    // The result of f_ is returned without being searched, which is why only outermost matches are
    // replaced. If p accepts a node and one of its children, f sees the node alone.
    if (p_(e)) return f_(e);
    return inner(e);
  }

  // The children offered, the node itself not.
  ex inner(const ex& e) {
    // The depth is counted here and not in outer, because the way from a node to its children
    // leads through inner.
    Level lv("replace_expression_helper");
    auto fe = [this](const ex& c) { return outer(c); };
    auto ft = [this](const tree_com& c) { return com(c); };
    return map_ex_children(e, fe, ft);
  }

  tree_com com(const tree_com& s) {
    Level lv("replace_expression_with_if_new_from_old_tree_com");
    auto fe = [this](const ex& c) { return outer(c); };
    auto ft = [this](const tree_com& c) { return com(c); };
    // With false, a TCDefop is returned as it is, so expressions in function bodies stay untouched
    // even where p would accept them.
    return map_tc_children(s, fe, ft, false);
  }

 private:
  const ex_pred& p_;
  const ex_fun& f_;
};

}  // namespace

// ================================================================== rebuild

rebuild_step<ex> dummy_fer(const ex&) { return Descend<ex>(); }
// Stands in for the statement callback when a caller gives only one for expressions. Descend, not
// Keep, is needed so that expressions inside a Nest_ex are still reached.
rebuild_step<tree_com> dummy_ftr(const tree_com&) { return Descend<tree_com>(); }

tree_com tree_com_rebuild(const ex_rebuilder& fe, const tc_rebuilder& ft, const tree_com& s) {
  return Rebuild(fe, ft).com(s);
}

tree_com tree_com_rebuild(const tc_rebuilder& ft, const tree_com& s) {
  // The std::function made from dummy_fer is a temporary that lives until this call has returned,
  // long enough for the reference held in Rebuild.
  return tree_com_rebuild(dummy_fer, ft, s);
}

// The statement callback comes first here, the reverse of tree_com_rebuild; the constructor of
// Rebuild takes the expression callback first in both cases.
ex expr_rebuild(const tc_rebuilder& ft, const ex_rebuilder& fe, const ex& e) {
  return Rebuild(fe, ft).expr(e);
}

ex expr_rebuild(const ex_rebuilder& fe, const ex& e) { return expr_rebuild(dummy_ftr, fe, e); }

// ================================================================ iteration

void dummy_fe(const ex&) {}
void dummy_ft(const tree_com&) {}

void tree_com_iter(const ex_visitor& fe, const tc_visitor& ft, const tree_com& s) {
  Iterate(fe, ft).com(s);
}

void tree_com_iter(const tc_visitor& ft, const tree_com& s) { tree_com_iter(dummy_fe, ft, s); }

void expr_iter(const tc_visitor& ft, const ex_visitor& fe, const ex& e) { Iterate(fe, ft).expr(e); }

void expr_iter(const ex_visitor& fe, const ex& e) { expr_iter(dummy_ft, fe, e); }

// ============================================================== replacement

ex replace_expression_with_if_new_from_old(const ex& e, const ex_pred& p, const ex_fun& f) {
  return Replace_walk(p, f).outer(e);
}

ex replace_expression_with_if_new_from_old_recursive(const ex_pred& p, const ex_maker& m,
                                                     const ex& e) {
  // The producer may keep g beyond this call, so g holds its own copies.
  const ex_fun g = [p, m](const ex& x) {
    // Starts the whole replacement again for x, with p asked about x itself. A producer should
    // therefore hand g a part of its node: given the very node p has just accepted, g would call
    // the producer on it again without end.
    return replace_expression_with_if_new_from_old_recursive(p, m, x);
  };
  // Kept in a named local because Replace_walk stores only a reference to it.
  const ex_fun f = m(g);
  return Replace_walk(p, f).outer(e);
}

ex replace_expression_helper(const ex_pred& p, const ex_fun& f, const ex& e) {
  // Starting at inner makes this usable on a node p accepts: the search goes on below it instead
  // of stopping at it.
  return Replace_walk(p, f).inner(e);
}

tree_com replace_expression_with_if_new_from_old_tree_com(const tree_com& s, const ex_pred& p,
                                                          const ex_fun& f) {
  return Replace_walk(p, f).com(s);
}

}  // namespace Syntax_util
