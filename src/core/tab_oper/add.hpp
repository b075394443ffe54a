// Addition: the sum of two single values, the sum and product aggregates
// with their pairwise steps, and the addition operator, which carries the
// sum through tuples, collections, alternates and tags.
//
// The element-wise frame of the addition operator is shared by the other
// operators of two operands (subtraction, multiplication, division and the
// integer operators): each describes its choices in an arith_frame and runs
// arith_step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------ sums of single values

// The sum of two single values; the left operand decides, so the sum is
// not symmetric (ZAHL 3 + TEXT 'x' is ZAHL 3, TEXT 'x' + ZAHL 3 is TEXT
// 'x'). Two ratios with a zero denominator give Empty_t. Fehler
// " plus_el_tab nicht def. " unless both are El_tab.
Types::Tabment plus_el_tab_t(const Types::Tabment& a, const Types::Tabment& b);

// ------------------------------------------------------------- aggregates
//
// sum_t folds plus2_t over the parts of t from ZAHL 0, prod_t folds mul2_t
// from ZAHL 1; collection elements in list order, tree contents ascending;
// tags and alternates are transparent. A BAR, BOOL or text-like value met
// inside the fold adds nothing (it multiplies by 1).

Types::Tabment sum_t(const Types::Tabment& t);
// Empty_t on either side gives Empty_t; two values are added by
// plus_el_tab_t; anything else adds the sums of both sides.
Types::Tabment plus2_t(const Types::Tabment& a, const Types::Tabment& b);

Types::Tabment prod_t(const Types::Tabment& t);
// The product of two numbers, or of the products of both sides.
Types::Tabment mul2_t(const Types::Tabment& a, const Types::Tabment& b);

// a minus b and a divided by b, for numbers, or for the sums (products) of
// both sides. Ratios are computed exactly; a zero denominator gives Empty_t.
Types::Tabment minus2_t(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment div2_t(const Types::Tabment& a, const Types::Tabment& b);

// ------------------------------------------------- the element-wise frame

// The choices in which the operators of two operands differ. A hook that is
// left empty means the frame's default for that choice: the left scheme
// stays as it is, the left tag stays, there is no vector extension.
struct arith_frame {
  // Message of the Fehler for shapes that do not match.
  std::string undefined;
  // A zero divisor (ZAHL 0, PZAHL 0.0, also under tags) gives Empty_t.
  bool zero_divisor = false;
  // Tuples against tuples: of equal length without an Empty_t component
  // (strict), or as far as the shorter one goes.
  bool strict_tuples = true;
  // The operator's own rules, tried before the shapes are matched. nullopt
  // lets the frame go on.
  std::function<std::optional<Types::Tabment>(const arith_frame&, const Types::Tabment& a,
                                              const Types::Tabment& b, int depth)>
      own;
  // Two single values.
  std::function<Types::Tabment(const Types::Tabment& a, const Types::Tabment& b)> value_rule;
  // Element scheme of a collection combined with a single value b.
  std::function<Types::scheme(const Types::scheme& s, const Types::Tabment& b)> coll_value_scheme;
  // Element schemes of two collections combined.
  std::function<Types::scheme(const Types::scheme& sa, const Types::scheme& sb)> coll_pair_scheme;
  // Each alternative scheme combined with a single value b.
  std::function<Types::scheme(const Types::scheme& s, const Types::Tabment& b)> alt_value_scheme;
  // Alternative schemes of two alternates combined, first with first.
  std::function<Types::scheme(const Types::scheme& sa, const Types::scheme& sb)> alt_pair_scheme;
  // A tag of the left operand that the result does not keep.
  std::function<bool(const std::string& name)> drops_left_tag;
  // The vector extension, reached for shapes that do not match when b is an
  // element tuple.
  std::function<Types::Tabment(const Types::Tabment& a, const Types::Tabment& b, int depth)> vector;
};

// One step of an operator of the frame on a and b; depth counts the levels
// already descended (Stack_overflow past Types::max_depth).
Types::Tabment arith_step(const arith_frame& f, const Types::Tabment& a, const Types::Tabment& b,
                          int depth = 0);

// arith_step (f, a, b) where a and b are single numbers (integers, floats or
// ratios), each alone or under one tag: the value rule applied to the two
// values at once, with the zero divisor and the left tag as the frame
// treats them. Nothing for any other operands. The operator's own rules
// must give nothing for two such numbers (those of the frame's operators
// are about strokes, tallies and texts).
std::optional<Types::Tabment> arith_numbers(const arith_frame& f, const Types::Tabment& a,
                                            const Types::Tabment& b);
// What arith_numbers (f, a, b) gives without the one tag it may come under
// (the value of a new cell): the value rule's result alone. Nothing where
// arith_numbers gives nothing.
std::optional<Types::Tabment> arith_numbers_value(const arith_frame& f, const Types::Tabment& a,
                                                  const Types::Tabment& b);
// The frames of the operators of two operands that take arith_numbers: the
// ones their functions (plus_t, minus_t, mult_t, div_t, mod_t, div_big_int_t)
// run on.
enum class arith_op : uint8_t { Plus, Minus, Mult, Div, Mod, Div_big_int };
const arith_frame& frame_of(arith_op op);
// norm_t (t) for what arith_numbers gives: a value, Empty_t or either under
// one tag come back as they are, anything else is normalised.
Types::Tabment norm_numbers(Types::Tabment t);

// --------------------------------------------------------------- addition

// a + b through the frame, normalised. Values add as plus_el_tab_t, strokes
// as tallies; a collection plus a value adds the value to every element;
// two collections, tuples or alternates of the same shape add part by part;
// a structure plus an element tuple lays the tuple's columns over the
// structure's value columns.
Types::Tabment plus_t(const Types::Tabment& a, const Types::Tabment& b);

namespace plus_t_ {
// The frame of addition (frame_of (arith_op::Plus)).
const arith_frame& frame();
// The addition step that plus_t normalises.
Types::Tabment plus_t(const Types::Tabment& a, const Types::Tabment& b);
// The vector extension: b, an element tuple, laid column by column over a.
Types::Tabment vec_plus1(const Types::Tabment& a, const Types::Tabment& b);
}  // namespace plus_t_

}  // namespace Tab_oper
