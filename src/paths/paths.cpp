// Paths: every path from a start node through an edge table ("wege"), and
// the same with a stop object that ends a path ("wegecyc").
//
// The walk is depth first in successor order, with its frames on the heap.
// Every visited path is listed once, prefixes included; the result lists
// the path visited last first. A path whose node reached leads to a tuple
// (row) that the path already follows, the start's included, is listed
// and not extended: followed further it would repeat itself forever.
#include "paths/paths.hpp"

#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/gen.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/select.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/raisers.hpp"
#include "paths/paths_detail.hpp"

namespace Paths {

using namespace Types;

namespace {

// The successors of a node and the row (table element) that holds them.
struct Successors {
  std::vector<Tabment> nodes;
  const void* row = nullptr;
};
using successors_fn = std::function<Successors(const Tabment& key)>;
// True when a path that reached the node must not be extended.
using stop_fn = std::function<bool(const Tabment& node)>;

// The visited paths, the one visited last first, each held with its last
// node first (as vtrans1 takes them).
std::vector<std::vector<Tabment>> walk_paths(const Tabment& start, const successors_fn& succ,
                                             const stop_fn& stop) {
  struct Frame {
    std::vector<Tabment> nodes;
    std::size_t next = 0;
    const void* row = nullptr;
  };
  std::vector<std::vector<Tabment>> visited;
  std::unordered_set<const void*> on_path;
  std::vector<Frame> frames;
  std::vector<Tabment> path;

  Successors first = succ(start);
  if (first.row != nullptr) on_path.insert(first.row);
  if (!first.nodes.empty()) frames.push_back({std::move(first.nodes), 0, first.row});
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next == f.nodes.size()) {
      on_path.erase(f.row);
      frames.pop_back();
      if (!frames.empty()) path.pop_back();
      continue;
    }
    const Tabment x = f.nodes[f.next++];
    path.push_back(x);
    visited.emplace_back(path.rbegin(), path.rend());
    Successors next = succ(detail::key_of(x));
    const bool extend = !next.nodes.empty() && !stop(x) && on_path.count(next.row) == 0;
    if (!extend) {
      path.pop_back();
      continue;
    }
    on_path.insert(next.row);
    frames.push_back({std::move(next.nodes), 0, next.row});
  }
  return {std::make_move_iterator(visited.rbegin()), std::make_move_iterator(visited.rend())};
}

bool is_tuple_set(const Tabment& t) {
  return t.kind() == tbt_kind::Coll_t && t.coll_sym() == Set &&
         t.coll_scheme().kind() == scheme_kind::Tuple_s;
}

// A List of single values with one element or more, held as a list.
bool is_start_list(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != List ||
      t.coll_scheme().kind() != scheme_kind::Inj)
    return false;
  const tabc_kind k = t.coll_contents().kind();
  return k == tabc_kind::One_c || k == tabc_kind::List_c;
}

// The node scheme of the result: the successor scheme of the tuples.
scheme node_scheme(const Tabment& edges) {
  const std::vector<scheme>& cs = edges.coll_scheme().schemes();
  if (cs.empty()) Raise::hd();
  return Scheme_util::red(cs.back());
}

// A List edge table as the set of its elements.
Tabment as_set(const Tabment& edges) {
  return Stroke::stroke(edges, Stroke::empty_par(),
                        dtd{{"TABMENT", Coll_s(Set, edges.coll_scheme())}});
}

// The texts of the failures of one operator.
struct Texts {
  const char* impossible;
  const char* no_tuple_set;
  const char* no_tuple_set_many;
  const char* no_name;
  const char* no_name_many;
};
const Texts paths_texts{"impossible paths_t", "path_t 44", "path_t 44b", "path_t 33", "path_t 33b"};
const Texts cyc_texts{"impossible paths_cyc_t", "path_cyc_t 44", "path_cyc_t 44b", "path_cyc_t 33",
                      "path_cyc_t 33b"};

