// Text forms of the syntax trees, for failure texts, diagnostics and the
// statement trace of the debug mode: operator names, expressions and
// statements in their nested forms, the parameter items of a restructuring
// statement and the run environment. None of these texts is read back.
#pragma once

#include <string>
#include <utility>

#include "core/syntax/env.hpp"
#include "core/syntax/par.hpp"
#include "core/syntax/syntax.hpp"

namespace Syntax_print {

// ---------------------------------------------------------- operators

// The constant's name ("Op1_not" ...); "Funname " and the name for a
// user-defined operator.
std::string str_oper1(const Syntax::oper1& o);
// The constant's name ("Op2_ggt" ...).
std::string str_oper2(Syntax::oper2 o);

// ---------------------------------------------------- expression trees

// The text of an expression, not flat, at the empty indentation. With the
// run's cells, the counters held by successor nodes are shown as well.
std::string str_ex(const Syntax::ex& e, const Syntax::ex_cells* cells = nullptr);
// The text of an expression with the given indentation; `flat` affects only
// the outermost node and the Tabment texts.
std::string str_ex(bool flat, const std::string& ind, const Syntax::ex& e,
                   const Syntax::ex_cells* cells = nullptr);

// One-line text of V_coll_ex, Generic1_ex, Generic2_ex and V_ex; "x_" for
// every other expression.
std::string str_ex_flat(const Syntax::ex& e);

// ----------------------------------------------------- statement trees

// The statement text of the debug trace (not flat, empty indentation).
std::string str_tree_com(const Syntax::tree_com& t, const Syntax::ex_cells* cells = nullptr);
// The statement text with the given indentation; `flat` affects only the
// separator after the line number of TCExpr and TCOper2.
std::string str_tree_com(bool flat, const std::string& ind, const Syntax::tree_com& t,
                         const Syntax::ex_cells* cells = nullptr);

// One parameter item of a restructuring statement.
std::string str_par(const std::string& ind, const Syntax::par& p);
// A name with its aggregate kind: "name, Sum".
std::string str_nae(const std::pair<std::string, Syntax_util::agg>& p);

// The environment: its parents, its context and its argument.
std::string str_env(const Syntax::env& e);

}  // namespace Syntax_print
