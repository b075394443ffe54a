// Paths: finding the tuple of a node in an edge table (sel66 and its index),
// the row of a key (row_of, sel77) and reading successor lists.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/select.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "paths/paths.hpp"
#include "paths/paths_detail.hpp"

namespace Paths {

using namespace Types;

namespace detail {

namespace {

// The elements in the order the filter of sel66 visits them: a tree's node
// before its left and then its right subtree, lists in order.
void preorder(const tab_tree& t, std::vector<Tabment>& out) {
  std::vector<const tree_detail::Node*> todo;
  if (t) todo.push_back(t.get());
  while (!todo.empty()) {
    const tree_detail::Node* n = todo.back();
    todo.pop_back();
    out.push_back(n->elem);
    if (n->right) todo.push_back(n->right.get());
    if (n->left) todo.push_back(n->left.get());
  }
}

bool is_tuple_with_comp(const Tabment& t) {
  return t.kind() == tbt_kind::Tuple_t && !t.tuple().empty();
}

// The form in which the node comparison of sel66 sees a Tabment.
Tabment compared_form(const Tabment& t) { return Tab_oper::untagall_t(Tab_oper::norm_t(t)); }

bool is_text(value_kind k) { return k == value_kind::String_v || k == value_kind::Stringi_v; }

// Value kinds whose order among themselves is total and cheap, so that
// bisection by it finds exactly the values that compare equal.
bool sortable_kind(value_kind k) {
  return k == value_kind::Int_v || k == value_kind::Bool_v || k == value_kind::Onr_v;
}

// Strictly before, for two values of one sortable kind, as the value order
// (le_value) has it.
bool value_less(const value& a, const value& b) {
  switch (a.kind()) {
    case value_kind::Int_v:
      return Strint::compare(a.as_int(), b.as_int()) < 0;
    case value_kind::Onr_v:
      return Cmp_tab::cmp_onr(a.as_text(), b.as_text()) < 0;
    default:
      return !a.as_bool() && b.as_bool();
  }
}

// Texts and words that compare equal have the same text up to the case of
// the letters A-Z: the bucket of a text.
std::string text_bucket(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

}  // namespace

Edge_index::Edge_index(const tabc& contents) {
  switch (contents.kind()) {
    case tabc_kind::Empty_c:
      break;
    case tabc_kind::One_c:
      elems_.push_back(contents.one());
      break;
    case tabc_kind::List_c:
      elems_ = contents.list().elems;
      break;
    case tabc_kind::Tree_c:
      preorder(contents.tree().tree, elems_);
      break;
  }
  // The index serves tables whose elements are all tuples with a single
  // value first: of one sortable kind, or all texts and words.
  firsts_.reserve(elems_.size());
  for (std::size_t i = 0; i < elems_.size(); ++i) {
    if (!is_tuple_with_comp(elems_[i])) return;
    const Tabment c = compared_form(elems_[i].tuple().front());
    if (c.kind() != tbt_kind::El_tab) return;
    const value_kind k = c.el().kind();
    if (i == 0) kind_ = k;
    const bool same = sortable_kind(k) ? k == kind_ : is_text(k) && is_text(kind_);
    if (!same) return;
    firsts_.push_back(c.el());
  }
  if (is_text(kind_)) {
    mode_ = mode::texts;
    for (std::size_t i = 0; i < firsts_.size(); ++i)
      buckets_[text_bucket(firsts_[i].as_text())].push_back(static_cast<int64_t>(i));
    return;
  }
  mode_ = mode::sorted;
  sorted_.reserve(firsts_.size());
  for (std::size_t i = 0; i < firsts_.size(); ++i) sorted_.push_back(static_cast<int64_t>(i));
  std::stable_sort(sorted_.begin(), sorted_.end(), [this](int64_t a, int64_t b) {
    return value_less(firsts_[static_cast<std::size_t>(a)], firsts_[static_cast<std::size_t>(b)]);
  });
}

int64_t Edge_index::find(const Tabment& k) const {
  if (mode_ == mode::full) return full_filter(k);
  const Tabment kc = compared_form(k);
  // Every first component is a single value: a key that is none equals none
  // of them, and its comparison always gives a truth value.
  if (kc.kind() != tbt_kind::El_tab) return -1;
  const value& v = kc.el();
  std::vector<int64_t> matches;
  if (mode_ == mode::texts) {
    if (!is_text(v.kind())) return full_filter(k);
    const auto b = buckets_.find(text_bucket(v.as_text()));
    if (b == buckets_.end()) return -1;
    for (const int64_t i : b->second)
      if (Value_util::eq_v(v, firsts_[static_cast<std::size_t>(i)])) matches.push_back(i);
    return root_of(matches);
  }
  if (v.kind() != kind_) return full_filter(k);
  const auto at = [this](int64_t i) -> const value& {
    return firsts_[static_cast<std::size_t>(i)];
  };
  auto lo = std::lower_bound(sorted_.begin(), sorted_.end(), v,
                             [&at](int64_t i, const value& x) { return value_less(at(i), x); });
  auto hi = std::upper_bound(lo, sorted_.end(), v,
                             [&at](const value& x, int64_t i) { return value_less(x, at(i)); });
  matches.assign(lo, hi);
  return root_of(matches);
}

// The filter itself: every element tested in order, failures included.
int64_t Edge_index::full_filter(const Tabment& k) const {
  std::vector<int64_t> matches;
  for (std::size_t i = 0; i < elems_.size(); ++i) {
    const Tabment& e = elems_[i];
    if (!is_tuple_with_comp(e)) throw Fehler("sel66");
    if (tbt2bool_def1(Tab_oper::equal_t(k, e.tuple().front())))
      matches.push_back(static_cast<int64_t>(i));
  }
  return root_of(matches);
}

// The element at the root of the set tree that the matches, inserted in
// the filter's order, make.
int64_t Edge_index::root_of(const std::vector<int64_t>& matches) const {
  if (matches.empty()) return -1;
  if (matches.size() == 1) return matches.front();
  Tab_tree::t tree = Tab_tree::empty;
  for (const int64_t i : matches) tree = Tab_tree::add(element(i), tree);
  for (const int64_t i : matches)
    if (element(i).node() == tree->elem.node()) return i;
  return matches.front();
}

const Tabment& key_of(const Tabment& node) {
  return is_tuple_with_comp(node) ? node.tuple().front() : node;
}

const Tabment& last_comp(const Tabment& row) {
  if (row.tuple().empty()) Raise::hd();
  return row.tuple().back();
}

// ------------------------------------------------------------- row_of

namespace {

bool is_set_like(collsym c) {
  return c == Set || c == Bag || c == Set_minus || c == Bag_minus || c == AnySet;
}

// The key as a selection by keys sees it: its leading single values.
struct Key {
  int64_t n = 0;
  Tabment lead;
};

Key key_parts(const Tabment& e) {
  Key k;
  k.n = static_cast<int64_t>(Scheme_util::el_comps2_l(Tab_tree::type_t(e)).size());
  k.lead = Scheme_util::first_comps_of_tup_t(k.n, e);
  // A key holding collections beside its values would select inside the
  // row as well; the walks never make such keys.
  if (!Scheme_util::rest_comps_of_tup(k.n, e).empty()) throw Fehler(":keys_t:");
  return k;
}

// The leading n components of a table element, tags removed.
Tabment lead_of(int64_t n, const Tabment& x0) {
  const Tabment* x = &x0;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() != tbt_kind::Tuple_t) return n == 1 ? Tab_oper::untagall_t(*x) : Empty_t;
  const auto& cs = x->tuple();
  if (n == 0) return Scheme_util::first_comps_of_tup_t(0, *x);
  if (static_cast<int64_t>(cs.size()) < n) return Empty_t;
  if (n == 1) return Tab_oper::untagall_t(cs.front());
  std::vector<Tabment> l;
  for (int64_t i = 0; i < n; ++i)
    l.push_back(Tab_oper::untagall_t(cs[static_cast<std::size_t>(i)]));
  return Tuple_t(std::move(l));
}

// The element met first on the descent from the root whose lead equals the
// key's.
const Tabment* descend(const Key& k, const tab_tree& tree) {
  const tree_detail::Node* node = tree.get();
  while (node != nullptr) {
    const int c = Cmp_tab::cmp_tabment(lead_of(k.n, node->elem), k.lead);
    if (c == 0) return &node->elem;
    node = c > 0 ? node->left.get() : node->right.get();
  }
  return nullptr;
}

// The first element of a list whose lead equals the key's.
const Tabment* search_list(const Key& k, const std::vector<Tabment>& l) {
  for (const Tabment& x : l)
    if (Cmp_tab::cmp_tabment(lead_of(k.n, x), k.lead) == 0) return &x;
  return nullptr;
}

// The element at the position the key names, counted from 1.
const Tabment* by_position(const Key& k, const std::vector<Tabment>& l) {
  if (k.lead.kind() != tbt_kind::El_tab || k.lead.el().kind() != value_kind::Int_v)
    throw Fehler("Bei Listen sind nur Zahlwerte zugelassen.");
  const int64_t pos = Velk_int::int_of_big_int(k.lead.el().as_int());
  if (pos > static_cast<int64_t>(l.size())) return nullptr;
  if (pos <= 0) Raise::list_nth();
  return &l[static_cast<std::size_t>(pos - 1)];
}

Row select(const Tabment& e, const Tabment& t) {
  const collsym c = t.coll_sym();
  const tabc& contents = t.coll_contents();
  const Tabment* found = nullptr;
  switch (contents.kind()) {
    case tabc_kind::Empty_c:
      return {t, nullptr};
    case tabc_kind::One_c: {
      if (c == S1) throw Fehler("nur m oder l zugelassen");
      const Key k = key_parts(e);
      const std::vector<Tabment> one{contents.one()};
      found = is_set_like(c) ? search_list(k, one) : by_position(k, one);
      if (found != nullptr) found = &contents.one();
      break;
    }
    case tabc_kind::List_c: {
      // A set held as a list is searched by its keys, like the same set
      // held as a tree; only true lists are keyed by position.
      const Key k = key_parts(e);
      found = is_set_like(c) ? search_list(k, contents.list().elems)
                             : by_position(k, contents.list().elems);
      break;
    }
    case tabc_kind::Tree_c:
      found = descend(key_parts(e), contents.tree().tree);
      break;
  }
  if (found == nullptr) return {Coll_t(c, t.coll_scheme(), Empty_c), nullptr};
  return {Coll_t(c, t.coll_scheme(), One_c(*found)), found->node()};
}

bool is_wildcard(const Tabment& e) {
  return e.kind() == tbt_kind::El_tab && e.el().kind() == value_kind::Stringi_v &&
         e.el().as_text() == "*";
}

Row walk(const Tabment& e, const Tabment& t, int depth) {
  check_depth(depth, "row_of");
  switch (t.kind()) {
    case tbt_kind::Coll_t: {
      if (is_wildcard(e)) {
        const tabc& c = t.coll_contents();
        return {t, c.kind() == tabc_kind::One_c ? c.one().node() : nullptr};
      }
      return select(e, t);
    }
    case tbt_kind::Tuple_t: {
      if (t.tuple().empty()) return {Empty_t, nullptr};
      // The key applies to the first component that holds a collection.
      std::vector<Tabment> out = t.tuple().vec();
      for (Tabment& x : out) {
        if (!Scheme_util::contains_true_coll_t(x)) continue;
        Row r = walk(e, x, depth + 1);
        x = r.answer;
        return {Tuple_t(std::move(out)), r.found};
      }
      return {Tuple_t(std::move(out)), nullptr};
    }
    case tbt_kind::Tag0: {
      Row r = walk(e, t.tag_tbt(), depth + 1);
      return {Tag0(t.tag_name(), r.answer), r.found};
    }
    case tbt_kind::Alternate_t:
      throw Fehler(":keys_t:");
    case tbt_kind::Empty_t:
      return {Empty_t, nullptr};
    case tbt_kind::El_tab:
      return {t, nullptr};
  }
  return {t, nullptr};
}

}  // namespace

Row row_lookup(const Tabment& table, const Tabment& key) {
  const Tabment top = Tab_oper::untag0_tup_t(table);
  const bool starts_with_coll =
      top.kind() == tbt_kind::Coll_t || (top.kind() == tbt_kind::Tuple_t && !top.tuple().empty() &&
                                         top.tuple().front().kind() == tbt_kind::Coll_t);
  if (!starts_with_coll) throw Fehler(" the table has to start with a collection");
  Row r = walk(Tab_oper::untagall_t(key), table, 0);
  r.answer = Tab_oper::norm_t(r.answer);
  return r;
}

}  // namespace detail

// ------------------------------------------------------------------ API

bool tbt2bool_def1(const Tabment& t) {
  if (t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Bool_v) return t.el().as_bool();
  throw Fehler("tbt2bool nicht definiert");
}

Tabment sel66(const tabc& ct, const Tabment& k) {
  const detail::Edge_index index(ct);
  const int64_t i = index.find(k);
  return i < 0 ? Empty_t : index.element(i);
}

std::vector<Tabment> list66(const Tabment& t) {
  if (t.kind() == tbt_kind::Empty_t) return {};
  if (t.kind() != tbt_kind::Tuple_t) throw Fehler(" list66 nicht definiert");
  if (t.tuple().empty()) throw Fehler("list66");
  const Tabment& l = t.tuple().back();
  if (l.kind() != tbt_kind::Coll_t || l.coll_sym() != List) throw Fehler("list66");
  const tabc& c = l.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c:
      return {};
    case tabc_kind::One_c:
      return {c.one()};
    case tabc_kind::List_c:
      return c.list().elems;
    case tabc_kind::Tree_c:
      break;
  }
  throw Fehler("list66");
}

