// Recext1: tables, scheme tree, marking passes and data walk of the
// recursive extension, and the driver of its statement. See recext1.hpp.
#include "recext/recext1.hpp"

#include <algorithm>
#include <optional>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/smallops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "ext/extcommon.hpp"
#include "syntree/syntax_rewrites.hpp"
#include "syntree/syn_tree.hpp"

namespace Recext1 {

using namespace Types;
using namespace Syntax;
using Extcommon::Open_tag;

// Members are initialised in the order the class declares them, so `new_name` is already filled
// when `new_inj`, `new_opt` and `new_empty` read it. They must read the member and not the
// parameter `name`, which has been moved from by then.
State::State(unit u, const dtd& d, std::vector<mpath> paths, std::string name, bool l)
    : which(u),
      rules(d),
      at_paths(std::move(paths)),
      new_name(std::move(name)),
      left(l),
      new_inj(Inj(new_name)),
      new_opt(Coll_s(S1, Inj(new_name))),
      new_empty(Coll_t(S1, Inj(new_name), Empty_c)) {
  // One leaf name per at-path, in the same order; two paths with the same leaf leave that name in
  // the list twice, which the membership tests on it do not mind.
  leaf_names.reserve(at_paths.size());
  for (const mpath& p : at_paths) leaf_names.push_back(Scheme_util::get_leaf_from_mpath(p));
}

// ------------------------------------------------------- tables and tree

void State::make_tables() {
  // Decides what a mixed scheme means for the recursion test: the order-number unit fails at once,
  // the other unit fails only for Mix_s and answers false for whatever else is handed in.
  const auto at_mixed = [this](const scheme& s) -> bool {
    if (which == unit::Reconrext1) throw Fehler("is_recursive 3");
    if (s.kind() == scheme_kind::Mix_s)
      throw Fehler("is_recursive 2: " + Scheme_util::string_of_scheme(s));
    return false;
  };
  const Syn_tree::rule_tables t = Syn_tree::rule_tables_of(rules, at_mixed);
  // Each rule gets an entry, false included, so a lookup can tell a rule that is not recursive
  // from a name without a rule.
  for (const rule& r : rules) recursive_rules[r.first] = t.recursive.count(r.first) != 0;
}

// The tables come first, so a mixed scheme that the recursion test rejects fails there, before a
// tree is started.
void State::build() {
  make_tables();
  open_tags.clear();
  Syn_tree::build_options o;
  o.on_mixed = [](const scheme& s) {
    Trace::err(Types_print::ppscheme(s));
    throw Fehler("build_path - nicht implementiert");
  };
  o.empty_child_of_undefined_tag = false;
  // Rules that are named at many places unfold into a tree that grows with
  // every place; a tree beyond the bound ends the statement.
  o.statement = "rekursive Erweiterung: ";
  // The factory gives the nodes an `annot_rec` as annotation; `marks()` reads the annotation as
  // exactly that type, so the two must be changed together.
  tree = Syn_tree::build(rules, at_paths, [] { return std::make_shared<annot_rec>(); }, o);
  // Value nodes are marked by their name alone, wherever they stand in the tree. The walk tests
  // data elements against the same `leaf_names`, so both sides must keep using that list.
  for (nref n : tree.nodes)
    if (tree[n].kind == Syn_tree::st_kind::Value_st &&
        std::find(leaf_names.begin(), leaf_names.end(), tree[n].name) != leaf_names.end())
      marks(n).ext = 1;
}

Tabment State::shape(nref n) const {
  return tree[n].kind == Syn_tree::st_kind::Value_st ? El_tab(Bar) : Syn_tree::dummy_tab(tree, n);
}

// --------------------------------------------------------- scheme extension

scheme State::ext2_s(const scheme& s) const {
  // The optional set is asked first, so a key found there yields the optional scheme; no answer
  // leaves the position without a new component.
  const auto part_for = [this](const Extcommon::position_key& k) -> std::optional<scheme> {
    if (opt_keys.count(k) != 0) return new_opt;
    if (ext_keys.count(k) != 0) return new_inj;
    return std::nullopt;
  };
  return Extcommon::beside_positions(s, Extcommon::open_tag(open_tags), part_for, left, "ext2_s");
}

// ----------------------------------------------------------- marking passes

// The places the at-paths select, except below an optional or an
// alternative (up to the next collection that is not optional).
void State::mark_places(nref n) {
  // Looks only at proper ancestors: the nearest alternate or collection decides and the climb
  // stops there. For a node in a list that itself lies in an optional, the list is met first and
  // the node can still be marked; for an optional directly inside that list, S1 is met first and
  // the node is skipped.
  bool below_optional = false;
  for (nref p = n; p != tree.root;) {
    p = Syn_tree::get_father(tree, p);
    const Syn_tree::stree_element& a = tree[p];
    if (a.kind == Syn_tree::st_kind::Alternate_st) {
      below_optional = true;
      break;
    }
    if (a.kind == Syn_tree::st_kind::Coll_st) {
      below_optional = a.collsym == S1;
      break;
    }
  }
  if (below_optional || !Extcommon::selected_by_paths(tree, n, open_tags, at_paths, rules)) return;
  // The key stands for the position in the scheme, while `ext` belongs to this one occurrence in
  // the tree. `prepare` compares the two to find positions that are marked in one place and not in
  // another.
  ext_keys.insert(*Extcommon::position_of(tree, n, open_tags));
  marks(n).ext = 1;
}

// The nearest enclosing collection other than S1 (the node itself included)
// opens the recursion scope of a mark; without one the root does.
void State::mark_scopes() {
  // A marked node 7 below a list node 4 puts 7 into the `ext_with` of node 4; a marked list node
  // lists itself. The walk later creates one cell for each id found here.
  for (nref n : tree.nodes) {
    if (marks(n).ext != 1) continue;
    nref at = n;
    // The root ends the climb whatever its kind, so a mark without an enclosing collection is
    // still listed somewhere.
    while (!(tree[at].kind == Syn_tree::st_kind::Coll_st && tree[at].collsym != S1) && at != tree.root)
      at = Syn_tree::get_father(tree, at);
    marks(at).ext_with.push_back(tree[n].com.id);
  }
}

// Only tuples are taken apart, component by component. A value node is typed through its Bar
// shape, and the remaining kinds take the path type the tree gives them.
scheme State::shape_type(nref n, int depth) const {
  check_depth(depth, "Recext1.get_path_type");
  const Syn_tree::stree_element& e = tree[n];
  if (e.kind == Syn_tree::st_kind::Value_st) return Tab_tree::type_t(shape(n));
  if (e.kind != Syn_tree::st_kind::Tuple_st) return Syn_tree::path_type(tree, n);
  std::vector<scheme> l;
  l.reserve(e.children.size());
  for (nref c : e.children) l.push_back(shape_type(c, depth + 1));
  return Tuple_s(std::move(l));
}

// The order of the passes matters: each one reads marks or keys that the earlier ones have left.
void State::prepare() {
  build();
  // The passes below ask for a node's position relative to `open_tags`, so they run through
  // `iter_whole`, which is given the tags along with the tree, and not through a plain loop over
  // the nodes.
  const auto each = [this](const Syn_tree::visit_fn& f) {
    Syn_tree::iter_whole(f, tree, tree.root, open_tags);
  };
  each([this](nref n) { mark_places(n); });
  // Has to run while a marked node still carries 1, since `mark_scopes` looks for that value only.
  // Nodes changed to 2 below keep their entry, and nodes with 3 need none because they compute no
  // value.
  mark_scopes();
  // A position marked at one occurrence and not at another becomes optional:
  // an empty optional where it is not marked, the value in an optional where
  // it is.
  each([this](nref n) {
    const std::optional<Extcommon::position_key> k = Extcommon::position_of(tree, n, open_tags);
    if (!k || marks(n).ext != 0 || ext_keys.count(*k) == 0) return;
    opt_keys.insert(*k);
    ext_keys.erase(*k);
    marks(n).ext = 3;
  });
  // Needs a pass of its own: a marked occurrence may be visited before the unmarked one that makes
  // its position optional.
  each([this](nref n) {
    const std::optional<Extcommon::position_key> k = Extcommon::position_of(tree, n, open_tags);
    if (k && marks(n).ext == 1 && opt_keys.count(*k) != 0) marks(n).ext = 2;
  });
  // `ext2_s` reads both key sets, so schemes can be extended only once the keys have settled. The
  // follow pass after it reads `scheme_changed` as well as `ext`.
  Syn_tree::mark_new_schemes(tree, open_tags, [this](nref, const scheme& s, size_t) { return ext2_s(s); });
  Syn_tree::mark_follow(tree, [this](nref n) { return marks(n).scheme_changed || marks(n).ext != 0; });
  Syn_tree::mark_typed_children(tree, [this](nref n) { return shape_type(n, 0); });
}

std::string State::print_node_path(nref n) const {
  return Syn_tree::print_marks(tree, n, [this](nref x) { return shape(x); }, [this](nref x) {
    const annot_rec& a = marks(x);
    std::string with;
    // Ids are joined by dots, so 4 and 9 print as "4.9"; an empty list prints nothing after
    // "ext_with:".
    for (size_t i = 0; i < a.ext_with.size(); ++i) with += (i > 0 ? "." : "") + std::to_string(a.ext_with[i]);
    return "id:" + std::to_string(tree[x].com.id) + ",parentid:" + std::to_string(tree[x].com.parentid) +
           ",ext:" + std::to_string(a.ext) + ",ext_with:" + with + ",follow:" + (a.follow ? "true" : "false") +
           ",scheme_changed:" + (a.scheme_changed ? "true" : "false");
  });
}

nref State::next_single(nref n) const {
  return Syn_tree::descend_single(tree, n, "error in recext1/next_single");
}

const std::vector<nref>& State::next_tuple(nref n) const {
  return Syn_tree::descend_tuple(tree, n, "error in recext1/next_tuple");
}

nref State::next_alternate(nref n, const scheme& s) const {
  // The kind is checked before the search, so a node that is no alternate gives the Fehler and not
  // the Not_found of a missing alternative.
  Syn_tree::check_alternate(tree, n, "error in recext1/next_alternate");
  if (const std::optional<nref> c = Syn_tree::typed_child(tree, n, s)) return *c;
  throw Not_found();
}

// --------------------------------------------------------------- data walk

Walk::Walk(const env& e, State& s, coll_branch branch)
    : run_env(e),
      st(s),
      given(s.rules),
      branch_(std::move(branch)),
      rw_{e, s.rules, s.open_tags, s.tree, "error in recext1/next_single",
          "error in recext1/next_tuple", "error in recext1/next_alternate", nullptr, true} {}

Tabment Walk::run(const ex& start_ex, const ex& rec_ex, const Tabment& t) {
  // These cells stay empty: marks without an enclosing collection are listed at the root, which
  // then opens cells of its own in `walk`.
  cells rec_cells;
  bool first_flag = true;
  st.open_tags.clear();
  return walk(rec_cells, first_flag, start_ex, rec_ex, st.tree.root, t, 0);
}

// The value of a marked node: the start expression at the first place of
// the scope (the flag the call received), else the recursion expression
// with the predecessor (the last value stored in this call's cells for the
// node's id) in place of every predecessor reference.
Tabment Walk::value_step(bool& received_flag, cells& own_cells, const ex& start, const ex& rec,
                         int64_t id) {
  Tabment v;
  // The flag is shared by all ids of a scope, the predecessor is kept per id. With marked nodes 4
  // and 9 in one scope, the first visit of 4 takes the start expression, the first visit of 9 the
  // recursion expression with Empty_t as predecessor, and a second visit of 4 reads the value
  // stored for 4.
  if (received_flag) {
    received_flag = false;
    v = Expression::val_ex(run_env, start);
  } else {
    Tabment previous = Empty_t;
    for (const cell& c : own_cells)
      if (c.id == id) previous = c.value;
    const ex with_previous = Syntax_util::replace_expression_with_if_new_from_old(
        rec, [](const ex& x) { return x.kind() == ex_kind::V_recext_ex; },
        [&previous](const ex&) { return C_ex(previous); });
    v = Expression::val_ex(run_env, with_previous);
  }
  // Thrown before the value is stored, so Empty_t in a cell means that nothing has been computed
  // for that id yet.
  if (v.kind() == tbt_kind::Empty_t) throw Extcommon::Not_total();
  for (cell& c : own_cells)
    if (c.id == id) c.value = v;
  return v;
}

// The node's new component beside the rebuilt Tabment, as its mark says.
Tabment Walk::beside(nref n, const Tabment& t, const Tabment& value) const {
  Tabment part;
  // Cases 2 and 3 build the same optional type, filled or empty, which is what `ext2_s` puts into
  // the scheme as `new_opt`. Case 1 corresponds to `new_inj`.
  switch (st.marks(n).ext) {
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

Tabment Walk::walk(cells& rec_cells, bool& first_flag, const ex& start0, const ex& rec0, nref n,
                   const Tabment& t, int depth) {
  check_depth(depth, "Recext1.ext_boolt0");
  // The expressions bound here, not the ones received, are handed to the children, so bindings
  // made at an outer level reach the inner ones.
  const ex start = Expression::occupy_ex(run_env, given, st.open_tags, start0, t);
  const ex rec = Expression::occupy_ex(run_env, given, st.open_tags, rec0, t);

  // A collection that lists marked nodes opens a new recursion scope for
  // itself and everything below it.
  const annot_rec& marks = st.marks(n);
  const std::vector<int64_t>& ext_with = marks.ext_with;
  cells new_cells;
  bool new_flag = true;
  // By default the caller's scope is passed on. A new scope lives in this stack frame and is
  // shared by reference with the calls below it, so it ends when this call returns.
  cells* here_cells = &rec_cells;
  bool* here_flag = &first_flag;
  if (!ext_with.empty()) {
    new_cells.reserve(ext_with.size());
    for (int64_t id : ext_with) new_cells.push_back(cell{id, Empty_t});
    here_cells = &new_cells;
    here_flag = &new_flag;
  }

  Tabment value = Empty_t;
  // Computed before the descent, so an enclosing place comes before the places inside it and can
  // serve as their predecessor. The flag is the caller's even if this node has just opened its own
  // cells; `here_flag` is for the nodes below.
  if (marks.ext == 1 || marks.ext == 2)
    value = value_step(first_flag, *here_cells, start, rec, st.tree[n].com.id);

  const auto part = [&](nref kid, const Tabment& x) {
    return walk(*here_cells, *here_flag, start, rec, kid, x, depth + 1);
  };
  // The data's kind selects the case, not the node's kind.
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::El_tab: {
      if (std::find(st.leaf_names.begin(), st.leaf_names.end(), Types_util::type_v(t.el())) ==
          st.leaf_names.end())
        return t;
      const Tabment added = Tag0(st.new_name, Extcommon::strip_tag(value));
      return st.left ? Tuple_t({added, t}) : Tuple_t({t, added});
    }
    case tbt_kind::Tuple_t:
      // Components beyond the scheme's (data of another shape) stay as they
      // are.
      return Tuple_t(Extcommon::rebuild_parts(rw_, n, t, 0, part));
    case tbt_kind::Coll_t:
      // A result from the branch replaces the whole rebuild, including the component beside the
      // collection; without one the collection is treated like the kinds below.
      if (t.coll_sym() != S1 && branch_)
        if (std::optional<Tabment> r = branch_(*this, start, rec, t)) return *r;
      [[fallthrough]];
    default: {
      // A node of another kind than its data keeps the empty scheme.
      Tabment r = Extcommon::rebuild_step(rw_, n, t, {&start, &rec}, part,
                                          [](nref, const scheme&) -> nref { throw Not_found(); });
      // An alternate is returned as rebuilt, with nothing placed beside it.
      return t.kind() == tbt_kind::Alternate_t ? r : beside(n, r, value);
    }
  }
}

// ------------------------------------------------------------------ driver

Tabment fix_top_scheme(const Tabment& t) {
  // Only the outermost collection is looked at; nested ones keep their schemes.
  if (t.kind() != tbt_kind::Coll_t || t.coll_scheme().kind() != scheme_kind::Inj) return t;
  return Coll_t(t.coll_sym(), Types_util::type_c(t.coll_contents()), t.coll_contents());
}

Tabment recext(const env& e, const std::vector<std::string>& names, const ex& start_ex,
               const ex& rec_ex, const dtd& d, const std::vector<mpath>& at_paths, bool left,
               const Tabment& t) {
  // The size is tested first, so `front()` is reached only with exactly one name. A single "#" is
  // treated like several names.
  const bool several = names.size() != 1 || names.front() == "#";
  const std::string new_name = several ? "#" : names.front();
  ex rec = rec_ex;
  if (several) {
    std::vector<mpath> paths;
    paths.reserve(names.size());
    for (const std::string& n : names) paths.push_back(Scheme_util::mpath_from_string(n));
    // Predecessor values carry the tuple under "#", so the recursion expression is rewritten for
    // the individual names; the start expression goes on unchanged.
    rec = Syn_tree::insert2comp_ex(rec_ex, paths);
  }
  State st(unit::Recext1, d, at_paths, new_name, left);
  std::string joined;
  for (size_t i = 0; i < st.leaf_names.size(); ++i) joined += (i > 0 ? " " : "") + st.leaf_names[i];
  for (const std::string& leaf : st.leaf_names) {
    // Both checks on the leaf names come before `prepare`, so a statement that breaks them fails
    // without building the tree.
    const scheme s = Scheme_util::type_n(leaf, d);
    const bool simple = s.kind() == scheme_kind::Inj && Value_util::is_value_name(s.inj_name());
    if (!simple) throw Fehler(" each name from " + joined + " must be of simple type!");
  }
  // The names directly at the top level of the input's type; a leaf among them has no collection
  // around it.
  const std::vector<std::string> top =
      Scheme_util::names_s(Tuple_s(Scheme_util::ele_comps_s(Tab_tree::type_t(t))));
  for (const std::string& leaf : st.leaf_names)
    if (std::find(top.begin(), top.end(), leaf) != top.end())
      throw Fehler(" each name from " + joined + " must be in a collection!");
  st.prepare();
  // `replace_doppelkreuz_t` works on the result while it still carries "#", and the top scheme is
  // taken last, from the final contents.
  Tabment r = Tab_oper::norm_t(Walk(e, st).run(start_ex, rec, t));
  if (several) r = Tab_oper::replace_doppelkreuz_t(r, names);
  return fix_top_scheme(r);
}

}  // namespace Recext1
