// Sign, ratio and mathematical functions over the numbers of a Tabment, and
// the display operators that wrap numbers in number-format tags.
//
// Numbers are ZAHL, PZAHL, RATIO and BAR (read as 1 by the float functions);
// other atoms pass unchanged. A float reading of a ZAHL goes through the
// machine integer and fails beyond its range.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

Types::Tabment abs_t(const Types::Tabment& t);
Types::Tabment uminus_t(const Types::Tabment& t);
// The reduced RATIO a/b of two ZAHL atoms (tags looked through); Empty_t
// when either is Empty_t; Fehler "rat nicht definiert" otherwise.
Types::Tabment rat_t(const Types::Tabment& a, const Types::Tabment& b);
// Every number replaced by the tuple of its integer part and fraction.
Types::Tabment zahlratio_t(const Types::Tabment& t);

Types::Tabment sin_t(const Types::Tabment& t);
using float_fun = std::function<double(double)>;
// f on the float reading of every number; numeric element schemes become
// PZAHL. float_fun2 gives Empty_t for negative numbers.
Types::Tabment float_fun1(const float_fun& f, const Types::Tabment& t);
Types::Tabment float_fun2(const float_fun& f, const Types::Tabment& t);
Types::Tabment cos_t(const Types::Tabment& t);
Types::Tabment tan_t(const Types::Tabment& t);
Types::Tabment exp_t(const Types::Tabment& t);
Types::Tabment arctan_t(const Types::Tabment& t);
// Whether t, through any number of tags, is a negative (or zero) number.
bool is_neg(const Types::Tabment& t);
bool is_neg_or_null(const Types::Tabment& t);
Types::Tabment ln_t(const Types::Tabment& t);
// ln a divided by ln b.
Types::Tabment log_t(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment sqrt_t(const Types::Tabment& t);

// Numbers rounded to p places inside "_ROUND<p>" tags.
Types::Tabment round_t(const Types::Tabment& t, const Types::Tabment& p);
// t inside "_NORM10M" and "_MANT<d>" tags.
Types::Tabment mant_t(const Types::Tabment& t, const Types::Tabment& d);
// Numbers inside "_APO3", long ones also in the mantissa tags.
Types::Tabment standard_t(const Types::Tabment& t);

// The scheme with every PZAHL replaced by WORT.
Types::scheme pzahl2wort_s(const Types::scheme& s);

// All suffixes of l, l first, the empty list last.
template <class T>
std::vector<std::vector<T>> hoch_set(const std::vector<T>& l) {
  std::vector<std::vector<T>> out;
  out.reserve(l.size() + 1);
  for (std::size_t i = 0; i <= l.size(); ++i) out.emplace_back(l.begin() + static_cast<std::ptrdiff_t>(i), l.end());
  return out;
}

}  // namespace Tab_oper
