// Matrices of numbers (arrays of rows) as text, for the diagnostic output
// of the JPEG decoder. Rows are walked in order, the elements of a row in
// order; no text ever becomes part of a Tabment or an answer.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace Str_of_xxx {

template <class T>
using matrix = std::vector<std::vector<T>>;

// Per row: a tab, every element as "%3i " ("%3.2f " for floats), a line feed.
std::string string_of_iaa(const matrix<int>& m);
std::string string_of_faa(const matrix<double>& m);
// Per row: a tab, every triple as "%3i %3i %3i" with nothing between the
// triples, a line feed.
std::string string_of_iiiaa(const matrix<std::array<int, 3>>& m);
// "[", per row "[" and every triple as "%5f %5f %5f" and "]", then "]".
std::string string_of_fffaa(const matrix<std::array<double, 3>>& m);

}  // namespace Str_of_xxx
