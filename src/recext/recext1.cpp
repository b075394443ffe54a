// Recext1: tables, path tree, marking passes and data walk of the recursive
// extension, and the driver of its statement. See recext1.hpp.
#include "recext/recext1.hpp"

#include <algorithm>
#include <optional>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/smallops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/numbers.hpp"
#include "core/types/types_util/scheme_comp.hpp"
#include "core/types/types_util/scheme_text.hpp"
#include "core/types/types_util/walk.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "ext/extcommon.hpp"
#include "syntree/syntax_rewrites.hpp"
#include "syntree/syn_tree.hpp"

namespace Recext1 {

using namespace Types;
using Extcommon::Open_tag;

bool key_less::operator()(const key& a, const key& b) const {
  const int c = generic_compare(a.first, b.first);
  return c != 0 ? c < 0 : a.second < b.second;
}

State::State(unit u, const dtd& d, std::vector<mpath> paths, std::string name, bool l)
    : which(u),
      rules(d),
      at_paths(std::move(paths)),
      new_name(std::move(name)),
      left(l),
      new_inj(Inj(new_name)),
      new_opt(Coll_s(S1, Inj(new_name))),
      new_empty(Coll_t(S1, Inj(new_name), Empty_c)) {
  leaf_names.reserve(at_paths.size());
  for (const mpath& p : at_paths) leaf_names.push_back(Types_util::get_leaf_from_mpath(p));
}

// ------------------------------------------------------------------ tables

void State::make_tables() {
  for (const rule& r : rules) rule_table[r.first] = r.second;
  for (const rule& r : rules) {
    std::vector<std::string> visited;
    recursive_rules[r.first] = rec_recursive(r.first, visited, rule_table.at(r.first));
  }
}

bool State::rec_recursive(const std::string& r, std::vector<std::string>& visited, const scheme& s,
                          int depth) {
  check_depth(depth, "Recext1.rec_recursive");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return false;
    case scheme_kind::Mixe_s:
      if (which == unit::Reconrext1) throw Fehler("is_recursive 3");
      return false;
    case scheme_kind::Mix_s:
      if (which == unit::Reconrext1) throw Fehler("is_recursive 3");
      throw Fehler("is_recursive 2: " + Types_util::string_of_scheme(s));
    case scheme_kind::Coll_s:
      return rec_recursive(r, visited, s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& m : s.schemes())
        if (rec_recursive(r, visited, m, depth + 1)) return true;
      return false;
    case scheme_kind::Inj: {
      const std::string& n = s.inj_name();
      if (n == r) return true;
      if (std::find(visited.begin(), visited.end(), n) != visited.end()) return false;
      if (Types_util::is_value_name(n)) return false;
      const auto it = rule_table.find(n);
      if (it == rule_table.end()) return false;
      visited.push_back(n);
      const bool found = rec_recursive(r, visited, it->second, depth + 1);
      visited.pop_back();
      return found;
    }
  }
  return false;
}

// --------------------------------------------------------------- path tree

std::string State::open_tag() const { return open_tags.empty() ? "TABMENT" : open_tags.back(); }

key State::opr(const std::string& name) {
  open_tags.pop_back();
  key k{Inj(name), open_tag()};
  open_tags.push_back(name);
  return k;
}

bool State::is_leaf_name(const std::string& n) const {
  return std::find(leaf_names.begin(), leaf_names.end(), n) != leaf_names.end();
}

std::vector<int64_t> State::signature() const {
  std::vector<int64_t> m;
  m.reserve(at_paths.size());
  for (const mpath& p : at_paths) m.push_back(Types_util::test_mpath_opentags_extended(p, open_tags));
  return m;
}

