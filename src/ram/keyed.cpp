// Update: changing the rows of a registered table by key ("update") and
// removing them by key or by position ("delete").
//
// Both restructure their operand into the table's own columns, check that
// every keyed level of it carries a key, and walk the operand and the
// stored table side by side. In a stored set the rows are found by a search
// of its tree on the key (the first k components of a row, k the number of
// key names among the row's names): each operand row costs O(log n), the
// untouched subtrees are shared, and a changed row keeps its place.
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/names.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_list.hpp"
#include "ram/update_ops.hpp"

namespace Update {

using namespace Types;

namespace {

bool is_coll(const Tabment& t) { return t.kind() == tbt_kind::Coll_t; }
bool is_coll(const Tabment& t, collsym c) { return is_coll(t) && t.coll_sym() == c; }

// The table and key of a name operand for update and delete: writes the
// line "nam:" and the key. A name that cannot be a ".ram" name and a name
// under which no table is registered are refused.
ramstruct registered_table(const Tabment& name_operand, std::string& key) {
  const std::string name = Tab_oper::name_of_tbt(name_operand);
  if (name.size() < 4) throw Fehler(name + " ist keine ram-Struktur");
  key = ram_key(name);
  Trace::out("nam:" + key);
  const ramstruct record = tab2ramstruct(name);
  if (record->name.empty()) throw Fehler(name + " ist keine geladene ram-Struktur");
  return record;
}

// The two trace lines before update or delete gives up on a pair of parts.
[[noreturn]] void cannot_combine(const Tabment& given, const Tabment& stored, const char* text) {
  Trace::out("newt: " + Scheme_util::string_of_scheme(Tab_tree::type_t(given)));
  Trace::out("ramt: " + Scheme_util::string_of_scheme(Tab_tree::type_t(stored)));
  throw Fehler(text);
}

// What a walk over the stored table keeps at hand: the table's record and,
// for delete, the scheme of the key rows as a whole (which tells how many
// elementary components the rows of each nested key collection have).
struct walk_ctx {
  ramstruct record;
  scheme key_root;
};

using part_fn = Tabment (*)(const Tabment&, const Tabment&, const walk_ctx&, int);

// The merged component list of a new (or key) row and a stored row, in the
// order of the stored components. Nested keyed collections of the same
// first column are handed to f; a plain column of the same scheme is the
// new one for update (keep_stored false) and the stored one for delete.
std::vector<Tabment> merge_components(part_fn f, const std::vector<Tabment>& given,
                                      const std::vector<Tabment>& stored, bool keep_stored,
                                      const walk_ctx& r, int depth) {
  std::vector<Tabment> out;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < given.size() && j < stored.size()) {
    const Tabment& n = given[i];
    const Tabment& s = stored[j];
    if (is_coll(n) && n.coll_sym() != S1 && is_coll(s)) {
      if (generic_equal(Scheme_util::first_comps_of_tup_s(1, n.coll_scheme()),
                        Scheme_util::first_comps_of_tup_s(1, s.coll_scheme()))) {
        out.push_back(f(n, s, r, depth + 1));
        ++i;
      } else {
        out.push_back(s);
      }
      ++j;
      continue;
    }
    // A stored collection that no given collection meets: the rest of the
    // stored row stays as it is.
    if (is_coll(s) && (keep_stored || s.coll_sym() != S1)) {
      out.insert(out.end(), stored.begin() + static_cast<std::ptrdiff_t>(j), stored.end());
      return out;
    }
    if (generic_equal(Tab_tree::type_t(n), Tab_tree::type_t(s))) {
      out.push_back(keep_stored ? s : n);
      ++i;
    } else {
      out.push_back(s);
    }
    ++j;
  }
  if (i == given.size()) out.insert(out.end(), stored.begin() + static_cast<std::ptrdiff_t>(j), stored.end());
  else out.insert(out.end(), given.begin() + static_cast<std::ptrdiff_t>(i), given.end());
  return out;
}

// The key of a row: its first k components.
Tabment key_of(int64_t k, const Tabment& row) { return Scheme_util::first_comps_of_tup_t(k, row); }

// The order of the key of a stored row against the key fe; a key of one
// tuple component is compared where it stands, without building it.
int cmp_key(int64_t k, const Tabment& row, const Tabment& fe) {
  if (k == 1 && row.kind() == tbt_kind::Tuple_t && !row.tuple().empty())
    return Cmp_tab::cmp_tabment(row.tuple().front(), fe);
  return Cmp_tab::cmp_tabment(key_of(k, row), fe);
}

// ---------------------------------------------------------------- update

Tabment update_part(const Tabment& n, const Tabment& s, const walk_ctx& r, int depth);

// The stored tree with the stored row of e's key merged with e; a key that
// is not stored adds nothing.
Tab_tree::t update_row(const Tabment& e, const Tab_tree::t& tree, const walk_ctx& r, int depth) {
  const int64_t k = keyanz(e, r.record);
  const Tabment fe = key_of(k, e);
  // The path from the root to the row, then the tree rebuilt bottom up.
  std::vector<std::pair<const Tab_tree::t*, int>> path;
  const Tab_tree::t* at = &tree;
  while (*at) {
    const int c = cmp_key(k, (*at)->elem, fe);
    path.emplace_back(at, c);
    if (c == 0) break;
    at = c > 0 ? &(*at)->left : &(*at)->right;
  }
  if (path.empty() || path.back().second != 0) return tree;  // not stored: nothing changes
  const Tab_tree::t& hit = *path.back().first;
  const Tabment merged = Scheme_util::list2tup_t(merge_components(
      update_part, Scheme_util::tup2list_t(e), Scheme_util::tup2list_t(hit->elem), false, r, depth));
  Tab_tree::t sub = Tab_tree::create(hit->left, merged, hit->right);
  for (std::size_t i = path.size() - 1; i-- > 0;) {
    const Tab_tree::t& node = *path[i].first;
    sub = path[i].second > 0 ? Tab_tree::bal(sub, node->elem, node->right)
                             : Tab_tree::bal(node->left, node->elem, sub);
  }
  return sub;
}

// Every row of the new tree applied to the stored tree: the right subtree
// first, then the left one, then the root row.
Tab_tree::t update_rows(const Tab_tree::t& news, Tab_tree::t stored, const walk_ctx& r, int depth) {
  if (!news) return stored;
  check_depth(depth, "update_tree2");
  stored = update_rows(news->right, std::move(stored), r, depth + 1);
  stored = update_rows(news->left, std::move(stored), r, depth + 1);
  return update_row(news->elem, stored, r, depth);
}

// The keyed update of a stored set.
Tabment update_set(const Tabment& n, const Tabment& s, const walk_ctx& r, int depth) {
  const scheme& s2 = s.coll_scheme();
  const tabc& c = s.coll_contents();
  const auto news = [&] { return Types_util::tabc_to_ctree(Set, n.coll_contents()).tree; };
  switch (c.kind()) {
    case tabc_kind::Empty_c: return s;
    case tabc_kind::One_c: {
      const Tab_tree::t t = update_rows(news(), Tab_tree::singleton(c.one()), r, depth);
      return Coll_t(Set, s2, One_c(t->elem));
    }
    case tabc_kind::Tree_c:
      if (c.tree().cs != Set) break;
      return Coll_t(Set, s2, Tree_c(ctree{c.tree().count, Set, update_rows(news(), c.tree().tree, r, depth)}));
    case tabc_kind::List_c: break;
  }
  cannot_combine(n, s, "update_tab nicht definiert");
}

Tabment update_part(const Tabment& n, const Tabment& s, const walk_ctx& r, int depth) {
  check_depth(depth, "update_tab");
  if (n.kind() == tbt_kind::Empty_t) return s;
  if (n.kind() == tbt_kind::El_tab && s.kind() == tbt_kind::El_tab) return n;
  if (n.kind() == tbt_kind::Tuple_t && s.kind() == tbt_kind::Tuple_t)
    return Tuple_t(merge_components(update_part, n.tuple().vec(), s.tuple().vec(), false, r, depth));
  if (is_coll(n) && n.coll_sym() != S1 && s.kind() == tbt_kind::Tag0) {
    Trace::out("Hallo Tag0 ramt");
    return Tag0(s.tag_name(), update_part(n, s.tag_tbt(), r, depth + 1));
  }
  if (is_coll(n) && is_coll(s, Set)) return update_set(n, s, r, depth);
  if (is_coll(n) && is_coll(s, List)) {
    std::vector<Tabment> rows = Types_util::tabc_to_list(s.coll_contents());
    for (const Tabment& x : Types_util::tabc_to_list(n.coll_contents())) rows.push_back(x);
    return Coll_t(List, s.coll_scheme(), Types_util::tablist_to_tabcontainer(std::move(rows)));
  }
  if (is_coll(n, S1) && is_coll(s, S1)) return n;
  if (n.kind() == tbt_kind::Tag0 && s.kind() == tbt_kind::Tag0) {
    const bool key_name = Util::exists([&s](const std::string& k) { return k == s.tag_name(); }, r.record->keys);
    return key_name || n.tag_name() == s.tag_name() ? n : s;
  }
  cannot_combine(n, s, "update_tab nicht definiert");
}

// ---------------------------------------------------------------- delete

Tabment delete_part(const Tabment& k, const Tabment& s, const walk_ctx& r, int depth);

// The stored tree without the stored row of e's key, or with e's nested
// key rows removed inside that row; removed counts the rows taken out.
Tab_tree::t delete_row(const Tabment& e, const Tab_tree::t& tree, int64_t& removed, const walk_ctx& r,
                       int depth) {
  const int64_t k = keyanz(e, r.record);
  const Tabment fe = key_of(k, e);
  const std::vector<std::string> fe_names = Scheme_util::names_s(Tab_tree::type_t(fe));
  if (fe_names.empty()) Raise::hd();
  const int64_t m = elanz_s(fe_names.front(), r.key_root);
  const std::vector<Tabment> rest = Scheme_util::rest_comps_of_tup(m, e);

  std::vector<std::pair<const Tab_tree::t*, int>> path;
  const Tab_tree::t* at = &tree;
  while (*at) {
    const int c = cmp_key(k, (*at)->elem, fe);
    path.emplace_back(at, c);
    if (c == 0) break;
    at = c > 0 ? &(*at)->left : &(*at)->right;
  }
  if (path.empty() || path.back().second != 0) return tree;
  const Tab_tree::t& hit = *path.back().first;
  Tab_tree::t sub;
  if (empty_list(rest)) {
    sub = Tab_tree::merge(hit->left, hit->right);
    ++removed;
  } else {
    const Tabment kept = Scheme_util::list2tup_t(merge_components(
        delete_part, Scheme_util::tup2list_t(e), Scheme_util::tup2list_t(hit->elem), true, r, depth));
    sub = Tab_tree::create(hit->left, kept, hit->right);
  }
  for (std::size_t i = path.size() - 1; i-- > 0;) {
    const Tab_tree::t& node = *path[i].first;
    sub = path[i].second > 0 ? Tab_tree::bal(sub, node->elem, node->right)
                             : Tab_tree::bal(node->left, node->elem, sub);
  }
  return sub;
}

Tab_tree::t delete_rows(const Tab_tree::t& keys, Tab_tree::t stored, int64_t& removed, const walk_ctx& r,
                        int depth) {
  if (!keys) return stored;
  check_depth(depth, "delete_tree2");
  stored = delete_rows(keys->right, std::move(stored), removed, r, depth + 1);
  stored = delete_rows(keys->left, std::move(stored), removed, r, depth + 1);
  return delete_row(keys->elem, stored, removed, r, depth);
}

Tabment delete_part(const Tabment& k, const Tabment& s, const walk_ctx& r, int depth) {
  check_depth(depth, "delete_tab");
  if (k.kind() == tbt_kind::Empty_t) return s;
  if (is_coll(k) && s.kind() == tbt_kind::Tag0)
    return Tag0(s.tag_name(), delete_part(k, s.tag_tbt(), r, depth + 1));
  if (is_coll(k) && is_coll(s, Set)) {
    const ctree stored = Types_util::tabc_to_ctree(Set, s.coll_contents());
    int64_t removed = 0;
    Tab_tree::t t = delete_rows(Types_util::tabc_to_ctree(Set, k.coll_contents()).tree, stored.tree, removed,
                                r, depth);
    return Coll_t(Set, s.coll_scheme(),
                  Types_util::ctree_to_tabcont(ctree{stored.count - removed, Set, std::move(t)}));
  }
  if (is_coll(k) && is_coll(s, List)) {
    std::vector<int64_t> positions;
    for (const Tabment& p : Types_util::tabc_to_list(k.coll_contents())) positions.push_back(tab2int(p));
    return Coll_t(List, s.coll_scheme(),
                  Types_util::tablist_to_tabcontainer(selectl(Types_util::tabc_to_list(s.coll_contents()), positions)));
  }
  cannot_combine(k, s, "delete_tab nicht definiert");
}

}  // namespace

