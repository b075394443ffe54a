// Conditional choice, repetition and conversion operators; arithmetic
// number sequences; the segment head and rest of a record, the deepest
// level of a hierarchy and the emptiness test.
#pragma once

#include <cstdint>
#include <string>

#include "core/types/types.hpp"

namespace Tab_oper {

// The largest number of elements a generator makes (number sequences,
// repetitions, name ranges, tallies, sequence lists and permutations, random
// lists, routes); a longer result fails with Fehler instead of taking the
// server's memory. The setting VELK_MAX_GENERATED (a positive integer) in
// the environment changes it; it is read once, on first use.
inline constexpr int64_t default_max_generated = 10'000'000;
int64_t max_generated();
// The limit a setting text gives: the default for none, and for a text that
// is no positive integer.
int64_t generated_limit_of(const char* setting);

// Fehler naming the generator when n elements exceed max_generated(). The
// count is taken wide, so that a caller can pass a count it has not yet
// bounded.
void check_generated(__int128 n, const char* generator);

// ------------------------------------------------ choice and repetition

// The condition (first of the pair) with every boolean replaced: true by a,
// false by the second of the pair. Fehler "if_t nicht definiert" for a pair
// that is no tuple of two; a value that is no boolean is written on
// standard output, then Fehler "keine Bedingung".
Types::Tabment if_t(const Types::Tabment& a, const Types::Tabment& pair);
// A List holding a k times, k the integer n (or one tag around it); Empty_t
// for an Empty_t count. Fehler "*l nicht definiert" for another count unless
// a is Empty_t; Invalid_argument "Array.make" for a negative count.
Types::Tabment mal_t(const Types::Tabment& a, const Types::Tabment& n);
// Any collections take the element scheme FLUSS, S1 collections give their
// element (or Empty_t); normalised.
Types::Tabment toany_t(const Types::Tabment& t);
// The text window and the text between delimiters, the two operands in a
// pair. Fehler "subtext_t nicht definiert" / "subtext2_t nicht definiert"
// for a pair that is no tuple of two.
Types::Tabment subtext_t(const Types::Tabment& t, const Types::Tabment& pair);
Types::Tabment subtext2_t(const Types::Tabment& t, const Types::Tabment& pair);
// Always Fehler "fill_polygon not implemented".
Types::Tabment fill_polygon_t(const Types::Tabment& t);

// ------------------------------------------------------ number sequences

// The numbers from start to end by step (tags around them ignored), a List
// of ZAHL, RATIO or PZAHL. A non-empty name tags every number and names the
// element scheme. Empty_t when an operand is Empty_t and the name is empty.
// A zero step fails unless start and end are equal; a step leading away
// from the end gives the empty list.
Types::Tabment dot3_list_t(const std::string& name, const Types::Tabment& start,
                           const Types::Tabment& end, const Types::Tabment& step);
namespace dot3_list_t_ {
Types::Tabment to_list(const Types::Tabment& start, const Types::Tabment& end,
                       const Types::Tabment& step);
}
// The element type from the schemes of start, end and step; Fehler
// "list_n nicht definiert" for a start that is no number.
std::string list_n(const Types::scheme& s1, const Types::scheme& s2, const Types::scheme& s3);
Types::tabc do_list(const Types::value& a, const Types::value& b, const Types::value& c);
Types::tabc do_list_int(int64_t a, int64_t b, int64_t c);
Types::tabc do_list_ratio(const Types::value& a, const Types::value& b, const Types::value& c);
Types::tabc do_list_float(double a, double b, double c);
// The exact, reduced sum of two ratios; Fehler "plus_ratio_v nicht definiert"
// for other values.
Types::value plus_ratio_v(const Types::value& x, const Types::value& y);

// --------------------------------------------- segments, levels, emptiness

// The leading components of a record before its first true collection
// (normalised); tags stay around the part.
Types::Tabment first_ele_comps_t(const Types::Tabment& t);
// The components from the first true collection on (normalised).
Types::Tabment rest_comps_t(const Types::Tabment& t);
// The collection of the records of the deepest level: the union (as a set)
// of the deepest collections; one collection comes back as it is.
Types::Tabment deepest_t(const Types::Tabment& t);
// BOOL true for an empty collection, false for one with elements, Empty_t
// for anything else.
Types::Tabment isempty_t(const Types::Tabment& t);

}  // namespace Tab_oper
