// Key projections: a collection restructured into the set of the value
// combinations of some of its names.
//
// The restructuring engine does this for every shape. For the shape the
// join meets most, a collection of flat rows (every element a tuple of
// values and tagged values, every key name occurring once as a value), the
// set is made here directly: each row gives the tuple of its key
// components, the rows are sorted by the Tabment order (stably) and equal
// ones kept once, the first of them, as set insertion keeps the element
// inserted first. That gives the engine's elements in the engine's order
// wherever the order of the key values is consistent, so it is taken only
// when every key column holds values of one kind whose order is (integers,
// decimals, ratios, texts, words, truth values); the set's tree is
// balanced but may be shaped otherwise than insertion shapes it, so only
// callers that read the set through its elements use it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/contents.hpp"
#include "core/util/fast_path.hpp"
#include "core/util/util_list.hpp"
#include "join/gibplus_detail.hpp"

namespace Gibplus::detail {

using Types::scheme_kind;
using Types::tbt_kind;
using Types::value_kind;

namespace {

// A value kind whose Tabment order is a consistent order among values of
// that kind alone.
bool consistent_kind(value_kind k) {
  switch (k) {
    case value_kind::Int_v:
    case value_kind::Float_v:
    case value_kind::Ratio_v:
    case value_kind::Bool_v:
    case value_kind::String_v:
    case value_kind::Stringi_v: return true;
    default: return false;
  }
}

// The name under which a component of a row is found: its tag, or the base
// type name of a bare value; null for anything else.
const std::string* component_name(const Tabment& c) {
  if (c.kind() == tbt_kind::Tag0) return &c.tag_name();
  if (c.kind() == tbt_kind::El_tab) return &Types::base_types()[base_type_index(c.el())];
  return nullptr;
}

// The value of a key component: a bare value or a value under one tag.
const Types::value* component_value(const Tabment& c) {
  if (c.kind() == tbt_kind::El_tab) return &c.el();
  if (c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::El_tab) return &c.tag_tbt().el();
  return nullptr;
}

Types::tab_tree balanced(const std::vector<Tabment>& l, std::size_t lo, std::size_t hi) {
  if (lo >= hi) return Tab_tree::empty;
  const std::size_t mid = lo + (hi - lo) / 2;
  return Tab_tree::create(balanced(l, lo, mid), l[mid], balanced(l, mid + 1, hi));
}

}  // namespace

std::optional<Tabment> key_row(const Tabment& row, const names& ns, std::vector<int>* kinds) {
  // The components found for the names, in the order of the names.
  constexpr std::size_t few = 4;
  const Tabment* found_few[few] = {nullptr, nullptr, nullptr, nullptr};
  std::vector<const Tabment*> found_many(ns.size() > few ? ns.size() : 0, nullptr);
  const Tabment** found = ns.size() > few ? found_many.data() : found_few;
  const auto take = [&](const Tabment& c) -> bool {
    const std::string* n = component_name(c);
    if (n == nullptr) return true;
    for (std::size_t i = 0; i < ns.size(); ++i) {
      if (ns[i] != *n) continue;
      const Types::value* v = component_value(c);
      if (found[i] != nullptr || v == nullptr || !consistent_kind(v->kind())) return false;
      if (kinds != nullptr) {
        // The kind of the value, and whether it is tagged, must be the
        // column's: the order compares bare values before tagged ones.
        const int k = static_cast<int>(v->kind()) * 2 + (c.kind() == tbt_kind::Tag0 ? 1 : 0);
        if ((*kinds)[i] < 0) {
          (*kinds)[i] = k;
        } else if ((*kinds)[i] != k) {
          return false;
        }
      }
      found[i] = &c;
    }
    return true;
  };
  if (row.kind() == tbt_kind::Tuple_t) {
    for (const Tabment& c : row.tuple()) {
      if (c.kind() == tbt_kind::Tuple_t || !take(c)) return std::nullopt;
    }
  } else if (!take(row)) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < ns.size(); ++i)
    if (found[i] == nullptr) return std::nullopt;
  if (ns.size() == 1) return *found[0];
  std::vector<Tabment> picked;
  picked.reserve(ns.size());
  for (std::size_t i = 0; i < ns.size(); ++i) picked.push_back(*found[i]);
  return Types::Tuple_t(std::move(picked));
}

namespace {

// The key values of the rows, column by column, for sorting them: with one
// kind (and tagging) per column the Tabment order of two rows is the first
// column in which their values differ by the value order. Integers that
// fit a machine word compare as such, as the value order compares them.
struct row_keys {
  std::size_t width;
  std::vector<const Types::value*> vals;
  std::vector<int64_t> ints;
  std::vector<bool> is_int;