// ------------------------------------------------------------ operators

Tabment update_t(const Tabment& rows, const Tabment& name_operand) {
  std::string key;
  const ramstruct record = registered_table(name_operand, key);
  const scheme s = Scheme_util::type_n(key, record->dtd);
  const scheme p = Scheme_util::project_s(s, Scheme_util::names_s(Tab_tree::type_t(rows)));
  const Tabment restructured = Stroke::gib_s(rows, p);
  if (!each_level_has_key(Tab_tree::type_t(restructured), record->keys))
    throw Fehler("nicht jede Ebene besitzt einen Key");
  const Tabment news = to_new_ttd(restructured, record->dtd);
  const walk_ctx ctx{record, Empty_s};
  record->change_table([&](const Tabment& stored) { return update_part(news, stored, ctx, 0); });
  return news;
}

Tabment delete_t(const Tabment& keyrows, const Tabment& name_operand) {
  std::string key;
  const ramstruct record = registered_table(name_operand, key);
  const scheme rs = Scheme_util::type_n(key, record->dtd);
  Trace::out("rscheme:" + Scheme_util::string_of_scheme(rs));
  if (rs.kind() == scheme_kind::Coll_s && rs.coll_sym() == List) {
    // A table that is a list has no key names, so a projection on them
    // would leave nothing to delete: its key rows are the positions of the
    // rows to remove, as they are.
    const Tabment positions = keyrows.kind() == tbt_kind::Tag0 ? keyrows.tag_tbt() : keyrows;
    const walk_ctx ctx{record, Empty_s};
    record->change_table([&](const Tabment& stored) { return delete_part(positions, stored, ctx, 0); });
    return positions;
  }
  const std::vector<std::string> names =
      Util::intersect_l(Scheme_util::names_s(Tab_tree::type_t(keyrows)), record->keys);
  const Tabment reduced = Stroke::gib_s(keyrows, Scheme_util::project_s(rs, names));
  if (!each_level_has_key(Tab_tree::type_t(reduced), record->keys))
    throw Fehler("nicht jede Ebene besitzt einen Key");
  const scheme root = Scheme_util::dtd_t(reduced).front().second;
  const Tabment keys = to_new_ttd(reduced, record->dtd);
  const walk_ctx ctx{record, root};
  record->change_table([&](const Tabment& stored) { return delete_part(keys, stored, ctx, 0); });
  return keys;
}

