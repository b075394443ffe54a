// General functions over lists (std::vector, never changed after it is built).
// Most treat a list as a set or a bag; which duplicate survives, the order of
// the result and the equality that decides are part of each function's
// contract, because the results become column orders, names and rows.
//
// Equality: "compare-equal" is generic_compare(a, b) == 0 (NaN equals NaN),
// "structurally equal" is generic_equal(a, b) (NaN equals nothing).
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/util/util_generic.hpp"

namespace Util {

// Raised by the searches when no element satisfies their predicate.
inline constexpr char E_first_that_id[] = "Util.E_first_that";
using E_first_that = Velk::Kind<E_first_that_id>;

// The image type of f on an element of type T.
template <class F, class... T>
using image_t = std::decay_t<std::invoke_result_t<F&, const T&...>>;

template <class T>
bool compare_equal(const T& a, const T& b) {
  return generic_compare(a, b) == 0;
}

// ---- walks ----------------------------------------------------------------

// True when p holds for every element; stops at the first that fails.
template <class P, class T>
bool for_all(P&& p, const std::vector<T>& l) {
  for (const T& x : l) {
    if (!p(x)) return false;
  }
  return true;
}

// True when p holds for some element; stops at the first that holds.
template <class P, class T>
bool exists(P&& p, const std::vector<T>& l) {
  for (const T& x : l) {
    if (p(x)) return true;
  }
  return false;
}

template <class T>
int64_t length_aux(int64_t n, const std::vector<T>& l) {
  return n + static_cast<int64_t>(l.size());
}

// Left fold: f(f(f(a, x1), x2), ...).
template <class F, class A, class T>
A it_list(F&& f, A a, const std::vector<T>& l) {
  for (const T& x : l) a = f(std::move(a), x);
  return a;
}

template <class P, class T>
std::vector<T> filter(P&& p, const std::vector<T>& l) {
  std::vector<T> r;
  for (const T& x : l) {
    if (p(x)) r.push_back(x);
  }
  return r;
}
// filter applied to its predicate alone: a function that takes the list.
template <class P>
auto filter(P p) {
  return [p](const auto& l) { return filter(p, l); };
}

template <class T>
T id(T x) {
  return x;
}

// The images of the elements in list order; f applied first to last.
template <class F, class T>
std::vector<image_t<F, T>> tr_map(F&& f, const std::vector<T>& l) {
  std::vector<image_t<F, T>> r;
  r.reserve(l.size());
  for (const T& x : l) r.push_back(f(x));
  return r;
}

// The same list as tr_map, but f is applied from the last element to the first.
template <class F, class T>
std::vector<image_t<F, T>> tr_map_unorder(F&& f, const std::vector<T>& l) {
  std::vector<image_t<F, T>> r;
  r.reserve(l.size());
  for (std::size_t i = l.size(); i-- > 0;) r.push_back(f(l[i]));
  std::reverse(r.begin(), r.end());
  return r;
}

// The concatenation of the lists f gives for the elements, in list order.
template <class F, class T>
image_t<F, T> map_list(F&& f, const std::vector<T>& l) {
  std::vector<image_t<F, T>> parts;
  parts.reserve(l.size());
  std::size_t total = 0;
  for (const T& x : l) {
    parts.push_back(f(x));
    total += parts.back().size();
  }
  image_t<F, T> r;
  r.reserve(total);
  for (auto& p : parts) {
    for (auto& y : p) r.push_back(std::move(y));
  }
  return r;
}

namespace detail {

// Stable merge sort on an array: short runs by insertion, longer ones halved
// and merged into a buffer. The left element wins whenever cmp is not
// positive, so elements that cmp finds equal keep their order; cmp need not
// be a consistent order, the result is then simply what the merges give.
template <class T, class C>
class Merge_sort {
 public:
  Merge_sort(std::vector<T>& a, C& cmp) : a_(a), cmp_(cmp) {}

  void run() {
    const std::size_t len = a_.size();
    if (len <= cutoff) {
      insertion_sort_to(0, a_, 0, len);
      return;
    }
    const std::size_t l1 = len / 2;
    const std::size_t l2 = len - l1;
    std::vector<T> t(l2, a_[0]);
    sort_to(l1, t, 0, l2);
    sort_to(0, a_, l2, l1);
    merge(l2, l1, t, 0, l2, a_, 0);
  }

