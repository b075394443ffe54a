// The area of a triangle by Heron's formula, computed with the language's
// own arithmetic on Tabments (so integer coordinates give exact squares and
// the side lengths and the area are decimal numbers).
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// The operator areatriangle. The operand (one tag around it is removed)
// holds three side lengths or three points of two or three coordinates as
// its first three components or elements; the first point decides the
// dimension. Empty_t stays; three lengths that form no triangle give
// Empty_t. Fehler "only length, points with 2 or 3 Dimensions are allowed
// a" for a first point of another dimension; the failures of the n-th
// operator and of the arithmetic pass through.
Types::Tabment areatriangle_t(const Types::Tabment& t);

}  // namespace Tab_oper
