// The key-structure walk shared by keys and keyslike. The two differ only in
// how one key element finds elements of tree contents (a descent by the
// Tabment order, or a match of every element against a pattern), in how the
// found elements of several keys are gathered, and in their failure texts.
//
// The walk over a key tuple against a table tuple moves along both tuples
// in a loop; what the rules leave to do at each component is collected and
// done in the order the rules give (the rest of a tuple before its first
// component), so that long tuples need no deep stack.
#include "core/tab_oper/keys.hpp"

#include <vector>

#include "core/tab_oper/like.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

using tabments = std::vector<Tabment>;

bool is_coll(const Tabment& t) { return t.kind() == tbt_kind::Coll_t; }

bool is_set_like(collsym c) {
  return c == Set || c == Bag || c == Set_minus || c == Bag_minus || c == AnySet;
}

// The key collection whose only element is the word "*".
bool is_wildcard(const Tabment& k) {
  if (!is_coll(k) || k.coll_contents().kind() != tabc_kind::One_c) return false;
  const Tabment& e = k.coll_contents().one();
  return e.kind() == tbt_kind::El_tab && e.el().kind() == value_kind::Stringi_v &&
         e.el().as_text() == "*";
}

// The elements of key contents in the order the keys are applied: lists in
// order, trees ascending (descending for the minus symbols).
tabments key_elements(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::Empty_c:
      return {};
    case tabc_kind::One_c:
      return {c.one()};
    case tabc_kind::List_c:
      return c.list().elems;
    case tabc_kind::Tree_c:
      if (c.tree().cs == Set_minus || c.tree().cs == Bag_minus)
        return Tab_tree::celements_rev(c.tree());
      return Tab_tree::ctree_to_list(c.tree().tree);
  }
  return {};
}

// The components of a walk result over a tuple.
void append_components(const Tabment& r, tabments& out) {
  if (r.kind() == tbt_kind::Empty_t) return;
  if (r.kind() == tbt_kind::Tuple_t) {
    out.insert(out.end(), r.tuple().begin(), r.tuple().end());
    return;
  }
  out.push_back(r);
}

// The leading part, the rest key and the component count of a key element.
struct key_parts {
  int64_t n = 0;
  Tabment lead;
  bool has_rest = false;
  Tabment rest;
};

// The leading part of n components of a table element with its tags taken
// off, untagging no more of it than that part.
Tabment lead_of(int64_t n, const Tabment& x0) {
  const Tabment* x = &x0;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() != tbt_kind::Tuple_t) return n == 1 ? untagall_t(*x) : Empty_t;
  const auto& cs = x->tuple();
  if (n == 0) return Scheme_util::first_comps_of_tup_t(0, *x);
  if (static_cast<int64_t>(cs.size()) < n) return Empty_t;
  if (n == 1) return untagall_t(cs.front());
  tabments l;
  l.reserve(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) l.push_back(untagall_t(cs[static_cast<std::size_t>(i)]));
  return Tuple_t(std::move(l));
}

key_parts parts_of(const Tabment& e) {
  key_parts p;
  p.n = static_cast<int64_t>(Scheme_util::el_comps2_l(Tab_tree::type_t(e)).size());
  p.lead = Scheme_util::first_comps_of_tup_t(p.n, e);
  tabments rest = Scheme_util::rest_comps_of_tup(p.n, e);
  if (rest.empty()) return p;
  p.has_rest = true;
  p.rest = rest.size() == 1 ? rest.front() : Tuple_t(std::move(rest));
  return p;
}

class Walk {
 public:
  explicit Walk(bool like) : like_(like), fail_text_(like ? " keyslike_t" : ":keys_t:") {}

  Tabment walk(const Tabment& k, const Tabment& t, int depth) {
    check_depth(depth, "keys_t");
    const tbt_kind kk = k.kind();
    const tbt_kind tk = t.kind();
    if (kk == tbt_kind::Tuple_t && !k.tuple().empty() && tk == tbt_kind::Tuple_t &&
        !t.tuple().empty())
      return tuples(k.tuple().vec(), 0, t.tuple().vec(), 0, depth);
    if (is_wildcard(k) && tk == tbt_kind::Coll_t) return t;
    if (kk == tbt_kind::Coll_t && tk == tbt_kind::Tuple_t && !t.tuple().empty())
      return coll_over_tuple(k, t.tuple().vec(), 0, depth);
    if (kk == tbt_kind::Coll_t && tk == tbt_kind::Coll_t) return select(k, t, depth);
    if (kk == tbt_kind::Coll_t && tk == tbt_kind::Alternate_t) throw Fehler(fail_text_);
    switch (tk) {
      case tbt_kind::Empty_t:
        return Empty_t;
      case tbt_kind::El_tab:
        return t;
      case tbt_kind::Tuple_t:
        if (t.tuple().empty()) return Empty_t;
        break;
      case tbt_kind::Coll_t:
        if (t.coll_sym() == S1) return t;
        break;
      case tbt_kind::Tag0:
        return Tag0(t.tag_name(), walk(k, t.tag_tbt(), depth + 1));
      case tbt_kind::Alternate_t:
        break;
    }
    if (kk == tbt_kind::Empty_t || (kk == tbt_kind::Tuple_t && k.tuple().empty())) return Empty_t;
    throw Fehler(fail_text_);
  }

