// Logic on Tabments: the boolean and and or, the quantifiers all and exists
// with their typed forms for one named column, and the greatest common
// divisor of two integers.
//
// Booleans are BOOL elements (El_tab of a Bool_v). The quantifiers look for
// booleans at any depth through tuples, collections, alternates and tags.
// Walks give up with Stack_overflow beyond Types::max_depth levels.
#pragma once

#include <cstdint>
#include <string>

#include "core/types/types.hpp"

namespace Tab_oper {

// a & b. Two booleans give their conjunction; false on the right, or false
// on the left, decides; Empty_t on either side gives Empty_t; tags are
// looked through. Fehler "and_t (&) nicht definiert" for anything else.
Types::Tabment and_t(const Types::Tabment& a, const Types::Tabment& b);
// a | b: the disjunction of ex_t of both sides; never fails.
Types::Tabment or_t(const Types::Tabment& a, const Types::Tabment& b);
// The conjunction of every boolean at any depth (non-booleans are skipped,
// an Empty_t part makes it Empty_t); a single value comes back unchanged.
Types::Tabment all_t(const Types::Tabment& t);
// True when some boolean at any depth is true; otherwise false.
Types::Tabment ex_t(const Types::Tabment& t);
// The fold step of all_t: acc and the next part.
Types::Tabment and2_t(const Types::Tabment& acc, const Types::Tabment& x);

// True when some boolean under the column name is true: inside a tag of that
// name every boolean counts; outside, a boolean counts only for "BOOL".
Types::Tabment exi3_t(const Types::Tabment& t, const std::string& name);
// Whether every part tagged with the column name holds only true booleans
// (all_t of the part); outside such parts a false boolean fails only for the
// name "BOOL", other values never. Empty_t gives Empty_t. Fehler "all3_t"
// when a tagged part does not give a boolean.
Types::Tabment all3_t(const Types::Tabment& t, const std::string& name);

// false 0, true 1.
int64_t bool_to_int(bool b);

// The greatest common divisor of two integers, tags removed from both
// sides; Fehler "<tab_oper.ggt_t> Nur für ganze Zahlen definiert." for any
// other operand, the failure of Velk_int::gcd_big_int for a zero.
Types::Tabment ggt_t(const Types::Tabment& a, const Types::Tabment& b);

}  // namespace Tab_oper
