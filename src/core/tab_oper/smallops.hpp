// Small structural operators: the set operators on whole collections
// (union, intersection, cartesian product, difference) and the components
// of a tuple as a list, the position of a character in the text of every value, the names of a
// Tabment as words, the placeholder name "#" replaced by given names, the
// tags that hold numbers, values as one-element optionals, the tuple test
// and decimal numbers written with a decimal comma.
//
// None of these functions changes its argument.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// The set operators: each picks the collection symbol of its result and
// hands the operands to its worker (union_t_def1, intersect_t_def1,
// cart_t_def1, except_t_def1), whose failures pass through.
// union_t: two collections give a's symbol; two tags directly over
// collections are both taken off (the result carries no tag) and give the
// symbol of a's collection; anything else goes to the worker as it is with
// the symbol List.
Types::Tabment union_t(const Types::Tabment& a, const Types::Tabment& b);
// intersect_t, cart_t, except_t: a collection a gives its symbol; a tag n
// directly over a collection is taken off a, the symbol is that of its
// collection and the result is put back under the tag n; anything else
// gives List. b reaches the worker unchanged.
Types::Tabment intersect_t(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment cart_t(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment except_t(const Types::Tabment& a, const Types::Tabment& b);

// The operator union2: the components of a tuple as the elements of a List
// with element scheme Empty_s, in their order; anything else unchanged.
Types::Tabment union2_t(const Types::Tabment& t);

// The operators index0 and rindex0: every value of t replaced by the
// position (from 1, in characters) of the first (last) occurrence of the
// one-byte word c in its text; index0 gives the length when c does not
// occur, rindex0 gives 1. Shapes, element schemes and tags stay. Fehler
// "index_t *" ("rindex_t *") when c is no word value, "index_t **"
// ("rindex_t **") when it is not one byte long.
Types::Tabment index_t(const Types::Tabment& t, const Types::Tabment& c);
Types::Tabment rindex_t(const Types::Tabment& t, const Types::Tabment& c);

// The operator namel (the names list): the names of the scheme of t (of
// its content when t is a tag), in order and with repeats, as a List of
// WORT.
Types::Tabment namel_t(const Types::Tabment& t);
// The operator names: the same list as namel_t.
Types::Tabment names_tt(const Types::Tabment& t);

// The placeholder "#" replaced by the names: in element schemes by the one
// name or the tuple of the names; a tag "#" over a tuple becomes the tuple
// of its components tagged with the names in order (as far as both reach),
// over anything else the tag of the first name. Normalised. Failure "hd"
// for a tag "#" over a non-tuple when there is no name.
Types::Tabment replace_doppelkreuz_t(const Types::Tabment& t,
                                     const std::vector<std::string>& names);
// The names of the tags under which t holds numbers (ZAHL, PZAHL, RATIO,
// BAR), each once (the last occurrence kept), enclosing tags in front of
// the names they hold; number-format tags do not count.
std::vector<std::string> numbertags_n(const Types::Tabment& t);

// A value or a tag over a value as the one element of an S1 collection of
// its scheme; Empty_t and S1 collections stay. Anything else writes
// "XXXXX" on standard output and fails with Fehler "toquest*".
Types::Tabment toquest_t(const Types::Tabment& t);
// BOOL: t is a tuple or a tag directly over a tuple.
Types::Tabment istup_t(const Types::Tabment& t);
// Every decimal number becomes the word of its text ("%.12g", a point
// added to a text of digits only) with its first point made a comma;
// element schemes stay as they were.
Types::Tabment kommazahl_t(const Types::Tabment& t);
// Scheme_util::red of s, and s itself (no operator reaches them).
Types::scheme red_s(const Types::scheme& s);
Types::scheme scheme_s(const Types::scheme& s);

}  // namespace Tab_oper
