// The join operator and its walk.
#include "core/tab_oper/joinop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/tab_oper/untag_names.hpp"
#include "core/types/cmp_rows.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

using namespace Types;
using namespace Syntax;
using names = std::vector<std::string>;

namespace {

names names_of(const Tabment& t) { return Scheme_util::names_s(Tab_tree::type_t(t)); }

bool has(const names& l, const std::string& n) {
  return std::find(l.begin(), l.end(), n) != l.end();
}

bool all_in(const names& l, const names& in) {
  return std::all_of(l.begin(), l.end(), [&in](const std::string& n) { return has(in, n); });
}

// Whether t holds at least one atomic value (value_helper would find one);
// the walk stops at the first.
bool holds_values(const Tabment& t, int depth = 0) {
  check_depth(depth, "value_helper");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return false;
    case tbt_kind::El_tab:
      return true;
    case tbt_kind::Tuple_t:
      return std::any_of(t.tuple().begin(), t.tuple().end(),
                         [depth](const Tabment& c) { return holds_values(c, depth + 1); });
    case tbt_kind::Coll_t:
      return Types_util::tabc_exists(
          [depth](const Tabment& x) { return holds_values(x, depth + 1); }, t.coll_contents());
    case tbt_kind::Alternate_t:
      return holds_values(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      return holds_values(t.tag_tbt(), depth + 1);
  }
  return false;
}

bool not_empty_t(const Tabment& x) { return x.kind() != tbt_kind::Empty_t; }

Tabment tuple_of(const Tabment* from, const Tabment* to) {
  return Tuple_t(std::vector<Tabment>(from, to));
}

// ------------------------------------------------------ rows of values

// A collection as the second operand of the walks of the elements of a
// collection, with what each of them asks of it computed once.
struct b_frame {
  Tabment b;
  names nb;    // the names of b
  names b_el;  // the names of the own components of b's elements

