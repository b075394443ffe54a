// The set and name workers that the join, extension, selection, matrix and
// triangle operators are built on: a Tabment as a collection, the union of
// two collections and the flattening of a collection of collections by it,
// the values of a Tabment, the word-inclusion test, and the removal of named
// components.
//
// These are the forms of the general set operators that the operators above
// need, kept together so that those callers name one place for them. None of
// them changes its arguments; the walks give up with Stack_overflow beyond
// Types::max_depth levels.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper::setwork {

// t as a collection of symbol c: Empty_t stays; a List stays; another
// collection (not S1), also under a tag, takes the symbol c with its scheme
// and contents; anything else becomes the one element of a collection of c.
Types::Tabment ele2coll_t(const Types::Tabment& t, Types::collsym c);

// The atomic values of t put in front of acc in walk order (tuple components
// left to right, collection elements in fold order, the inside of alternates
// and tags), so that the values met last stand first.
std::vector<Types::value> value_helper(std::vector<Types::value> acc, const Types::Tabment& t);
// Whether t holds at least one atomic value (value_helper finds one).
bool holds_values(const Types::Tabment& t);

// BOOL true when every word of the texts of w occurs among the words of the
// texts of x, both lower-cased (texts cut at the word separators, other
// values one word each); Empty_t when w or x is Empty_t.
Types::Tabment in_t(const Types::Tabment& w, const Types::Tabment& x);

// s without the listed Inj names (through collections and tuples, not
// alternatives), normalised.
Types::scheme proj_n_minus_s(const Types::scheme& s, const std::vector<std::string>& names);
// t without its parts of the listed names: values whose base type name is
// listed and tags of a listed name become Empty_t at any depth (a tag over a
// value of an unlisted name stays whole); collections lose the names from
// their element scheme; alternates stay. Normalised.
Types::Tabment proj_n_minus_t(const Types::Tabment& t, const std::vector<std::string>& names);

// The tag names of the scheme s put on the Tabment t of the same shape.
// Fehler "newname * * " (both schemes written on standard output first)
// where the shapes do not fit.
Types::Tabment newname(const Types::scheme& s, const Types::Tabment& t);
// The union of a and b as a collection of symbol c: the elements of a, then
// those of b freed of their tags and named after a's element scheme. Fehler
// "Beide Kollektionen haben unterschiedliche Komponentenanzahlen" or
// "union_t nicht definiert" (both operands written first).
Types::Tabment union_t_def1(Types::collsym c, const Types::Tabment& a, const Types::Tabment& b);
// The elements of the collection t united from the last to the first under
// t's symbol: none gives an empty Set of the inner element scheme, one gives
// that element. Fehler "flatten_t **" for anything but a collection.
Types::Tabment flatten_t(const Types::Tabment& t);

}  // namespace Tab_oper::setwork
