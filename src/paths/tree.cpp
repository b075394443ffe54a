// Paths: the tree below a start node ("tree"). Every child entry
// Tag0 (child name, El_tab key) of the start node's tuple is replaced by the
// child's own tuple, expanded the same way, depth first.
//
// The expansion remembers the tuples it is expanding on the current path:
// a child whose tuple is among them would expand without end and fails
// instead, naming the child. Nested data goes through the one depth limit.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"
#include "core/util/raisers.hpp"
#include "paths/paths.hpp"
#include "paths/paths_detail.hpp"

namespace Paths {

using namespace Types;

namespace {

// The set of a table that finde accepts: a Set collection, under tags too.
const Tabment* finde_set(const Tabment& table) {
  const Tabment* t = &table;
  if (t->kind() == tbt_kind::Tag0) t = &t->tag_tbt();
  if (t->kind() != tbt_kind::Coll_t || t->coll_sym() != Set) throw Fehler("finde nicht definiert");
  return t;
}

// The child name read from the table's scheme: the first component of the
// tuples in the last component of the node tuples.
std::string child_name_of(const Tabment& table) {
  const scheme s = Tab_tree::type_t(table);
  if (s.kind() != scheme_kind::Coll_s || s.coll_elem().kind() != scheme_kind::Tuple_s)
    throw Fehler("Quelltabelle nicht richtig strukturiert");
  const std::vector<scheme>& cs = s.coll_elem().schemes();
  if (cs.empty()) Raise::hd();
  const std::vector<scheme> l = Scheme_util::elim_tup_s(Scheme_util::red(cs.back()));
  if (l.empty()) Raise::hd();
  if (l.front().kind() != scheme_kind::Inj) throw Fehler("f nicht definiert");
  return l.front().inj_name();
}

class Expansion {
 public:
  Expansion(std::string child, const Tabment& set)
      : child_(std::move(child)), index_(set.coll_contents()) {}

  Tabment finde(const Tabment& key) const {
    const int64_t i = index_.find(key);
    return i < 0 ? Empty_t : index_.element(i);
  }

  // A node's tuple expanded, the tuple being on the current path meanwhile.
  Tabment expand_node(const Tabment& tuple, int depth) {
    if (tuple.kind() == tbt_kind::Empty_t) return Empty_t;
    on_path_.insert(tuple.node());
    Tabment r = ersetze(tuple, depth + 1);
    on_path_.erase(tuple.node());
    return r;
  }

 private:
  Tabment ersetze(const Tabment& t, int depth) {
    check_depth(depth, "tree");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return Empty_t;
      case tbt_kind::El_tab:
        throw Fehler("ersetze");
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> out;
        out.reserve(t.tuple().size());
        for (const Tabment& c : t.tuple()) out.push_back(ersetze(c, depth + 1));
        return Tuple_t(std::move(out));
      }
      case tbt_kind::Coll_t: {
        const auto f = [this, depth](const Tabment& x) { return ersetze(x, depth + 1); };
        return Coll_t(t.coll_sym(), t.coll_scheme(),
                      Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
      }
      case tbt_kind::Alternate_t:
        return Alternate_t(t.alt_schemes(), ersetze(t.alt_tbt(), depth + 1));
      case tbt_kind::Tag0: {
        const Tabment& u = t.tag_tbt();
        if (u.kind() != tbt_kind::El_tab) return Tag0(t.tag_name(), ersetze(u, depth + 1));
        if (t.tag_name() != child_) return t;
        const Tabment child = finde(u);
        if (child.kind() != tbt_kind::Empty_t && on_path_.count(child.node()) != 0)
          throw Fehler("tree: Zyklus bei Knoten " + Value_util::string_of_value(u.el()));
        return Tag0(t.tag_name(), expand_node(child, depth));
      }
    }
    return t;
  }

  std::string child_;
  detail::Edge_index index_;
  std::unordered_set<const Tbt_node*> on_path_;
};

}  // namespace

Tabment fitqt(const Tabment& source) {
  const Tabment* t = &source;
  while (t->kind() == tbt_kind::Tag0) t = &t->tag_tbt();
  if (t->kind() == tbt_kind::Coll_t && t->coll_sym() == Set) return *t;
  const scheme s = Scheme_util::red(Tab_tree::type_t(*t));
  return Stroke::stroke(*t, Stroke::empty_par(), dtd{{"TABMENT", Coll_s(Set, s)}});
}

Tabment finde(const Tabment& key, const Tabment& table) {
  return sel66(finde_set(table)->coll_contents(), key);
}

Tabment tree_t(const Tabment& source, const Tabment& start) {
  std::string child = start.kind() == tbt_kind::Tag0 ? start.tag_name() : std::string();
  const Tabment table = fitqt(source);
  if (child.empty()) child = child_name_of(table);
  Expansion e(std::move(child), *finde_set(table));
  return e.expand_node(e.finde(start), 0);
}

}  // namespace Paths