// The paths of every start of a start list, each as (Tag0 (N, start), paths).
Tabment per_start(const Tabment& edges, const Tabment& starts, const Texts& texts,
                  const std::function<Tabment(const Tabment&)>& paths_of) {
  const bool many = starts.coll_contents().kind() == tabc_kind::List_c;
  if (!is_tuple_set(edges)) throw Fehler(many ? texts.no_tuple_set_many : texts.no_tuple_set);
  const std::vector<scheme>& cs = edges.coll_scheme().schemes();
  if (cs.empty() || cs.front().kind() != scheme_kind::Inj)
    throw Fehler(many ? texts.no_name_many : texts.no_name);
  const std::string& n = cs.front().inj_name();
  const scheme s = Scheme_util::red(cs.back());
  const scheme elem = Tuple_s({Inj(n), Coll_s(List, Coll_s(List, s))});
  if (!many) {
    const Tabment& e = starts.coll_contents().one();
    return Coll_t(List, elem, One_c(Tuple_t({Tag0(n, e), paths_of(e)})));
  }
  const std::vector<Tabment>& es = starts.coll_contents().list().elems;
  clist out;
  out.count = starts.coll_contents().list().count;
  out.elems.reserve(es.size());
  for (const Tabment& e : es) out.elems.push_back(Tuple_t({Tag0(n, e), paths_of(e)}));
  return Coll_t(List, elem, List_c(std::move(out)));
}

// ---------------------------------------------------------------- wege

Tabment paths_of_start(const Tabment& edges, const detail::Edge_index& index, const Tabment& v) {
  const successors_fn succ = [&index](const Tabment& key) {
    const int64_t i = index.find(key);
    if (i < 0) return Successors{};
    const Tabment& row = index.element(i);
    return Successors{list66(row), row.node()};
  };
  const auto visited = walk_paths(v, succ, [](const Tabment&) { return false; });
  return Tab_oper::vtrans1(node_scheme(edges), visited);
}

Tabment paths_dispatch(Tabment edges, const Tabment& start) {
  for (;;) {
    while (edges.kind() == tbt_kind::Tag0) edges = edges.tag_tbt();
    if (is_tuple_set(edges)) {
      if (start.kind() == tbt_kind::El_tab) {
        const detail::Edge_index index(edges.coll_contents());
        return paths_of_start(edges, index, start);
      }
      if (start.kind() != tbt_kind::Coll_t) throw Fehler(paths_texts.impossible);
    }
    if (is_start_list(start)) {
      std::unique_ptr<detail::Edge_index> index;
      return per_start(edges, start, paths_texts, [&](const Tabment& e) {
        if (e.kind() != tbt_kind::El_tab) return paths_dispatch(edges, e);
        if (!index) index = std::make_unique<detail::Edge_index>(edges.coll_contents());
        return paths_of_start(edges, *index, e);
      });
    }
    if (edges.kind() == tbt_kind::Coll_t && edges.coll_sym() == List) {
      edges = as_set(edges);
      continue;
    }
    throw Fehler(paths_texts.impossible);
  }
}

// ------------------------------------------------------------- wegecyc

Tabment paths_cyc_of_start(const Tabment& edges, const Tabment& v, const Tabment& stop) {
  const successors_fn succ = [&edges](const Tabment& key) {
    const detail::Row r = detail::row_lookup(edges, key);
    return Successors{list77(detail::sel77_answer(r.answer)), r.found};
  };
  const stop_fn is_stop = [&stop](const Tabment& x) {
    const Tabment eq = Tab_oper::equal_t(x, stop);
    return eq.kind() == tbt_kind::El_tab && eq.el().kind() == value_kind::Bool_v &&
           eq.el().as_bool();
  };
  const auto visited = walk_paths(v, succ, is_stop);
  return Tab_oper::vtrans1(node_scheme(edges), visited);
}

}  // namespace

Tabment paths_t(const Tabment& edges, const Tabment& start) { return paths_dispatch(edges, start); }

Tabment paths_cyc_t(const Tabment& edges, const Tabment& operand) {
  const Tabment o = Tab_oper::norm_t(operand);
  if (o.kind() != tbt_kind::Tuple_t || o.tuple().size() != 2)
    throw Fehler("Input muss insgesamt 3 Objekte beinhalten");
  return paths_cyc_t_def1(edges, o.tuple()[0], o.tuple()[1]);
}

Tabment paths_cyc_t_def1(const Tabment& edges0, const Tabment& start, const Tabment& stop) {
  Tabment edges = edges0;
  for (;;) {
    while (edges.kind() == tbt_kind::Tag0) edges = edges.tag_tbt();
    if (is_tuple_set(edges)) {
      if (start.kind() == tbt_kind::El_tab) return paths_cyc_of_start(edges, start, stop);
      if (start.kind() != tbt_kind::Coll_t) throw Fehler(cyc_texts.impossible);
    }
    if (is_start_list(start))
      return per_start(edges, start, cyc_texts,
                       [&](const Tabment& e) { return paths_cyc_t_def1(edges, e, stop); });
    if (edges.kind() == tbt_kind::Coll_t && edges.coll_sym() == List) {
      edges = as_set(edges);
      continue;
    }
    throw Fehler(cyc_texts.impossible);
  }
}

}  // namespace Paths
