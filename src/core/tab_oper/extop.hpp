// The extension operator ("ext", "ext2"): the first operand receives what
// the second holds for it. Wherever the first operand has a tuple whose
// tagged values carry names the second also has, the part of the second
// that agrees with those values, without the common names, is added to the
// tuple. For two collections of tuples this is a nested join that keeps
// every element: each receives the collection of its matching elements of
// the second (empty when none match). Finally every collection level that
// never holds more than one element becomes optional (S1).
//
// The second operand is selected once for every tuple of the first; one
// call indexes it (sel_index) so that these selections look up their
// elements. The operands are never changed.
#pragma once

#include "core/tab_oper/oper_init.hpp"
#include "core/tab_oper/seleq.hpp"
#include "core/types/types.hpp"

namespace Tab_oper {

// The operator ext. ctx holds the scheme replacements of the call (emptied
// at its start). Fehler "ext nur für Kollektionen definiert." when either
// operand has no collection component, "ext_t nicht definiert" (both parts
// written on standard output first) where the walk meets parts it cannot
// extend; operands without a common name give the pair of both.
Types::Tabment ext_t(oper_ctx& ctx, const Types::Tabment& a, const Types::Tabment& b);
// The operator ext2: the first component of a tuple extended by each
// further one in turn; anything else is returned as it is. Failure "hd" for
// the empty tuple.
Types::Tabment extext_t(oper_ctx& ctx, const Types::Tabment& t);

}  // namespace Tab_oper