  int cmp(std::size_t a, std::size_t b) const {
    for (std::size_t c = 0; c < width; ++c) {
      const std::size_t i = a * width + c, j = b * width + c;
      int r;
      if (is_int[i] && is_int[j]) {
        r = ints[i] < ints[j] ? -1 : (ints[i] > ints[j] ? 1 : 0);
      } else {
        r = Cmp_tab::cmp_value(*vals[i], *vals[j]);
      }
      if (r != 0) return r < 0 ? -1 : 1;
    }
    return 0;
  }
};

// An integer held in a machine word: a negative zero is none (it is less
// than zero, which its machine integer is not).
bool small_int(const Types::value& v, int64_t& out) {
  return v.kind() == value_kind::Int_v && Strint::inline_value(v.as_int(), out);
}

const Types::value& key_value(const Tabment& row, std::size_t c) {
  const Tabment& x = row.kind() == tbt_kind::Tuple_t ? row.tuple()[c] : row;
  return *component_value(x);
}

}  // namespace

bool flat_scheme(const scheme& s) {
  if (s.kind() == scheme_kind::Inj) return true;
  if (s.kind() != scheme_kind::Tuple_s) return false;
  for (const scheme& x : s.schemes())
    if (x.kind() != scheme_kind::Inj) return false;
  return true;
}

bool distinct_names(const names& ns) {
  for (std::size_t i = 0; i < ns.size(); ++i)
    for (std::size_t j = i + 1; j < ns.size(); ++j)
      if (ns[i] == ns[j]) return false;
  return true;
}

namespace {

// The plan of flat_rows: a non-empty collection of a flat scheme, projected
// on distinct names (the schemes alone tell).
bool flat_rows_apply(const Tabment& t, const names& ns) {
  return t.kind() == tbt_kind::Coll_t && !ns.empty() && distinct_names(ns) && flat_scheme(t.coll_scheme()) &&
         t.coll_contents().kind() != Types::tabc_kind::Empty_c;
}

// The key row of every element, in the contents' order; nothing at the first
// element that is no flat row or whose key values differ in kind from the
// rows before.
std::optional<std::vector<Tabment>> key_rows(const Types::tabc& c, const names& ns) {
  std::vector<int> kinds(ns.size(), -1);
  std::vector<Tabment> rows;
  bool ok = true;
  Types_util::tabc_iter(
      [&](const Tabment& e) {
        if (!ok) return;
        std::optional<Tabment> r = key_row(e, ns, &kinds);
        if (!r) {
          ok = false;
          return;
        }
        rows.push_back(std::move(*r));
      },
      c);
  if (!ok) return Fast_path::give_up;
  return rows;
}

// The rows sorted by their key values, each once.
std::vector<Tabment> sorted_distinct(const std::vector<Tabment>& rows, std::size_t width) {
  row_keys keys{width, {}, {}, {}};
  keys.vals.reserve(rows.size() * width);
  keys.ints.resize(rows.size() * width);
  keys.is_int.resize(rows.size() * width);
  for (const Tabment& r : rows)
    for (std::size_t c = 0; c < width; ++c) {
      const Types::value& v = key_value(r, c);
      const std::size_t i = keys.vals.size();
      keys.vals.push_back(&v);
      int64_t n = 0;
      keys.is_int[i] = small_int(v, n);
      keys.ints[i] = n;
    }
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  order = Util::stable_sort([&](std::size_t a, std::size_t b) { return keys.cmp(a, b); }, order);
  std::vector<Tabment> distinct;
  distinct.reserve(rows.size());
  std::size_t last = 0;
  for (std::size_t i : order) {
    if (distinct.empty() || keys.cmp(last, i) != 0) {
      distinct.push_back(rows[i]);
      last = i;
    }
  }
  return distinct;
}

}  // namespace

std::optional<std::vector<Tabment>> flat_rows(const Tabment& t, const names& ns) {
  if (!Fast_ways::on(Fast_ways::way::projection_rows) || !flat_rows_apply(t, ns)) return Fast_path::give_up;
  std::optional<std::vector<Tabment>> rows = key_rows(t.coll_contents(), ns);
  if (!rows) return Fast_path::give_up;
  return sorted_distinct(*rows, ns.size());
}

Types::tab_tree balanced_tree(const std::vector<Tabment>& sorted) {
  return balanced(sorted, 0, sorted.size());
}

Tabment set_of_rows(const std::vector<Tabment>& rows, const names& ns, bool as_tree) {
  const scheme s = Stroke::inj2(ns);
  const int64_t n = static_cast<int64_t>(rows.size());
  if (n == 0) return Types::Coll_t(Types::Set, s, Types::Empty_c);
  if (n == 1) return Types::Coll_t(Types::Set, s, Types::One_c(rows.front()));
  if (!as_tree) return Types::Coll_t(Types::Set, s, Types::List_c(Types::clist{n, rows}));
  return Types::Coll_t(Types::Set, s, Types::Tree_c(Types::ctree{n, Types::Set, balanced_tree(rows)}));
}

std::optional<Tabment> flat_projection(const Tabment& t, const names& ns) {
  std::optional<std::vector<Tabment>> rows = flat_rows(t, ns);
  if (!rows) return Fast_path::give_up;
  return set_of_rows(*rows, ns, true);
}

Tabment key_projection(const Tabment& t, const names& ns) {
  return Fast_path::or_walk(flat_projection(t, ns), [&] { return projection(t, ns); });
}

}  // namespace Gibplus::detail
