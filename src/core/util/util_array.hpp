// Searches over arrays, lists built from a count or cut at a position, walks
// over two or three lists in step, tables with shadowed bindings, optional
// values and a few single-purpose helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/util/util_generic.hpp"
#include "core/util/util_list.hpp"

namespace Util {

// Set once at start by init(): the environment holds VELK_DEBUG / VELK_DEBUG_SILENT.
extern bool debug_verbose;
extern bool debug_silent;
extern bool debug;

// ---- arrays (std::vector, only read) ------------------------------------------

template <class P, class T>
bool array_for_all(P&& p, const std::vector<T>& a) {
  return for_all(p, a);
}
template <class P, class T>
bool array_exists(P&& p, const std::vector<T>& a) {
  return exists(p, a);
}
// Index of the first element satisfying p; Not_found when there is none.
template <class P, class T>
int64_t array_findi(P&& p, const std::vector<T>& a) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (p(a[i])) return static_cast<int64_t>(i);
  }
  throw Velk::Not_found();
}
// True when some element is structurally equal to x.
template <class T>
bool array_mem(const T& x, const std::vector<T>& a) {
  for (const T& y : a) {
    if (generic_equal(y, x)) return true;
  }
  return false;
}

// ---- building and cutting lists -------------------------------------------------

// n copies of x; the count must not be negative.
template <class T>
std::vector<T> list_create(int64_t n, const T& x) {
  if (n < 0) throw Velk::Invalid_argument("Util.list_create");
  return std::vector<T>(static_cast<std::size_t>(n), x);
}
template <class T>
std::vector<T> make_l(const T& x, int64_t n) {
  if (n < 0) throw Velk::Invalid_argument("Util.make_l");
  return std::vector<T>(static_cast<std::size_t>(n), x);
}

// The first pos elements of l, then sub, then the rest; l then sub when pos is
// negative or not below the length of l.
template <class T>
std::vector<T> add_sublist_to_list_at_pos(const std::vector<T>& sub, const std::vector<T>& l,
                                          int64_t pos) {
  const bool inside = pos >= 0 && static_cast<std::size_t>(pos) < l.size();
  const std::size_t at = inside ? static_cast<std::size_t>(pos) : l.size();
  std::vector<T> r(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(at));
  r.insert(r.end(), sub.begin(), sub.end());
  r.insert(r.end(), l.begin() + static_cast<std::ptrdiff_t>(at), l.end());
  return r;
}

// (first n elements, rest); (l, empty) when n is negative or not below the length.
template <class T>
std::pair<std::vector<T>, std::vector<T>> split_l(const std::vector<T>& l, int64_t n) {
  const bool inside = n >= 0 && static_cast<std::size_t>(n) < l.size();
  const std::size_t at = inside ? static_cast<std::size_t>(n) : l.size();
  return {std::vector<T>(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(at)),
          std::vector<T>(l.begin() + static_cast<std::ptrdiff_t>(at), l.end())};
}

// Every pair of positions i < j, ordered by i, then j.
template <class T>
std::vector<std::pair<T, T>> pairs(const std::vector<T>& l) {
  std::vector<std::pair<T, T>> r;
  for (std::size_t i = 0; i < l.size(); ++i) {
    for (std::size_t j = i + 1; j < l.size(); ++j) r.emplace_back(l[i], l[j]);
  }
  return r;
}

namespace detail {

// The positions of l ordered by generic_compare, equal elements by position.
template <class T>
std::vector<std::size_t> sorted_positions(const std::vector<T>& l) {
  std::vector<std::size_t> idx(l.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  auto cmp = [&l](std::size_t a, std::size_t b) { return generic_compare(l[a], l[b]); };
  return stable_sort(cmp, idx);
}

// True when l2 (ordered through order) holds an element compare-equal to x.
template <class T>
bool sorted_contains(const std::vector<T>& l2, const std::vector<std::size_t>& order, const T& x) {
  std::size_t lo = 0;
  std::size_t hi = order.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int c = generic_compare(l2[order[mid]], x);
    if (c == 0) return true;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return false;
}

}  // namespace detail

// One element per compare-equal group, the first occurrence surviving, in
// input order; O(n log n) through an ordering of the positions.
template <class T>
std::vector<T> unique(const std::vector<T>& l) {
  const std::vector<std::size_t> order = detail::sorted_positions(l);
  std::vector<bool> keep(l.size(), false);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const bool first_of_group = k == 0 || generic_compare(l[order[k - 1]], l[order[k]]) != 0;
    if (first_of_group) keep[order[k]] = true;
  }
  std::vector<T> r;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (keep[i]) r.push_back(l[i]);
  }
  return r;
}

