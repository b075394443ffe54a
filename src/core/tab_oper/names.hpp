// Names, schemes and rule lists carried inside Tabments, and the common
// scheme of two schemes or of a list of schemes.
//
// Operators receive every operand as a Tabment. A plain name travels as the
// tagged empty Tabment Tag0 (name, Empty_t); a scheme as the empty optional
// collection Coll_t (S1, scheme, Empty_c); a rule list as a tuple of
// (name carrier, scheme carrier) pairs.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// The name n of Tag0 (n, Empty_t); Fehler for every other Tabment.
std::string name_of_tbt(const Types::Tabment& t);
Types::Tabment tbt_of_name(const std::string& n);

// The scheme s of Coll_t (S1, s, Empty_c); the empty tuple carries Empty_s.
// Any other Tabment is written on standard output, then Fehler.
Types::scheme scheme_of_tbt(const Types::Tabment& t);
Types::Tabment tbt_of_scheme(const Types::scheme& s);

// A rule list read from its carrier: Fehler "tt_of_tbt" unless it is a
// tuple, Fehler "tt_of_tbt 1" unless every rule is a pair.
Types::dtd tt_of_tbt(const Types::Tabment& t);
Types::Tabment tbt_of_tt(const Types::dtd& d);

// One scheme under which values of both schemes fit: numbers widen to the
// wider number, order numbers meet numbers and words, texts swallow other
// values, unlike structures give MIX. Two equal alternates cannot be joined
// (both schemes are written on standard output, then Fehler).
Types::scheme select_new_scheme_of(const Types::scheme& s1, const Types::scheme& s2);
// The common scheme of a list, folded from the right; Empty_s for none.
Types::scheme scheme_of_schemelist_sl(const std::vector<Types::scheme>& l);

}  // namespace Tab_oper
