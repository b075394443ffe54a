// Percentages: the share of a base value, the base raised or lowered by a
// percentage, and the net value in a gross value, all in the Tabment
// arithmetic with the decimal constants 100.0 and 1.0 (binary floating
// point, no rounding to decimal places). A zero divisor gives Empty_t.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// a * (p / 100.0), the operands passed to the arithmetic as they are.
Types::Tabment prozent_t(const Types::Tabment& a, const Types::Tabment& p);
// a * (1.0 + p / 100.0), a * (1.0 - p / 100.0) and a / (1.0 + p / 100.0).
// Two tuples (each possibly under one tag) pair up component by component,
// to any depth, their tags dropped; Invalid_argument "List.map2" for tuples
// of different lengths. Anything else goes to the arithmetic as it is.
Types::Tabment plusprozent_t(const Types::Tabment& a, const Types::Tabment& p);
Types::Tabment minusprozent_t(const Types::Tabment& a, const Types::Tabment& p);
Types::Tabment net_t(const Types::Tabment& a, const Types::Tabment& p);

}  // namespace Tab_oper
