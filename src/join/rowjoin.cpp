// Gibplus: the join of two sets of rows on their integer columns, in one
// pass with an index of the second set.
//
// Two sets of rows (tuples of tagged values, the form a table file reads
// into) that share columns of integers join to the set of the rows of the
// first, each followed by the other columns of every row of the second
// that holds the same integers in the shared columns. The join operator's
// walk gets there by selecting the second set once for every row of the
// first, normalising the collection of the selections and flattening it
// by unions. Here the rows of the first set are taken in their
// own (ascending) order and the partners of each in the second set's
// order, which is that same ascending order (the rows are checked to
// ascend); the walk's last union inserts the rows of the least selection
// first and then all others in ascending order, and the tree is built
// from these two runs. Whatever is not of that form is left to the walk
// (no result).
//
// The rows of large tables lie scattered in memory, so the cost is in
// reaching their nodes: each set is gone over once (its nodes fetched a
// few rows ahead of use), and when every column holds values of one kind
// (as the table reader knows of what it read) the order of the joined rows
// is known from the order of the operands instead of being compared.
#include <algorithm>
#include <iterator>
#include <limits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tab_oper/sets.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/contents.hpp"
#include "join/gibplus.hpp"

namespace Gibplus {

using namespace Types;

namespace {

bool is_base_name(const std::string& n) {
  return std::find(mixe_base_types.begin(), mixe_base_types.end(), n) != mixe_base_types.end();
}

// A set of rows: its column names, its elements in their order, whether its
// reader vouched for every row having the first row's form (value_rows),
// and the kind of each column's values in the first row.
struct row_set {
  std::vector<std::string> names;
  std::vector<const Tabment*> rows;
  bool known = false;
  std::vector<value_kind> kinds;
};

// The column names of a set whose element scheme is a tuple of two or more
// distinct tag names (no base type name among them).
bool columns_of(const Tabment& t, std::vector<std::string>& names) {
  if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != Set) return false;
  const scheme& s = t.coll_scheme();
  if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() < 2) return false;
  for (const scheme& c : s.schemes()) {
    if (c.kind() != scheme_kind::Inj || is_base_name(c.inj_name())) return false;
    if (std::find(names.begin(), names.end(), c.inj_name()) != names.end()) return false;
    names.push_back(c.inj_name());
  }
  return true;
}

// Values that the joined rows may carry: kinds whose order among values of
// one kind is total (a float that is not a number has none).
bool carried(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v:
    case value_kind::Bool_v:
    case value_kind::String_v:
    case value_kind::Stringi_v: return true;
    case value_kind::Float_v: return v.as_float() == v.as_float();
    default: return false;
  }
}

// A row of the columns: the tuple of their tags, in order, over values.
bool is_row(const Tabment& x, const std::vector<std::string>& names) {
  if (x.kind() != tbt_kind::Tuple_t || x.tuple().size() != names.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Tabment& c = x.tuple()[i];
    if (c.kind() != tbt_kind::Tag0 || c.tag_name() != names[i] || c.tag_tbt().kind() != tbt_kind::El_tab ||
        !carried(c.tag_tbt().el()))
      return false;
  }
  return true;
}

const value& cell(const Tabment& row, std::size_t col) { return row.tuple()[col].tag_tbt().el(); }

// The rows of a set (whose columns r.names holds), and the first row's form.
bool rows_of(const Tabment& t, row_set& r) {
  r.known = t.coll_knows(coll_facts::value_rows);
  r.rows.reserve(static_cast<std::size_t>(Cmp_tab::tabc_len(t.coll_contents())));
  const tabc& c = t.coll_contents();
  if (c.kind() == tabc_kind::Tree_c && c.tree().cs == Set)
    Tab_oper::tree_elements(c.tree().tree, r.rows);
  else
    Types_util::tabc_iter([&](const Tabment& x) { r.rows.push_back(&x); }, c);
  if (r.rows.empty() || !is_row(*r.rows.front(), r.names)) return false;
  for (std::size_t j = 0; j < r.names.size(); ++j) r.kinds.push_back(cell(*r.rows.front(), j).kind());
  return true;
}

// Whether row x of the set may be joined: the row's form (unless the
// reader vouched for it) and, for a float column, a number. one_kind is
// cleared when a column holds values of another kind than in the first row.
bool row_ok(const row_set& r, const Tabment& x, bool& one_kind) {
  if (!r.known) {
    if (!is_row(x, r.names)) return false;
    for (std::size_t j = 0; j < r.kinds.size(); ++j)
      if (cell(x, j).kind() != r.kinds[j]) one_kind = false;
    return true;
  }
  for (std::size_t j = 0; j < r.kinds.size(); ++j)
    if (r.kinds[j] == value_kind::Float_v && !carried(cell(x, j))) return false;
  return true;
}

