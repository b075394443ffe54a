// Generic walks over statement trees (tree_com) and expression trees (ex):
// the rebuild under callbacks that keep, replace or descend at each node,
// the iteration in a fixed visiting order, and the replacement of the
// subexpressions a predicate selects.
//
// Statements hold expressions and statements; the expression Nest_ex holds a
// whole statement, so every walk passes from one kind of tree into the other
// and both callbacks reach the whole tree. The trees are shared between runs
// and never changed: a rebuild gives a new tree that shares every part it
// did not change with the old one, and a node whose children all come back
// unchanged is returned as the very same node.
#pragma once

#include <cstdint>
#include <functional>

#include "core/syntax/syntax.hpp"

namespace Syntax_util {

// ------------------------------------------------------------------ rebuild

enum class rebuild_kind : uint8_t { Keep, Descend, Replace, Descend_into };

// A callback's answer about one node: Keep it (nothing inside is visited),
// Descend into its children, Replace it by the carried node (nothing inside
// that is visited), or Descend_into the carried node in its place (its
// children are rebuilt; the callback is not asked about it).
template <class T>
struct rebuild_step {
  rebuild_kind kind = rebuild_kind::Descend;
  T node{};
};

template <class T>
rebuild_step<T> Keep() {
  return {rebuild_kind::Keep, T{}};
}
template <class T>
rebuild_step<T> Descend() {
  return {rebuild_kind::Descend, T{}};
}
template <class T>
rebuild_step<T> Replace(T node) {
  return {rebuild_kind::Replace, std::move(node)};
}
template <class T>
rebuild_step<T> Descend_into(T node) {
  return {rebuild_kind::Descend_into, std::move(node)};
}

using ex_rebuilder = std::function<rebuild_step<Syntax::ex>(const Syntax::ex&)>;
using tc_rebuilder = std::function<rebuild_step<Syntax::tree_com>(const Syntax::tree_com&)>;

// The default callbacks: Descend everywhere.
rebuild_step<Syntax::ex> dummy_fer(const Syntax::ex& e);
rebuild_step<Syntax::tree_com> dummy_ftr(const Syntax::tree_com& s);

// The statement rebuilt under the expression callback fe and the statement
// callback ft; each node is offered to its callback before anything inside it.
Syntax::tree_com tree_com_rebuild(const ex_rebuilder& fe, const tc_rebuilder& ft,
                                 const Syntax::tree_com& s);
Syntax::tree_com tree_com_rebuild(const tc_rebuilder& ft, const Syntax::tree_com& s);
// The expression rebuilt under ft and fe.
Syntax::ex expr_rebuild(const tc_rebuilder& ft, const ex_rebuilder& fe, const Syntax::ex& e);
Syntax::ex expr_rebuild(const ex_rebuilder& fe, const Syntax::ex& e);

// ---------------------------------------------------------------- iteration

using ex_visitor = std::function<void(const Syntax::ex&)>;
using tc_visitor = std::function<void(const Syntax::tree_com&)>;

// The default callbacks: they do nothing.
void dummy_fe(const Syntax::ex& e);
void dummy_ft(const Syntax::tree_com& s);

// Calls ft at every statement and fe at every expression, each node before
// anything inside it. A failure raised by a callback ends the walk.
void tree_com_iter(const ex_visitor& fe, const tc_visitor& ft, const Syntax::tree_com& s);
void tree_com_iter(const tc_visitor& ft, const Syntax::tree_com& s);
void expr_iter(const tc_visitor& ft, const ex_visitor& fe, const Syntax::ex& e);
void expr_iter(const ex_visitor& fe, const Syntax::ex& e);

// -------------------------------------------------------------- replacement

using ex_pred = std::function<bool(const Syntax::ex&)>;
using ex_fun = std::function<Syntax::ex(const Syntax::ex&)>;
// Gives a producer from the whole recursive replacement.
using ex_maker = std::function<ex_fun(const ex_fun&)>;

// Every outermost node that p accepts, searched from e downwards, replaced
// by f of it; the bodies of function definitions are left alone.
Syntax::ex replace_expression_with_if_new_from_old(const Syntax::ex& e, const ex_pred& p,
                                                  const ex_fun& f);
// As above, with the producer made by m from the replacement itself, so that
// it can replace inside the nodes it is given.
Syntax::ex replace_expression_with_if_new_from_old_recursive(const ex_pred& p, const ex_maker& m,
                                                            const Syntax::ex& e);
// The children of e replaced; e itself is not offered to p.
Syntax::ex replace_expression_helper(const ex_pred& p, const ex_fun& f, const Syntax::ex& e);
// The expressions inside the statement s replaced.
Syntax::tree_com replace_expression_with_if_new_from_old_tree_com(const Syntax::tree_com& s,
                                                                 const ex_pred& p, const ex_fun& f);

}  // namespace Syntax_util