 private:
  // A key tuple from position i against a table tuple from position j.
  Tabment tuples(const tabments& ks, std::size_t i, const tabments& ts, std::size_t j, int depth) {
    struct step {
      std::size_t key;  // the key component for a collection walk, or none
      std::size_t table;
    };
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<step> steps;
    while (i < ks.size() && j < ts.size()) {
      const bool k_coll = is_coll(ks[i]);
      const bool t_true = Scheme_util::contains_true_coll_t(ts[j]);
      if (k_coll && t_true) {
        steps.push_back({i++, j++});
      } else if (k_coll) {
        // The whole key tuple moves on to the next table component.
        steps.push_back({none, j++});
      } else if (t_true) {
        // The key component is dropped; the table tuple stays.
        ++i;
      } else {
        steps.push_back({none, j++});
        ++i;
      }
    }
    // What is left: the rest of the key tuple against the rest of the table.
    const Tabment tail =
        walk(Tuple_t(tabments(ks.begin() + static_cast<std::ptrdiff_t>(i), ks.end())),
             Tuple_t(tabments(ts.begin() + static_cast<std::ptrdiff_t>(j), ts.end())), depth + 1);
    // Only dropped key components: the walk over the rest is the result.
    if (steps.empty()) return tail;
    // The collection walks, the later components first.
    std::vector<Tabment> firsts(steps.size());
    for (std::size_t s = steps.size(); s-- > 0;)
      firsts[s] = steps[s].key == none ? ts[steps[s].table]
                                       : walk(ks[steps[s].key], ts[steps[s].table], depth + 1);
    tabments out = std::move(firsts);
    append_components(tail, out);
    return Tuple_t(std::move(out));
  }

  // A key collection against a table tuple: it applies to the first
  // component holding a true collection; the others pass through.
  Tabment coll_over_tuple(const Tabment& k, const tabments& ts, std::size_t j, int depth) {
    tabments out(ts.begin(), ts.begin() + static_cast<std::ptrdiff_t>(j));
    for (; j < ts.size(); ++j) {
      if (Scheme_util::contains_true_coll_t(ts[j])) {
        out.push_back(walk(k, ts[j], depth + 1));
        out.insert(out.end(), ts.begin() + static_cast<std::ptrdiff_t>(j) + 1, ts.end());
        return Tuple_t(std::move(out));
      }
      out.push_back(ts[j]);
    }
    return Tuple_t(std::move(out));
  }

  Tabment select(const Tabment& k, const Tabment& t, int depth) {
    const collsym c = t.coll_sym();
    const scheme& s = t.coll_scheme();
    const tabc& contents = t.coll_contents();
    const tabments keys = key_elements(k.coll_contents());
    switch (contents.kind()) {
      case tabc_kind::Empty_c:
        return t;
      case tabc_kind::One_c: {
        if (c == S1) throw Fehler("nur m oder l zugelassen");
        if (is_set_like(c)) {
          const tabments found = over_tree(keys, Tab_tree::singleton(contents.one()), depth);
          if (found.empty()) return Coll_t(c, s, Empty_c);
          if (like_) return Coll_t(c, s, One_c(found.front()));
          return Coll_t(c, s, One_c(smallest(found)));
        }
        const tabments found = over_list(keys, {contents.one()}, depth);
        if (found.empty()) return Coll_t(c, s, Empty_c);
        return Coll_t(c, s, One_c(found.front()));
      }
      case tabc_kind::List_c:
        return Coll_t(
            c, s,
            Types_util::tablist_to_tabcontainer(over_list(keys, contents.list().elems, depth)));
      case tabc_kind::Tree_c: {
        const tabments found = over_tree(keys, contents.tree().tree, depth);
        return Coll_t(c, s, gathered(c, found));
      }
    }
    return t;
  }

  // The smallest of the results under the Tabment order, as the set tree of
  // them would hold it.
  static Tabment smallest(const tabments& found) {
    Tab_tree::t tree = Tab_tree::empty;
    for (const Tabment& x : found) tree = Tab_tree::add(x, tree);
    return Tab_tree::min_elt(tree);
  }

