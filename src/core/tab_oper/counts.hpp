// The width of a scheme in value columns, and the splitting of lists at a
// position, as the vector forms of the arithmetic operators need them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// Value columns of a scheme: a base type counts 1, a colour name ("RGB...")
// 3, a tag name the count of its rule in d (0 without one); MIXE 1, MIX 0;
// collections their elements, tuples the sum of their members. An
// alternate is written on standard output and fails with Fehler
// " colanz nicht definiert"; a rule that leads back to its own name fails
// with Fehler "colanz: rekursive Regel <name>".
int64_t col_anz(const Types::scheme& s, const Types::dtd& d);
// Number of leaf names of the scheme of t once the rules of d that hold only
// base types are put in place of their names.
int64_t col_no_t(const Types::Tabment& t, const Types::dtd& d);
// col_no_t under the dtd of t itself.
int64_t col_nb_t(const Types::Tabment& t);

// The first n elements of l (all of it when shorter, none for n <= 0).
template <class T>
std::vector<T> firsts(const std::vector<T>& l, int64_t n) {
  const auto k = static_cast<std::size_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(l.size())));
  return std::vector<T>(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(k));
}
// The elements of l after the first n (all of l for n <= 0); firsts then
// lasts at the same n give l again.
template <class T>
std::vector<T> lasts(const std::vector<T>& l, int64_t n) {
  const auto k = static_cast<std::size_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(l.size())));
  return std::vector<T>(l.begin() + static_cast<std::ptrdiff_t>(k), l.end());
}

// Whether t is a number or a non-empty tuple of such at any depth; Empty_t
// counts as one. Collections, alternates and tags are not. A value that is
// no integer or float fails with Fehler "no numbertype1".
bool is_elem0(const Types::Tabment& t);
// As is_elem0, looking through tags; Fehler "no numbertype2".
bool is_elem(const Types::Tabment& t);

}  // namespace Tab_oper