int State::build_paths(const std::vector<ancestor>& ancestors, int parentid, const scheme& s,
                       int depth) {
  check_depth(depth, "Recext1.build_paths");
  // Rules that are named at many places unfold into a tree that grows with
  // every place; a tree beyond the bound ends the statement.
  if (static_cast<int64_t>(nodes.size()) >= Syn_tree::max_nodes)
    throw Fehler("rekursive Erweiterung: Schemabaum zu gross: mehr als " +
                 std::to_string(Syn_tree::max_nodes) +
                 " Knoten (die Regeln verzweigen sich zu stark)");
  const int id = static_cast<int>(nodes.size());
  nodes.emplace_back();
  nodes[id].id = id;
  nodes[id].parentid = parentid;
  nodes[id].shape = Empty_t;
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      break;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      Trace::err(Types_print::ppscheme(s));
      throw Fehler("build_path - nicht implementiert");
    case scheme_kind::Inj: {
      const std::string& n = s.inj_name();
      if (Types_util::is_value_name(n)) {
        nodes[id].shape = El_tab(Bar);
        if (is_leaf_name(n)) nodes[id].ext = 1;
        break;
      }
      const Open_tag tag(open_tags, n);
      nodes[id].shape = Tag0(n, Empty_t);
      const auto rec = recursive_rules.find(n);
      const auto rule = rule_table.find(n);
      if (rec == recursive_rules.end() || rule == rule_table.end()) break;
      if (rec->second) {
        std::vector<int64_t> m = signature();
        for (const ancestor& a : ancestors) {
          if (a.name == n && a.signature == m) {
            nodes[id].rec_target = a.id;
            return id;
          }
        }
        std::vector<ancestor> inner;
        inner.reserve(ancestors.size() + 1);
        inner.push_back(ancestor{n, std::move(m), id});
        inner.insert(inner.end(), ancestors.begin(), ancestors.end());
        const int c = build_paths(inner, id, rule->second, depth + 1);
        nodes[id].children = {c};
      } else {
        const int c = build_paths(ancestors, id, rule->second, depth + 1);
        nodes[id].children = {c};
      }
      break;
    }
    case scheme_kind::Coll_s: {
      nodes[id].shape = Coll_t(s.coll_sym(), s.coll_elem(), Empty_c);
      const int c = build_paths(ancestors, id, s.coll_elem(), depth + 1);
      nodes[id].children = {c};
      break;
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      nodes[id].shape =
          s.kind() == scheme_kind::Tuple_s ? Tuple_t({}) : Alternate_t(s.schemes(), Empty_t);
      std::vector<int> children;
      children.reserve(s.schemes().size());
      for (const scheme& m : s.schemes()) children.push_back(build_paths(ancestors, id, m, depth + 1));
      nodes[id].children = std::move(children);
      break;
    }
  }
  return id;
}

// --------------------------------------------------------- scheme extension