  static std::optional<b_frame> of(const Tabment& b) {
    try {
      const scheme& s = b.coll_scheme();
      return b_frame{b, Scheme_util::names_s(s),
                     Scheme_util::names_s(Tuple_s(Scheme_util::ele_comps_s(s)))};
    } catch (const Exn&) {
      return std::nullopt;  // the general rules meet (and report) what failed here
    }
  }
};

bool is_base_name(const std::string& n) {
  return std::find(mixe_base_types().begin(), mixe_base_types().end(), n) != mixe_base_types().end();
}

// Whether r meets the condition of the tag over a value.
bool meets_condition(const Tabment& r, const Tabment& condition) {
  return holds_value_n(r, condition.tag_name(), condition.tag_tbt().el());
}

// The name a component of a row of values carries: its tag, or the base
// type name of an untagged value; none for other components.
const std::string* row_name(const Tabment& c, std::string& type_name) {
  if (c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::El_tab) return &c.tag_name();
  if (c.kind() != tbt_kind::El_tab) return nullptr;
  type_name = Types_util::type_v(c.el());
  return &type_name;
}

// The components of a row: a tuple's members, or the row itself; read in
// place, without a copy per row.
std::span<const Tabment> components(const Tabment& e) {
  if (e.kind() == tbt_kind::Tuple_t) return {e.tuple().data(), e.tuple().size()};
  return {&e, 1};
}

// The walk of e against the collection of the frame, as the general rules
// give it, for e a row of values (a value, a tag over one, or a tuple of
// such) whose common names select among the elements' own components;
// nothing for any other e.
std::optional<Tabment> plain_row_walk(const Tabment& e, const b_frame& f, sel_index& index) {
  const bool tuple = e.kind() == tbt_kind::Tuple_t;
  const std::span<const Tabment> comps = components(e);
  names common;
  std::string type_name;
  for (const Tabment& c : comps) {
    const std::string* n = row_name(c, type_name);
    if (n == nullptr) return std::nullopt;
    if (has(f.nb, *n)) common.push_back(*n);
  }
  if (common.empty()) return e;
  // e is its own element components; the selection of b by them goes
  // condition by condition (an untagged value selects nothing).
  const Tabment ea = tuple && comps.size() == 1 ? comps.front() : e;
  Tabment sel = f.b;
  for (const Tabment& c : comps) {
    if (c.kind() != tbt_kind::Tag0) continue;
    const std::string& n = c.tag_name();
    if (!has(f.nb, n) || sel.coll_contents().kind() == tabc_kind::Empty_c) continue;
    if (!has(f.b_el, n)) return std::nullopt;
    sel = hsel0(sel, n, c.tag_tbt().el(), &index);
  }
  if (!holds_values(sel)) return Empty_t;
  const Tabment x = proj_n_minus_t(sel, common);
  const tabc rows = Types_util::tabc_map_cont(
      [&ea](const Tabment& r) {
        return Tuple_t({ea, r});
      },
      f.b.coll_sym(), x.coll_contents());
  return Coll_t(f.b.coll_sym(), Types_util::type_c(rows), rows);
}

// The set or bag of symbol c and element scheme s that the flattening of
// the joined parts gives, rows[from .. to-1] being the first part: that
// part as it is, then the other rows (in ascending order where more than
// one part follows), inserted one by one (one merge of the two runs).
// Nothing where two rows are equal in the Tabment order, as then which of
// them the union keeps depends on the order of the parts. The collection
// carries the facts (coll_facts).
std::optional<Tabment> joined_rows_ordered(collsym c, const scheme& s, std::vector<Tabment> rows,
                                           std::size_t from, std::size_t to, bool sort_rest,
                                           uint8_t facts) {
  const std::size_t n = rows.size();
  if (n >= std::numeric_limits<uint32_t>::max()) return std::nullopt;
  std::vector<uint32_t> order;
  std::optional<Cmp_rows::row_keys> keys;
  if (Fast_ways::on(Fast_ways::way::typed_row_keys)) keys = Cmp_rows::row_keys::of(rows);
  // The rows usually come ascending already (a's elements in order, each
  // with its partners in order): one pass tells it, and no sort is needed.
  const auto cmp = [&](std::size_t i, std::size_t k) {
    return keys ? keys->cmp(i, k) : Cmp_tab::cmp_tabment(rows[i], rows[k]);
  };
  bool ascending = true;
  for (std::size_t i = 1; i < n && ascending; ++i) {
    const int c = cmp(i - 1, i);
    if (c == 0) return std::nullopt;
    ascending = c < 0;
  }
  if (ascending) {
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  } else if (keys) {
    order = keys->ascending();
    for (std::size_t i = 1; i < n; ++i)
      if (keys->cmp(order[i - 1], order[i]) == 0) return std::nullopt;
  } else {
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&rows](uint32_t i, uint32_t k) {
      return Cmp_tab::cmp_tabment(rows[i], rows[k]) < 0;
    });
    for (std::size_t i = 1; i < n; ++i)
      if (Cmp_tab::cmp_tabment(rows[order[i - 1]], rows[order[i]]) == 0) return std::nullopt;
  }
  std::vector<int64_t> rank(n);
  for (std::size_t i = 0; i < n; ++i) rank[order[i]] = static_cast<int64_t>(i);
  std::vector<Tabment> in_order;
  std::vector<int64_t> in_order_keys;
  in_order.reserve(n);
  in_order_keys.reserve(n);
  const auto take = [&](std::size_t i) {
    in_order.push_back(std::move(rows[i]));
    in_order_keys.push_back(rank[i]);
  };
  for (std::size_t i = from; i < to; ++i) take(i);
  if (sort_rest) {
    for (const uint32_t i : order)
      if (i < from || i >= to) take(i);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      if (i < from || i >= to) take(i);
  }
  // No two rows are equal, and the tree holds them in their order.
  return coll_of_keyed_runs(c, s, in_order, to - from, in_order_keys, facts | coll_facts::ascending);
}