 private:
  static constexpr std::size_t cutoff = 5;

  // Merges a_[ofs1, ofs1+len1) and src2[ofs2, ofs2+len2) into dst from dofs.
  void merge(std::size_t ofs1, std::size_t len1, const std::vector<T>& src2, std::size_t ofs2,
             std::size_t len2, std::vector<T>& dst, std::size_t d) {
    const std::size_t end1 = ofs1 + len1;
    const std::size_t end2 = ofs2 + len2;
    std::size_t i1 = ofs1;
    std::size_t i2 = ofs2;
    while (true) {
      if (cmp_(a_[i1], src2[i2]) <= 0) {
        dst[d++] = a_[i1++];
        if (i1 == end1) {
          while (i2 < end2) dst[d++] = src2[i2++];
          return;
        }
      } else {
        dst[d++] = src2[i2++];
        if (i2 == end2) {
          while (i1 < end1) dst[d++] = a_[i1++];
          return;
        }
      }
    }
  }

  // Sorts a_[src, src+len) into dst[dofs, dofs+len) by insertion.
  void insertion_sort_to(std::size_t src, std::vector<T>& dst, std::size_t dofs, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
      T e = a_[src + i];
      std::size_t j = dofs + i;
      while (j > dofs && cmp_(dst[j - 1], e) > 0) {
        dst[j] = dst[j - 1];
        --j;
      }
      dst[j] = std::move(e);
    }
  }

  // Sorts a_[src, src+len) into dst[dofs, dofs+len).
  void sort_to(std::size_t src, std::vector<T>& dst, std::size_t dofs, std::size_t len) {
    if (len <= cutoff) {
      insertion_sort_to(src, dst, dofs, len);
      return;
    }
    const std::size_t l1 = len / 2;
    const std::size_t l2 = len - l1;
    sort_to(src + l1, dst, dofs + l1, l2);
    sort_to(src, a_, src + l2, l1);
    merge(src + l2, l1, dst, dofs + l1, l2, dst, dofs);
  }

