// The remaining arithmetic of two operands and its relatives: element-wise
// comparison, negation and powers, subtraction (with first-minus-the-rest
// and text replacement), multiplication, division, and the integer
// operators (quotient and remainder, remainder, integer quotient, first
// divided by the rest).
//
// Subtraction, multiplication, division and the integer operators run on
// the element-wise frame of add.hpp (arith_step): each operator only names
// its choices there and its own value rule. Comparison and power walk their
// operands themselves, since they treat tags and failures differently.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------ sums of two integer cells

// The value inside plus_t(a, b) (without the tag it keeps) where each
// operand is an integer, alone or under a tag that is no format tag;
// nothing for any other operands. For the computed columns of rows, whose
// new cells take the value alone. (Defined beside plus_t in add.cpp.)
std::optional<Types::Tabment> plus_int_cells(const Types::Tabment& a, const Types::Tabment& b);
// The same sum as a number, for a caller that makes the cell itself: false
// where plus_int_cells gives nothing.
bool plus_int_cells_sum(const Types::Tabment& a, const Types::Tabment& b, Strint::t& sum);

// ------------------------------------------------- element-wise comparison

// A comparison of two Tabments answering a BOOL element or Empty_t, such as
// lt_new or eq_new of compare.hpp.
using relation = std::function<Types::Tabment(const Types::Tabment&, const Types::Tabment&)>;

// The left operand with every value replaced by its comparison with the
// value at the same place of the right operand (or with the right operand
// itself when that is a single value). Values that are not alike (see
// similar_v) stay as they are. The left operand's tags, collection symbols
// and tuple arity stay; the right operand's tags go; tuples pair as far as
// the shorter goes. Empty_t on either side gives Empty_t. Fehler
// "rel_t nicht definiert" for shapes that do not match; Invalid_argument
// "tabc_map2_cont" for two collections of different sizes.
Types::Tabment rel_t(const relation& rel, const Types::Tabment& a, const Types::Tabment& b);

namespace rel_t_ {
// The walk of rel_t.
Types::Tabment hilf(const relation& rel, const Types::Tabment& a, const Types::Tabment& b);
// The scheme of a comparison result: a base type name compared with one of
// its class becomes BOOL, anything else keeps the left scheme; the left
// collection symbol stays. Fehler "rel_s" for MIXE or MIX on the left and
// for pairs of forms that do not match.
Types::scheme rel_s(const Types::scheme& sa, const Types::scheme& sb);
}  // namespace rel_t_

