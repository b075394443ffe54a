// Arithmetic forms built on the power and the multiplication: the power
// written exponent first, numbers as mantissa times a power, and the
// product of two complex numbers written as pairs (real part, imaginary
// part). The operands keep the order shown in every product, since the
// products take the shape and tags of their result from that order.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// b to the power e, in the shape of e: a tag on e stays around the result;
// tuples and collections of exponents take b's value, or pair with a tuple
// or collection of bases in order; b's own tags are dropped; Empty_t as b
// gives e. Fehler "Potenz eb (ExponentBasis) nicht definiert" for shapes
// that do not pair, Invalid_argument "tabc_map2_cont" for collections of
// different sizes.
Types::Tabment eb_t(const Types::Tabment& e, const Types::Tabment& b);
// m * 10^e.
Types::Tabment em_t(const Types::Tabment& e, const Types::Tabment& m);
// m * b^e.
Types::Tabment mbe_t(const Types::Tabment& m, const Types::Tabment& b, const Types::Tabment& e);
// b^e * m.
Types::Tabment ebm_t(const Types::Tabment& e, const Types::Tabment& b, const Types::Tabment& m);
// (a, b) * (c, d) = (a*c - b*d, a*d + c*b). Fehler "*i nicht definiert"
// unless both are bare tuples of two components.
Types::Tabment multkomplex_t(const Types::Tabment& x, const Types::Tabment& y);

}  // namespace Tab_oper
