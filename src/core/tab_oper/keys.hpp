// Selection of table elements by a key structure, level by level (keys),
// and its form with like-patterns in place of key values (keyslike).
//
// The key structure is shaped like the table: at a collection it lists the
// keys of the wanted elements, each with the key structure for the nested
// collections of the element it finds. Set-like contents held in a tree are
// searched by key value along one path from the root (the element met first
// on the descent answers); list contents by 1-based position. The result
// keeps the table's shape, symbols and schemes and is normalised.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// The operator keys: the elements of the table named by the key structure.
// Fehler " the table has to start with a collection" unless the table
// (through the tags around collections) is a collection or a tuple that
// begins with one; ":keys_t:" for key and table parts that do not fit;
// "nur m oder l zugelassen" for an S1 collection of one element; "Bei
// Listen sind nur Zahlwerte zugelassen." for a list key that is no integer;
// "el_comps2_l" for a key holding an alternate. A list position of 0 or
// less fails with Invalid_argument "List.nth".
Types::Tabment keys_t(const Types::Tabment& table, const Types::Tabment& keys);
// The operator keyslike: keys are like-patterns matched against the leading
// components of every element of a set-like collection; list-like
// collections are still keyed by position. The table is not tested; the
// failures are those of keys_t, with " keyslike_t" and "hilf1l" for
// ":keys_t:" and the list key text, "hilf1 keyslike" for a match answer
// that is no truth value, and those of liketup_t.
Types::Tabment keyslike_t(const Types::Tabment& table, const Types::Tabment& keys);

}  // namespace Tab_oper