// The integer of a shared column's cell, when it is held inline.
bool key_of(const Tabment& row, std::size_t col, int64_t& k) {
  const value& v = cell(row, col);
  return v.kind() == value_kind::Int_v && Strint::inline_value(v.as_int(), k);
}

// Asks for the nodes of the rows a few places ahead of row i, each level a
// little nearer than the one it is reached through: the element's place in
// the tree, the row's node, its cells, and the tags of the columns `deep`
// (whose values the pass reads) with the values under them. A step is a few
// rows apart, so that a fetch has arrived when the next level reads it.
void fetch_ahead(const std::vector<const Tabment*>& rows, std::size_t i, const std::vector<std::size_t>& deep) {
  constexpr std::size_t step = 10;
  const std::size_t n = rows.size();
  if (i + 7 * step < n) __builtin_prefetch(rows[i + 7 * step]);
  if (i + 4 * step < n) rows[i + 4 * step]->prefetch();
  if (i + 3 * step < n && rows[i + 3 * step]->kind() == tbt_kind::Tuple_t)
    __builtin_prefetch(rows[i + 3 * step]->tuple().data());
  if (i + 2 * step < n && rows[i + 2 * step]->kind() == tbt_kind::Tuple_t) {
    const tuple_members& cs = rows[i + 2 * step]->tuple();
    for (const std::size_t j : deep)
      if (j < cs.size()) cs[j].prefetch();
  }
  if (i + step < n && rows[i + step]->kind() == tbt_kind::Tuple_t) {
    const tuple_members& cs = rows[i + step]->tuple();
    for (const std::size_t j : deep)
      if (j < cs.size() && cs[j].kind() == tbt_kind::Tag0) cs[j].tag_tbt().prefetch();
  }
}

// Frees a list's memory (assigning it {} would keep it).
template <class V>
void let_go(V& v) {
  V().swap(v);
}

// The columns whose values a pass over the rows reads: the keys, and every
// column when the rows are checked (or, known, the float columns).
std::vector<std::size_t> read_columns(const row_set& r, const std::vector<std::size_t>& keys) {
  std::vector<std::size_t> deep = keys;
  for (std::size_t j = 0; j < r.kinds.size(); ++j)
    if ((!r.known || r.kinds[j] == value_kind::Float_v) && std::find(keys.begin(), keys.end(), j) == keys.end())
      deep.push_back(j);
  return deep;
}

}  // namespace