// rel_t with eq_new, lt_new, le_new, gt_new, ge_new and ne_new.
Types::Tabment eq_new2(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment lt_new2(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment le_new2(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment gt_new2(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment ge_new2(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment ne_new2(const Types::Tabment& a, const Types::Tabment& b);

// Whether two values are alike enough to be compared element-wise: both of
// the same coarse class of grob_n (numbers; TEXT, WORT and order numbers;
// BOOL; BAR).
bool similar_v(const Types::value& a, const Types::value& b);
// The same for two base type names given as Inj schemes; Fehler
// " similar_s" when either is no Inj of a base type name.
bool similar_s(const Types::scheme& sa, const Types::scheme& sb);
// Two schemes of the same form whose leaves are alike, a tag name standing
// for the scheme of its rule in d. Collection symbols do not count. Fehler
// "similar_dtd" for forms that differ and for two tag names.
bool similar_dtd(const Types::scheme& sa, const Types::scheme& sb, const Types::dtd& d);

// ------------------------------------------------------ negation and power

// Every BOOL value negated; everything else as it is.
Types::Tabment not_t(const Types::Tabment& t);

// a to the power b, value by value through the shape of a (tuples pair as
// far as the shorter goes; collections pair element by element and keep the
// left scheme). Two integers give the exact power for a non-negative
// exponent and a PZAHL otherwise; other numbers are powers of floats; a
// value that is no number to the power of a ZAHL or PZAHL stays as it is.
// Other pairs write the schemes of both operands on standard output, one a
// line, then Fehler "Potenz (hoch) nicht definiert". An exact power of
// more than a million digits fails before it is computed, with Fehler
// "Potenz (hoch): Ergebnis zu gross (mehr als 1000000 Ziffern)"; so does an
// exact product (integers, ratios) with "Multiplikation: ..." instead.
Types::Tabment be_t(const Types::Tabment& a, const Types::Tabment& b);

// x to the power n in machine integers (n >= 0); Fehler when n is negative
// or the power lies outside the machine integer range.
int64_t pot(int64_t x, int64_t n);

// ------------------------------------------------------------- subtraction

// a - b through the element-wise frame, not normalised. Numbers of two
// kinds meet in the finer kind; texts lose every occurrence of the other
// text; tallies lose strokes. Fehler "Subtraktion (-) nicht definiert" for
// shapes that do not match.
Types::Tabment minus_t(const Types::Tabment& a, const Types::Tabment& b);
// The difference of two single values; the left one for pairs without a
// difference. Fehler " minus_el_tab nicht def. " unless both are values.
Types::Tabment minus_el_tab_t(const Types::Tabment& a, const Types::Tabment& b);

// The first number of t minus all the others: floats when t holds a float,
// else ratios when it holds a ratio, else integers. Strokes count 1, other
// values nothing.
Types::Tabment minusminus_t(const Types::Tabment& t);
// The first ratio minus the sum of the others; RATIO 0/1 for none.
Types::Tabment minusminusratio(const std::vector<Types::Tabment>& l);
// The first single value of t; a collection gives its first element whole.
Types::Tabment first_el_tab(const Types::Tabment& t);

// Text replacement: b is the pair (searched text, replacement); every text
// or word of a gets every occurrence replaced. Fehler "-+ nicht definiert"
// unless b is a pair.
Types::Tabment minusplus_t(const Types::Tabment& a, const Types::Tabment& b);
// The replacement of b by c in every value of a. Fehler "minusplus_t" when
// b or c is a structure at a value of a.
Types::Tabment minusplus_t_def1(const Types::Tabment& a, const Types::Tabment& b,
                                const Types::Tabment& c);

// ---------------------------------------------------------- multiplication

// a * b through the element-wise frame, normalised; a structure times an
// element tuple lays the tuple's columns over the structure's value columns.
// Fehler "Multiplikation (*) nicht definiert " for shapes that do not match.
Types::Tabment mult_t(const Types::Tabment& a, const Types::Tabment& b);

namespace mult_t_ {
// The multiplication step that mult_t normalises.
Types::Tabment mul_t(const Types::Tabment& a, const Types::Tabment& b);
// The vector extension: b, an element tuple, laid column by column over a.
Types::Tabment vec_mult1(const Types::Tabment& a, const Types::Tabment& b);
}  // namespace mult_t_

// The product of two single values; the left one for pairs without a
// product. Empty_t for an empty b; Fehler " mult_el_tab_t nicht def. " for
// any other operand that is no value.
Types::Tabment mult_el_tab_t(const Types::Tabment& a, const Types::Tabment& b);

// ---------------------------------------------------------------- division

// a / b through the element-wise frame, not normalised. A zero divisor gives
// Empty_t in its place; integers divide into floats, ratios exactly. Fehler
// "Division : nicht definiert" for shapes that do not match.
Types::Tabment div_t(const Types::Tabment& a, const Types::Tabment& b);
// The quotient of a ratio by a float, exactly; the left value for every
// other pair. Fehler " div_el_tab nicht def. " unless both are values.
Types::Tabment div_el_tab_t(const Types::Tabment& a, const Types::Tabment& b);

// -------------------------------------------------------- integer division

// Quotient and remainder of two integers as a pair, normalised (so pairs
// are spliced into an enclosing tuple). A zero divisor gives Empty_t.
Types::Tabment divrest_t(const Types::Tabment& a, const Types::Tabment& b);
// The scheme of divrest_t of values of scheme s by a value of scheme s2:
// integers (also tag names whose rule in d is ZAHL) become pairs of ZAHL.
// Fehler ":rest_s nicht definiert" for schemes without such a place.
Types::scheme divrest_s(const Types::scheme& s, const Types::scheme& s2, const Types::dtd& d);
// The remainder (sign of the dividend); a zero divisor gives Empty_t.
Types::Tabment mod_t(const Types::Tabment& a, const Types::Tabment& b);
// The integer quotient, truncated toward zero; floats, ratios and strokes
// are made integers first. A zero divisor fails as Strint::div does.
Types::Tabment div_big_int_t(const Types::Tabment& a, const Types::Tabment& b);

// The first number of t divided by all the others: in floats when the first
// single value holds a float, exactly in ratios otherwise.
Types::Tabment divdiv_t(const Types::Tabment& t);

// Whether the scheme holds a collection that is not optional.
bool proper_coll_s(const Types::scheme& s);
// Whether t holds a collection other than an optional one of one element.
bool proper_coll_t(const Types::Tabment& t);

}  // namespace Tab_oper
