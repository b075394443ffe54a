// Aggregates over the values of a Tabment: joining their texts, preparing
// texts and ratios for the chart data, counting strokes, the maximum and the
// minimum (as aggregates, as pairwise steps and element-wise), the typed
// sum, product, maximum and minimum of one named column, and the counts.
//
// The untyped folds walk the parts of a Tabment in order: tuple components
// in order, collection elements in list order and tree contents ascending;
// alternates and tags are transparent. Walks give up with Stack_overflow
// beyond Types::max_depth levels.
#pragma once

#include <string>

#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------------- text aggregates

// The texts of all values of t joined with the text of the separator value:
// every value becomes a TEXT, the result is normalised, then joined by
// textsep_t. Empty texts leave no separator behind.
Types::Tabment plusplustext2_t(const Types::Tabment& t, const Types::Tabment& separator);
// plusplustext2_t with the empty separator.
Types::Tabment plusplustext_t(const Types::Tabment& t);
// Every value as the TEXT of its value text; collections become tuples of
// their elements (an empty one the empty WORT); alternates and tags go.
Types::Tabment value_to_text_t(const Types::Tabment& t);
// The joining walk: a value gives its text, tuples and collections the left
// fold of plustextsep0_t from the empty TEXT, an empty collection the empty
// WORT.
Types::Tabment textsep_t(const Types::Tabment& t, const Types::Tabment& separator);
// One join step. Fehler "plustextsep0_t 0:" for a separator that is no
// value, "plustextsep0_t 2:" / "plustextsep0_t 1:" when a structured
// accumulator / part does not join to a TEXT.
Types::Tabment plustextsep0_t(const Types::Tabment& acc, const Types::Tabment& part,
                              const Types::Tabment& separator);

// TEXT values become WORT (blanks made "_"), RATIO values PZAHL; structure,
// schemes and tags stay. Failure "int_of_string" for ratio parts beyond the
// machine integers.
Types::Tabment textratio_t(const Types::Tabment& t);

// The number of strokes of a stroke or a tally; Fehler
// "Falsches Argument fuer nat_of_bars 1" for a list of another element
// type, "Falsches Argument fuer nat_of_bars 2" for every other shape.
Types::Tabment nat_of_bars_t(const Types::Tabment& t);

// ---------------------------------------------------- maximum and minimum

// The largest (smallest) number in t: a stroke counts as ZAHL 1, texts,
// words, order numbers and a lone boolean give nothing (Empty_t).
Types::Tabment max_t(const Types::Tabment& t);
Types::Tabment min_t(const Types::Tabment& t);
// The larger (smaller) of two parts; equal values give the second. Numbers
// of the same kind and ZAHL against PZAHL compare directly, a text-like
// value is never taken over another, every other pair goes by le_value
// (Type_mis "kleiner gleich (Value)" for pairs it refuses).
Types::Tabment maxi_t(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment mini_t(const Types::Tabment& a, const Types::Tabment& b);
// Element-wise maximum (minimum) of two Tabments of the same shape, a value
// against every value of a structure; normalised. Tags on the right go,
// rounding tags on the left too. Fehler " max2_t" / "min2_t **" for shapes
// that do not match.
Types::Tabment max2_t(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment min2_t(const Types::Tabment& a, const Types::Tabment& b);

// ------------------------------------------------------ typed aggregates
//
// Each aggregates only what the name selects: the values of that base type
// (for the maximum and minimum every value when the name is "ZAHL" or
// "PZAHL") and the whole contents of every tag of that name. The result has
// one outer tag of the name removed.

Types::Tabment sum3_t(const Types::Tabment& t, const std::string& name);
Types::Tabment prod3_t(const Types::Tabment& t, const std::string& name);
Types::Tabment max3_t(const Types::Tabment& t, const std::string& name);
Types::Tabment min3_t(const Types::Tabment& t, const std::string& name);
// The pairwise steps of the four typed folds (accumulator first).
Types::Tabment plus3_t(const Types::Tabment& a, const Types::Tabment& b, const std::string& name);
Types::Tabment mult3_t(const Types::Tabment& a, const Types::Tabment& b, const std::string& name);
Types::Tabment maxi3_t(const Types::Tabment& a, const Types::Tabment& b, const std::string& name);
Types::Tabment mini3_t(const Types::Tabment& a, const Types::Tabment& b, const std::string& name);

// ----------------------------------------------------------------- counts
//
// Each gives Empty_t for Empty_t, otherwise a ZAHL.

// The number of values at any depth (a bag counts every occurrence).
Types::Tabment valuecnt_t(const Types::Tabment& t);
// The size of the outermost level: the code points of a value's text, the
// components of a tuple, the elements of a collection.
Types::Tabment cnt_t(const Types::Tabment& t);
// 1 for every other Tabment.
Types::Tabment cnt1_t(const Types::Tabment& t);
// The number of numeric values (strokes included), summed by sum_t; a part
// that is Empty_t makes it Empty_t. Every element of a collection counts,
// also where elements of a set have equal counts.
Types::Tabment cnt2_t(const Types::Tabment& t);
// The number of values of the base type name, or of tags of that name (each
// counts once, its contents are not looked into).
Types::Tabment cnt3_t(const Types::Tabment& t, const std::string& name);

}  // namespace Tab_oper
