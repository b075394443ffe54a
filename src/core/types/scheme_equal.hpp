// Structural equality of schemes: the one comparison every scheme function
// builds on, kept beside the scheme model so that the comparison and the
// normal form can both use it without using each other.
#pragma once

#include "core/types/types.hpp"

namespace Types_util {

// Exact structural equality, without normalising.
bool equal_s(const Types::scheme& a, const Types::scheme& b);

}  // namespace Types_util
