// Text forms of the model and of the syntax trees, for failure texts,
// diagnostics and the statement trace of the debug mode.
//
// Three forms of a Tabment: the constructor form (pptbt and friends, every
// constructor spelled out, nested and indented or on one line), the flat
// form (ppflat, compact with brackets) and the text content (ppmeta, only
// the texts, words and order numbers). Schemes print in constructor form
// (ppscheme). Expressions and statements print in their own nested forms;
// none of these texts is read back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "core/scheme/par.hpp"

namespace Types_print {

// ------------------------------------------------------------- Tabments

// Constructor form: multi-line and indented by three blanks per level; with
// `flat` on one line that keeps the indentation before nested Tabments.
std::string pptbt(const Types::Tabment& t, bool flat = false);
// Constructor form, multi-line.
std::string str_of_tbt(const Types::Tabment& t);
// Constructor form on one line without indentation.
std::string flat_str_of_tbt(const Types::Tabment& t);
// Constructor form with the given indent text (written once per nesting
// level) and line breaks on or off.
std::string str_of_tbt0(const std::string& indent, bool breaks, const Types::Tabment& t);

// Flat form: [1;2;], {..;}, "text", 'word', <tag>(..), "_" for Empty_t.
std::string ppflat(const Types::Tabment& t);
// The flat forms of the elements, each followed by ";".
std::string ppflat_tup(const std::vector<Types::Tabment>& l);

// Text content: texts, words and order numbers, blanks between collection
// elements, "! " after a collection, a line break after a tuple.
std::string ppmeta(const Types::Tabment& t);
// Writes the text content of t to buf.
void ppmeta0(const Types::Tabment& t, std::string& buf);

// -------------------------------------------------------- schemes, dtds

// Constructor form of a scheme: Coll_s (Set, Inj "A"), Tuple_s [..;..].
std::string ppscheme(const Types::scheme& s);
// The recursive body of ppscheme; the same text.
std::string hilf(const Types::scheme& s);
// One line per rule on standard output: name, "! ", scheme.
void ppdtd(const Types::dtd& d);
// The rule lines joined by "\n", without a final line break.
std::string str_of_dtd(const Types::dtd& d);
// One line per scheme on standard output.
void ppschemelist(const std::vector<Types::scheme>& l);
// One line per text on standard output.
void ppstringlist(const std::vector<std::string>& l);

// ---------------------------------------------------------- operators

// The constant's name ("Op1_not" ...); "Funname " and the name for a
// user-defined operator.
std::string str_oper1(const Types::oper1& o);
// The constant's name ("Op2_ggt" ...).
std::string str_oper2(Types::oper2 o);

// ---------------------------------------------------- expression trees

// The text of an expression, not flat, at the empty indentation. With the
// run's cells, the counters held by successor nodes are shown as well.
std::string str_ex(const Types::ex& e, const Types::ex_cells* cells = nullptr);
// The text of an expression with the given indentation; `flat` affects only
// the outermost node and the Tabment texts.
std::string str_ex(bool flat, const std::string& ind, const Types::ex& e,
                   const Types::ex_cells* cells = nullptr);

// One-line text of V_coll_ex, Generic1_ex, Generic2_ex and V_ex; "x_" for
// every other expression.
std::string str_ex_flat(const Types::ex& e);

// ----------------------------------------------------- statement trees

// The statement text of the debug trace (not flat, empty indentation).
std::string str_tree_com(const Types::tree_com& t, const Types::ex_cells* cells = nullptr);
// The statement text with the given indentation; `flat` affects only the
// separator after the line number of TCExpr and TCOper2.
std::string str_tree_com(bool flat, const std::string& ind, const Types::tree_com& t,
                         const Types::ex_cells* cells = nullptr);

// One parameter item of a restructuring statement.
std::string str_par(const std::string& ind, const Types::par& p);
// A name with its aggregate kind: "name, Sum".
std::string str_nae(const std::pair<std::string, Types_util::agg>& p);

// The environment: its parents, its context and its argument.
std::string str_env(const Types::env& e);

}  // namespace Types_print