// The elements of l1 compare-equal to some element of l2 (intersect_l), in
// O((n + m) log m).
template <class T>
std::vector<T> list_mems(const std::vector<T>& l1, const std::vector<T>& l2) {
  const std::vector<std::size_t> order = detail::sorted_positions(l2);
  return filter([&](const T& x) { return detail::sorted_contains(l2, order, x); }, l1);
}

// ---- walking lists in step --------------------------------------------------------

namespace detail {
// The warning line, on the console through Trace.
void warn_unequal_line(const char* text);
inline void warn_unequal(const char* text) {
  if (debug_verbose) warn_unequal_line(text);
}
}  // namespace detail

// f on the pairs of l1 and l2 in step; f applied from the last pair to the
// first; lists of unequal length give nothing (a warning in verbose debug mode).
template <class F, class A, class B>
std::vector<image_t<F, A, B>> locmap2(F&& f, const std::vector<A>& l1, const std::vector<B>& l2) {
  if (l1.size() != l2.size()) {
    // Mapping from the back meets the end of the shorter list first: the
    // common positions are mapped only after the warning.
    detail::warn_unequal("{locmap2}WARNING: unequal list length. Any-collection?");
  }
  const std::size_t n = l1.size() < l2.size() ? l1.size() : l2.size();
  std::vector<image_t<F, A, B>> r;
  r.reserve(n);
  for (std::size_t i = n; i-- > 0;) r.push_back(f(l1[i], l2[i]));
  std::reverse(r.begin(), r.end());
  return r;
}

template <class F, class A, class B, class C>
std::vector<image_t<F, A, B, C>> locmap3(F&& f, const std::vector<A>& l1, const std::vector<B>& l2,
                                         const std::vector<C>& l3) {
  if (l1.size() != l2.size() || l2.size() != l3.size()) {
    detail::warn_unequal("{locmap3}WARNING: unequal list length. Any-collection?");
  }
  std::size_t n = l1.size() < l2.size() ? l1.size() : l2.size();
  if (l3.size() < n) n = l3.size();
  std::vector<image_t<F, A, B, C>> r;
  r.reserve(n);
  for (std::size_t i = n; i-- > 0;) r.push_back(f(l1[i], l2[i], l3[i]));
  std::reverse(r.begin(), r.end());
  return r;
}

// True as soon as f holds for a pair in the same position, tested first to last.
template <class F, class A, class B>
bool list_exist2(F&& f, const std::vector<A>& l1, const std::vector<B>& l2) {
  const std::size_t n = l1.size() < l2.size() ? l1.size() : l2.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (f(l1[i], l2[i])) return true;
  }
  if (l1.size() != l2.size()) detail::warn_unequal("WARNING: unequal list length. Any-collection?");
  return false;
}

// The element of l1 of the first pair for which f holds; Not_found otherwise.
template <class F, class A, class B>
A list_find2_first(F&& f, const std::vector<A>& l1, const std::vector<B>& l2) {
  const std::size_t n = l1.size() < l2.size() ? l1.size() : l2.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (f(l1[i], l2[i])) return l1[i];
  }
  throw Velk::Not_found();
}

// ---- iterating ----------------------------------------------------------------------

// f on every element but the last, then g on the last.
template <class F, class G, class T>
void list_iter_special_last(F&& f, G&& g, const std::vector<T>& l) {
  if (l.empty()) return;
  for (std::size_t i = 0; i + 1 < l.size(); ++i) f(l[i]);
  g(l.back());
}

template <class F, class T>
void list_iter_i(F&& f, const std::vector<T>& l) {
  for (std::size_t i = 0; i < l.size(); ++i) f(static_cast<int64_t>(i), l[i]);
}

// f applied n times in a row starting from x; x itself for n <= 0.
template <class F, class T>
T do_n_times(F&& f, T x, int64_t n) {
  for (int64_t i = 0; i < n; ++i) x = f(std::move(x));
  return x;
}

// ---- tables with shadowed bindings ---------------------------------------------------

// A mutable table from keys to values. Adding a binding hides the older
// bindings of the key without removing them; a lookup finds the newest one and
// a traversal visits every binding. Keys are compared by generic_compare.
template <class K, class V>
class Hashtbl {
 public:
  Hashtbl() = default;
  explicit Hashtbl(std::size_t /*initial_size*/) {}

