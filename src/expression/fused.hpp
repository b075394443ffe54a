// Fused aggregates: the sum, product, maximum or minimum of a generated
// number sequence (a range, a stepped range or a random sequence), possibly
// after a chain of element-wise arithmetic with constant operands, computed
// in one pass over the generated numbers without building the sequence.
// Integers stay exact (Strint); a decimal or ratio operand, a decimal
// polynomial or a float function computes in floating point.
//
// Fusion is an optimisation only: whatever it cannot compute (a shape it
// does not handle, an operand that is no constant, a zero step) is left to
// the ordinary evaluation, which gives the value or its own failure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Expression {

// ------------------------------------------------------------------ entry

// The value of `aggregate_expression` computed by fusion, when it is an
// aggregate (sum, product, maximum, minimum) over a generated sequence that
// fusion can compute; nothing otherwise, and the caller evaluates it the
// ordinary way. Reads only the program variables of `e`; a random sequence
// draws from the process-wide generator. Once a random number has been
// drawn, a failure of the fused evaluation ends the evaluation.
std::optional<Types::Tabment> fused_aggregate(const Syntax::env& e,
                                              const Syntax::ex& aggregate_expression);

// ----------------------------------------------------------- qualification

// One step of the operator chain between the generator and the aggregate:
// a unary operator, or a binary operator with the right operand of its node.
struct chain_step {
  bool unary = true;
  Syntax::oper1 op1 = Syntax::Op1_not;  // unary steps
  Syntax::oper2 op2 = Syntax::Op2_ggt;  // binary steps
  Syntax::ex arg;                      // binary steps: the right operand
};
chain_step Step1(Syntax::oper1 op);
chain_step Step2(Syntax::oper2 op, Syntax::ex arg);
using chain = std::vector<chain_step>;

// Whether e (the operand of an aggregate) is to be fused: no unbound path
// reference, only aggregates and numeric functions as unary operators, only
// generators and arithmetic as binary ones, and at least one generator.
bool opti_beg(const Syntax::ex& e);
// The fused value of the aggregate node `whole`; fails where fusion cannot
// compute it (see fused_aggregate for the caller that falls back).
Types::Tabment opti(const Syntax::ex& whole, const Syntax::env& e);

// A path reference without a current value is reachable through operators.
bool contains_var(const Syntax::ex& e);
// The unary and the binary operators reachable through operators.
std::vector<Syntax::oper1> ex_ops1(const Syntax::ex& e);
std::vector<Syntax::oper2> ex_ops2(const Syntax::ex& e);
// Every plain range rewritten into a stepped range with step 1.
Syntax::ex bis2tobis3(const Syntax::ex& e);
// The generator's three operands found down the spine (Empty_ex if none).
std::tuple<Syntax::ex, Syntax::ex, Syntax::ex> first3_ex(const Syntax::ex& e);
// The generator's operator; Fehler when the spine holds none.
Syntax::oper2 genop(const Syntax::ex& e);
// The operator chain from the generator upward.
chain op1list(const Syntax::ex& e);
// "i" (exact integers), "f" (floating point) or "r" (a ratio operand,
// computed in floating point).
std::string el_type_ex(const Syntax::ex& e);
// The coefficient table of the polynomial step, Empty_t if none.
Types::Tabment poly_list(const Syntax::ex& e);
bool is_float_poly(const Types::Tabment& t);
// The constant value of an operand expression, Empty_t if it is none.
Types::Tabment expr2el_tab(const Syntax::ex& e);
// The expression with its constants converted to floating point and its
// program variables replaced by their values.
Syntax::ex float_ex(const Syntax::ex& e, const Syntax::env& env);

// ------------------------------------------------ element functions

using float_fun = std::function<double(double)>;
using int_fun = std::function<Strint::t(const Strint::t&)>;

// The element function of a chain (its last step, the aggregate, dropped).
// Every step is checked here, before any element is produced.
float_fun op1listfun(const chain& c);
int_fun op1listfun_int(const chain& c);
float_fun floatfun1(const Syntax::oper1& op);
int_fun intfun1(const Syntax::oper1& op);
float_fun floatfun21(Syntax::oper2 op, double y);
int_fun intfun21(Syntax::oper2 op, const Strint::t& y);
// The polynomial with the coefficient table r (first coefficient highest).
double floatpolynom(double x, const Syntax::ex& r);
Strint::t intpolynom(const Strint::t& x, const Syntax::ex& r);
double floatoftab(const Types::Tabment& t);
Strint::t bigintoftab(const Types::Tabment& t);

// --------------------------------------------------------- accumulators

std::function<double(double, double)> a1(const Syntax::oper1& agg);
std::function<Strint::t(const Strint::t&, const Strint::t&)> a1_int(const Syntax::oper1& agg);
// The start values; for maximum and minimum they are only the value of an
// empty sequence: the first element starts the search.
double neutral(const Syntax::oper1& agg);
Strint::t neutral_int(const Syntax::oper1& agg);

}  // namespace Expression
