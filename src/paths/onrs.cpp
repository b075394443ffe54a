// Paths: dotted order numbers for the nodes below roots of a child table
// ("onrs"), and the numbering below one start with a repeat check.
//
// The children of a node, in the order of their set, get the positions n,
// n-1, ..., 1; a child's number is its parent's number, ".", its position.
// Both walks are depth first in pre-order with the work on the heap; the
// entries visited are gathered and put into one set at the end. onrs ends
// every walk by its limit of 30 characters on order-number texts; the
// numbering with a repeat check, which has no such limit, does not go
// below an entry whose node's row is already on its path.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/tab_oper/names.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/segments.hpp"
#include "core/value/value_text.hpp"
#include "paths/paths.hpp"
#include "paths/paths_detail.hpp"

namespace Paths {

using namespace Types;

namespace {

constexpr std::size_t max_onr_length = 30;

Tabment onr(const std::string& name, const std::string& text) {
  return Tag0(name, El_tab(Onr_v(text)));
}

// The entries of the children of a set: the first child in set order gets
// the highest position.
std::vector<Tabment> numbered(const std::string& name, const Tabment& set) {
  const std::vector<Tabment> children = Types_util::tabc_to_list(set.coll_contents());
  std::vector<Tabment> out;
  out.reserve(children.size());
  const std::size_t n = children.size();
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(Scheme_util::pair_t(onr(name, std::to_string(n - i)), children[i]));
  return out;
}

bool is_untagged_set(const Tabment& t) {
  return t.kind() == tbt_kind::Coll_t && t.coll_sym() == Set;
}

// The order number at the head of an entry, or null.
const Tabment* onr_head(const Tabment& entry) {
  if (entry.kind() != tbt_kind::Tuple_t || entry.tuple().empty()) return nullptr;
  const Tabment& h = entry.tuple().front();
  if (h.kind() != tbt_kind::Tag0) return nullptr;
  const Tabment& v = h.tag_tbt();
  if (v.kind() != tbt_kind::El_tab || v.el().kind() != value_kind::Onr_v) return nullptr;
  return &h;
}

// The entries renumbered below prefix; new texts beyond limit characters
// fail with "<name> zu lang: <text>" (no limit when limit is 0).
std::vector<Tabment> renumbered(const std::string& prefix, const std::vector<Tabment>& entries,
                                std::size_t limit, const char* fail_text) {
  std::vector<Tabment> out;
  out.reserve(entries.size());
  for (const Tabment& e : entries) {
    const Tabment* h = onr_head(e);
    if (h == nullptr) throw Fehler(fail_text);
    const std::string text = prefix + "." + h->tag_tbt().el().as_text();
    if (limit > 0 && text.size() > limit) throw Fehler(h->tag_name() + " zu lang: " + text);
    std::vector<Tabment> cs = e.tuple().vec();
    cs.front() = onr(h->tag_name(), text);
    out.push_back(Tuple_t(std::move(cs)));
  }
  return out;
}

// The set of the visited entries, the one visited last first.
Tabment descendant_set(const std::vector<Tabment>& visited) {
  if (visited.empty()) return Coll_t(Set, Empty_s, Empty_c);
  const scheme s = Tab_tree::type_t(visited.front());
  if (visited.size() == 1) return Coll_t(Set, s, One_c(visited.front()));
  return Coll_t(Set, s, Types_util::ctree_to_tabcont(Tab_tree::list_to_ctree(visited, Set)));
}

// The one row of a lookup answer that is a set, or null; Fehler fail_text
// when the answer is no set of at most one tuple.
const Tabment* one_row(const Tabment& answer, const char* fail_text) {
  if (!is_untagged_set(answer)) throw Fehler(fail_text);
  const tabc& c = answer.coll_contents();
  if (c.kind() == tabc_kind::Empty_c) return nullptr;
  if (c.kind() != tabc_kind::One_c || c.one().kind() != tbt_kind::Tuple_t) throw Fehler(fail_text);
  return &c.one();
}

}  // namespace

// ------------------------------------------------------------------ onrs

Tabment onrs0_t(const Tabment& table, const std::string& name, const Tabment& root) {
  const Tabment root_answer = detail::row_lookup(table, root).answer;
  const Tabment* row = one_row(root_answer, "onrs0_t");
  if (row == nullptr) throw Fehler("onrs0_t");
  const auto add_pos = [&name](const Tabment& children) -> std::vector<Tabment> {
    if (children.kind() == tbt_kind::Empty_t) return {};
    if (!is_untagged_set(children)) throw Fehler("onrs0_t add_snr 2");
    return numbered(name, children);
  };
  // The work list with its first entry at the back.
  std::vector<Tabment> work;
  const std::vector<Tabment> first = add_pos(detail::last_comp(*row));
  work.assign(first.rbegin(), first.rend());
  std::vector<Tabment> visited;
  while (!work.empty()) {
    const Tabment h = std::move(work.back());
    work.pop_back();
    if (h.kind() != tbt_kind::Tuple_t || h.tuple().size() < 2) throw Fehler("onrs0_t XYZ");
    const Tabment answer = detail::row_lookup(table, h.tuple()[1]).answer;
    const Tabment* child_row = one_row(answer, "onrs0_t ou2snr1");
    const Tabment children =
        child_row == nullptr || child_row->tuple().empty() ? Empty_t : child_row->tuple().back();
    const std::vector<Tabment> kids = add_pos(children);
    if (!kids.empty()) {
      const Tabment* head = onr_head(h);
      if (head == nullptr) throw Fehler("onrs0_t replace_snr");
      const std::vector<Tabment> r =
          renumbered(head->tag_tbt().el().as_text(), kids, max_onr_length, "onrs0_t replace_snr");
      work.insert(work.end(), r.rbegin(), r.rend());
    }
    visited.push_back(h);
  }
  return descendant_set({visited.rbegin(), visited.rend()});
}

Tabment onrs_t(const Tabment& table0, const Tabment& args) {
  std::string result_name;
  const Tabment* table = &table0;
  if (table0.kind() == tbt_kind::Tag0) {
    result_name = table0.tag_name();
    table = &table0.tag_tbt();
  }
  if (args.kind() != tbt_kind::Tuple_t || args.tuple().size() != 2) throw Fehler("onrs_t");
  const std::string name = Tab_oper::name_of_tbt(args.tuple()[0]);
  const Tabment& roots_arg = args.tuple()[1];
  const std::vector<Tabment> roots =
      roots_arg.kind() == tbt_kind::Coll_t && roots_arg.coll_sym() == List
          ? Types_util::tabc_to_list(roots_arg.coll_contents())
          : std::vector<Tabment>{roots_arg};
  // Every root is looked up first; the roots are numbered from the last.
  std::vector<Tabment> rows;
  rows.reserve(roots.size());
  for (const Tabment& r : roots) {
    const Tabment a = detail::row_lookup(*table, r).answer;
    if (!is_untagged_set(a) || a.coll_contents().kind() != tabc_kind::One_c)
      throw Fehler("onrs_t 3");
    rows.push_back(a.coll_contents().one());
  }
  std::vector<Tabment> entries(roots.size());
  for (std::size_t i = roots.size(); i-- > 0;) {
    const Tabment sub = onrs0_t(*table, name, roots[i]);
    entries[i] = Scheme_util::pair_t(Tab_oper::first_ele_comps_t(rows[i]), sub);
  }
  const scheme s = entries.empty() ? Empty_s : Tab_tree::type_t(entries.front());
  const Tabment res = Scheme_util::tbtl2tbt(List, s, entries);
  return result_name.empty() ? res : Tag0(result_name, res);
}

// ---------------------------------------------------- with repeat check

namespace {

// The children entries of the numbering with a repeat check: Empty_t
// children give the marker (no entries, and the walk of the start ends).
struct Kids {
  bool marker = false;
  std::vector<Tabment> entries;
};

// The order number and node value of an entry (order number, tagged node,
// one more component); Fehler "PIPIPech" for any other entry.
std::pair<value, value> onr_and_node(const Tabment& h) {
  const auto tagged_value = [](const Tabment& t) -> const value* {
    if (t.kind() != tbt_kind::Tag0 || t.tag_tbt().kind() != tbt_kind::El_tab) return nullptr;
    return &t.tag_tbt().el();
  };
  if (h.kind() != tbt_kind::Tuple_t || h.tuple().size() != 3) throw Fehler("PIPIPech");
  const value* o = tagged_value(h.tuple()[0]);
  const value* x = tagged_value(h.tuple()[1]);
  if (o == nullptr || x == nullptr) throw Fehler("PIPIPech");
  return {*o, *x};
}

bool one_begins_with_other(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  return a.compare(0, n, b, 0, n) == 0;
}

class Cyc_walk {
 public:
  Cyc_walk(const Tabment& table, std::string name, value start, value end)
      : table_(table), name_(std::move(name)), start_(std::move(start)), end_(std::move(end)) {}