scheme State::ext2_s(const scheme& s, int depth) {
  check_depth(depth, "Recext1.ext2_s");
  const auto part_for = [this](const scheme& x) -> std::optional<scheme> {
    const key k{x, open_tag()};
    if (opt_keys.count(k) != 0) return new_opt;
    if (ext_keys.count(k) != 0) return new_inj;
    return std::nullopt;
  };
  const auto beside = [this](const scheme& part, const scheme& x) {
    return left ? Tuple_s({part, x}) : Tuple_s({x, part});
  };
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      throw Fehler("ext2_s");
    case scheme_kind::Inj: {
      const std::optional<scheme> part = part_for(s);
      return part ? beside(*part, s) : s;
    }
    case scheme_kind::Coll_s: {
      const scheme r = Coll_s(s.coll_sym(), ext2_s(s.coll_elem(), depth + 1));
      const std::optional<scheme> part = part_for(s);
      return part ? beside(*part, r) : r;
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& m : s.schemes()) l.push_back(ext2_s(m, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
  }
  return s;
}

// ----------------------------------------------------------- marking passes

void State::mark1(bool flag, int n, int depth) {
  check_depth(depth, "Recext1.mark1");
  const Tabment shape = nodes[n].shape;
  std::optional<Open_tag> tag;
  bool child_flag = flag;
  switch (shape.kind()) {
    case tbt_kind::Coll_t: {
      const scheme& s = shape.coll_scheme();
      const bool s1 = shape.coll_sym() == S1;
      const bool hit = !flag && (s1 ? Extcommon::is_comp7_mpath(open_tags, at_paths, rules, s)
                                    : Extcommon::is_comp5_mpath(open_tags, at_paths, rules, s));
      if (hit) {
        ext_keys.insert(key{Coll_s(shape.coll_sym(), s), open_tag()});
        nodes[n].ext = 1;
      }
      child_flag = s1;
      break;
    }
    case tbt_kind::Alternate_t:
      child_flag = true;
      break;
    case tbt_kind::Tag0:
      tag.emplace(open_tags, shape.tag_name());
      if (!flag && Types_util::opentags_in_list_of_mpaths(open_tags, at_paths)) {
        ext_keys.insert(opr(shape.tag_name()));
        nodes[n].ext = 1;
      }
      break;
    default:
      break;
  }
  if (nodes[n].rec_target == -1) {
    const std::vector<int> children = nodes[n].children;
    for (int c : children) mark1(child_flag, c, depth + 1);
  }
  if (nodes[n].ext != 1) return;
  // The nearest enclosing collection other than S1 (the node itself
  // included) opens the recursion scope of the mark; without one the root
  // does.
  int at = n;
  while (true) {
    const Tabment& sh = nodes[at].shape;
    if (sh.kind() == tbt_kind::Coll_t && sh.coll_sym() != S1) break;
    if (at == 0) break;
    at = nodes[at].parentid;
  }
  std::vector<int>& w = nodes[at].ext_with;
  w.insert(std::lower_bound(w.begin(), w.end(), n), n);
}

void State::mark2(int n, int depth) {
  check_depth(depth, "Recext1.mark2");
  const Tabment shape = nodes[n].shape;
  std::optional<Open_tag> tag;
  std::optional<key> k;
  if (shape.kind() == tbt_kind::Coll_t) {
    k = key{Coll_s(shape.coll_sym(), shape.coll_scheme()), open_tag()};
  } else if (shape.kind() == tbt_kind::Tag0) {
    tag.emplace(open_tags, shape.tag_name());
    k = opr(shape.tag_name());
  }
  if (k && nodes[n].ext == 0 && ext_keys.count(*k) != 0) {
    opt_keys.insert(*k);
    ext_keys.erase(*k);
    nodes[n].ext = 3;
  }
  if (nodes[n].rec_target != -1) return;
  const std::vector<int> children = nodes[n].children;
  for (int c : children) mark2(c, depth + 1);
}

void State::mark2_2(int n, int depth) {
  check_depth(depth, "Recext1.mark2_2");
  const Tabment shape = nodes[n].shape;
  std::optional<Open_tag> tag;
  std::optional<key> k;
  if (shape.kind() == tbt_kind::Coll_t) {
    k = key{Coll_s(shape.coll_sym(), shape.coll_scheme()), open_tag()};
  } else if (shape.kind() == tbt_kind::Tag0) {
    tag.emplace(open_tags, shape.tag_name());
    k = opr(shape.tag_name());
  }
  if (k && nodes[n].ext == 1 && opt_keys.count(*k) != 0) nodes[n].ext = 2;
  if (nodes[n].rec_target != -1) return;
  const std::vector<int> children = nodes[n].children;
  for (int c : children) mark2_2(c, depth + 1);
}

void State::mark3(int n, int depth) {
  check_depth(depth, "Recext1.mark3");
  const Tabment shape = nodes[n].shape;
  std::optional<Open_tag> tag;
  if (shape.kind() == tbt_kind::Coll_t) {
    scheme s2 = ext2_s(shape.coll_scheme());
    if (!generic_equal(s2, shape.coll_scheme())) nodes[n].scheme_changed = true;
    nodes[n].new_scheme = std::move(s2);
  } else if (shape.kind() == tbt_kind::Alternate_t) {
    std::vector<scheme> l;
    l.reserve(shape.alt_schemes().size());
    for (const scheme& s : shape.alt_schemes()) l.push_back(ext2_s(s));
    bool same = true;
    for (size_t i = 0; same && i < l.size(); ++i) same = generic_equal(l[i], shape.alt_schemes()[i]);
    if (!same) nodes[n].scheme_changed = true;
    nodes[n].new_alternatives = std::move(l);
  } else if (shape.kind() == tbt_kind::Tag0) {
    tag.emplace(open_tags, shape.tag_name());
  }
  if (nodes[n].rec_target != -1) return;
  const std::vector<int> children = nodes[n].children;
  for (int c : children) mark3(c, depth + 1);
}

void State::adjust_p(int n, bool& changed) {
  int cur = n;
  while (true) {
    const int p = nodes[cur].parentid;
    if (nodes[p].follow) return;
    nodes[p].follow = true;
    changed = true;
    if (p == 0) return;
    cur = p;
  }
}

void State::mark4() {
  bool changed = true;
  while (changed) {
    changed = false;
    mark4_pass(0, 0, changed);
  }
}

void State::mark4_pass(int n, int depth, bool& changed) {
  check_depth(depth, "Recext1.mark4");
  if (nodes[n].scheme_changed || nodes[n].ext != 0) adjust_p(n, changed);
  if (nodes[n].rec_target != -1) {
    const path_node& target = nodes[nodes[n].rec_target];
    nodes[n].children = target.children;
    if (target.follow) {
      if (!nodes[n].follow) changed = true;
      nodes[n].follow = true;
      adjust_p(n, changed);
    }
    return;
  }
  const std::vector<int> children = nodes[n].children;
  for (int c : children) mark4_pass(c, depth + 1, changed);
}

scheme State::get_path_type(int n, int depth) const {
  check_depth(depth, "Recext1.get_path_type");
  const path_node& node = nodes[n];
  if (node.shape.kind() != tbt_kind::Tuple_t) return Tab_tree::type_t(node.shape);
  std::vector<scheme> l;
  l.reserve(node.children.size());
  for (int c : node.children) l.push_back(get_path_type(c, depth + 1));
  return Tuple_s(std::move(l));
}

// Every node of the tree is reached by the pre-order walk without passing a
// back reference, so one loop over the node array serves.
void State::mark5() {
  for (path_node& node : nodes) {
    next_info nx;
    switch (node.shape.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        break;
      case tbt_kind::Tuple_t:
        nx.kind = next_kind::Next_tuple;
        nx.nodes = node.children;
        break;
      case tbt_kind::Coll_t:
      case tbt_kind::Tag0:
        if (!node.children.empty()) {
          nx.kind = next_kind::Next_single;
          nx.nodes = {node.children.front()};
        }
        break;
      case tbt_kind::Alternate_t:
        nx.kind = next_kind::Next_alternate;
        for (int c : node.children) nx.alts.emplace_back(get_path_type(c), c);
        break;
    }
    node.next = std::move(nx);
  }
}

void State::prepare() {
  make_tables();
  open_tags.clear();
  nodes.clear();
  const auto root = rule_table.find("TABMENT");
  if (root == rule_table.end()) throw Not_found();
  build_paths({}, 0, root->second);
  mark1(false, 0);
  mark2(0);
  mark2_2(0);
  mark3(0);
  mark4();
  mark5();
}

void State::print_node(std::string& out, int n, int depth) const {
  check_depth(depth, "Recext1.print_node_path");
  const path_node& node = nodes[n];
  const std::string indent(static_cast<size_t>(std::max(depth, 0)), ' ');
  std::string with;
  for (size_t i = 0; i < node.ext_with.size(); ++i)
    with += (i > 0 ? "." : "") + std::to_string(node.ext_with[i]);
  out += indent + "----\n";
  out += indent + Types_print::pptbt(node.shape) + "\n";
  out += indent + "id:" + std::to_string(node.id) + ",parentid:" + std::to_string(node.parentid) +
         ",ext:" + std::to_string(node.ext) + ",ext_with:" + with +
         ",follow:" + (node.follow ? "true" : "false") +
         ",scheme_changed:" + (node.scheme_changed ? "true" : "false") + "\n";
  out += indent + "----\n";
  for (int c : node.children)
    if (c > n) print_node(out, c, depth + 1);
}

std::string State::print_node_path(int n) const {
  std::string out;
  print_node(out, n, 0);
  return out;
}

int State::next_single(int n) const {
  const next_info& nx = nodes[n].next;
  if (nx.kind != next_kind::Next_single) throw Fehler("error in recext1/next_single");
  return nx.nodes.front();
}

const std::vector<int>& State::next_tuple(int n) const {
  const next_info& nx = nodes[n].next;
  if (nx.kind != next_kind::Next_tuple) throw Fehler("error in recext1/next_tuple");
  return nx.nodes;
}

int State::next_alternate(int n, const scheme& s) const {
  const next_info& nx = nodes[n].next;
  if (nx.kind != next_kind::Next_alternate) throw Fehler("error in recext1/next_alternate");
  for (const auto& [type, child] : nx.alts)
    if (generic_equal(type, s)) return child;
  throw Not_found();
}

// --------------------------------------------------------------- data walk

Walk::Walk(const env& e, State& s, coll_branch branch)
    : run_env(e), st(s), given(s.rules), branch_(std::move(branch)) {}

Tabment Walk::run(const ex& start_ex, const ex& rec_ex, const Tabment& t) {
  cells rec_cells;
  bool first_flag = true;
  st.open_tags.clear();
  return walk(rec_cells, first_flag, start_ex, rec_ex, 0, t, 0);
}

// The value of a marked node: the start expression at the first place of
// the scope (the flag the call received), else the recursion expression
// with the predecessor (the last value stored in this call's cells for the
// node's id) in place of every predecessor reference.
Tabment Walk::value_step(bool& received_flag, cells& own_cells, const ex& start, const ex& rec,
                         int n) {
  Tabment v;
  if (received_flag) {
    received_flag = false;
    v = Expression::val_ex(run_env, start);
  } else {
    Tabment previous = Empty_t;
    for (const cell& c : own_cells)
      if (c.id == n) previous = c.value;
    const ex with_previous = Types_util::replace_expression_with_if_new_from_old(
        rec, [](const ex& x) { return x.kind() == ex_kind::V_recext_ex; },
        [&previous](const ex&) { return C_ex(previous); });
    v = Expression::val_ex(run_env, with_previous);
  }
  if (v.kind() == tbt_kind::Empty_t) throw Extcommon::Not_total();
  for (cell& c : own_cells)
    if (c.id == n) c.value = v;
  return v;
}

// The node's new component beside the rebuilt Tabment, as its mark says.
Tabment Walk::beside(int n, const Tabment& t, const Tabment& value) const {
  Tabment part;
  switch (st.nodes[n].ext) {
    case 1:
      part = Tag0(st.new_name, Extcommon::strip_tag(value));
      break;
    case 2:
      part = Coll_t(S1, st.new_inj, One_c(Tag0(st.new_name, Extcommon::strip_tag(value))));
      break;
    case 3:
      part = st.new_empty;
      break;
    default:
      return t;
  }
  return st.left ? Tuple_t({part, t}) : Tuple_t({t, part});
}

Tabment Walk::walk(cells& rec_cells, bool& first_flag, const ex& start0, const ex& rec0, int n,
                   const Tabment& t, int depth) {
  check_depth(depth, "Recext1.ext_boolt0");
  const ex start = Expression::occupy_ex(run_env, given, st.open_tags, start0, t);
  const ex rec = Expression::occupy_ex(run_env, given, st.open_tags, rec0, t);

  // A collection that lists marked nodes opens a new recursion scope for
  // itself and everything below it.
  const std::vector<int>& ext_with = st.nodes[n].ext_with;
  cells new_cells;
  bool new_flag = true;
  cells* here_cells = &rec_cells;
  bool* here_flag = &first_flag;
  if (!ext_with.empty()) {
    new_cells.reserve(ext_with.size());
    for (int id : ext_with) new_cells.push_back(cell{id, Empty_t});
    here_cells = &new_cells;
    here_flag = &new_flag;
  }

  const int ext = st.nodes[n].ext;
  Tabment value = Empty_t;
  if (ext == 1 || ext == 2) value = value_step(first_flag, *here_cells, start, rec, n);

  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::El_tab: {
      if (std::find(st.leaf_names.begin(), st.leaf_names.end(), Types_util::type_v(t.el())) ==
          st.leaf_names.end())
        return t;
      const Tabment part = Tag0(st.new_name, Extcommon::strip_tag(value));
      return st.left ? Tuple_t({part, t}) : Tuple_t({t, part});
    }
    case tbt_kind::Tuple_t: {
      const std::vector<int> kids = st.next_tuple(n);
      const std::vector<Tabment>& parts = t.tuple();
      // Components beyond the scheme's (data of another shape) stay as they
      // are; the paired ones are walked from the last to the first.
      std::vector<Tabment> out(parts);
      const size_t paired = std::min(kids.size(), parts.size());
      for (size_t i = paired; i-- > 0;)
        out[i] = walk(*here_cells, *here_flag, start, rec, kids[i], parts[i], depth + 1);
      return Tuple_t(std::move(out));
    }
    case tbt_kind::Coll_t: {
      const collsym c = t.coll_sym();
      const tabc& contents = t.coll_contents();
      if (c != S1 && branch_) {
        std::optional<Tabment> r = branch_(*this, start, rec, t);
        if (r) return *r;
      }
      const int kid = st.next_single(n);
      std::optional<Expression::Walk_bracket> start_bracket;
      std::optional<Expression::Walk_bracket> rec_bracket;
      if (c != S1 && contents.kind() != tabc_kind::Empty_c) {
        start_bracket.emplace(run_env, t, st.open_tags, st.rules, start);
        rec_bracket.emplace(run_env, t, st.open_tags, st.rules, rec);
      }
      tabc walked = contents;
      if (st.nodes[n].follow)
        walked = Extcommon::map_contents(
            [&](const Tabment& x) {
              return walk(*here_cells, *here_flag, start, rec, kid, x, depth + 1);
            },
            c, contents);
      Tabment r = Coll_t(c, st.nodes[n].new_scheme, std::move(walked));
      if (start_bracket) start_bracket->end();
      if (rec_bracket) rec_bracket->end();
      return beside(n, r, value);
    }
    case tbt_kind::Alternate_t: {
      const int kid = st.next_alternate(n, Tab_tree::type_t(t.alt_tbt()));
      Tabment r = walk(*here_cells, *here_flag, start, rec, kid, t.alt_tbt(), depth + 1);
      return Alternate_t(st.nodes[n].new_alternatives, std::move(r));
    }
    case tbt_kind::Tag0: {
      Tabment content = t.tag_tbt();
      if (st.nodes[n].follow) {
        const Open_tag tag(st.open_tags, t.tag_name());
        content = walk(*here_cells, *here_flag, start, rec, st.next_single(n), content, depth + 1);
      }
      return beside(n, Tag0(t.tag_name(), std::move(content)), value);
    }
  }
  return t;
}

