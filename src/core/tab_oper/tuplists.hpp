// The components of a tuple as a collection, and the tags inside a tuple
// taken away with the tuple flattened into one.
//
// None of these functions fails on its own; the argument is never changed.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// The normalised tuple as a List of the components whose scheme equals the
// scheme of the first component (the others are dropped); anything that is
// no tuple after normalising is the one element of a List of its scheme.
Types::Tabment tup_to_list_t(const Types::Tabment& t);
// A tuple as an Any collection of all its components, element scheme the
// alternative of the components' schemes (one per component); anything else
// the one element of an Any collection of its scheme.
Types::Tabment tup_to_any_t(const Types::Tabment& t);

// Every tag reached through tuples taken away except those whose name
// begins with "RGB" (kept whole), then nested tuples flattened: no
// component gives the empty tuple, one gives that component itself.
Types::Tabment untagtup_ohne_rgb_t(const Types::Tabment& t);
// As untagtup_ohne_rgb_t, but the tags kept are those directly around a
// value or around a format tag, whatever their name.
Types::Tabment untagtup_t(const Types::Tabment& t);

}  // namespace Tab_oper
