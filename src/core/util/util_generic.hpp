// Generic structural comparison and equality for the standard element types
// of Util's list functions (texts, integers, floats, booleans, lists, pairs).
//
// Two tests exist and differ only on floating-point NaN:
//   generic_compare(a, b): three-way (-1, 0, 1); NaN equals NaN and sorts
//                          before every other float.
//   generic_equal(a, b):   structural equality; NaN equals nothing.
// The list functions call both unqualified, so the model's own types supply
// their overloads in their namespace and are found by argument lookup.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Util {

// Declarations first, so that lists of pairs and pairs of lists see each other.
inline int generic_compare(const std::string& a, const std::string& b);
inline bool generic_equal(const std::string& a, const std::string& b);
template <std::integral T>
int generic_compare(T a, T b);
template <std::integral T>
bool generic_equal(T a, T b);
inline int generic_compare(double a, double b);
inline bool generic_equal(double a, double b);
template <class T>
int generic_compare(const std::vector<T>& a, const std::vector<T>& b);
template <class T>
bool generic_equal(const std::vector<T>& a, const std::vector<T>& b);
template <class A, class B>
int generic_compare(const std::pair<A, B>& a, const std::pair<A, B>& b);
template <class A, class B>
bool generic_equal(const std::pair<A, B>& a, const std::pair<A, B>& b);

// Texts compare byte by byte as unsigned bytes; a prefix sorts first.
inline int generic_compare(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return (c > 0) - (c < 0);
}
inline bool generic_equal(const std::string& a, const std::string& b) { return a == b; }

template <std::integral T>
int generic_compare(T a, T b) {
  return (a > b) - (a < b);
}
template <std::integral T>
bool generic_equal(T a, T b) {
  return a == b;
}

// NaN is equal to itself and smaller than any other float; -0.0 equals 0.0.
inline int generic_compare(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == b) return 0;
  const bool na = std::isnan(a);
  const bool nb = std::isnan(b);
  if (na && nb) return 0;
  return na ? -1 : 1;
}
inline bool generic_equal(double a, double b) { return a == b; }

// Lists compare element by element; a shorter list that is a prefix sorts first.
template <class T>
int generic_compare(const std::vector<T>& a, const std::vector<T>& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int c = generic_compare(a[i], b[i]);
    if (c != 0) return c;
  }
  return (a.size() > b.size()) - (a.size() < b.size());
}
template <class T>
bool generic_equal(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!generic_equal(a[i], b[i])) return false;
  }
  return true;
}

template <class A, class B>
int generic_compare(const std::pair<A, B>& a, const std::pair<A, B>& b) {
  const int c = generic_compare(a.first, b.first);
  return c != 0 ? c : generic_compare(a.second, b.second);
}
template <class A, class B>
bool generic_equal(const std::pair<A, B>& a, const std::pair<A, B>& b) {
  return generic_equal(a.first, b.first) && generic_equal(a.second, b.second);
}

// Strict ordering by generic_compare, for ordered containers of any element type.
struct Generic_less {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return generic_compare(a, b) < 0;
  }
};

}  // namespace Util
