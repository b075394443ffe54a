// Scheme component tests and column numbering; joining Tabments into
// tuples, prepending to collections and reversing lists; upper-case tag
// names.
#pragma once

#include <cstdint>
#include <string>

#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------ single-valued components

// Whether the name n denotes a component that a Tabment of scheme s holds at
// most once: reached only through tuples, alternates, S1 collections and
// rules that do not lead back to their own name. A base type name answers
// for itself without the rules. Never fails.
bool is_unrec_comp_s(const std::string& n, const Types::dtd& rules, const Types::scheme& s);
// As is_unrec_comp_s, but one level of repetition may stand above the
// component (below it the first test decides), and base type names go
// through the rules like any other name. Fehler "::is_unrec_comp2_s" for
// MIXE or MIX met before that level.
bool is_unrec_comp2_s(const std::string& n, const Types::dtd& rules, const Types::scheme& s);

// ------------------------------------------------------- column numbering

// Every leaf name of s gets the number of its column in front (at least
// three digits), columns counted from n, left to right through tuples,
// collections and alternates. MIXE and MIX keep their text but take a
// column; Empty_s takes none.
Types::scheme colu_scheme1(int64_t n, const Types::scheme& s);

// --------------------------------------------------------- tuple joining

// a and b joined into one tuple, top-level tuples spliced; Empty_t is the
// neutral element.
Types::Tabment comma_t(const Types::Tabment& a, const Types::Tabment& b);
// The components of the tuple t from the first one carrying the first name
// of the pair of bare tags to the last one carrying the second; the empty
// tuple when there is no such run; t itself when it is no tuple. Fehler
// "cddcomma_t *" unless names is a tuple of exactly two bare tags.
Types::Tabment cddcomma_t(const Types::Tabment& t, const Types::Tabment& names);
// The pair of a and b, nothing spliced.
Types::Tabment comma_pure_t(const Types::Tabment& a, const Types::Tabment& b);
// e put in front of the contents of the collection c (a tree takes it by its
// own insertion rule). Fehler "add2_t" unless c is a collection.
Types::Tabment add2_t(const Types::Tabment& e, const Types::Tabment& c);
// Every list-held collection reversed at every depth; tree contents become
// ascending lists.
Types::Tabment rev_tabment(const Types::Tabment& t);

// ------------------------------------------------------- upper-case names

// Every tag name and every name in a scheme of t in upper case (only the
// ASCII letters change); values stay as they are. Unchanged schemes are
// shared.
Types::Tabment rebuild_uppercase_tags(const Types::Tabment& t);
// Whether the name has a letter that rebuild_uppercase_tags changes.
bool name_has_lower(const std::string& n);

}  // namespace Tab_oper
