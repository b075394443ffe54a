// Splitting tuples into the components that belong to a reference scheme
// and the rest (the natural join splits its elements into the common part
// and the remainder this way), and the strip of collection levels that
// never hold more than one element.
//
// Every operation returns its argument itself when nothing changes. Walks
// give up with Stack_overflow beyond Types::max_depth levels.
#pragma once

#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------------------ component split
//
// A component belongs to the reference scheme l when Scheme_util::is_comp
// holds for its scheme; Empty_s always belongs. Tuples are split component
// by component; what is left is flattened into one tuple, no component
// giving Empty_s (Empty_t) and one giving that component. These are the
// workers themselves; none of them fails.

// s without its components that belong to l.
Types::scheme forget_comp_s(const Types::scheme& s, const Types::scheme& l);
// s with only its components that belong to l.
Types::scheme project_comp_s(const Types::scheme& s, const Types::scheme& l);
// t without its components whose scheme belongs to l.
Types::Tabment forget_comp_t(const Types::Tabment& t, const Types::scheme& l);
// t with only its components whose scheme belongs to l.
Types::Tabment project_comp_t(const Types::Tabment& t, const Types::scheme& l);

// ------------------------------------------------------------ strip
//
// A level is the set of all collections with the same element scheme
// (structural equality); the level list names levels by these schemes.

// The element schemes of the collections of s other than S1, each once, the
// one found last first.
std::vector<Types::scheme> all_eltyps_s(const Types::scheme& s);
// The same over the schemes of all rules, in rule order, each scheme once.
std::vector<Types::scheme> all_eltyps(const Types::dtd& d);
// The levels of t (from its dtd) none of whose collections holds two or
// more elements anywhere in t.
std::vector<Types::scheme> strip_test_t(const Types::Tabment& t);
// s with the collections of the listed levels made optional (S1); Fehler
// "strip_s" for a mixed scheme.
Types::scheme strip_s(const std::vector<Types::scheme>& l, const Types::scheme& s);
// t with the collections of the listed levels made optional, in the data
// and in every scheme stored in it (alternatives excepted). The element
// count is not checked: a listed level becomes optional whatever it holds.
Types::Tabment hstrip_t(const std::vector<Types::scheme>& l, const Types::Tabment& t);
// hstrip_t with the levels strip_test_t finds in t.
Types::Tabment strip_t(const Types::Tabment& t);
// s with the collections of the listed levels removed, their element scheme
// in their place; Fehler "strip2_s" for a mixed scheme.
Types::scheme strip2_s(const std::vector<Types::scheme>& l, const Types::scheme& s);
// t with every one-element collection of a listed level replaced by its
// element; other collections stay (an empty one of a listed level too) with
// their schemes stripped by strip2_s.
Types::Tabment hstrip2_t(const std::vector<Types::scheme>& l, const Types::Tabment& t);
// hstrip2_t with the levels of strip_test_t, except the level of t's own
// top collection.
Types::Tabment strip2_t(const Types::Tabment& t);

}  // namespace Tab_oper
