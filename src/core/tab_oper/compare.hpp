// Comparison of values across kinds and the comparison operators of the
// language, and the pieces the arithmetic operators share that are not
// arithmetic themselves: the scheme of an arithmetic result, the coarse
// class of a type name, the element-tuple test and tally strokes.
//
// The value comparison here is not the Tabment order: numbers of different
// kinds compare by value, TEXT with TEXT case-sensitively, every other
// pairing of TEXT and WORT without regard to ASCII case, numbers with WORT
// and ONR through their text, and pairs of unrelated kinds not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------------- value comparison

// -1, 0 or 1; Found_entry_exception for a pair that cannot be compared.
int cmp_simple_v(const Types::value& a, const Types::value& b);

// Tags removed on both sides, then: two values by cmp_simple_v; one value
// against Empty_t (either order) 2; any other pair Found_entry_exception.
int cmp_simple_t(const Types::Tabment& a, const Types::Tabment& b);

// ------------------------------------------------- comparison operators
//
// Each answers the BOOL element of its condition on cmp_simple_t of the two
// operands, or Empty_t when they cannot be compared. All but ne_new
// normalise both operands first. A value against Empty_t is neither less,
// equal nor greater, but it is not equal.

Types::Tabment lt_new(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment le_new(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment eq_new(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment gt_new(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment ge_new(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment ne_new(const Types::Tabment& a, const Types::Tabment& b);

// p is the pair (x, y): ge_new (x, y) when c is exactly the BOOL element
// false, le_new (x, y) for every other c. Fehler "lege_new nicht definiert"
// unless p is a tuple of two components.
Types::Tabment lege_new(const Types::Tabment& c, const Types::Tabment& p);

// The BOOL element of le_value on the two values (tags removed); Empty_t
// unless both are single values. Type_mis of le_value passes through.
Types::Tabment le_t(const Types::Tabment& a, const Types::Tabment& b);

// ------------------------------------------ schemes of arithmetic results

// The scheme of the result of an arithmetic operator from the schemes of
// its operands; the left collection symbol wins, numbers of two kinds give
// PZAHL, text-like names of two kinds TEXT, a tag name stays. Fehler
// "plus_s" for Mix_s on the left and for pairs of forms it does not know.
Types::scheme plus_s(const Types::scheme& sa, const Types::scheme& sb);

// The coarse class of a type name: "Zahl", "Text", "Bool", "Bar", or the
// empty text for every other name.
std::string grob_n(const std::string& n);

// A single value, a tuple of such at any depth (the empty tuple included),
// or a tag around one.
bool is_eletup_t(const Types::Tabment& t);

// ------------------------------------------------------------ tallies

// max(n, 0) strokes. Like every tally builder here it refuses more strokes
// than the generators' limit (max_generated) with Fehler.
std::vector<Types::Tabment> bar_l(int64_t n);
// The tally of n strokes: a List collection of BAR, empty for n <= 0.
Types::Tabment bar_t(int64_t n);
// As many strokes as the product of the two lengths.
std::vector<Types::Tabment> mult_bars(const std::vector<Types::Tabment>& l1,
                                      const std::vector<Types::Tabment>& l2);

}  // namespace Tab_oper
