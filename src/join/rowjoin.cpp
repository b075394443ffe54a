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
//
// A fast path of the shape core/util/fast_path.hpp describes: the plan
// reads the columns off the schemes, the pass indexes b, finds the partners
// of a's rows and makes the joined rows; either leaves the rest to the walk.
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
#include "core/util/fast_path.hpp"
#include "join/gibplus.hpp"

namespace Gibplus {

using namespace Types;

namespace {

bool is_base_name(const std::string& n) {
  return std::find(mixe_base_types().begin(), mixe_base_types().end(), n) != mixe_base_types().end();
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

// The keys of row i of the set (its cells at `at`) into k, the `deep` cells
// of the rows a few places ahead asked for on the way: false where the row
// may not be joined (row_ok) or a key is no integer held inline.
bool keyed_row(const row_set& r, std::size_t i, const std::vector<std::size_t>& deep,
               const std::vector<std::size_t>& at, int64_t* k, bool& one_kind) {
  fetch_ahead(r.rows, i, deep);
  const Tabment& x = *r.rows[i];
  if (!row_ok(r, x, one_kind)) return false;
  for (std::size_t j = 0; j < at.size(); ++j)
    if (!key_of(x, at[j], k[j])) return false;
  return true;
}

// ---- the plan: the columns of both operands --------------------------------

// What the schemes of a and b say of the join: the columns of both, the
// shared columns at their places in a and in b, and b's own columns.
struct join_plan {
  row_set ra, rb;
  std::vector<std::size_t> at_a, at_b, rest_b;

  std::size_t keys() const { return at_a.size(); }
  // The keys x before the keys y, their columns compared in order.
  bool key_less(const int64_t* x, const int64_t* y) const {
    return std::lexicographical_compare(x, x + keys(), y, y + keys());
  }
};

// Two sets of rows of two or more named columns, a of two rows or more, that
// share columns and b brings columns of its own. Without shared columns the
// operands make a pair; when b brings no column of its own the join selects
// in a: both are the walk's.
std::optional<join_plan> plan_join(const Tabment& a, const Tabment& b) {
  join_plan p;
  if (!columns_of(a, p.ra.names) || !columns_of(b, p.rb.names) || Cmp_tab::tabc_len(a.coll_contents()) < 2)
    return Fast_path::give_up;
  for (std::size_t j = 0; j < p.rb.names.size(); ++j) {
    const auto i = std::find(p.ra.names.begin(), p.ra.names.end(), p.rb.names[j]);
    if (i == p.ra.names.end()) {
      p.rest_b.push_back(j);
    } else {
      p.at_a.push_back(static_cast<std::size_t>(i - p.ra.names.begin()));
      p.at_b.push_back(j);
    }
  }
  if (p.at_a.empty() || p.rest_b.empty()) return Fast_path::give_up;
  return p;
}

// ---- the pass: b's index, a's partners, the joined rows ---------------------

// b's rows by their keys, rows of equal keys in b's order: `keys` holds the
// keys side by side for the searches, `own` the cells of b's own columns
// (b holds them while the join is built).
struct b_index {
  std::size_t rows = 0;
  std::vector<int64_t> keys;
  std::vector<uintptr_t> own;
};

// b's rows usually come in the order of their keys already (the keys lead
// the row); otherwise they are sorted. one_kind is cleared where a column of
// b holds values of more than one kind.
std::optional<b_index> index_b(join_plan& p, const Tabment& b, bool& one_kind) {
  if (!rows_of(b, p.rb)) return Fast_path::give_up;
  const std::size_t nb = p.rb.rows.size(), nk = p.keys(), nr = p.rest_b.size();
  if (nb >= std::numeric_limits<uint32_t>::max()) return Fast_path::give_up;
  b_index ix{nb, std::vector<int64_t>(nb * nk), std::vector<uintptr_t>(nb * nr)};
  bool ascending = true;
  const std::vector<std::size_t> deep = read_columns(p.rb, p.at_b);
  for (std::size_t r = 0; r < nb; ++r) {
    if (!keyed_row(p.rb, r, deep, p.at_b, &ix.keys[r * nk], one_kind)) return Fast_path::give_up;
    const tuple_members& cs = p.rb.rows[r]->tuple();
    for (std::size_t j = 0; j < nr; ++j) ix.own[r * nr + j] = cs[p.rest_b[j]].word();
    if (ascending && r > 0 && p.key_less(&ix.keys[r * nk], &ix.keys[(r - 1) * nk])) ascending = false;
  }
  let_go(p.rb.rows);
  if (ascending) return ix;
  std::vector<uint32_t> by_key(nb);
  for (std::size_t r = 0; r < nb; ++r) by_key[r] = static_cast<uint32_t>(r);
  const std::vector<int64_t>& kb = ix.keys;
  if (nk == 1)
    std::stable_sort(by_key.begin(), by_key.end(), [&](uint32_t x, uint32_t y) { return kb[x] < kb[y]; });
  else
    std::stable_sort(by_key.begin(), by_key.end(),
                     [&](uint32_t x, uint32_t y) { return p.key_less(&kb[x * nk], &kb[y * nk]); });
  b_index sorted{nb, std::vector<int64_t>(ix.keys.size()), std::vector<uintptr_t>(ix.own.size())};
  for (std::size_t q = 0; q < nb; ++q) {
    std::copy_n(&ix.keys[by_key[q] * nk], nk, &sorted.keys[q * nk]);
    std::copy_n(&ix.own[by_key[q] * nr], nr, &sorted.own[q * nr]);
  }
  return sorted;
}

// The first place at or after `from` whose keys are not below k, when none
// before `from` is: a search that widens its steps from there, so that keys
// coming in ascending order are found in a walk along the index.
std::size_t lower(const join_plan& p, const b_index& ix, const int64_t* k, std::size_t from) {
  const std::size_t nb = ix.rows, nk = p.keys();
  std::size_t lo = from, hi = from;
  for (std::size_t step = 1; hi < nb && p.key_less(&ix.keys[hi * nk], k); step *= 2) {
    lo = hi + 1;
    hi = lo + step;
  }
  std::size_t len = std::min(hi, nb) - lo;
  while (len > 0) {
    const std::size_t half = len / 2;
    if (p.key_less(&ix.keys[(lo + half) * nk], k)) {
      lo += half + 1;
      len -= half + 1;
    } else {
      len = half;
    }
  }
  return lo;
}

// The partners of one row of a: their places [from, to) in b's index.
struct part {
  uint32_t from, to;
  uint32_t size() const { return to - from; }
};

// The rows of a that have partners, in a's order: their parts, and in own
// the cells of each, side by side.
struct a_matches {
  std::vector<part> parts;
  std::vector<uintptr_t> own;
};

std::optional<a_matches> match_a(join_plan& p, const Tabment& a, const b_index& ix, bool& one_kind) {
  if (!rows_of(a, p.ra)) return Fast_path::give_up;
  const std::size_t na = p.ra.rows.size(), nk = p.keys(), cells = p.ra.names.size();
  if (na >= std::numeric_limits<uint32_t>::max()) return Fast_path::give_up;
  a_matches m;
  std::vector<int64_t> ka(nk), last(nk);
  std::size_t at = 0;  // where the last row's keys were searched from
  const std::vector<std::size_t> deep = read_columns(p.ra, p.at_a);
  for (std::size_t i = 0; i < na; ++i) {
    if (!keyed_row(p.ra, i, deep, p.at_a, ka.data(), one_kind)) return Fast_path::give_up;
    at = lower(p, ix, ka.data(), i > 0 && !p.key_less(ka.data(), last.data()) ? at : 0);
    ka.swap(last);
    std::size_t q = at;
    while (q < ix.rows && !p.key_less(last.data(), &ix.keys[q * nk])) ++q;
    if (q > at) {
      m.parts.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(q)});
      const tuple_members& cs = p.ra.rows[i]->tuple();
      for (std::size_t j = 0; j < cells; ++j) m.own.push_back(cs[j].word());
    }
  }
  let_go(p.ra.rows);
  return m;
}

// The order in which the walk's last union takes the parts: the least part
// first, then the others in ascending order. In the order of collections a
// part of one row (a single element) comes before every longer part, and
// parts of one kind come in the order of their rows; within a part, and
// from one part to the next, the joined rows ascend.
struct union_order {
  std::size_t first = 0;     // the part taken first
  std::size_t first_at = 0;  // where its rows stand among all in ascending order
  std::size_t first_len = 0;
  std::size_t total = 0;     // all joined rows

