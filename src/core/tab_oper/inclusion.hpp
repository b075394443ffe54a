// The inclusion operators: whether the words of one Tabment occur among the
// words of another (all of them, or one), and whether one collection is
// included in another (as a set, a bag or a list, by the symbol of the
// left one) or shares an element with it, a left operand that is no such
// collection being looked for as an element.
//
// Each answers El_tab (Bool_v b), or Empty_t where the Parts of the
// language leave the question open; the selection operators rely on that.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// The operator in: every word of a, lower-cased, occurs among those of b;
// Empty_t when a or b is Empty_t.
Types::Tabment in_t(const Types::Tabment& a, const Types::Tabment& b);
// The operator 1in: some word of a, lower-cased, occurs among those of b.
Types::Tabment onein_t(const Types::Tabment& a, const Types::Tabment& b);
// The operator inmath: set, bag or list inclusion of the normalised and
// untagged operands by the left symbol, or membership of the left one.
// Fehler "inmath ist nicht definiert, linke und rechte Seite muessen gleiche
// Kollektionstypen sein " where the right operand is no collection.
Types::Tabment inmath_t(const Types::Tabment& a, const Types::Tabment& b);
// The operator oneinmath: two collections of one symbol share an element, or
// the left operand is an element of the right collection. Fehler
// "oneinmath ist nicht definiert, linke und rechte Seite muessen gleiche
// Kollektionstypen sein " where the right operand is no collection.
Types::Tabment oneinmath_t(const Types::Tabment& a, const Types::Tabment& b);
// The texts of the words of a word set (as wortm_t makes it), in ascending
// order; Empty_t elements are skipped.
std::vector<std::string> tree2list(const Types::Tabment& words);

}  // namespace Tab_oper