// The walk of a collection of rows of values against a collection of rows
// of values (rule by rule: every element joined with its partners, the
// parts normalised and united), formed row by row: a List, Set or Bag
// against a List, Set or Bag. Each joined row is the row of a followed by
// its partner's components that a does not name; collections in the rows
// of a list that hold no name of b ride along after them. The rows of a set
// or bag are gathered and ordered once. Nothing when the operands
// leave the general rules to decide: an element that is no row of values or
// joins by untagged values only, names that lie deeper in b, joined rows of
// different names or value kinds per column, fewer than two elements with
// partners, equal joined rows in a set or bag.
std::optional<Tabment> rows_join(const Tabment& a, const b_frame& f, sel_index& index) {
  const collsym c = a.coll_sym();
  const collsym cb = f.b.coll_sym();
  const bool list = c == List || c == List_minus;
  if ((!list && c != Set && c != Bag) || (cb != List && cb != Set && cb != Bag)) return std::nullopt;
  // A set's or bag's parts and rows come in the order of its tree.
  const auto in_tree = [](const Tabment& t) {
    const tabc_kind k = t.coll_contents().kind();
    return k == tabc_kind::Tree_c || k == tabc_kind::Empty_c || k == tabc_kind::One_c;
  };
  if ((!list && !in_tree(a)) || (cb != List && !in_tree(f.b))) return std::nullopt;
  std::vector<Tabment> all;
  std::vector<std::size_t> part_starts;  // where the rows of each element with partners begin
  std::vector<std::string> first_names;
  std::vector<value_kind> first_kinds;
  std::vector<bool> first_tagged;  // per column: a tag over the value, or the value alone
  std::vector<std::string> row_names;
  std::vector<value_kind> row_kinds;
  // The collections that ride along in a list's rows: their symbols and
  // element schemes, the same in every row.
  std::vector<std::pair<collsym, scheme>> ride_schemes;
  std::vector<const Tabment*> rides;
  std::string type_name;
  // The names and kinds of a joined row: its components must be values or
  // tags (not named like a base type) over values, and all rows alike. The
  // first row's names are checked once; every later row is compared with
  // them component by component, without lists of its own.
  const auto same_as_first = [&](std::span<const Tabment> comps) {
    const bool first = all.empty();
    if (!first && comps.size() != first_names.size()) return false;
    for (std::size_t i = 0; i < comps.size(); ++i) {
      const Tabment& x = comps[i];
      const bool tagged = x.kind() == tbt_kind::Tag0;
      const value* v = nullptr;
      if (tagged && x.tag_tbt().kind() == tbt_kind::El_tab) v = &x.tag_tbt().el();
      else if (x.kind() == tbt_kind::El_tab) v = &x.el();
      if (v == nullptr) return false;
      if (v->kind() == value_kind::Float_v && std::isnan(v->as_float())) return false;
      if (first) {
        const std::string* n = row_name(x, type_name);
        if (tagged && is_base_name(*n)) return false;
        row_names.push_back(*n);
        row_kinds.push_back(v->kind());
        first_tagged.push_back(tagged);
        continue;
      }
      // An untagged value is named by its kind, which the kinds compare.
      if (v->kind() != first_kinds[i] || tagged != first_tagged[i]) return false;
      if (tagged && x.tag_name() != first_names[i]) return false;
    }
    if (first) {
      first_names = std::move(row_names);
      first_kinds = std::move(row_kinds);
    }
    return true;
  };
  // a's elements in order: a tree's read in place (a large tree's nodes are
  // fetched ahead), others listed.
  std::vector<Tabment> listed;
  std::vector<const Tabment*> elements;
  if (a.coll_contents().kind() == tabc_kind::Tree_c) {
    tree_elements(a.coll_contents().tree().tree, elements);
  } else {
    listed = Types_util::tabc_to_list(a.coll_contents());
    for (const Tabment& x : listed) elements.push_back(&x);
  }
  // The parts of a bag's elements that are equal without being the same
  // come in an order that their partners decide.
  if (c == Bag)
    for (std::size_t i = 1; i < elements.size(); ++i)
      if (Cmp_tab::cmp_tabment(*elements[i - 1], *elements[i]) == 0) return std::nullopt;
  bool seen = false;  // the first element, which sets the rides' schemes
  // A collection in a list's row that holds no name of b rides along after
  // the joined values, where the walk of the row puts it.
  const auto rides_along = [&](const Tabment& x) {
    if (!list || x.kind() != tbt_kind::Coll_t) return false;
    const std::size_t at = rides.size();
    if (at < ride_schemes.size())
      return ride_schemes[at].first == x.coll_sym() &&
             generic_equal(ride_schemes[at].second, x.coll_scheme());
    if (seen) return false;
    for (const std::string& n : Scheme_util::names_s(x.coll_scheme()))
      if (has(f.nb, n)) return false;
    ride_schemes.emplace_back(x.coll_sym(), x.coll_scheme());
    return true;
  };
  std::vector<Tabment> own;
  names common;
  std::vector<const Tabment*> conditions;
  std::vector<Tabment> partners;
  std::vector<Tabment> still;
  // Elements of one form (tags over values, the same names at the same
  // places) have the same common names and conditions: they are found once
  // per form, for the element that shows it first.
  const auto tagged_value = [](const Tabment& x) {
    return x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab;
  };
  // A form may end in the collections that ride along (as many as the
  // rides' schemes, each of its ride's symbol and scheme).
  std::vector<const std::string*> form;  // its names (of an element alive in elements)
  std::vector<std::size_t> form_conditions;  // the places of its conditions
  std::size_t form_rides = 0;
  names form_common;
  const auto of_form = [&](std::span<const Tabment> cs) {
    const std::size_t k = form.size();
    if (form.empty() || cs.size() != k + form_rides) return false;
    for (std::size_t i = 0; i < k; ++i) {
      if (!tagged_value(cs[i])) return false;
      const std::string& n = cs[i].tag_name();
      if (&n != form[i] && n != *form[i]) return false;
    }
    for (std::size_t j = 0; j < form_rides; ++j) {
      const Tabment& x = cs[k + j];
      if (x.kind() != tbt_kind::Coll_t || ride_schemes[j].first != x.coll_sym() ||
          !generic_equal(ride_schemes[j].second, x.coll_scheme()))
        return false;
    }
    return true;
  };
  for (const Tabment* element : elements) {
    const Tabment& e = *element;
    const std::span<const Tabment> all_comps = components(e);
    std::span<const Tabment> comps = all_comps;
    const names* com = &form_common;
    if (of_form(all_comps)) {
      seen = true;
      comps = all_comps.first(form.size());
      rides.clear();
      for (std::size_t j = 0; j < form_rides; ++j) rides.push_back(&all_comps[form.size() + j]);
      conditions.clear();
      for (const std::size_t i : form_conditions) conditions.push_back(&comps[i]);
    } else {
      own.clear();
      rides.clear();
      for (const Tabment& x : all_comps) {
        if (row_name(x, type_name) != nullptr) {
          own.push_back(x);
        } else {
          if (!rides_along(x)) return std::nullopt;
          rides.push_back(&x);
        }
      }
      if (rides.size() != ride_schemes.size() || own.empty()) return std::nullopt;
      seen = true;
      if (!rides.empty()) comps = std::span<const Tabment>(own);
      common.clear();
      conditions.clear();
      for (const Tabment& x : comps) {
        const std::string* n = row_name(x, type_name);
        if (n == nullptr) return std::nullopt;
        if (!has(f.nb, *n)) continue;
        common.push_back(*n);
        if (x.kind() != tbt_kind::Tag0) continue;
        if (!has(f.b_el, *n)) return std::nullopt;
        conditions.push_back(&x);
      }
      com = &common;
      // The rides, if any, follow the row's own components.
      bool rides_last = true;
      for (std::size_t j = 0; j < rides.size(); ++j)
        rides_last = rides_last && rides[j] == &all_comps[comps.size() + j];
      if (rides_last && std::all_of(comps.begin(), comps.end(), tagged_value)) {
        form.clear();
        for (const Tabment& x : comps) form.push_back(&x.tag_name());
        form_conditions.clear();
        for (const Tabment* x : conditions) form_conditions.push_back(static_cast<std::size_t>(x - comps.data()));
        form_rides = rides.size();
        form_common = common;
      }
    }
    if (conditions.empty()) return std::nullopt;
    // b is selected once per element of a: its index is built at once.
    const Tabment& first = *conditions.front();
    if (!index.kept_list(f.b, first.tag_name(), first.tag_tbt().el(), partners)) {
      std::optional<tabc> kept = index.filter(f.b, first.tag_name(), first.tag_tbt().el());
      if (!kept)
        kept = Types_util::tabc_filter([&](const Tabment& r) { return meets_condition(r, first); },
                                       f.b.coll_contents());
      partners = Types_util::tabc_to_list(*kept);
    }
    for (std::size_t k = 1; k < conditions.size() && !partners.empty(); ++k) {
      still.clear();
      for (const Tabment& r : partners)
        if (meets_condition(r, *conditions[k])) still.push_back(r);
      partners.swap(still);
    }
    if (partners.empty()) continue;
    part_starts.push_back(all.size());
    for (const Tabment& r : partners) {
      const std::span<const Tabment> r_comps = components(r);
      if (r_comps.empty()) return std::nullopt;
      std::vector<Tabment> joined(comps.begin(), comps.end());
      for (const Tabment& x : r_comps) {
        const std::string* n = row_name(x, type_name);
        if (n == nullptr) return std::nullopt;
        if (!has(*com, *n)) joined.push_back(x);
      }
      // Every part takes the scheme of its first row; all must agree.
      if (!same_as_first(joined)) return std::nullopt;
      for (const Tabment* x : rides) joined.push_back(*x);
      all.push_back(joined.size() == 1 ? joined.front() : Tuple_t(std::move(joined)));
    }
  }
  const std::size_t parts = part_starts.size();
  if (parts < 2) return std::nullopt;
  std::vector<scheme> s;
  for (const std::string& n : first_names) s.push_back(Inj(n));
  for (const auto& [sym, elem] : ride_schemes) s.push_back(Coll_s(sym, elem));
  const scheme rows_s = s.size() == 1 ? s.front() : Tuple_s(std::move(s));
  if (list) return Scheme_util::tbtl2tbt(c, rows_s, all);
  // The parts are united from the least in the Tabment order of
  // collections: a part of one row (held as one element, which orders
  // before any longer part by its count), else the part of the least
  // element of a.
  part_starts.push_back(all.size());
  std::size_t first = 0;
  for (std::size_t p = 0; p < parts; ++p)
    if (part_starts[p + 1] - part_starts[p] == 1) {
      first = p;
      break;
    }
  // Rows of tags over values, each column of one name and kind, as the
  // rows were checked: the set or bag says so (facts: those both operands'
  // builders knew of their names).
  uint8_t facts = 0;
  if (ride_schemes.empty()) {
    facts = coll_facts::value_rows;
    if (a.coll_knows(coll_facts::names_upper) && f.b.coll_knows(coll_facts::names_upper))
      facts |= coll_facts::names_upper;
  }
  return joined_rows_ordered(c, rows_s, std::move(all), part_starts[first], part_starts[first + 1],
                             parts > 2, facts);
}

}  // namespace