std::optional<Tabment> join_rows_t(const Tabment& a0, const Tabment& b0) {
  // The operator takes the tags off first (a table read from a file has
  // its name as its tag).
  const Tabment& a = a0.kind() == tbt_kind::Tag0 ? a0.tag_tbt() : a0;
  const Tabment& b = b0.kind() == tbt_kind::Tag0 ? b0.tag_tbt() : b0;
  row_set ra, rb;
  if (!columns_of(a, ra.names) || !columns_of(b, rb.names) || Cmp_tab::tabc_len(a.coll_contents()) < 2)
    return std::nullopt;
  // The shared columns (at their places in a and in b) and b's own ones.
  std::vector<std::size_t> at_a, at_b, rest_b;
  for (std::size_t j = 0; j < rb.names.size(); ++j) {
    const auto i = std::find(ra.names.begin(), ra.names.end(), rb.names[j]);
    if (i == ra.names.end()) {
      rest_b.push_back(j);
    } else {
      at_a.push_back(static_cast<std::size_t>(i - ra.names.begin()));
      at_b.push_back(j);
    }
  }
  // Without shared columns the operands make a pair; when b brings no
  // column of its own the join selects in a: both are the walk's.
  if (at_a.empty() || rest_b.empty()) return std::nullopt;
  const std::size_t nk = at_a.size();
  const auto key_less = [nk](const int64_t* x, const int64_t* y) {
    return std::lexicographical_compare(x, x + nk, y, y + nk);
  };
  // Every column of both holds values of one kind: the Tabment order among
  // the joined rows is then the order of their rows of a and of b.
  bool one_kind = true;
  // b's rows by their keys, rows of equal keys in b's order: kb holds the
  // keys side by side for the searches, own_b the cells of b's own columns
  // (b holds them while the join is built). b's rows usually come in the
  // order of their keys already (the keys lead the row); otherwise they
  // are sorted.
  if (!rows_of(b, rb)) return std::nullopt;
  const std::size_t nb = rb.rows.size(), nr = rest_b.size();
  if (nb >= std::numeric_limits<uint32_t>::max()) return std::nullopt;
  std::vector<int64_t> kb(nb * nk);
  std::vector<uintptr_t> own_b(nb * nr);
  {
    bool ascending = true;
    const std::vector<std::size_t> deep = read_columns(rb, at_b);
    for (std::size_t r = 0; r < nb; ++r) {
      fetch_ahead(rb.rows, r, deep);
      const Tabment& x = *rb.rows[r];
      if (!row_ok(rb, x, one_kind)) return std::nullopt;
      for (std::size_t j = 0; j < nk; ++j)
        if (!key_of(x, at_b[j], kb[r * nk + j])) return std::nullopt;
      const tuple_members& cs = x.tuple();
      for (std::size_t j = 0; j < nr; ++j) own_b[r * nr + j] = cs[rest_b[j]].word();
      if (ascending && r > 0 && key_less(&kb[r * nk], &kb[(r - 1) * nk])) ascending = false;
    }
    let_go(rb.rows);
    if (!ascending) {
      std::vector<uint32_t> by_key(nb);
      for (std::size_t r = 0; r < nb; ++r) by_key[r] = static_cast<uint32_t>(r);
      if (nk == 1)
        std::stable_sort(by_key.begin(), by_key.end(), [&](uint32_t x, uint32_t y) { return kb[x] < kb[y]; });
      else
        std::stable_sort(by_key.begin(), by_key.end(),
                         [&](uint32_t x, uint32_t y) { return key_less(&kb[x * nk], &kb[y * nk]); });
      std::vector<int64_t> sk(kb.size());
      std::vector<uintptr_t> so(own_b.size());
      for (std::size_t p = 0; p < nb; ++p) {
        std::copy_n(&kb[by_key[p] * nk], nk, &sk[p * nk]);
        std::copy_n(&own_b[by_key[p] * nr], nr, &so[p * nr]);
      }
      kb = std::move(sk);
      own_b = std::move(so);
    }
  }
  // The first place at or after `from` whose keys are not below k, when
  // none before `from` is: a search that widens its steps from there, so
  // that keys coming in ascending order are found in a walk along kb.
  const auto lower = [&](const int64_t* k, std::size_t from) {
    std::size_t lo = from, hi = from;
    for (std::size_t step = 1; hi < nb && key_less(&kb[hi * nk], k); step *= 2) {
      lo = hi + 1;
      hi = lo + step;
    }
    std::size_t len = std::min(hi, nb) - lo;
    while (len > 0) {
      const std::size_t half = len / 2;
      if (key_less(&kb[(lo + half) * nk], k)) {
        lo += half + 1;
        len -= half + 1;
      } else {
        len = half;
      }
    }
    return lo;
  };
  // The rows of a that have partners, in a's order: their partners' places
  // [from, to) in kb, and in own_a the cells of each, side by side.
  struct part {
    uint32_t from, to;
  };
  if (!rows_of(a, ra)) return std::nullopt;
  const std::size_t na = ra.rows.size(), na_cells = ra.names.size();
  if (na >= std::numeric_limits<uint32_t>::max()) return std::nullopt;
  std::vector<part> parts;
  std::vector<uintptr_t> own_a;
  {
    std::vector<int64_t> ka(nk), last(nk);
    std::size_t at = 0;  // where the last row's keys were searched from
    const std::vector<std::size_t> deep = read_columns(ra, at_a);
    for (std::size_t i = 0; i < na; ++i) {
      fetch_ahead(ra.rows, i, deep);
      const Tabment& x = *ra.rows[i];
      if (!row_ok(ra, x, one_kind)) return std::nullopt;
      for (std::size_t j = 0; j < nk; ++j)
        if (!key_of(x, at_a[j], ka[j])) return std::nullopt;
      at = lower(ka.data(), i > 0 && !key_less(ka.data(), last.data()) ? at : 0);
      ka.swap(last);
      std::size_t p = at;
      while (p < nb && !key_less(last.data(), &kb[p * nk])) ++p;
      if (p > at) {
        parts.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(p)});
        const tuple_members& cs = x.tuple();
        for (std::size_t j = 0; j < na_cells; ++j) own_a.push_back(cs[j].word());
      }
    }
  }
  let_go(ra.rows);
  let_go(kb);
  // One row of a with partners makes its selection the result, whose tree
  // the walk builds otherwise.
  if (parts.size() < 2) return std::nullopt;
  // Every row of a with each of its partners; the rows of one row of a
  // are its part, and in the order of a's rows and, within one, of b's
  // they ascend. The walk's last union takes the least part first, and
  // the others in ascending order. In the order of collections a part of
  // one row (a single element) comes before every longer part, and parts
  // of one kind come in the order of their rows.
  std::size_t first = 0;
  if (parts[0].to - parts[0].from > 1)
    for (std::size_t q = 1; q < parts.size(); ++q)
      if (parts[q].to - parts[q].from == 1) {
        first = q;
        break;
      }
  std::size_t total = 0, first_at = 0;  // all joined rows; where the first part is among them
  for (std::size_t q = 0; q < parts.size(); ++q) {
    if (q == first) first_at = total;
    total += parts[q].to - parts[q].from;
  }
  const std::size_t first_len = parts[first].to - parts[first].from;
  // The joined rows as the union takes them (the first part, then the
  // others), each with its place in ascending order as its key. They share
  // their cells with a and b. The counts of the cells go up first, in a
  // pass of their own with the cells of a few parts ahead fetched (a and b
  // lie scattered in memory, and a count's change waits for its cell);
  // the rows then take over these counts.
  const std::size_t width = na_cells + nr;
  {
    constexpr std::size_t ahead = 16;
    const auto fetch = [&](std::size_t q) {
      if (q >= parts.size()) return;
      for (std::size_t j = 0; j < na_cells; ++j) Tabment::prefetch(own_a[q * na_cells + j], true);
      for (std::size_t p = parts[q].from; p < parts[q].to && p < parts[q].from + 8u; ++p)
        for (std::size_t j = 0; j < nr; ++j) Tabment::prefetch(own_b[p * nr + j], true);
    };
    for (std::size_t q = 0; q < ahead; ++q) fetch(q);
    for (std::size_t q = 0; q < parts.size(); ++q) {
      fetch(q + ahead);
      const uint32_t rows = parts[q].to - parts[q].from;
      for (std::size_t j = 0; j < na_cells; ++j) Tabment::add_counts(own_a[q * na_cells + j], rows);
      for (std::size_t p = parts[q].from; p < parts[q].to; ++p)
        for (std::size_t j = 0; j < nr; ++j) Tabment::add_counts(own_b[p * nr + j], 1);
    }
  }
  const auto counted = [](uintptr_t w) { return Tabment::adopt(w); };
  // The part made i-th: the first part, then the others in order.
  const auto made_as = [first](std::size_t i) { return i == 0 ? first : i <= first ? i - 1 : i; };
  std::vector<Tabment> in_order;
  std::vector<int64_t> keys;
  std::size_t made = 0, rows_made = 0;  // the parts made, and the rows of the next one
  try {
    in_order.reserve(total);
    keys.reserve(total);
    std::size_t at = 0;  // the place of the next part's first row in ascending order
    for (; made < parts.size(); ++made) {
      const std::size_t q = made_as(made);
      if (made == 0) {
        at = first_at;
      } else if (made == 1) {
        at = 0;
      }
      if (made > 0 && q == first + 1) at += first_len;
      for (rows_made = 0; parts[q].from + rows_made < parts[q].to;) {
        const std::size_t p = parts[q].from + rows_made;
        std::vector<Tabment> row;
        row.reserve(width);
        for (std::size_t j = 0; j < na_cells; ++j) row.push_back(counted(own_a[q * na_cells + j]));
        for (std::size_t j = 0; j < nr; ++j) row.push_back(counted(own_b[p * nr + j]));
        ++rows_made;
        in_order.push_back(Tuple_t(std::move(row)));
        keys.push_back(static_cast<int64_t>(at++));
      }
      rows_made = 0;
    }
  } catch (...) {
    // The counts of the rows not made are given back.
    for (; made < parts.size(); ++made, rows_made = 0) {
      const std::size_t q = made_as(made);
      for (std::size_t p = parts[q].from + rows_made; p < parts[q].to; ++p) {
        for (std::size_t j = 0; j < na_cells; ++j) counted(own_a[q * na_cells + j]);
        for (std::size_t j = 0; j < nr; ++j) counted(own_b[p * nr + j]);
      }
    }
    throw;
  }
  let_go(parts);
  let_go(own_a);
  let_go(own_b);
  // Columns of mixed kinds: the order is compared, and any joined row out
  // of order leaves the join to the walk.
  if (!one_kind) {
    const auto place = [&](std::size_t n) {
      return n < first_at ? n + first_len : n < first_at + first_len ? n - first_at : n;
    };
    for (std::size_t n = 1; n < total; ++n)
      if (Cmp_tab::cmp_tabment(in_order[place(n - 1)], in_order[place(n)]) >= 0) return std::nullopt;
  }
  std::vector<scheme> cols;
  for (const std::string& n : ra.names) cols.push_back(Inj(n));
  for (const std::size_t j : rest_b) cols.push_back(Inj(rb.names[j]));
  // What the readers knew of both holds for the joined rows.
  const uint8_t facts = static_cast<uint8_t>((a.coll_knows(coll_facts::names_upper) && b.coll_knows(coll_facts::names_upper)
                                                   ? coll_facts::names_upper
                                                   : 0) |
                                              (ra.known && rb.known ? coll_facts::value_rows : 0));
  return Tab_oper::coll_of_keyed_runs(Set, Tuple_s(std::move(cols)), in_order, first_len, keys, facts);
}

}  // namespace Gibplus