  explicit union_order(const std::vector<part>& parts) {
    if (parts[0].size() > 1)
      for (std::size_t q = 1; q < parts.size(); ++q)
        if (parts[q].size() == 1) {
          first = q;
          break;
        }
    for (std::size_t q = 0; q < parts.size(); ++q) {
      if (q == first) first_at = total;
      total += parts[q].size();
    }
    first_len = parts[first].size();
  }
  // The part made i-th: the first part, then the others in order.
  std::size_t made_as(std::size_t i) const { return i == 0 ? first : i <= first ? i - 1 : i; }
  // The row made n-th at its place in ascending order.
  std::size_t place(std::size_t n) const {
    return n < first_at ? n + first_len : n < first_at + first_len ? n - first_at : n;
  }
};

// The cells of the joined rows are shared with a and b: their counts go up
// first, in a pass of their own with the cells of a few parts ahead fetched
// (a and b lie scattered in memory, and a count's change waits for its
// cell); the rows then take over these counts.
void count_shared_cells(const a_matches& m, const b_index& ix, std::size_t a_cells, std::size_t b_cells) {
  constexpr std::size_t ahead = 16;
  const std::vector<part>& parts = m.parts;
  const auto fetch = [&](std::size_t q) {
    if (q >= parts.size()) return;
    for (std::size_t j = 0; j < a_cells; ++j) Tabment::prefetch(m.own[q * a_cells + j], true);
    for (std::size_t p = parts[q].from; p < parts[q].to && p < parts[q].from + 8u; ++p)
      for (std::size_t j = 0; j < b_cells; ++j) Tabment::prefetch(ix.own[p * b_cells + j], true);
  };
  for (std::size_t q = 0; q < ahead; ++q) fetch(q);
  for (std::size_t q = 0; q < parts.size(); ++q) {
    fetch(q + ahead);
    for (std::size_t j = 0; j < a_cells; ++j) Tabment::add_counts(m.own[q * a_cells + j], parts[q].size());
    for (std::size_t p = parts[q].from; p < parts[q].to; ++p)
      for (std::size_t j = 0; j < b_cells; ++j) Tabment::add_counts(ix.own[p * b_cells + j], 1);
  }
}

// The joined rows as the union takes them (the first part, then the others),
// and each one's place in ascending order as its key. The rows take over the
// counts count_shared_cells added; where making them fails, the counts of
// the rows not made are given back.
void make_joined_rows(const a_matches& m, const b_index& ix, std::size_t a_cells, std::size_t b_cells,
                      const union_order& u, std::vector<Tabment>& in_order, std::vector<int64_t>& keys) {
  const auto counted = [](uintptr_t w) { return Tabment::adopt(w); };
  const std::vector<part>& parts = m.parts;
  std::size_t made = 0, rows_made = 0;  // the parts made, and the rows of the next one
  try {
    in_order.reserve(u.total);
    keys.reserve(u.total);
    std::size_t at = 0;  // the place of the next part's first row in ascending order
    for (; made < parts.size(); ++made) {
      const std::size_t q = u.made_as(made);
      if (made == 0) {
        at = u.first_at;
      } else if (made == 1) {
        at = 0;
      }
      if (made > 0 && q == u.first + 1) at += u.first_len;
      for (rows_made = 0; parts[q].from + rows_made < parts[q].to;) {
        const std::size_t p = parts[q].from + rows_made;
        std::vector<Tabment> row;
        row.reserve(a_cells + b_cells);
        for (std::size_t j = 0; j < a_cells; ++j) row.push_back(counted(m.own[q * a_cells + j]));
        for (std::size_t j = 0; j < b_cells; ++j) row.push_back(counted(ix.own[p * b_cells + j]));
        ++rows_made;
        in_order.push_back(Tuple_t(std::move(row)));
        keys.push_back(static_cast<int64_t>(at++));
      }
      rows_made = 0;
    }
  } catch (...) {
    for (; made < parts.size(); ++made, rows_made = 0) {
      const std::size_t q = u.made_as(made);
      for (std::size_t p = parts[q].from + rows_made; p < parts[q].to; ++p) {
        for (std::size_t j = 0; j < a_cells; ++j) counted(m.own[q * a_cells + j]);
        for (std::size_t j = 0; j < b_cells; ++j) counted(ix.own[p * b_cells + j]);
      }
    }
    throw;
  }
}

// The pass: b indexed, a's rows matched, the joined rows made and put into
// the set's tree. Gives up on a row of another form, a key that is no
// integer held inline, fewer than two rows of a with partners (the one
// selection is then the result, whose tree the walk builds), and, where
// columns hold values of mixed kinds, joined rows out of order.
std::optional<Tabment> pass_join(join_plan& p, const Tabment& a, const Tabment& b) {
  // Every column of both holds values of one kind: the Tabment order among
  // the joined rows is then the order of their rows of a and of b.
  bool one_kind = true;
  std::optional<b_index> ix = index_b(p, b, one_kind);
  if (!ix) return Fast_path::give_up;
  std::optional<a_matches> m = match_a(p, a, *ix, one_kind);
  if (!m) return Fast_path::give_up;
  let_go(ix->keys);
  if (m->parts.size() < 2) return Fast_path::give_up;
  const union_order u(m->parts);
  const std::size_t a_cells = p.ra.names.size(), b_cells = p.rest_b.size();
  count_shared_cells(*m, *ix, a_cells, b_cells);
  std::vector<Tabment> in_order;
  std::vector<int64_t> keys;
  make_joined_rows(*m, *ix, a_cells, b_cells, u, in_order, keys);
  m.reset();
  ix.reset();
  if (!one_kind)
    for (std::size_t n = 1; n < u.total; ++n)
      if (Cmp_tab::cmp_tabment(in_order[u.place(n - 1)], in_order[u.place(n)]) >= 0) return Fast_path::give_up;
  std::vector<scheme> cols;
  for (const std::string& n : p.ra.names) cols.push_back(Inj(n));
  for (const std::size_t j : p.rest_b) cols.push_back(Inj(p.rb.names[j]));
  // What the readers knew of both holds for the joined rows.
  const uint8_t facts = static_cast<uint8_t>((a.coll_knows(coll_facts::names_upper) && b.coll_knows(coll_facts::names_upper)
                                                   ? coll_facts::names_upper
                                                   : 0) |
                                              (p.ra.known && p.rb.known ? coll_facts::value_rows : 0));
  return Tab_oper::coll_of_keyed_runs(Set, Tuple_s(std::move(cols)), in_order, u.first_len, keys, facts);
}

}  // namespace

std::optional<Tabment> join_rows_t(const Tabment& a0, const Tabment& b0) {
  // The operator takes the tags off first (a table read from a file has
  // its name as its tag).
  const Tabment& a = a0.kind() == tbt_kind::Tag0 ? a0.tag_tbt() : a0;
  const Tabment& b = b0.kind() == tbt_kind::Tag0 ? b0.tag_tbt() : b0;
  return Fast_path::run(Fast_ways::way::join_rows, [&] { return plan_join(a, b); },
                        [&](join_plan& p) { return pass_join(p, a, b); });
}

}  // namespace Gibplus