  // The contents of the elements found in a tree: keys insert each distinct
  // result once; keyslike gathers every result as the symbol demands.
  tabc gathered(collsym c, const tabments& found) const {
    const bool set = !like_ || c == Set || c == Set_minus;
    Tab_tree::t tree = Tab_tree::empty;
    int64_t count = 0;
    for (const Tabment& x : found) {
      if (set) {
        auto [tr, added] = Tab_tree::cadd_add(x, tree);
        tree = std::move(tr);
        if (added) ++count;
      } else {
        tree = Tab_tree::add_bag(x, tree);
        ++count;
      }
    }
    if (count == 0) return Empty_c;
    if (count == 1) return One_c(Tab_tree::min_elt(tree));
    return Tree_c(ctree{count, c, std::move(tree)});
  }

  // All key elements over a tree, in key order; the results other than
  // Empty_t.
  tabments over_tree(const tabments& keys, const Tab_tree::t& tree, int depth) {
    tabments found;
    for (const Tabment& e : keys) {
      if (like_) {
        matching(e, tree, found, depth);
      } else {
        Tabment r = descend(e, tree, depth);
        if (r.kind() != tbt_kind::Empty_t) found.push_back(std::move(r));
      }
    }
    return found;
  }

  // One key element: the element met first on the descent whose leading
  // part equals the key's.
  Tabment descend(const Tabment& e, const Tab_tree::t& tree, int depth) {
    const key_parts p = parts_of(e);
    const tree_detail::Node* node = tree.get();
    while (node != nullptr) {
      const Tabment part = lead_of(p.n, node->elem);
      const int c = Cmp_tab::cmp_tabment(part, p.lead);
      if (c == 0) return p.has_rest ? walk(p.rest, node->elem, depth + 1) : node->elem;
      node = c > 0 ? node->left.get() : node->right.get();
    }
    return Empty_t;
  }

  // One pattern key element: every element whose leading part matches.
  void matching(const Tabment& e, const Tab_tree::t& tree, tabments& found, int depth) {
    const key_parts p = parts_of(e);
    for (const Tabment& x : Tab_tree::ctree_to_list(tree)) {
      const Tabment part = lead_of(p.n, x);
      const Tabment m = liketup_t(part, p.lead);
      bool hit = false;
      if (m.kind() == tbt_kind::El_tab && m.el().kind() == value_kind::Bool_v) {
        hit = m.el().as_bool();
      } else if (m.kind() != tbt_kind::Empty_t) {
        throw Fehler("hilf1 keyslike");
      }
      if (!hit) continue;
      Tabment r = p.has_rest ? walk(p.rest, x, depth + 1) : x;
      if (r.kind() != tbt_kind::Empty_t) found.push_back(std::move(r));
    }
  }

  // All key elements over a list, by position.
  tabments over_list(const tabments& keys, const tabments& l, int depth) {
    tabments found;
    for (const Tabment& e : keys) {
      const key_parts p = parts_of(e);
      if (p.lead.kind() != tbt_kind::El_tab || p.lead.el().kind() != value_kind::Int_v)
        throw Fehler(like_ ? "hilf1l" : "Bei Listen sind nur Zahlwerte zugelassen.");
      const int64_t pos = Velk_int::int_of_big_int(p.lead.el().as_int());
      if (pos > static_cast<int64_t>(l.size())) continue;
      if (pos <= 0) Raise::list_nth();
      const Tabment& x = l[static_cast<std::size_t>(pos - 1)];
      Tabment r = p.has_rest ? walk(p.rest, x, depth + 1) : x;
      if (r.kind() != tbt_kind::Empty_t) found.push_back(std::move(r));
    }
    return found;
  }

  bool like_;
  const char* fail_text_;
};

}  // namespace

Tabment keys_t(const Tabment& table, const Tabment& keys) {
  const Tabment top = untag0_tup_t(table);
  collsym c;
  if (is_coll(top)) {
    c = top.coll_sym();
  } else if (top.kind() == tbt_kind::Tuple_t && !top.tuple().empty() &&
             is_coll(top.tuple().front())) {
    c = top.tuple().front().coll_sym();
  } else {
    throw Fehler(" the table has to start with a collection");
  }
  Tabment k = untagall_t(keys);
  const scheme ks = Tab_tree::type_t(k);
  if (ks.kind() == scheme_kind::Inj) k = Coll_t(c, ks, One_c(k));
  return norm_t(Walk(false).walk(k, table, 0));
}

Tabment keyslike_t(const Tabment& table, const Tabment& keys) {
  Tabment k = untagall_t(keys);
  const scheme ks = Tab_tree::type_t(k);
  if (ks.kind() != scheme_kind::Coll_s) k = Coll_t(Set, ks, One_c(k));
  return norm_t(Walk(true).walk(k, table, 0));
}

}  // namespace Tab_oper
