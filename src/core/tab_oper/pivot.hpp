// Multiplications of a table by a tuple: the pivot multiplication (one
// tuple times every element of a list) and the column-counted
// multiplication, which multiplies values, tuples, collections and
// alternates by their own rules and scales the value columns of a
// structure by a vector, counting columns against each operand's dtd.
//
// Both are pure; neither changes its operands.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// The pivot multiplication (Op2_mult_pivot). Tags are stripped first
// (number-format tags stay). A value as first operand: the ordinary
// product. A tuple and a List (either order): the List of the products
// tuple * element, element scheme the tuple's scheme. Empty_t as either
// operand of these forms gives Empty_t. Any other pair writes both operands
// on standard output and fails with Fehler " *pivot nicht definiert ".
Types::Tabment mult_pivot_t(const Types::Tabment& a, const Types::Tabment& b);

// The column-counted multiplication, normalised. Fehler "Multiplikation
// multpivo_t nicht definiert " where a structure meets a second operand
// that is no tuple of values, "vec_mult1 in multpivo_t nicht definiert"
// where column counts do not fit, "not of number type6" for the empty tuple
// against a vector without value columns, "falsches Ergebnis mul_t" from
// the ratio product.
Types::Tabment multpivo_t(const Types::Tabment& a, const Types::Tabment& b);

}  // namespace Tab_oper
