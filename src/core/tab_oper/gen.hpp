// Sequence and permutation generators: every sequence of a given length over
// the elements of a list (with repetition), every sequence up to a length,
// and every ordering of a list.
//
// Results are a List of inner Lists (element scheme Coll_s(List, s), s the
// list's element scheme), without tags. Sequences of one length come in the
// order of a counter over the positions of the values, the first position
// varying slowest. Values are told apart by their positions, so equal values
// give repeated sequences. The number of elements made (the sequences and the
// values in them) is bounded by the generators' limit (max_generated).
#pragma once

#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// All sequences of exactly n values of the list, n the length (tags around
// both looked through); one empty sequence for n <= 0, the empty list of
// lists for an empty list. Fehler "impossible lists_t" when the list is no
// List collection in list form or the length no integer.
Types::Tabment lists_t(const Types::Tabment& list, const Types::Tabment& length);
// All sequences of 0, 1, ..., n values, each length's block in the order of
// lists_t; one empty sequence for n <= 0. Fehler "impossible vlists_t".
Types::Tabment vlists_t(const Types::Tabment& list, const Types::Tabment& length);
// All orderings of the list's values by position, as a counter over the
// positions would list them. Fehler "impossible permutations_t".
Types::Tabment permutations_t(const Types::Tabment& list);

// The List of inner Lists of element scheme s, one for each sequence, in the
// order given; each sequence holds its values last chosen first and its
// inner list holds them in the order of choosing.
Types::Tabment vtrans1(const Types::scheme& s,
                       const std::vector<std::vector<Types::Tabment>>& sequences);

}  // namespace Tab_oper