  void add(const K& k, V v) { map_[k].push_back(std::move(v)); }
  bool mem(const K& k) const { return map_.find(k) != map_.end(); }
  // The newest binding of k; Not_found when k is unbound.
  const V& find(const K& k) const {
    const auto it = map_.find(k);
    if (it == map_.end()) throw Velk::Not_found();
    return it->second.back();
  }
  const V* find_opt(const K& k) const {
    const auto it = map_.find(k);
    return it == map_.end() ? nullptr : &it->second.back();
  }
  // Every binding (hidden ones included) as f(key, value); a key's newest binding first.
  template <class F>
  void iter(F&& f) const {
    for (const auto& [k, vs] : map_) {
      for (std::size_t i = vs.size(); i-- > 0;) f(k, vs[i]);
    }
  }
  // The number of bindings, hidden ones included.
  std::size_t length() const {
    std::size_t n = 0;
    for (const auto& kv : map_) n += kv.second.size();
    return n;
  }

 private:
  std::map<K, std::vector<V>, Generic_less> map_;
};

// True when p holds for every bound value, hidden bindings included.
template <class P, class K, class V>
bool hashtbl_value_for_all(P&& p, const Hashtbl<K, V>& t) {
  try {
    t.iter([&p](const K&, const V& v) {
      if (!p(v)) throw E_first_that();
    });
  } catch (const E_first_that&) {
    return false;
  }
  return true;
}

// The keys of all bindings, a key once per binding, in reverse traversal order.
template <class K, class V>
std::vector<K> htl_get_keys(const Hashtbl<K, V>& t) {
  std::vector<K> r;
  t.iter([&r](const K& k, const V&) { r.push_back(k); });
  return rev(r);
}

// Binds k to v only when k is unbound.
template <class K, class V>
void htl_add_cond(Hashtbl<K, V>& t, const K& k, V v) {
  if (!t.mem(k)) t.add(k, std::move(v));
}

// Adds a binding of k to its current list with v in front (or to [v]).
template <class K, class X>
void htl_list_add(Hashtbl<K, std::vector<X>>& t, const K& k, X v) {
  std::vector<X> l{std::move(v)};
  if (const auto* old = t.find_opt(k)) l.insert(l.end(), old->begin(), old->end());
  t.add(k, std::move(l));
}

// ---- optional values and clean-up ---------------------------------------------------

template <class T>
T option_get(const std::optional<T>& o) {
  if (!o) throw Velk::Not_found();
  return *o;
}

template <class F, class T>
void map_some(F&& f, const std::optional<T>& o) {
  if (o) (void)f(*o);
}

// f(x), then always finally(y); f's failure is raised again after the clean-up.
template <class F, class X, class Fin, class Y>
auto try_finalize(F&& f, X&& x, Fin&& finally, Y&& y) {
  using R = decltype(f(std::forward<X>(x)));
  if constexpr (std::is_void_v<R>) {
    try {
      f(std::forward<X>(x));
    } catch (...) {
      finally(std::forward<Y>(y));
      throw;
    }
    finally(std::forward<Y>(y));
  } else {
    std::optional<R> r;
    try {
      r.emplace(f(std::forward<X>(x)));
    } catch (...) {
      finally(std::forward<Y>(y));
      throw;
    }
    finally(std::forward<Y>(y));
    return std::move(*r);
  }
}

// ---- single-purpose functions ----------------------------------------------------

// Three-way comparison of the first components; the second ones are ignored.
template <class A, class B>
int compare_first_of_pair(const std::pair<A, B>& p, const std::pair<A, B>& q) {
  return generic_compare(p.first, q.first);
}

int64_t sum_i(const std::vector<int64_t>& l);
int64_t pow(int64_t base, int64_t e);
bool is_rgb(const std::string& s);
std::string omit_first_char(const std::string& s);
std::string get_db_config_file();
std::string random_str(int64_t n);
std::vector<std::string> split_simple_rev(const std::string& s, char c);
std::vector<std::string> split_simple(const std::string& s, char c);

// The process-wide random generator (fixed seed: every fresh process whose
// runs come one at a time draws the same sequence). It is shared by the runs
// of every worker; each call below draws under its lock, and the draws of
// one call follow each other in the sequence with no other run's draw
// between them.
// A uniform integer in 0 .. bound-1; bound from 1 to 2^30-1, else Invalid_argument "Random.int".
int64_t random_int(int64_t bound);
// A uniform float in [0, 1).
double random_float();
// n draws of random_int(bound) (the bound checked once, before any draw),
// and n draws of random_float; none for n <= 0.
std::vector<int64_t> random_ints(int64_t bound, int64_t n);
std::vector<double> random_floats(int64_t n);

}  // namespace Util