bool empty_list(const std::vector<Tabment>& l) {
  for (const Tabment& t : l) {
    if (!is_coll(t)) throw Fehler("empty_list nicht definiert");
    if (t.coll_contents().kind() != tabc_kind::Empty_c) return false;
  }
  return true;
}

int64_t tab2int(const Tabment& t) {
  const Tabment& v = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (v.kind() != tbt_kind::El_tab || v.el().kind() != value_kind::Int_v)
    throw Fehler("in der Liste dürfen nur Positionsnummern vorkommen");
  const Velk_int::big_int& n = v.el().as_int();
  if (Velk_int::gt_big_int(n, Velk_int::big_int_of_int(Velk_int::max_int))) return Velk_int::max_int;
  if (Velk_int::lt_big_int(n, Velk_int::big_int_of_int(Velk_int::min_int))) return Velk_int::min_int;
  return Velk_int::int_of_big_int(n);
}

std::vector<Tabment> select1(const std::vector<Tabment>& l, int64_t p) {
  const auto n = static_cast<int64_t>(l.size());
  if (p == 0 || p > n || p < -n) return l;
  const int64_t index = p > 0 ? p - 1 : n + p;
  std::vector<Tabment> r(l);
  r.erase(r.begin() + index);
  return r;
}

std::vector<Tabment> selectl(std::vector<Tabment> l, const std::vector<int64_t>& ps) {
  for (const int64_t p : ps) l = select1(l, p);
  return l;
}

}  // namespace Update
