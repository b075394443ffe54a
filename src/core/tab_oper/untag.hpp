// Removing tags while respecting the number-format tags, walkers that apply a
// function to every value of a Tabment, and putting a number-format tag over
// every value.
//
// Format tags (_APO3, _APO4, _NORM10E, _NORM10M, and the longer names that
// begin with _ROUND or _MANT) tell the writers how to show the numbers below
// them; they are kept where a plain tag would be removed. Every operation
// returns its argument itself when nothing changes, and shares the parts it
// does not touch. Walks give up with Stack_overflow beyond Types::max_depth
// levels.
#pragma once

#include <functional>
#include <string>

#include "core/types/types.hpp"

namespace Tab_oper {

// The content of a top tag, except that a tag over a value, a tag over a
// format tag and a format tag itself stay as they are.
Types::Tabment untag01_t(const Types::Tabment& t);
// The content of a top tag unless it is a format tag. An optional collection
// of one tagged element loses that element's tag and takes the element
// scheme of the first name of the untagged element's scheme; Failure "hd"
// when that scheme has no name (the element is Empty_t).
Types::Tabment untag0_except_format_t(const Types::Tabment& t);
// A tag directly over a collection gives the collection; a tuple has its
// components (nested tuples too) treated the same way; everything else
// stays.
Types::Tabment untag0_tup_t(const Types::Tabment& t);
// The content of a top tag, else the Tabment.
Types::Tabment untag0_t(const Types::Tabment& t);
// The Tabment below all of its top tags.
Types::Tabment untag00_t(const Types::Tabment& t);
// A plain (not format) tag over a value, or over a format tag.
bool is_tagged1_t(const Types::Tabment& t);

// Every value El_tab v replaced by f (El_tab v). Tags keep their names,
// alternates their alternatives, collections their symbol and element
// scheme; collection contents are rebuilt for their symbol, so a set merges
// images that became equal.
Types::Tabment apply_to_el_tab(const std::function<Types::Tabment(const Types::Tabment&)>& f,
                               const Types::Tabment& t);
// Every value v replaced by El_tab (g v), walked as apply_to_el_tab.
Types::Tabment apply_to_el_tab_v(const std::function<Types::value(const Types::value&)>& g,
                                 const Types::Tabment& t);

// Every value put under the tag. A grouping tag (_APO3, _APO4) met on the way
// is replaced by the new tag over its content; every other tag stays and the
// new one goes below it, directly over the values.
Types::Tabment addftag_t(const std::string& tag, const Types::Tabment& t);
Types::Tabment apo3_t(const Types::Tabment& t);
Types::Tabment apo4_t(const Types::Tabment& t);
Types::Tabment norm10e_t(const Types::Tabment& t);
Types::Tabment norm10m_t(const Types::Tabment& t);

}  // namespace Tab_oper
