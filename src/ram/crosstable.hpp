// Crosstable: the two pivots. meta turns rows into columns: in every
// collection whose rows begin with the pivot attribute, each row becomes a
// group of attributes named after the value of that attribute, and the
// collections holding such groups get one common element scheme (columns
// some rows lack made optional). verticols turns a stretch of columns into
// rows of (column name, value).
//
// Pure functions over the shared types; the unit keeps no state. No keyword
// of the language reaches them; the operator table binds Op2_meta and
// Op3_verticols.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Crosstable {

// ------------------------------------------------------------------ meta

// The pivot of t on the attribute named by the tagged empty Tabment p.
Types::Tabment meta_t(const Types::Tabment& t, const Types::Tabment& p);
// The text of a value with a-z upper-cased and blanks as "_"; other bytes
// (also those of multi-byte characters) unchanged.
std::string to_upper(const Types::value& v);
// The value of a single value, tagged or not; Fehler "tab2value" (after
// writing the Tabment) for anything else.
Types::value tab2value(const Types::Tabment& t);
// A collection of elements of one name X as the tuple (X1 e1, X2 e2, ...),
// the elements' own tags taken off; Fehler "coll2list**" for anything else.
Types::Tabment coll2tup2_t(const Types::Tabment& t);
// The first component of s (or s itself, when it is no tuple) that holds
// the name; Empty_s when none does.
Types::scheme comp_of_s(const Types::scheme& s, const std::string& n);
// The collection scheme below s whose element has the name as a direct
// component; Empty_s when there is none.
Types::scheme coll_of_s(const Types::scheme& s, const std::string& n);
// The elements of a list of two or more, each left out that equals one
// kept before it; Fehler "Tabelle leer" for anything else.
std::vector<Types::Tabment> elim_dup_end(const Types::Tabment& t);

// ------------------------------------------------------------- verticols

// In every tuple of t that has a column of the start scheme, the columns
// from it to the column of the end scheme become one list of (K, V) rows
// (K the column's name as a word, V its value); the operand o is the tuple
// of the three schemes (row scheme, start column, end column), each as an
// empty S1 collection (or the empty tuple). Fehler "Es muessen 3 Schemen
// eingegeben werden" for any other operand.
Types::Tabment verticols_t(const Types::Tabment& t, const Types::Tabment& o);
// The name with its bytes after the first turned to lower case (JAN gives
// Jan); Fehler "Name darf nicht leer sein" for the empty name.
std::string wort_of_name(const std::string& n);

}  // namespace Crosstable
