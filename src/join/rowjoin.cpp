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
#include <algorithm>
#include <iterator>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tab_oper/sets.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/types_util/contents.hpp"
#include "join/gibplus.hpp"

namespace Gibplus {

using namespace Types;

namespace {

bool is_base_name(const std::string& n) {
  return std::find(mixe_base_types.begin(), mixe_base_types.end(), n) != mixe_base_types.end();
}

// A set of rows: its column names and its elements in their order.
struct row_set {
  std::vector<std::string> names;
  std::vector<const Tabment*> rows;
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

bool rows_of(const Tabment& t, row_set& r) {
  if (!columns_of(t, r.names)) return false;
  bool ok = true;
  r.rows.reserve(static_cast<std::size_t>(Cmp_tab::tabc_len(t.coll_contents())));
  Types_util::tabc_iter(
      [&](const Tabment& x) {
        if (ok && is_row(x, r.names))
          r.rows.push_back(&x);
        else
          ok = false;
      },
      t.coll_contents());
  return ok;
}

// The integer of a shared column's cell, when it is held inline.
bool key_of(const Tabment& row, std::size_t col, int64_t& k) {
  const value& v = row.tuple()[col].tag_tbt().el();
  return v.kind() == value_kind::Int_v && Strint::inline_value(v.as_int(), k);
}

}  // namespace

std::optional<Tabment> join_rows_t(const Tabment& a0, const Tabment& b0) {
  // The operator takes the tags off first (a table read from a file has
  // its name as its tag).
  const Tabment& a = a0.kind() == tbt_kind::Tag0 ? a0.tag_tbt() : a0;
  const Tabment& b = b0.kind() == tbt_kind::Tag0 ? b0.tag_tbt() : b0;
  row_set ra, rb;
  if (!rows_of(a, ra) || !rows_of(b, rb) || ra.rows.size() < 2 || rb.rows.empty()) return std::nullopt;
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
  // b's rows by their keys, rows of equal keys in b's order.
  std::vector<int64_t> kb(rb.rows.size() * nk);
  for (std::size_t r = 0; r < rb.rows.size(); ++r)
    for (std::size_t j = 0; j < nk; ++j)
      if (!key_of(*rb.rows[r], at_b[j], kb[r * nk + j])) return std::nullopt;
  const auto key_less = [&](const int64_t* x, const int64_t* y) {
    return std::lexicographical_compare(x, x + nk, y, y + nk);
  };
  std::vector<uint32_t> by_key(rb.rows.size());
  for (std::size_t r = 0; r < by_key.size(); ++r) by_key[r] = static_cast<uint32_t>(r);
  std::stable_sort(by_key.begin(), by_key.end(),
                   [&](uint32_t x, uint32_t y) { return key_less(&kb[x * nk], &kb[y * nk]); });
  // Every row of a with each of its partners; the rows of one row of a
  // are its part.
  std::vector<Tabment> joined;
  std::vector<int64_t> ka(nk);
  std::size_t rows_with_partners = 0;
  std::size_t first_from = 0, first_to = 0;  // the first part of the union
  bool first_single = false;
  for (const Tabment* x : ra.rows) {
    for (std::size_t j = 0; j < nk; ++j)
      if (!key_of(*x, at_a[j], ka[j])) return std::nullopt;
    auto lo = std::lower_bound(by_key.begin(), by_key.end(), ka.data(),
                               [&](uint32_t r, const int64_t* k) { return key_less(&kb[r * nk], k); });
    if (lo == by_key.end() || key_less(ka.data(), &kb[*lo * nk])) continue;
    ++rows_with_partners;
    const std::size_t from = joined.size();
    for (; lo != by_key.end() && !key_less(ka.data(), &kb[*lo * nk]); ++lo) {
      const Tabment& partner = *rb.rows[*lo];
      std::vector<Tabment> row;
      row.reserve(x->tuple().size() + rest_b.size());
      row.insert(row.end(), x->tuple().begin(), x->tuple().end());
      for (const std::size_t j : rest_b) row.push_back(partner.tuple()[j]);
      joined.push_back(Tuple_t(std::move(row)));
    }
    // The walk's union takes the least part first, and the others in
    // ascending order. In the order of collections a part of one row (a
    // single element) comes before every longer part, and parts of one
    // kind come in the order of their rows.
    const bool single = joined.size() - from == 1;
    if (rows_with_partners == 1 || (single && !first_single)) {
      first_from = from;
      first_to = joined.size();
      first_single = single;
    }
  }
  // One row of a with partners makes its selection the result, whose tree
  // the walk builds otherwise.
  if (rows_with_partners < 2) return std::nullopt;
  for (std::size_t i = 1; i < joined.size(); ++i)
    if (Cmp_tab::cmp_tabment(joined[i - 1], joined[i]) >= 0) return std::nullopt;
  std::vector<Tabment> in_order;
  in_order.reserve(joined.size());
  in_order.insert(in_order.end(), std::make_move_iterator(joined.begin() + static_cast<std::ptrdiff_t>(first_from)),
                  std::make_move_iterator(joined.begin() + static_cast<std::ptrdiff_t>(first_to)));
  for (std::size_t i = 0; i < joined.size(); ++i)
    if (i < first_from || i >= first_to) in_order.push_back(std::move(joined[i]));
  std::vector<scheme> cols;
  for (const std::string& n : ra.names) cols.push_back(Inj(n));
  for (const std::size_t j : rest_b) cols.push_back(Inj(rb.names[j]));
  return Tab_oper::coll_of_two_runs(Set, Tuple_s(std::move(cols)), in_order, first_to - first_from);
}

}  // namespace Gibplus
