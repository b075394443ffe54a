// Distribution: the elements of one collection dealt out to the elements of
// another, as cards are dealt to players.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// One pair (receiver, share) for every element of the receivers b, in b's
// iteration order; element k of a (in a's order) goes to receiver k mod n.
// Element scheme Tuple_s [b's element scheme; a's collection scheme]. A
// single receiver gets the whole of a. Unless both are counted lists (or b
// has at most one element), both sides become Lists first. Fehler
// "verteilen_t nicht definiert" unless both operands are collections.
Types::Tabment verteilen_t(const Types::Tabment& a, const Types::Tabment& b);

}  // namespace Tab_oper
