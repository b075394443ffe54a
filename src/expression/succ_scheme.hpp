// Expression engine: the element schemes a successor neighbour can have.
#pragma once

#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Expression::Helper {

// Which element schemes the neighbour of a Succ1_ex can have in data of the
// rules d: the marker Inj "Bar" for exactly one (the neighbour is bound
// bare), Inj "#" for none, Alternate_s of them for several (the neighbour
// is bound as an alternative). Worked out from the rules alone, by
// unfolding them into a tree of sample nodes (a recursive rule only while
// the expression's paths relate differently to the enclosing tags) and
// collecting the nodes at which the successor changes. Fails with
// "get_scheme_for_succ" on a mixed scheme, with Not_found when d has no
// TABMENT rule; anything but a Succ1_ex is an internal failure.
Types::scheme get_scheme_for_succ(const Syntax::ex& e, const Types::dtd& d);

}  // namespace Expression::Helper
