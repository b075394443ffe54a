// Update: inserting rows into a registered table ("insert").
//
// The new table is the union of the stored content and the data, as the
// set operators unite two collections. Rows added to a stored set or bag go
// straight into its tree, O(log n) each, instead of rebuilding the union
// from all elements: the elements are the same (set insertion keeps the
// stored one of two equal rows, bag insertion puts a new row after its
// equals), only the stored rows keep the tree they had.
#include <string>
#include <utility>

#include "core/tab_oper/names.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/trace.hpp"
#include "ram/update_ops.hpp"

namespace Update {

using namespace Types;

namespace {

bool is_untagged_coll(const Tabment& t) { return t.kind() == tbt_kind::Coll_t; }
bool is_tagged_coll(const Tabment& t) {
  return t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Coll_t;
}

// The symbol of the union of x and y: x's own for two untagged collections,
// that of x's inner collection for two tagged ones, List otherwise.
collsym union_symbol(const Tabment& x, const Tabment& y) {
  if (is_untagged_coll(x) && is_untagged_coll(y)) return x.coll_sym();
  if (is_tagged_coll(x) && is_tagged_coll(y)) return x.tag_tbt().coll_sym();
  return List;
}

// Whether the rows of y can go into the tree of x one by one: both untagged
// collections with element schemes of their own and of the same width, x a
// set or bag held as a tree (or as none or one element).
bool adds_into_tree(const Tabment& x, const Tabment& y) {
  if (!is_untagged_coll(x) || !is_untagged_coll(y)) return false;
  if (x.coll_sym() != Set && x.coll_sym() != Bag) return false;
  if (x.coll_contents().kind() == tabc_kind::List_c) return false;
  if (x.coll_scheme().kind() == scheme_kind::Empty_s || y.coll_scheme().kind() == scheme_kind::Empty_s)
    return false;
  return Scheme_util::comp_no(x.coll_scheme()) == Scheme_util::comp_no(y.coll_scheme());
}

// The union of the stored content x and the data y.
Tabment union_for_insert(const Tabment& x, const Tabment& y) {
  if (!adds_into_tree(x, y)) return Tab_oper::union_t_def1(union_symbol(x, y), x, y);
  const scheme& sa = x.coll_scheme();
  ctree tree = Types_util::tabc_to_ctree(x.coll_sym(), x.coll_contents());
  // The new rows lose their own tags and take the names of the stored rows.
  for (const Tabment& row : Scheme_util::tbt2list(Tab_oper::untagall_t(y)))
    tree = Tab_tree::cadd(Tab_oper::newname(sa, row), std::move(tree));
  return Coll_t(x.coll_sym(), sa, Types_util::ctree_to_tabcont(tree));
}

bool ends_in_ram(const std::string& name) {
  if (name.size() < 4) return false;
  std::string suffix = name.substr(name.size() - 3);
  for (char& c : suffix)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return suffix == "RAM";
}

}  // namespace

Tabment insert_message() {
  static const Tabment m =
      Tag0("NACHRICHT", El_tab(String_v("Die Daten wurden in die RAM-Struktur eingefügt")));
  return m;
}

Tabment insert_t(const Tabment& data, const Tabment& name_operand) {
  const std::string name = Tab_oper::name_of_tbt(name_operand);
  if (!ends_in_ram(name)) {
    const std::string message = name + " ist keine ram-Struktur";
    Trace::out(message);
    throw Fehler(message);
  }
  Trace::out("gnam:" + name);
  const ramstruct record = tab2ramstruct(name);
  if (record->name.empty()) throw Fehler(name + " ist keine geladene ram-Struktur");
  const std::string key = ram_key(name);
  record->change_table([&](const Tabment& old) {
    const Tabment& stored = old.kind() == tbt_kind::Tag0 ? old.tag_tbt() : old;
    return Tag0(key, union_for_insert(stored, data));
  });
  return insert_message();
}

}  // namespace Update
