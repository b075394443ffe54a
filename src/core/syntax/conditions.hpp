// Conditions and statement parts read off the syntax trees: the condition
// words of a selection joined into one condition, the operands of a
// boolean condition, the path lists of the segment expressions of an
// extension's condition, and the source line of a statement.
#pragma once

#include <cstdint>
#include <vector>

#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Syntax_util {

// The words joined to the right by Op2_and (Op2_or): w1 and (w2 and w3).
// Fehler "build_condwords2_and" ("build_condwords2_or") for no words.
Syntax::ex build_condwords2_and(const std::vector<Types::Tabment>& l);
Syntax::ex build_condwords2_or(const std::vector<Types::Tabment>& l);

// A negation, conjunction or disjunction.
bool is_boolean_expression(const Syntax::ex& e);
// The operands of a condition, from left to right: through "not", "and" and
// "or"; the non-constant side of a comparison with one constant; anything
// else whole.
std::vector<Syntax::ex> get_argmuments_from_boolean_expression(const Syntax::ex& e);

// The path lists of the Vseg_ex and Vtup_ex nodes of e, through the
// operands of operator nodes, left to right.
std::vector<std::vector<Types::mpath>> spezial_at(const Syntax::ex& e);

// The source line of a statement.
int64_t tree_com_line(const Syntax::tree_com& s);

}  // namespace Syntax_util
