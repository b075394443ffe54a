// Polynomial evaluation and the range test: numeric computations applied to
// every number inside a Tabment, its structure kept. Collections keep their
// symbol and element scheme (also where the computed values are of another
// type); their contents are mapped under the symbol, so set elements that
// become equal merge.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// Every integer, decimal and ratio of x replaced by the value of the
// polynomial with the coefficients (a List, tags around it looked through,
// the highest power first) at that number, by Horner's scheme. Fehler
// "polynom_t nicht definiert" when a number is met and the coefficients are
// no List with at least one element.
Types::Tabment polynom_t(const Types::Tabment& x, const Types::Tabment& coefficients);
// The polynomial at one number.
Types::Tabment polynom1_t(const Types::Tabment& x, const Types::Tabment& coefficients);

// Every integer and decimal of x replaced by lower <= number <= upper, the
// bounds the two components of the pair. Fehler "inside_t nicht definiert"
// for a pair that is no tuple of two.
Types::Tabment inside_t(const Types::Tabment& x, const Types::Tabment& pair);
// The walk: a number whose bounds are not both values stays as it is; the
// tags around the bounds are looked through below tuples, collections and
// alternates.
Types::Tabment inside_t(const Types::Tabment& x, const Types::Tabment& lower,
                        const Types::Tabment& upper);

}  // namespace Tab_oper
