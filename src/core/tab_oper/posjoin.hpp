// The positional join ("posjoin", "posjoin2"): two collections paired
// element by element by position, not by value (the language's zip).
//
// Pairing two elements puts the components of the first and then those of
// the second into one flat tuple (Scheme_util::pair_t); the result takes
// the symbol of the first collection. Both functions are pure.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// Tags around either operand are dropped. Two collections give the
// collection of the pairs of their i-th elements (the longer one cut to the
// shorter, trees taken ascending), element scheme the pair of both element
// schemes. A collection and anything else but Empty_t give their tuple;
// Empty_t on one side gives the other side.
Types::Tabment posjoin_t(const Types::Tabment& x, const Types::Tabment& y);
// The components of a tuple joined by position from left to right; the
// empty tuple and anything but a tuple stay as they are, a tuple of one
// gives its component.
Types::Tabment dposjoin_t(const Types::Tabment& t);

}  // namespace Tab_oper