  Kids add_pos(const Tabment& children) const {
    if (children.kind() == tbt_kind::Empty_t) return {true, {}};
    if (!is_untagged_set(children)) throw Fehler("add_snr 2");
    return {false, numbered(name_, children)};
  }

  // The entries visited, the one visited last first; the walk begins with
  // the children of the start, whose row is found.
  std::vector<Tabment> walk(const Kids& first, const Tbt_node* start_row) {
    struct Frame {
      std::vector<Tabment> entries;
      std::size_t next = 0;
      const Tbt_node* row = nullptr;
    };
    std::vector<Tabment> visited;
    if (first.marker) return visited;
    std::unordered_set<const Tbt_node*> on_path{start_row};
    std::vector<Frame> frames;
    frames.push_back({first.entries, 0, start_row});
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next == f.entries.size()) {
        on_path.erase(f.row);
        frames.pop_back();
        continue;
      }
      const Tabment h = f.entries[f.next++];
      if (h.kind() != tbt_kind::Tuple_t || h.tuple().size() < 2) throw Fehler("XYZ");
      const detail::Row r = detail::row_lookup(table_, h.tuple()[1]);
      const Tabment* row = node_row(r.answer);
      const Kids kids = add_pos(row == nullptr ? Empty_t : detail::last_comp(*row));
      if (!kids.marker && kids.entries.empty()) {
        keep(h, visited);
        continue;
      }
      std::vector<Tabment> below;
      if (!kids.marker) {
        const Tabment* head = onr_head(h);
        if (head == nullptr) throw Fehler("{onrs_cyc_t}[paths] replace_snr_cyc");
        below = renumbered(head->tag_tbt().el().as_text(), kids.entries, 0,
                           "{onrs_cyc_t}[paths] replace_snr_cyc");
      }
      keep(h, visited);
      // Below a node whose row the path already follows the walk would
      // repeat itself without end: the path stops at that node.
      if (below.empty() || on_path.count(r.found) != 0) continue;
      on_path.insert(r.found);
      frames.push_back({std::move(below), 0, r.found});
    }
    return {visited.rbegin(), visited.rend()};
  }

