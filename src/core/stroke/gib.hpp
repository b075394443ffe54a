// The restructuring operators of the expression language: gib (a Tabment
// brought into the scheme its second operand carries) and values (the
// atomic values of a Tabment as a list of tagged values), and the views
// with lists in place of collections and with the characters of a
// Tabment's values.
#pragma once

#include "core/types/types.hpp"

namespace Stroke {

// t restructured into the scheme that target carries: an empty S1
// collection of that element scheme, or the empty tuple for Empty_s. The
// target is read first; any other target is written on standard output and
// fails with Fehler "<scheme_of_tbt> must be invoked on an empty collection.".
Types::Tabment gib_t(const Types::Tabment& t, const Types::Tabment& target);

// The atomic values of t, depth first, each as Tag0 (n, value), in a List of
// element scheme Inj n; n is the name of the tag with empty content that the
// second operand must be (Fehler "values_t" otherwise).
Types::Tabment values_t(const Types::Tabment& t, const Types::Tabment& tag);

// Every collection but the S1 levels made a List; mixed schemes stay.
Types::scheme tolists(const Types::scheme& s);

// The characters of the values of t as a set of words.
Types::Tabment letterm_t(const Types::Tabment& t);
// The characters of the values of t as a bag of words.
Types::Tabment letterb_t(const Types::Tabment& t);

}  // namespace Stroke