std::vector<std::vector<Tabment>> add_all(const std::vector<Tabment>& path,
                                          const std::vector<Tabment>& nodes) {
  std::vector<std::vector<Tabment>> out;
  out.reserve(nodes.size());
  for (const Tabment& n : nodes) {
    std::vector<Tabment> p;
    p.reserve(path.size() + 1);
    p.push_back(n);
    p.insert(p.end(), path.begin(), path.end());
    out.push_back(std::move(p));
  }
  return out;
}

Tabment row_of(const Tabment& table, const Tabment& key) {
  return detail::row_lookup(table, key).answer;
}

namespace {

// The last component of the one row of a lookup answer.
Tabment sel77_of(const Tabment& r) {
  if (r.kind() == tbt_kind::Empty_t) return Empty_t;
  if (r.kind() != tbt_kind::Coll_t) throw Fehler(":sel77:");
  const tabc& c = r.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c:
      return Empty_t;
    case tabc_kind::One_c:
      if (c.one().kind() != tbt_kind::Tuple_t) throw Fehler(":sel77:");
      return detail::last_comp(c.one());
    default:
      throw Fehler(":sel77:");
  }
}

}  // namespace

Tabment sel77(const Tabment& edges, const Tabment& k) { return sel77_of(row_of(edges, k)); }

std::vector<Tabment> list77(const Tabment& t) {
  if (t.kind() == tbt_kind::Empty_t) return {};
  if (t.kind() != tbt_kind::Coll_t) throw Fehler(":list77:");
  return Types_util::tabc_to_list(t.coll_contents());
}

namespace detail {
// Shared with the walk of paths_cyc_t, which needs the row found as well.
Tabment sel77_answer(const Tabment& r) { return sel77_of(r); }
}  // namespace detail

}  // namespace Paths