 private:
  // The row of a node below the start: a set of one tuple, or none.
  static const Tabment* node_row(const Tabment& a) {
    if (a.kind() == tbt_kind::Coll_t && a.coll_contents().kind() == tabc_kind::Empty_c)
      return nullptr;
    if (is_untagged_set(a) && a.coll_contents().kind() == tabc_kind::One_c &&
        a.coll_contents().one().kind() == tbt_kind::Tuple_t)
      return &a.coll_contents().one();
    throw Fehler("{onrs_cyc_t}[paths] ou2snr_cyc1");
  }

  // Puts h among the visited unless the repeat check finds it there.
  void keep(const Tabment& h, std::vector<Tabment>& visited) const {
    if (!is_already_in(h, visited)) visited.push_back(h);
  }

  // Only an entry whose node equals both the start and the end value can be
  // held back: when an entry of an equal node and a number that begins with
  // its number, or with which its number begins, is already there.
  bool is_already_in(const Tabment& h, const std::vector<Tabment>& visited) const {
    const auto [o, x] = onr_and_node(h);
    if (!Value_util::eq_v(x, start_)) return false;
    if (!Value_util::eq_v(x, end_)) return false;
    const std::string ot = Value_util::string_of_value(o);
    for (auto it = visited.rbegin(); it != visited.rend(); ++it) {
      const auto [o2, x2] = onr_and_node(*it);
      if (Value_util::eq_v(x2, x) && one_begins_with_other(ot, Value_util::string_of_value(o2)))
        return true;
    }
    return false;
  }

  const Tabment& table_;
  std::string name_;
  value start_;
  value end_;
};

}  // namespace

Tabment onrs_cyc_t(const Tabment& table, const Tabment& args) {
  if (args.kind() != tbt_kind::Tuple_t || args.tuple().size() != 3) throw Fehler("onr2m_cyc_t");
  const Tabment& x = args.tuple()[0];
  if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::Empty_t)
    throw Fehler("onr2m_cyc_t");
  return onrs_cyc_t_def1(table, x.tag_name(), args.tuple()[1], args.tuple()[2]);
}

Tabment onrs_cyc_t_def1(const Tabment& table0, const std::string& name, const Tabment& start,
                        const Tabment& end) {
  const Tabment& table = table0.kind() == tbt_kind::Tag0 ? table0.tag_tbt() : table0;
  const detail::Row r = detail::row_lookup(table, start);
  const Tabment* row = nullptr;
  if (is_untagged_set(r.answer) && r.answer.coll_contents().kind() == tabc_kind::One_c &&
      r.answer.coll_contents().one().kind() == tbt_kind::Tuple_t)
    row = &r.answer.coll_contents().one();
  if (row == nullptr) throw Fehler("{onrs_cyc_t}[paths] ot2snr0");
  const Tabment& children = detail::last_comp(*row);
  if (start.kind() != tbt_kind::El_tab) throw Fehler(":ov:");
  if (end.kind() != tbt_kind::El_tab) throw Fehler(":ende:");
  Cyc_walk w(table, name, start.el(), end.el());
  const Kids first = w.add_pos(children);
  const std::vector<Tabment> visited = w.walk(first, r.found);
  if (visited.empty()) throw Fehler("Das Ergebnis ist leer");
  return descendant_set(visited);
}

}  // namespace Paths
