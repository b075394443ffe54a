// Selecting parts of a Tabment: by name (comp), by position (nth, nths and
// their forms counted from the end, first, last), the letters of values as
// lists of words, the equality operator, and the conversions of rows into
// lists of values that the matrix operators read with.
//
// Positions given in programs count from 1; negative positions count from
// the end. None of these functions changes its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------------------ by name

// Tag0 (n1, Tag0 (n2, .. t)) for the names n1, n2, ..; t for none.
Types::Tabment tagiter(const Types::Tabment& t, const std::vector<std::string>& names);
// The operator comp: the part of a that bears the name carried by b (a tag
// of that name, or a value of that base type wrapped in the tags passed on
// the way, the innermost outermost); Empty_t when there is none. Fehler
// " das zweite Argument muss ein Name sein" when b carries no name.
Types::Tabment comp_t(const Types::Tabment& a, const Types::Tabment& b);

// ------------------------------------------------------ letter lists

// Every value replaced by the List of WORT of the characters of its text.
// Fehler "letter0 *" for MIXE or MIX in a collection or alternate scheme.
Types::Tabment letterl_t(const Types::Tabment& t);

// ------------------------------------------------- positions and lists

// The machine integers of the integer values of t, in walk order.
std::vector<int64_t> ints(const Types::Tabment& t);
// The index from 0 of position i (from 1, or from the end when not above 0)
// in a list of n elements.
int64_t eli_neg(int64_t i, int64_t n);
// The elements of l whose positions are given, in the order of l, each at
// most once; positions outside l select nothing.
template <class T>
std::vector<T> sub_list(const std::vector<int64_t>& positions, const std::vector<T>& l) {
  const int64_t n = static_cast<int64_t>(l.size());
  std::vector<bool> chosen(l.size(), false);
  for (const int64_t p : positions) {
    const int64_t i = eli_neg(p, n);
    if (i >= 0 && i < n) chosen[static_cast<std::size_t>(i)] = true;
  }
  std::vector<T> r;
  for (std::size_t i = 0; i < l.size(); ++i)
    if (chosen[i]) r.push_back(l[i]);
  return r;
}

// ------------------------------------------------------- by position

// The big integer of an integer value below any number of tags; Fehler
// "bigz nicht definiert" otherwise.
Strint::t bigz(const Types::Tabment& t);
// The operator nth: the character, component or element at position p of
// t (looking through tags and alternates); Empty_t for an Empty_t position
// or operand and for positions outside a collection.
Types::Tabment nth_t(const Types::Tabment& t, const Types::Tabment& p);
// The operator nths: the parts at the positions of the collection p, in the
// shape of t (characters joined into one typed value, components into a
// tuple, elements into a List).
Types::Tabment nths_t(const Types::Tabment& t, const Types::Tabment& p);
// nth and nths with positions counted from the end (1 the last).
Types::Tabment nth_minus_t(const Types::Tabment& t, const Types::Tabment& p);
Types::Tabment nths_minus_t(const Types::Tabment& t, const Types::Tabment& p);
// Every collection reduced to its first (primo_t) or last (ultimo_t)
// element, at every level; any-sets keep all their elements.
Types::Tabment primo_t(const Types::Tabment& t);
Types::Tabment ultimo_t(const Types::Tabment& t);

// ------------------------------------------------------------ equality

// The operator =: BOOL true or false, or Empty_t when Empty_t meets
// anything but a value. Both sides are normalised and freed of their tags;
// values compare by the value order, structures by the Tabment order.
Types::Tabment equal_t(const Types::Tabment& a, const Types::Tabment& b);

// ------------------------------------------------------- rows as lists

// The values of a row (values, tuples and tags) in reading order. Any other
// part is written on standard output and fails with Fehler "tup2list".
std::vector<Types::Tabment> tup2list(const Types::Tabment& t);
// The rows of a collection (a lone value, tuple or tag being one row) as
// lists of values. Fehler "coll2listlist" for Empty_t and alternates.
std::vector<std::vector<Types::Tabment>> coll2listlist(const Types::Tabment& t);
// An array of arrays as a list of lists, in the same order.
template <class T>
std::vector<std::vector<T>> aa2ll(const std::vector<std::vector<T>>& a) {
  return a;
}

}  // namespace Tab_oper