namespace join_t_ {

bool hsel_bool(const Tabment& e, const Tabment& b, state& st) {
  if (e.kind() == tbt_kind::Coll_t) return true;
  return holds_values(seleq(b, e, &st.index));
}

Tabment hsel1(const Tabment& a, const Tabment& b, state& st) {
  return Coll_t(a.coll_sym(), a.coll_scheme(),
                Types_util::tabc_filter([&](const Tabment& e) { return hsel_bool(e, b, st); },
                                        a.coll_contents()));
}

Tabment hilf(const Tabment& a, const Tabment& b, state& st) {
  struct level {
    int& d;
    explicit level(int& depth) : d(depth) { check_depth(++d, "join_t"); }
    ~level() { --d; }
  } const guard(st.depth);
  const scheme sa = Tab_tree::type_t(a);
  const names na = Scheme_util::names_s(sa);
  const names ena = Scheme_util::names_s(Tuple_s(Scheme_util::ele_comps_s(sa)));
  const scheme sb = Tab_tree::type_t(b);
  const names nb = Scheme_util::names_s(sb);
  const names common = Util::intersect_l(na, nb);
  const names common_el = Util::intersect_l(ena, nb);
  const bool a_coll = a.kind() == tbt_kind::Coll_t;
  const bool b_coll = b.kind() == tbt_kind::Coll_t;

  if (b.kind() == tbt_kind::Tuple_t) {
    Tabment r = a;
    for (const Tabment& c : b.tuple()) r = hilf(r, c, st);
    return r;
  }
  if (common.empty()) return a;
  if (all_in(nb, na) && a_coll && b_coll) return hsel1(a, b, st);
  if (common_el == common) {
    const Tabment ea = Scheme_util::ele_comps_t(a);
    if (b_coll) {
      const std::vector<Tabment> cc = Scheme_util::coll_comps_t(a);
      const Tabment sel = seleq(b, ea, &st.index);
      if (!holds_values(sel)) return Empty_t;
      const Tabment x = proj_n_minus_t(sel, common_el);
      const tabc rows = Types_util::tabc_map_cont(
          [&](const Tabment& e) {
            std::vector<Tabment> row{ea, e};
            row.insert(row.end(), cc.begin(), cc.end());
            return Tuple_t(std::move(row));
          },
          b.coll_sym(), x.coll_contents());
      return Coll_t(b.coll_sym(), Types_util::type_c(rows), rows);
    }
    const Tabment sel = seleq(b, ea, &st.index);
    if (!holds_values(sel)) return Empty_t;
    return Tuple_t({a, proj_n_minus_t(sel, common_el)});
  }
  if (a.kind() == tbt_kind::Tuple_t && !a.tuple().empty()) {
    const auto& cs = a.tuple();
    const Tabment& first = cs.front();
    const Tabment rest = tuple_of(cs.begin() + 1, cs.end());
    if (first.kind() == tbt_kind::Coll_t) {
      const names inner = Scheme_util::names_s(first.coll_scheme());
      const bool joins_here = std::any_of(common.begin(), common.end(),
                                          [&inner](const std::string& n) { return has(inner, n); });
      if (!joins_here) return Tuple_t({first, hilf(rest, b, st)});
      if (cs.size() == 1) return hilf(first, b, st);
      return Tuple_t({hilf(first, b, st), hilf(rest, b, st)});
    }
    if (first.kind() == tbt_kind::Tag0) {
      const std::string& n = first.tag_name();
      const Tabment y = proj_n_minus_t(seleq(b, first, &st.index), {n});
      if (!holds_values(y)) return Empty_t;
      return Tuple_t({first, hilf(rest, has(common, n) ? y : b, st)});
    }
    if (cs.size() == 1) return hilf(first, b, st);
  }
  if (a_coll) {
    std::optional<b_frame> frame;
    if (b_coll && st.by_rows) frame = b_frame::of(b);
    if (frame)
      if (std::optional<Tabment> r = rows_join(a, *frame, st.index)) return *std::move(r);
    const auto walk = [&](const Tabment& e) {
      if (frame)
        if (std::optional<Tabment> r = plain_row_walk(e, *frame, st.index)) return *std::move(r);
      return hilf(e, b, st);
    };
    const scheme b_rest = proj_n_minus_s(b_coll ? b.coll_scheme() : sb, common);
    const scheme rest_s = b_coll ? Scheme_util::red(b_rest) : b_rest;
    const tabc walked = Types_util::tabc_filter(
        not_empty_t, Types_util::tabc_map_cont(walk, a.coll_sym(), a.coll_contents()));
    const Tabment joined =
        Coll_t(a.coll_sym(), Scheme_util::pair_s(a.coll_scheme(), rest_s), walked);
    if (!b_coll) return joined;
    const Tabment normal = norm_t(joined);
    return st.by_rows ? flatten_joined(normal) : flatten_t(normal);
  }
  throw Fehler("hilf von join_t nicht definiert");
}

}  // namespace join_t_