  std::vector<T>& a_;
  C& cmp_;
};

// Removes the first element of l structurally equal to x; true if one went.
template <class T>
bool remove_first_struct_equal(const T& x, std::vector<T>& l) {
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (generic_equal(l[i], x)) {
      l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

}  // namespace detail

// The elements sorted ascending by cmp (a three-way int comparator); stable.
template <class C, class T>
std::vector<T> stable_sort(C&& cmp, const std::vector<T>& l) {
  std::vector<T> a(l);
  detail::Merge_sort<T, std::remove_reference_t<C>>(a, cmp).run();
  return a;
}

// The elements of l1 reversed, followed by l2.
template <class T>
std::vector<T> rev_append(const std::vector<T>& l1, const std::vector<T>& l2) {
  std::vector<T> r(l1.rbegin(), l1.rend());
  r.insert(r.end(), l2.begin(), l2.end());
  return r;
}

template <class T>
std::vector<T> rev(const std::vector<T>& l) {
  return std::vector<T>(l.rbegin(), l.rend());
}

// ---- duplicates, sets and bags ----------------------------------------------

// Each run of neighbouring structurally equal elements collapsed to its first.
template <class T>
std::vector<T> dupl_elim(const std::vector<T>& l) {
  if (l.size() < 2) return l;
  std::vector<T> r;
  std::size_t kept = 0;
  r.push_back(l[0]);
  for (std::size_t i = 1; i < l.size(); ++i) {
    if (generic_equal(l[kept], l[i])) continue;
    kept = i;
    r.push_back(l[i]);
  }
  return r;
}

// One element per compare-equal group, the LAST occurrence surviving.
template <class T>
std::vector<T> elim_dup(const std::vector<T>& l) {
  std::vector<T> r;
  for (std::size_t i = 0; i < l.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < l.size() && !later; ++j) later = compare_equal(l[i], l[j]);
    if (!later) r.push_back(l[i]);
  }
  return r;
}

// l without every element structurally equal to x.
template <class T>
std::vector<T> del(const T& x, const std::vector<T>& l) {
  std::vector<T> r;
  for (const T& y : l) {
    if (!generic_equal(y, x)) r.push_back(y);
  }
  return r;
}

// One element per structurally equal group, the FIRST occurrence surviving.
template <class T>
std::vector<T> eli_dup2(const std::vector<T>& l) {
  std::vector<T> r;
  for (const T& x : l) {
    bool seen = false;
    for (const T& y : r) {
      if (generic_equal(x, y)) {
        seen = true;
        break;
      }
    }
    if (!seen) r.push_back(x);
  }
  return r;
}

// True when two elements are compare-equal.
template <class T>
bool contains_dup(const std::vector<T>& l) {
  for (std::size_t i = 0; i < l.size(); ++i) {
    for (std::size_t j = i + 1; j < l.size(); ++j) {
      if (compare_equal(l[i], l[j])) return true;
    }
  }
  return false;
}

// True when every element of l1 is compare-equal to some element of l2.
template <class T>
bool inclu_l(const std::vector<T>& l1, const std::vector<T>& l2) {
  for (const T& x : l1) {
    if (!exists([&x](const T& y) { return compare_equal(x, y); }, l2)) return false;
  }
  return true;
}
template <class T>
bool contains_l(const std::vector<T>& l1, const std::vector<T>& l2) {
  return inclu_l(l1, l2);
}

// True when l1 is a subsequence of l2 under structural equality.
template <class T>
bool inclu2_l(const std::vector<T>& l1, const std::vector<T>& l2) {
  std::size_t j = 0;
  for (const T& x : l1) {
    while (j < l2.size() && !generic_equal(x, l2[j])) ++j;
    if (j == l2.size()) return false;
    ++j;
  }
  return true;
}

// The elements of l1 compare-equal to some element of l2, l1's order and duplicates kept.
template <class T>
std::vector<T> intersect_l(const std::vector<T>& l1, const std::vector<T>& l2) {
  return filter([&l2](const T& x) { return exists([&x](const T& y) { return compare_equal(x, y); }, l2); },
                l1);
}

// Bag difference: each element of l2 cancels the first remaining equal element of l1.
template <class T>
std::vector<T> minus_l(const std::vector<T>& l1, const std::vector<T>& l2) {
  std::vector<T> r(l1);
  for (std::size_t k = l2.size(); k-- > 0;) {
    const T& y = l2[k];
    if (!exists([&y](const T& x) { return compare_equal(x, y); }, l1)) continue;
    detail::remove_first_struct_equal(y, r);
  }
  return r;
}

// Set difference: l1 without every element structurally equal to one of l2.
template <class T>
std::vector<T> minus_dup_l(const std::vector<T>& l1, const std::vector<T>& l2) {
  if (l2.empty()) return l1;
  return filter([&l2](const T& x) { return !exists([&x](const T& y) { return generic_equal(x, y); }, l2); },
                l1);
}

// ---- searches ----------------------------------------------------------------

// The first element for which p holds; E_first_that when there is none.
template <class P, class T>
T first_that(P&& p, const std::vector<T>& l) {
  for (const T& x : l) {
    if (p(x)) return x;
  }
  throw E_first_that();
}

// l with its first element satisfying p replaced by f of it.
template <class F, class P, class T>
std::vector<T> apply_first_that(F&& f, P&& p, const std::vector<T>& l) {
  std::vector<T> r(l);
  for (T& x : r) {
    if (p(x)) {
      x = f(x);
      break;
    }
  }
  return r;
}

// f applied to the first element satisfying p; E_first_that when there is none.
template <class F, class P, class T>
auto apply_first_that2(F&& f, P&& p, const std::vector<T>& l) {
  for (const T& x : l) {
    if (p(x)) return f(x);
  }
  throw E_first_that();
}

// l without its first element satisfying p.
template <class P, class T>
std::vector<T> omit_first_that(P&& p, const std::vector<T>& l) {
  std::vector<T> r;
  r.reserve(l.size());
  bool done = false;
  for (const T& x : l) {
    if (!done && p(x)) {
      done = true;
      continue;
    }
    r.push_back(x);
  }
  return r;
}
template <class P>
auto omit_first_that(P p) {
  return [p](const auto& l) { return omit_first_that(p, l); };
}

}  // namespace Util
