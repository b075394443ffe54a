// Rounding of numbers by their decimal text, and the processing of number
// format tags for the text-table writer: values turned into typed texts
// under the format of the nearest enclosing format tag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/types.hpp"

namespace Value_util {

// ----------------------------------------------------------------- rounding

// x rounded to n decimal places (negative n: to a multiple of 10^-n), half
// away from zero, decided by the first dropped digit of x's twelve-digit
// text. Values that are not finite come back unchanged.
double round_fi(double x, int64_t n);
// round_fi with a count of any size (Failure "int_of_string" when it does
// not fit a machine integer).
double round_fbi(double x, const Strint::t& n);
// a rounded to a multiple of 10^-k (k < 0), half away from zero; a k of 0 or
// more leaves a as it is.
Strint::t round_bibi(const Strint::t& a, const Strint::t& k);

// ------------------------------------------------------------- format tags

// Every value as Tag0 (its base type name, El_tab (String_v text)), the text
// written under the format of the outermost enclosing format tag (or the
// default format); the format tags themselves go. Collections come out as
// plain element lists of the same count.
Types::Tabment process_ftags_t(const Types::Tabment& t);
// The same below the format tag `tag`: inner format tags are dropped, and
// sets and bags are rebuilt under their own symbol (so a set may shrink when
// two values write the same text).
Types::Tabment process_ftag_t(const std::string& tag, const Types::Tabment& t);
// t without its format tags.
Types::Tabment omit_ftags_t(const Types::Tabment& t);
// A compact one-line text of t for trace lines: [1;2;], {…}, <TAG>(…).
std::string ppflat(const Types::Tabment& t);
// The texts of the elements, each followed by ";".
std::string ppflat_tup(const std::vector<Types::Tabment>& l);

}  // namespace Value_util