// ------------------------------------------------ flattening joined rows

namespace {

// Whether renaming x after s (after taking its tags away, or as it is)
// gives x again, and every value has a kind that orders consistently; the
// kinds met are appended to kinds.
bool plain_row(const scheme& s, const Tabment& x, std::vector<value_kind>& kinds) {
  const auto plain_value = [&kinds](const value& v) {
    if (v.kind() == value_kind::Float_v && std::isnan(v.as_float())) return false;
    kinds.push_back(v.kind());
    return true;
  };
  switch (s.kind()) {
    case scheme_kind::Mixe_s:
      return x.kind() == tbt_kind::El_tab && plain_value(x.el());
    case scheme_kind::Inj:
      if (is_base_name(s.inj_name())) return x.kind() == tbt_kind::El_tab && plain_value(x.el());
      return x.kind() == tbt_kind::Tag0 && x.tag_name() == s.inj_name() &&
             x.tag_tbt().kind() == tbt_kind::El_tab && plain_value(x.tag_tbt().el());
    case scheme_kind::Tuple_s: {
      if (x.kind() != tbt_kind::Tuple_t || x.tuple().size() != s.schemes().size()) return false;
      for (std::size_t i = 0; i < x.tuple().size(); ++i)
        if (!plain_row(s.schemes()[i], x.tuple()[i], kinds)) return false;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

namespace join_t_ {

Tabment flatten_joined(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t || Cmp_tab::tabc_len(t.coll_contents()) < 2) return flatten_t(t);
  std::vector<Tabment> parts;
  Types_util::tabc_iter([&parts](const Tabment& x) { parts.push_back(x); }, t.coll_contents());
  // The shortcut needs collections of one non-empty element scheme holding
  // rows that the union's renaming leaves as they are, with values of one
  // kind per column (so that the order the union sorts by is consistent).
  const Tabment& first = parts.front();
  if (first.kind() != tbt_kind::Coll_t) return flatten_t(t);
  const scheme s1 = first.coll_scheme();
  if (s1.kind() == scheme_kind::Empty_s) return flatten_t(t);
  std::vector<std::vector<Tabment>> rows;
  rows.reserve(parts.size());
  std::vector<value_kind> kinds0;
  std::vector<value_kind> kinds;
  bool first_row = true;
  for (const Tabment& p : parts) {
    if (p.kind() != tbt_kind::Coll_t || !generic_equal(p.coll_scheme(), s1)) return flatten_t(t);
    rows.push_back(Scheme_util::tbt2list(p));
    for (const Tabment& x : rows.back()) {
      kinds.clear();
      if (!plain_row(s1, x, kinds)) return flatten_t(t);
      if (first_row) {
        kinds0 = kinds;
        first_row = false;
      } else if (kinds != kinds0) {
        return flatten_t(t);
      }
    }
  }
  const collsym c = t.coll_sym();
  std::vector<Tabment> all = rows.front();
  if (c == List || c == List_minus) {
    for (std::size_t i = 1; i < rows.size(); ++i)
      all.insert(all.end(), rows[i].begin(), rows[i].end());
    return Scheme_util::tbtl2tbt(c, s1, all);
  }
  // Every union but the last builds a tree, so the rows after the first
  // part come in the tree's ascending order (equal rows in the order they
  // were added; a set keeps the first of them).
  std::vector<Tabment> rest;
  for (std::size_t i = 1; i < rows.size(); ++i)
    rest.insert(rest.end(), rows[i].begin(), rows[i].end());
  if (rows.size() > 2 && rest.size() >= 2) {
    rest = Types_util::tabc_to_list(Types_util::tabc_sort(
        Cmp_tab::cmp_tabment, Types_util::tablist_to_tabcontainer(std::move(rest))));
    if (c == Set || c == Set_minus) {
      std::vector<Tabment> once;
      once.reserve(rest.size());
      for (Tabment& x : rest)
        if (once.empty() || Cmp_tab::cmp_tabment(once.back(), x) != 0) once.push_back(std::move(x));
      rest = std::move(once);
    }
  }
  all.insert(all.end(), rest.begin(), rest.end());
  return Scheme_util::tbtl2tbt(c, s1, all);
}

}  // namespace join_t_

namespace {

Tabment join_with(oper_ctx& ctx, const Tabment& a0, const Tabment& b0) {
  const Tabment a = omit_inner_tags_t(ctx, a0);
  const Tabment b = omit_inner_tags_t(ctx, b0);
  if (Scheme_util::coll_comps_t(a).empty()) throw Fehler("join nur für Kollektionen definiert.");
  if (Scheme_util::coll_comps_t(b).empty()) throw Fehler("join nur für Kollektionen definiert.");
  if (Util::intersect_l(names_of(a), names_of(b)).empty()) return Scheme_util::pair_t(a, b);
  join_t_::state st;
  return norm_t(join_t_::hilf(a, b, st));
}

}  // namespace

Tabment join_t(oper_ctx& ctx, const Tabment& a, const Tabment& b) { return join_with(ctx, a, b); }

Tabment joinjoin_t(oper_ctx& ctx, const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return t;
  if (t.tuple().empty()) Raise::hd();
  Tabment acc = t.tuple().front();
  for (std::size_t i = 1; i < t.tuple().size(); ++i) acc = join_t(ctx, acc, t.tuple()[i]);
  return acc;
}

}  // namespace Tab_oper