// ------------------------------------------------------------------ driver

Tabment fix_top_scheme(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t || t.coll_scheme().kind() != scheme_kind::Inj) return t;
  return Coll_t(t.coll_sym(), Types_util::type_c(t.coll_contents()), t.coll_contents());
}

Tabment recext(const env& e, const std::vector<std::string>& names, const ex& start_ex,
               const ex& rec_ex, const dtd& d, const std::vector<mpath>& at_paths, bool left,
               const Tabment& t) {
  const bool several = names.size() != 1 || names.front() == "#";
  const std::string new_name = several ? "#" : names.front();
  ex rec = rec_ex;
  if (several) {
    std::vector<mpath> paths;
    paths.reserve(names.size());
    for (const std::string& n : names) paths.push_back(Types_util::mpath_from_string(n));
    rec = Syn_tree::insert2comp_ex(rec_ex, paths);
  }
  State st(unit::Recext1, d, at_paths, new_name, left);
  std::string joined;
  for (size_t i = 0; i < st.leaf_names.size(); ++i) joined += (i > 0 ? " " : "") + st.leaf_names[i];
  for (const std::string& leaf : st.leaf_names) {
    const scheme s = Types_util::type_n(leaf, d);
    const bool simple = s.kind() == scheme_kind::Inj && Types_util::is_value_name(s.inj_name());
    if (!simple) throw Fehler(" each name from " + joined + " must be of simple type!");
  }
  const std::vector<std::string> top =
      Types_util::names_s(Tuple_s(Types_util::ele_comps_s(Tab_tree::type_t(t))));
  for (const std::string& leaf : st.leaf_names)
    if (std::find(top.begin(), top.end(), leaf) != top.end())
      throw Fehler(" each name from " + joined + " must be in a collection!");
  st.prepare();
  Tabment r = Tab_oper::norm_t(Walk(e, st).run(start_ex, rec, t));
  if (several) r = Tab_oper::replace_doppelkreuz_t(r, names);
  return fix_top_scheme(r);
}

}  // namespace Recext1
