// Rewrites of syntax trees that the runner applies before it evaluates:
// operator sequences turned into expressions, bare constants of selection
// conditions turned into word tests, the expressions of the recursive
// extension turned into component access and split into lists.
//
// All functions build new expressions; nothing is changed in place. Every
// value tuple they build gets working cells of its own.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Syn_tree {

// ------------------------------------------------------ operator sequences

// The function that turns the current Tabment into the expression whose
// value is the operator statement's result. Every operator but the last is
// applied at once (a user operator there yields its "das ist ein Fehler"
// text); the last gives a constant of its result, or for a user operator a
// call of the user function on the constant of its argument. `ctx` is the
// run's operator state.
std::function<Syntax::ex(const Types::Tabment&)> operfolgefun(
    const Syntax::operfolge& s, Syntax::cell<Syntax::oper_ctx> ctx = nullptr);

// Position (from 1) of the last element of l equal to x; 0 when none is.
template <class T>
int64_t nr(const T& x, const std::vector<T>& l) {
  int64_t found = 0;
  for (size_t i = 0; i < l.size(); ++i)
    if (generic_equal(l[i], x)) found = static_cast<int64_t>(i) + 1;
  return found;
}

// The expression of the recursive extension with each unbound reference to
// a component of the recursive structure read as that component by number,
// and the word "preds" as a reference to the first path.
Syntax::ex insert2comp_ex(const Syntax::ex& e, const std::vector<Types::mpath>& paths);
// One expression per value the expression stands for.
std::vector<Syntax::ex> ex2exlist(const Syntax::ex& e);
// The Tabment with "+1" appended to the names of its tags (through tuples).
Types::Tabment rename_to_plus(const Types::Tabment& t);

// ------------------------------------------------ selection-condition rewrites

// A number, text, word, order number or bar constant, possibly under any
// number of negations.
bool expression_is_not_boolean_primitive_constant(const Syntax::ex& e);
// Whether such a constant stands under an odd number of negations.
bool is_non_boolean_primitive_constant_negated(const Syntax::ex& e);
// The text of such a constant and whether it is a word.
std::pair<std::string, bool> get_cex_value_string(const Syntax::ex& e);
// The word test of such a constant over the values at the paths; any other
// expression is returned as it is.
Syntax::ex replace_non_boolean_primitive_constant_expression_with_vtup(
    const Syntax::ex& e, const std::vector<Types::mpath>& paths);
// The word tests of the elements of a list constant, joined by "and" / "or".
Syntax::ex replace_non_boolean_primitive_constant_expression_list_with_vtup_and(
    const Syntax::ex& e, const std::vector<Types::mpath>& paths);
Syntax::ex replace_non_boolean_primitive_constant_expression_list_with_vtup_or(
    const Syntax::ex& e, const std::vector<Types::mpath>& paths);
// This node applies not, and or or directly to such a constant.
bool expression_with_invalid_boolean_constant(const Syntax::ex& e);
// The condition is, or contains, a constant used as a truth value.
bool boolean_expression_contains_invalid_boolean_constant(const Syntax::ex& e);
// Every constant operand of an "and" or "or" replaced by its word test.
Syntax::ex sel_replacer_vtup(const Syntax::ex& e, const std::vector<Types::mpath>& paths);
// A word test of a constant against the word set of a value tuple replaced
// by the cached word lookup.
Syntax::ex sel_replacer_vtup_fast(const Syntax::ex& e);

// ------------------------------------------------------------ expressions

// A plain expression reads the data only through names (and, with
// `files`, table files), compares and computes with operators and
// constants, and so gives the same value whenever it is evaluated with the
// same bindings: it draws no random numbers, reads no clock, calls no user
// function or nested statement and keeps no walk state. A walk may leave
// out binding it where the result is not used.
bool plain_expression(const Syntax::ex& e, bool files);

}  // namespace Syn_tree
