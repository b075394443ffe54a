// Expression engine: evaluation of bound expressions, the operator tables,
// loading table files by their ending, format tags and small helpers.
//
// The engine knows nothing of the program runner; it calls back into it
// through three process-wide hooks that the runner fills once at start-up.
// Everything a run changes (file cache, operator state, expression cells)
// lives in the run's global frame, never here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Expression {

// ------------------------------------------------------------------ hooks

// Runs a statement tree on a Tabment in an environment; yields the result.
using run_env_fn =
    std::function<Types::Tabment(const Syntax::env&, const Syntax::tree_com&, const Types::Tabment&)>;
// Calls the user function of that name with the argument Tabment.
using infun_fn =
    std::function<Types::Tabment(const std::string&, const Syntax::env&, const Types::Tabment&)>;

// The hooks. Until the runner installs its functions each fails with an
// assertion failure. Written once at start-up, before any worker runs.
extern run_env_fn velk_run_env_;
extern infun_fn velk_infun_;

// Call the function the hook holds at the moment of the call.
Types::Tabment velk_run_env(const Syntax::env& e, const Syntax::tree_com& com,
                            const Types::Tabment& t);
Types::Tabment velk_infun(const std::string& name, const Syntax::env& e, const Types::Tabment& arg);

// ------------------------------------------------------------- evaluation

// The value of a bound expression. `rules` and `opentags` are handed on
// unchanged to nested evaluations (the binder passes them); no value
// depends on them. Reads env.vars and the global frame's variables; writes
// only the run's file cache.
Types::Tabment val_ex(const Syntax::env& e, const Syntax::ex& x,
                      const std::optional<Types::dtd>& rules = std::nullopt,
                      std::vector<std::string>* opentags = nullptr);

// The Tabment of the file `name` within the run: from the file cache, or
// read by its ending, with upper-case tag names restored, and cached.
Types::Tabment file_tabment(const Syntax::env& e, const std::string& name);
// The same read anew, outside the cache.
Types::Tabment file_tabment_read(const std::string& name);

// ---------------------------------------------------------- operator tables

using fun1 = std::function<Types::Tabment(const Types::Tabment&)>;
using fun2 = std::function<Types::Tabment(const Types::Tabment&, const Types::Tabment&)>;

// The function bound to a unary operator. Refused constants fail here, at
// lookup. Operators that keep tag-walk state use `ctx` (the run's operator
// state); without one each application gets a fresh, empty state.
fun1 oper1fun(const Syntax::oper1& op, Syntax::cell<Syntax::oper_ctx> ctx = nullptr);
// The function bound to a two- or three-operand operator, applied to
// (first operand, second operand).
fun2 oper2fun(Syntax::oper2 op, Syntax::cell<Syntax::oper_ctx> ctx = nullptr);

// Direct application without building a function object (the evaluator's
// path); same results and failures as the functions above.
Types::Tabment apply_oper1(const Syntax::oper1& op, const Types::Tabment& t,
                           Syntax::oper_ctx* ctx = nullptr);
Types::Tabment apply_oper2(Syntax::oper2 op, const Types::Tabment& a, const Types::Tabment& b,
                           Syntax::oper_ctx* ctx = nullptr);

// Operators whose result is a truth value.
bool bool_op1(const Syntax::oper1& op);
bool bool_op2(Syntax::oper2 op);
// The scheme of an expression's value, as far as the expression alone tells.
Types::scheme type_e(const Syntax::ex& x);

// --------------------------------------------------------------- loading

// Reads a table file, choosing the reader by the end of its name. The name
// must be a plain relative name inside the working directory.
Types::Tabment load_file_by_name(const std::string& name);
// The same choice of reader for a file whose content is already read.
Types::Tabment load_file_by_content(const std::string& name, const std::string& content);

// ------------------------------------------------------------ format tags

// The format path of the evaluator: `op` is one of the four format
// operators applied to the operand `x`.
Types::Tabment format_ex(const Syntax::env& e, const Syntax::oper1& op, const Syntax::ex& x,
                         const std::optional<Types::dtd>& rules = std::nullopt,
                         std::vector<std::string>* opentags = nullptr);
// Pushes the format operator down to the values the expression reads and
// recomputes the operators on the formatted values.
Types::Tabment add_format_tag(const Syntax::oper1& op, const Syntax::ex& x,
                              Syntax::oper_ctx* ctx = nullptr);
// The format tag name of a format operator ("_APO3", ...).
std::string fname(const Syntax::oper1& op);
// The Tabment of a constant or of a comma pair of constants.
Types::Tabment omit_C_ex(const Syntax::ex& x);
// True for the four format operators.
bool is_format_op(const Syntax::oper1& op);

// ---------------------------------------------------------------- helpers

namespace Helper {
// The end bound of a stepped decimal range: the first stepped value beyond
// `to`, pulled back to within a hair of it, so that a last step that meets
// `to` up to rounding still lies below the bound.
Types::Tabment name_to_ex_helper(const Types::Tabment& from, double to, double step);
}  // namespace Helper

// Whether some sub-expression of `x` (itself included) passes `test`; stops
// at the first one.
bool subexpression_exists(const std::function<bool(const Syntax::ex&)>& test, const Syntax::ex& x);

}  // namespace Expression
