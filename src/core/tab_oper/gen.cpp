// Sequence and permutation generators. The size of a result is computed
// beforehand in saturating arithmetic and checked against the generators'
// limit, so no request can make one that does not fit in memory.
#include "core/tab_oper/gen.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>

#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/seq_detail.hpp"
#include "core/types/velk_int.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

using seq_detail::list_contents;
using seq_detail::untag_around;

// The values of a List collection whose contents are empty, one element or
// a counted list; false for anything else.
bool list_values(const Tabment& t, std::vector<Tabment>& out) {
  if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != List) return false;
  const tabc& c = t.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c:
      out.clear();
      return true;
    case tabc_kind::One_c:
      out = {c.one()};
      return true;
    case tabc_kind::List_c:
      out = c.list().elems;
      return true;
    case tabc_kind::Tree_c:
      return false;
  }
  return false;
}

bool is_int(const Tabment& t) {
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Int_v;
}

// The operands of lists_t and vlists_t, tags looked through (the length
// first); Fehler `failure` when they are not a list and an integer.
struct list_and_length {
  scheme s;
  std::vector<Tabment> values;
  Tabment length;
};

list_and_length operands(const Tabment& list, const Tabment& length, const char* failure) {
  list_and_length r;
  r.length = untag_around(length);
  const Tabment l = untag_around(list);
  if (!list_values(l, r.values) || !is_int(r.length)) throw Fehler(failure);
  r.s = l.coll_scheme();
  return r;
}

// Products and sums of counts, saturating just above the limit: a count
// beyond it is refused anyway, and saturating keeps every step in range.
struct capped {
  __int128 cap = static_cast<__int128>(max_generated()) + 1;
  __int128 mul(__int128 a, __int128 b) const {
    if (a == 0 || b == 0) return 0;
    if (a >= cap || b >= cap) return cap;
    const __int128 r = a * b;  // both below 2^64: no overflow
    return r >= cap ? cap : r;
  }
  __int128 add(__int128 a, __int128 b) const { return std::min(cap, a + b); }
  // base^n for base >= 1, n >= 0: a few steps unless base is 1.
  __int128 power(__int128 base, int64_t n) const {
    if (base == 1) return 1;
    __int128 r = 1;
    for (int64_t k = 0; k < n && r < cap; ++k) r = mul(r, base);
    return r;
  }
};

Tabment inner_list(const scheme& s, std::vector<Tabment> values) {
  return Coll_t(List, s, list_contents(std::move(values)));
}

Tabment outer_list(const scheme& s, std::vector<Tabment> inners) {
  return Coll_t(List, Coll_s(List, s), list_contents(std::move(inners)));
}

// Appends the m^n sequences of length n (n >= 0, m >= 1) over the values,
// in counter order: the last position varies fastest.
void append_sequences(const scheme& s, const std::vector<Tabment>& values, int64_t n,
                      std::vector<Tabment>& out) {
  const std::size_t m = values.size();
  std::vector<std::size_t> pos(static_cast<std::size_t>(n), 0);
  for (;;) {
    std::vector<Tabment> seq;
    seq.reserve(pos.size());
    for (const std::size_t p : pos) seq.push_back(values[p]);
    out.push_back(inner_list(s, std::move(seq)));
    std::size_t j = pos.size();
    while (j > 0 && ++pos[j - 1] == m) pos[--j] = 0;
    if (j == 0) return;
  }
}

// Sequences and their values: what a block of count sequences of length n
// makes.
__int128 block_elements(const capped& c, __int128 count, int64_t n) {
  return c.mul(count, static_cast<__int128>(n) + 1);
}

}  // namespace

Tabment lists_t(const Tabment& list, const Tabment& length) {
  const list_and_length a = operands(list, length, "impossible lists_t");
  if (a.values.empty()) return outer_list(a.s, {});
  const int64_t n = std::max<int64_t>(0, Velk_int::int_of_big_int(a.length.el().as_int()));
  const capped c;
  const __int128 count = c.power(static_cast<__int128>(a.values.size()), n);
  check_generated(block_elements(c, count, n), "lists_t");
  std::vector<Tabment> out;
  out.reserve(static_cast<std::size_t>(count));
  append_sequences(a.s, a.values, n, out);
  return outer_list(a.s, std::move(out));
}

Tabment vlists_t(const Tabment& list, const Tabment& length) {
  const list_and_length a = operands(list, length, "impossible vlists_t");
  if (a.values.empty()) return outer_list(a.s, {});
  const int64_t n = std::max<int64_t>(0, Velk_int::int_of_big_int(a.length.el().as_int()));
  const capped c;
  __int128 total = 0, elements = 0;
  if (a.values.size() == 1) {
    // One sequence of each length 0 .. n: n + 1 lists holding 0 + 1 + ... + n values.
    const __int128 k = static_cast<__int128>(n) + 1;
    total = k;
    elements = k >= c.cap ? c.cap : std::min(c.cap, k * (k + 1) / 2);
  } else {
    // The blocks grow at least twofold, so the loop ends after a few steps.
    __int128 count = 1;
    for (int64_t k = 0; k <= n && elements < c.cap; ++k) {
      total = c.add(total, count);
      elements = c.add(elements, block_elements(c, count, k));
      count = c.mul(count, static_cast<__int128>(a.values.size()));
    }
  }
  check_generated(elements, "vlists_t");
  std::vector<Tabment> out;
  out.reserve(static_cast<std::size_t>(total));
  for (int64_t k = 0; k <= n; ++k) append_sequences(a.s, a.values, k, out);
  return outer_list(a.s, std::move(out));
}

Tabment permutations_t(const Tabment& list) {
  std::vector<Tabment> values;
  const Tabment l = untag_around(list);
  if (!list_values(l, values)) throw Fehler("impossible permutations_t");
  const scheme& s = l.coll_scheme();
  const int64_t m = static_cast<int64_t>(values.size());
  if (m == 0) return outer_list(s, {});
  const capped c;
  __int128 count = 1;
  for (int64_t k = 2; k <= m && count < c.cap; ++k) count = c.mul(count, k);
  check_generated(block_elements(c, count, m), "permutations_t");
  // The orderings of the positions in ascending order of their texts: the
  // order in which extending by the values not yet taken produces them.
  std::vector<std::size_t> pos(values.size());
  std::iota(pos.begin(), pos.end(), std::size_t{0});
  std::vector<Tabment> out;
  out.reserve(static_cast<std::size_t>(count));
  do {
    std::vector<Tabment> seq;
    seq.reserve(pos.size());
    for (const std::size_t p : pos) seq.push_back(values[p]);
    out.push_back(inner_list(s, std::move(seq)));
  } while (std::next_permutation(pos.begin(), pos.end()));
  return outer_list(s, std::move(out));
}

Tabment vtrans1(const scheme& s, const std::vector<std::vector<Tabment>>& sequences) {
  std::vector<Tabment> out;
  out.reserve(sequences.size());
  for (const std::vector<Tabment>& q : sequences)
    out.push_back(inner_list(s, std::vector<Tabment>(q.rbegin(), q.rend())));
  return outer_list(s, std::move(out));
}

}  // namespace Tab_oper
