// The scheme tree: building it from a dtd, walking it, the data cursors,
// samples, searches and the analyses over it (its copies and reshapes are
// in syn_tree_reshape.cpp).
//
// Every tree made here numbers its nodes in pre-order from 0; a new tree
// claims a node's number (its slot holds the placeholder) before anything
// below the node is made, and fills the slot when the node is finished.
// Recursive walks count their depth and end with "Stackoverflow" beyond the
// system's limit, so a deeply nested scheme never exhausts the stack.
#include "syntree/syn_tree.hpp"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include "core/tab_oper/map_scheme.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "syntree/syn_tree_arena.hpp"

namespace Syn_tree {

using namespace Types;
using namespace arena;

namespace {

// Stops early: the children of a node in iter's order, until f answers true.
bool iter_until(const std::function<bool(nref)>& f, const stree& t, nref n) {
  // A recursion end shares the child list of its target, so going on into its children would walk
  // the target's subtree again without end. It counts as having nothing below.
  const stree_element& e = t[n];
  if (e.com.rec_target != -1) return false;
  for (nref c : e.children)
    if (f(c)) return true;
  return false;
}

// Pre-order walk with open tags that stops at the first node for which
// `visit` answers true; the open tags then still hold the names down to that
// node. Without a stop they are as they were.
bool walk_until(const std::function<bool(nref)>& visit, const stree& t, nref n, opentags& o,
                int depth) {
  // The tag is opened before the visit, so `visit` sees the name of n itself at the end of the
  // open tags. The close at the bottom is skipped on a hit, which is what leaves the path to the
  // found node in o.
  check_depth(depth, "Syn_tree.find");
  add_to_open_tag(o, t, n);
  if (visit(n)) return true;
  const bool found =
      iter_until([&](nref c) { return walk_until(visit, t, c, o, depth + 1); }, t, n);
  if (found) return true;
  remove_open_tag(o, t, n);
  return false;
}

// ------------------------------------------------------------ building

class Builder {
 public:
  // The paths, the annotation maker and the options are kept as references, so a Builder must not
  // outlive the arguments it was made with.
  Builder(const dtd& d, const std::vector<mpath>& paths, const annot_maker& mk,
          const build_options& options)
      : tables_(Scheme_util::get_hashtbls_name_scheme(d)),
        paths_(paths),
        mk_(mk),
        options_(options),
        b_(mk(), options.statement) {
    // One rule whose name is in the second table is enough to flag the whole tree, even if that
    // rule is not reached from TABMENT. The flag goes to the finished tree in run().
    for (const rule& r : d)
      if (tables_.second.mem(r.first)) recursive_ = true;
  }

  // The root is its own parent: it claims number 0 and is given parent 0, which the walks up the
  // tree use as their stop. The recursion ends are linked after the whole tree is made, since a
  // target gets its child list only when everything below it is finished.
  stree run() {
    const scheme& s = tables_.first.find("TABMENT");
    const nref root = node(0, s, 0);
    link_recursion_ends();
    return b_.finish(root, recursive_);
  }

 private:
  // A tag being expanded at the moment: its name, how each path stood when it was opened, and its
  // node number, which a recursion end below it takes as its target.
  struct enclosing {
    std::string name;
    std::vector<int64_t> state;
    int64_t id;
  };

  // The number is claimed before the children are made and the element stored after them, which
  // gives the pre-order numbering. The element is built as a local value meanwhile, so growth of
  // the tree during the recursion cannot disturb it.
  nref node(int64_t parent, const scheme& s, int depth) {
    check_depth(depth, "Syn_tree.build");
    const int64_t id = b_.claim();
    stree_element e;
    e.com = common{id, parent, -1};
    // With the callback set, both mixed schemes end here as a node without name or children;
    // neither the MIXE value nor the Fehler further down is reached.
    if (options_.on_mixed &&
        (s.kind() == scheme_kind::Mixe_s || s.kind() == scheme_kind::Mix_s)) {
      options_.on_mixed(s);
      e.annot = mk_();
      return b_.store(id, std::move(e));
    }
    switch (s.kind()) {
      case scheme_kind::Empty_s: break;
      case scheme_kind::Mixe_s:
        e.kind = st_kind::Value_st;
        e.name = "MIXE";
        break;
      case scheme_kind::Mix_s:
        Trace::out_text() << Scheme_util::string_of_scheme(s) << '\n';
        throw Fehler("::build_paths");
      case scheme_kind::Inj:
        if (Value_util::is_value_name(s.inj_name())) {
          e.kind = st_kind::Value_st;
          e.name = s.inj_name();
        } else {
          tag(e, s.inj_name(), depth);
        }
        break;
      case scheme_kind::Coll_s:
        e.kind = st_kind::Coll_st;
        e.collsym = s.coll_sym();
        // The element scheme is kept as the rule writes it, beside the child node made from it.
        // path_type answers with the written form, to_dtd with the one read from the children.
        e.elem_scheme = s.coll_elem();
        e.children.push_back(node(id, s.coll_elem(), depth + 1));
        break;
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        e.kind = s.kind() == scheme_kind::Tuple_s ? st_kind::Tuple_st : st_kind::Alternate_st;
        // The alternatives and the children run in parallel: alternatives[i] is the scheme child i
        // was made from. next_alternate finds the child for a value by this index.
        if (e.kind == st_kind::Alternate_st) e.alternatives = s.schemes();
        for (const scheme& c : s.schemes()) e.children.push_back(node(id, c, depth + 1));
        break;
    }
    e.annot = mk_();
    return b_.store(id, std::move(e));
  }

  // A tag from the second table is cut off when an enclosing tag has the same name and the same
  // state for every path; with a differing state it is expanded again, because the paths may still
  // match differently further down. Example without paths: if TABMENT is A and the rule of A
  // contains A, the outer A is number 0 and the inner one becomes a recursion end with target 0.
  void tag(stree_element& e, const std::string& name, int depth) {
    e.kind = st_kind::Tag_st;
    e.name = name;
    nref child = placeholder;
    // The name is opened before the path states are taken, so each state includes this tag. Both
    // ways out of the method close it again, else the siblings that follow would be tested under a
    // wrong path.
    open_.push_back(name);
    if (tables_.second.mem(name)) {
      std::vector<int64_t> state;
      state.reserve(paths_.size());
      for (const mpath& p : paths_) state.push_back(Scheme_util::test_mpath_opentags_extended(p, open_));
      int64_t target = -1;
      // Searched from the innermost enclosing tag outwards, so the nearest match becomes the
      // target.
      for (auto it = enclosing_.rbegin(); it != enclosing_.rend(); ++it)
        if (it->name == name && it->state == state) {
          target = it->id;
          break;
        }
      if (target != -1) {
        // The child remains the placeholder for now; link_recursion_ends replaces it by the child
        // of the target.
        e.com.rec_target = target;
      } else {
        // Entered just for the time its own subtree is built, so a target is an ancestor and not a
        // tag that stands beside this one.
        enclosing_.push_back(enclosing{name, std::move(state), e.com.id});
        child = node(e.com.id, tables_.first.find(name), depth + 1);
        enclosing_.pop_back();
      }
    } else if (const scheme* rule = tables_.first.find_opt(name)) {
      child = node(e.com.id, *rule, depth + 1);
    } else if (options_.empty_child_of_undefined_tag) {
      stree_element empty;
      empty.com = e.com;
      empty.annot = mk_();
      child = b_.add(std::move(empty));
    } else {
      // Without a rule and without the option the tag stays childless, so code that takes the
      // first child of a tag has to reckon with an empty list, as iter does.
      open_.pop_back();
      return;
    }
    open_.pop_back();
    e.children.push_back(child);
  }

  // Every recursion end takes over the child of its target.
  void link_recursion_ends() {
    const stree& t = b_.view();
    for (size_t id = 0; id < t.nodes.size(); ++id) {
      const stree_element& end = t[t.nodes[id]];
      if (end.com.rec_target == -1) continue;
      // A target was expanded and is no recursion end itself, because only expanded tags enter
      // enclosing_. Its child list is therefore final here, and the ends can be linked in any
      // order.
      const stree_element& target = t[t.by_id(end.com.rec_target)];
      // Both nodes must be of one kind, and of a kind that can have children; anything else means
      // the numbers do not fit the tree.
      if (end.kind != target.kind || end.kind == st_kind::Empty_st || end.kind == st_kind::Value_st)
        assert_failure(source);
      std::vector<nref> shared = target.children;
      b_.at(t.nodes[id]).children = std::move(shared);
    }
  }

  std::pair<Scheme_util::name_table<scheme>, Scheme_util::name_table<bool>> tables_;
  const std::vector<mpath>& paths_;
  const annot_maker& mk_;
  const build_options& options_;
  Tree_builder b_;
  opentags open_;
  std::vector<enclosing> enclosing_;  // innermost last
  bool recursive_ = false;
};

}  // namespace

namespace {

// Decides whether a rule can reach its own name by following the rules named in its scheme. It
// reads the rule table by reference, so the table must be filled before the first question is put.
class Rule_test {
 public:
  Rule_test(const rule_tables& t, const std::function<bool(const scheme&)>& at_mixed)
      : t_(t), at_mixed_(at_mixed) {}

  // A rule already on the way is not entered again, which ends the search in cycles that do not
  // pass through self. With A: B, B: A and X: A, asking for X enters A, then B, meets A on the way
  // and answers false; asking for A enters B, meets A and answers true. A mixed scheme counts as
  // leading back when at_mixed says so.
  bool leads_back(const std::string& self, const scheme& s) {
    return Tab_oper::any_in_scheme(s, "Syn_tree.rule_tables_of", [&](const scheme& x, auto& walk) -> bool {
      switch (x.kind()) {
        case scheme_kind::Mixe_s:
        case scheme_kind::Mix_s: return at_mixed_ && at_mixed_(x);
        case scheme_kind::Inj: break;
        default: return walk.any_member(x);
      }
      const std::string& n = x.inj_name();
      if (n == self) return true;
      if (Value_util::is_value_name(n) || std::find(path_.begin(), path_.end(), n) != path_.end())
        return false;
      const auto rule = t_.rules.find(n);
      if (rule == t_.rules.end()) return false;
      // The rule is on the way only while its scheme is searched, so another member of the same
      // scheme may enter it again.
      path_.push_back(n);
      const bool found = walk.inside(rule->second);
      path_.pop_back();
      return found;
    });
  }

 private:
  const rule_tables& t_;
  const std::function<bool(const scheme&)>& at_mixed_;
  std::vector<std::string> path_;  // the rules entered on the way
};

}  // namespace

// The table is completed before any rule is tested, since a test may follow a rule that stands
// later in d. If a name has several rules, the last one replaces the earlier ones and is the one
// tested.
rule_tables rule_tables_of(const dtd& d, const std::function<bool(const scheme&)>& at_mixed) {
  rule_tables t;
  for (const rule& r : d) t.rules[r.first] = r.second;
  Rule_test test(t, at_mixed);
  for (const rule& r : d)
    if (test.leads_back(r.first, t.rules.at(r.first))) t.recursive.insert(r.first);
  return t;
}

nref stree::by_id(int64_t id) const {
  // The sign is tested before the conversion to size_t, where a negative number such as -1 would
  // turn into a huge one.
  if (id < 0 || static_cast<size_t>(id) >= nodes.size()) index_error();
  return nodes[static_cast<size_t>(id)];
}

stree build(const dtd& d, const std::vector<mpath>& paths, const annot_maker& mk,
            const build_options& options) {
  return Builder(d, paths, mk, options).run();
}

// --------------------------------------------------------------- walks

void iter(int* depth, const visit_fn& f, const stree& t, nref n) {
  // This is a single step: f gets the direct children, and a caller that wants the whole subtree
  // has f call iter again. depth, when given, is higher by one while f runs below a collection
  // other than S1, so it tells how many such collections enclose the node.
  const stree_element& e = t[n];
  if (e.com.rec_target != -1) return;
  switch (e.kind) {
    case st_kind::Empty_st:
    case st_kind::Value_st: return;
    case st_kind::Tuple_st:
    case st_kind::Alternate_st:
      for (nref c : e.children) f(c);
      return;
    case st_kind::Tag_st:
      // A tag built without the child of a missing rule has none.
      if (!e.children.empty()) f(e.children.front());
      return;
    case st_kind::Coll_st:
      if (e.collsym == S1 || depth == nullptr) {
        f(e.children.front());
        return;
      }
      ++*depth;
      f(e.children.front());
      --*depth;
      return;
  }
}

void iter_inner(const visit_fn& f, const stree& t, nref n) { iter(nullptr, f, t, n); }

void iter_level_def1(const visit_fn& f, const stree& t, nref n) {
  // A collection other than S1 is itself visited by a walk built on this step, but its elements
  // are not, which keeps the walk on one collection level.
  const stree_element& e = t[n];
  if (e.kind == st_kind::Coll_st && e.collsym != S1) return;
  iter(nullptr, f, t, n);
}

void add_to_open_tag(opentags& o, const stree& t, nref n) {
  if (t[n].kind == st_kind::Tag_st) o.push_back(t[n].name);
}

void remove_open_tag(opentags& o, const stree& t, nref n) {
  if (t[n].kind == st_kind::Tag_st && !o.empty()) o.pop_back();
}

void reset_opentags(size_t n, opentags& o) {
  // Shortens and never lengthens; open tags that are already at or below n stay as they are.
  if (o.size() > n) o.resize(n);
}

namespace Iterx {

// Runs f on each node before its children, with the name of the node already open. The child
// iteration ci decides where the walk goes on, and so whether it covers the whole subtree or one
// level.
void iter_x(bool reset, const child_iteration& ci, const visit_fn& f, const stree& t, nref n,
            opentags& o) {
  const size_t start = o.size();
  int level = 0;
  visit_fn step;
  step = [&](nref x) {
    check_depth(++level, "Syn_tree.iter_x");
    add_to_open_tag(o, t, x);
    f(x);
    ci(step, x);
    remove_open_tag(o, t, x);
    --level;
  };
  try {
    step(n);
  } catch (...) {
    // An exception skips the closing of the tags on the way. With reset they are cut back to the
    // state at entry; without it the caller can still read the path down to the node where the
    // exception arose.
    if (reset) reset_opentags(start, o);
    throw;
  }
}

}  // namespace Iterx

void iter_whole(const visit_fn& f, const stree& t, nref n, opentags& o, bool reset, int* depth) {
  // Without a counter from the caller a private one is used, so iter does the same counting either
  // way.
  int own = 0;
  int* counter = depth != nullptr ? depth : &own;
  Iterx::iter_x(
      reset, [&t, counter](const visit_fn& g, nref x) { iter(counter, g, t, x); }, f, t, n, o);
}

void iter_level(const visit_fn& f, const stree& t, nref n, opentags& o) {
  Iterx::iter_x(
      true, [&t](const visit_fn& g, nref x) { iter_level_def1(g, t, x); }, f, t, n, o);
}

void for_all_previous_paths_until_false(const node_test& test, const stree& t, nref n) {
  // The root, number 0, has no ancestors, so the test is not called for it.
  if (t[n].com.id <= 0) return;
  int64_t p = t[n].com.parentid;
  // A consistent tree reaches the root in fewer steps than it has nodes.
  for (size_t steps = 0; p >= 0; ++steps) {
    if (steps > t.nodes.size()) assert_failure(source);
    const nref a = t.by_id(p);
    const bool go_on = test(a);
    // Number 0 ends the climb after it has been tested. The stop is needed because the root names
    // itself as parent and the loop would otherwise stay on it until the step limit.
    if (p == 0 || !go_on) return;
    p = t[a].com.parentid;
  }
}

void for_this_and_all_previous_paths_until_false(const node_test& test, const stree& t, nref n) {
  if (test(n)) for_all_previous_paths_until_false(test, t, n);
}

// For the root this is the root itself, since its parent number is 0; follow_up counts on that
// when the root is what changed.
nref get_father(const stree& t, nref n) { return t.by_id(t[n].com.parentid); }

// Goes through the nodes by number, not along the tree, and hands f the recursion end first and
// its target second.
void for_all_rec_ends(const std::function<void(nref, nref)>& f, const stree& t) {
  for (size_t id = 0; id < t.nodes.size(); ++id) {
    const nref n = t.nodes[id];
    if (t[n].com.rec_target != -1) f(n, t.by_id(t[n].com.rec_target));
  }
}

// --------------------------------------------------------- data cursors

nref next_single(const stree& t, nref n) {
  const stree_element& e = t[n];
  if (e.kind != st_kind::Coll_st && e.kind != st_kind::Tag_st) assert_failure(source);
  return e.children.front();
}

// Compares the type of the value with the alternatives as written in the rule. The first equal one
// decides, so of two equal alternatives the later is not chosen; a type that fits none ends with
// Not_found.
nref next_alternate(const stree& t, nref n, const Tabment& v) {
  const stree_element& e = t[n];
  if (e.kind != st_kind::Alternate_st) assert_failure(source);
  const scheme s = Tab_tree::type_t(v);
  for (size_t i = 0; i < e.alternatives.size() && i < e.children.size(); ++i)
    if (generic_equal(e.alternatives[i], s)) return e.children[i];
  throw Not_found();
}

const std::vector<nref>& next_tuple(const stree& t, nref n) {
  const stree_element& e = t[n];
  if (e.kind != st_kind::Tuple_st) assert_failure(source);
  return e.children;
}

// ------------------------------------- samples, schemes and the printer

Tabment dummy_tab(const stree& t, nref n) {
  const stree_element& e = t[n];
  switch (e.kind) {
    case st_kind::Empty_st: return Empty_t;
    case st_kind::Value_st:
      if (e.name == "ZAHL") return El_tab(Int_v(Strint::strint_of_string("0")));
      if (e.name == "PZAHL") return El_tab(Float_v(0.0));
      if (e.name == "RATIO") return El_tab(Ratio_v(Strint::strint_of_string("0"), Strint::strint_of_string("1")));
      if (e.name == "BOOL") return El_tab(Bool_v(false));
      if (e.name == "TEXT") return El_tab(String_v(""));
      if (e.name == "WORT" || e.name == "MIXE") return El_tab(Stringi_v(""));
      if (e.name == "BAR") return El_tab(Bar);
      if (e.name == "ONR") return El_tab(Onr_v("0"));
      assert_failure(source);
    case st_kind::Tuple_st: return Tuple_t({});
    case st_kind::Coll_st: return Coll_t(e.collsym, e.elem_scheme, Empty_c);
    case st_kind::Alternate_st: return Alternate_t(e.alternatives, Empty_t);
    case st_kind::Tag_st: return Tag0(e.name, Empty_t);
  }
  assert_failure(source);
}

namespace {

// The scheme of a node: collections and alternates as written in the rule
// (path type) or made up of their children's (as the rule now stands). Each
// tag met is handed to at_tag (when set) with its depth.
scheme scheme_at(const stree& t, nref n, bool from_children, int depth,
                 const std::function<void(nref, int)>& at_tag = nullptr) {
  // The walk does not go below a tag but returns its name, so it also ends on recursive trees,
  // whose cycles all lead through a tag. Work below a tag is left to at_tag, which gets the depth
  // so that its own descent can go on counting.
  check_depth(depth, "Syn_tree.path_type");
  const stree_element& e = t[n];
  switch (e.kind) {
    case st_kind::Empty_st: return Empty_s;
    case st_kind::Tag_st:
      if (at_tag) at_tag(n, depth);
      return Inj(e.name);
    case st_kind::Value_st: return Inj(e.name);
    case st_kind::Coll_st:
      if (!from_children) return Coll_s(e.collsym, e.elem_scheme);
      return Coll_s(e.collsym, scheme_at(t, e.children.front(), true, depth + 1, at_tag));
    case st_kind::Tuple_st:
    case st_kind::Alternate_st: {
      if (e.kind == st_kind::Alternate_st && !from_children) return Alternate_s(e.alternatives);
      std::vector<scheme> l;
      l.reserve(e.children.size());
      for (nref c : e.children) l.push_back(scheme_at(t, c, from_children, depth + 1, at_tag));
      return e.kind == st_kind::Tuple_st ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
  }
  return Empty_s;
}

}  // namespace

scheme path_type(const stree& t, nref n) { return scheme_at(t, n, false, 0); }

// The TABMENT rule comes first, then one rule per tag name in the order of first meeting. For a
// TABMENT of A, where A holds the tuple of B and A, that gives TABMENT, A, B. If a name occurs at
// several nodes, the first node met supplies the rule.
dtd to_dtd(const stree& t, nref n) {
  dtd rules;
  std::unordered_map<std::string, size_t> index;
  // A tag's rule is made where the tag is first met.
  std::function<void(nref, int)> at_tag = [&](nref x, int depth) {
    const stree_element& e = t[x];
    // The name is entered before its scheme is made, so a recursive tag that meets itself below
    // returns here instead of descending for ever.
    if (!index.emplace(e.name, rules.size()).second) return;
    const size_t i = rules.size();
    rules.emplace_back(e.name, Empty_s);
    // Made as a local value and then stored by index: the nested tags append to `rules` while this
    // runs, which can move its elements, so a reference to the slot taken before would dangle.
    scheme s = scheme_at(t, e.children.front(), true, depth + 1, at_tag);
    rules[i].second = std::move(s);
  };
  // This line has to run first, as it is the walk that fills `rules`; only then can they be moved
  // behind the TABMENT rule.
  dtd out{{"TABMENT", scheme_at(t, n, true, 0, at_tag)}};
  out.insert(out.end(), std::make_move_iterator(rules.begin()), std::make_move_iterator(rules.end()));
  return out;
}

// One line per node, indented by one blank per level: the scheme, then own number, parent and
// recursion target (-1 for none), then the marks as pa writes them. A recursion end gets its line
// but is not entered.
std::string print_text(const std::function<std::string(const annotation&)>& pa, const stree& t,
                       nref n) {
  std::ostringstream out;
  int level = 0;
  visit_fn line;
  line = [&](nref x) {
    check_depth(level + 1, "Syn_tree.print");
    const stree_element& e = t[x];
    out << std::string(static_cast<size_t>(level), ' ') << Types_print::ppscheme(path_type(t, x)) << ": ("
        << e.com.id << ',' << e.com.parentid << ',' << e.com.rec_target << ");(" << pa(*e.annot) << ")\n";
    ++level;
    iter(nullptr, line, t, x);
    --level;
  };
  line(n);
  return out.str();
}

void print(const std::function<std::string(const annotation&)>& pa, const stree& t, nref n) {
  Trace::err_text() << print_text(pa, t, n) << std::endl;
}

// Writes a block per node in pre-order, framed by dashed lines and indented by level, with the
// sample above the marks; `after` follows each block unindented.
std::string print_marks(const stree& t, nref n, const std::function<Tabment(nref)>& sample,
                        const std::function<std::string(nref)>& marks, const char* after) {
  std::string out;
  int level = 0;
  visit_fn block;
  block = [&](nref x) {
    check_depth(level + 1, "Syn_tree.print_marks");
    const std::string indent(static_cast<size_t>(level), ' ');
    out += indent + "----\n" + indent + Types_print::pptbt(sample(x)) + "\n" + indent + marks(x) + "\n" +
           indent + "----\n" + after;
    ++level;
    iter_inner(block, t, x);
    --level;
  };
  block(n);
  return out;
}


// ------------------------------------------------------------------ search

namespace Find {

std::pair<opentags, nref> find(bool& not_found, opentags& o, const node_test& test, const stree& t,
                               nref n) {
  // not_found must be false on entry and is set just before the Not_found of this search is
  // thrown. A caller can thus tell "no such node" from a Not_found that came out of the test
  // itself.
  if (not_found) assert_failure(source);
  const size_t start = o.size();
  nref hit = placeholder;
  bool found = false;
  try {
    found = walk_until(
        [&](nref x) {
          if (!test(x)) return false;
          hit = x;
          return true;
        },
        t, n, o, 0);
  } catch (...) {
    reset_opentags(start, o);
    throw;
  }
  if (found) {
    // On a hit the walk leaves the path in o, so it is copied for the answer before o is cut back.
    // Whichever way find ends, the caller's open tags are as before.
    opentags at = o;
    reset_opentags(start, o);
    return {std::move(at), hit};
  }
  if (not_found) assert_failure(source);
  not_found = true;
  throw Not_found();
}

}  // namespace Find

std::pair<opentags, nref> find(const node_test& test, const stree& t, nref n, opentags& o) {
  bool flag = false;
  return Find::find(flag, o, test, t, n);
}

std::pair<opentags, nref> find(const node_test& test, const stree& t, nref n) {
  opentags o;
  return find(test, t, n, o);
}

bool exists(const node_test& test, const stree& t, nref n, opentags& o) {
  bool flag = false;
  try {
    Find::find(flag, o, test, t, n);
    return true;
  } catch (const Not_found&) {
    // Only the search's own Not_found means "no"; one thrown by the test leaves the flag false and
    // is passed on.
    if (flag) return false;
    throw;
  }
}

bool exists(const node_test& test, const stree& t, nref n) {
  opentags o;
  return exists(test, t, n, o);
}

namespace {

// Marks the ancestors of the node with the given number, and around each of them the nodes
// reachable without entering a collection other than S1.
class Below {
 public:
  Below(const stree& t, int64_t number) : t_(t), number_(number), marks_(t.nodes.size(), false) {}

  // The marks are set on the way back up by the nodes above the hit. If the root itself is wanted,
  // nothing gets marked.
  bool search(nref n, int depth) {
    check_depth(depth, "Syn_tree.iter_below");
    if (t_[n].com.id == number_) return true;
    const bool hit = iter_until([&](nref c) { return search(c, depth + 1); }, t_, n);
    // Example: in a tuple of X and a list whose element is Y, with Y wanted, the list marks itself
    // but not its element; the tuple then marks itself, X with its content, and the list again. Y
    // stays unmarked, because a list is marked without being entered.
    if (hit) mark_level(n, depth);
    return hit;
  }

  bool marked(nref n) const {
    const int64_t id = t_[n].com.id;
    return id >= 0 && static_cast<size_t>(id) < marks_.size() && marks_[static_cast<size_t>(id)];
  }

 private:
  void mark_level(nref n, int depth) {
    check_depth(depth, "Syn_tree.iter_below");
    const stree_element& e = t_[n];
    if (e.com.id >= 0 && static_cast<size_t>(e.com.id) < marks_.size()) marks_[static_cast<size_t>(e.com.id)] = true;
    switch (e.kind) {
      case st_kind::Tuple_st:
      case st_kind::Alternate_st:
        for (nref c : e.children) mark_level(c, depth + 1);
        return;
      case st_kind::Tag_st:
        // A recursion end is marked but not entered, since its child belongs to the target.
        if (e.com.rec_target == -1) mark_level(e.children.front(), depth + 1);
        return;
      case st_kind::Coll_st:
        if (e.collsym == S1) mark_level(e.children.front(), depth + 1);
        return;
      default: return;
    }
  }

  const stree& t_;
  int64_t number_;
  std::vector<bool> marks_;
};

}  // namespace

void iter_below(const visit_fn& f, const stree& t, int64_t number, opentags& o) {
  // The marking is finished before the walk begins, so f gets the marked nodes in pre-order, with
  // o holding the names open at each of them.
  Below b(t, number);
  b.search(t.root, 0);
  iter_whole(
      [&](nref x) {
        if (b.marked(x)) f(x);
      },
      t, t.root, o);
}

void iter_below(const visit_fn& f, const stree& t, int64_t number) {
  opentags o;
  iter_below(f, t, number, o);
}

// ------------------------------------------------ rebuilding and queries

namespace {

class Rebuilder {
 public:
  Rebuilder(const stree& t, opentags& o) : b_(t[t.root].annot), o_(o) {}

  // Builds the new node for x from x itself or, on a replacing verdict, from the carried node,
  // which may belong to another tree. The children always come from the node chosen, so a replaced
  // subtree is copied out of the tree it lives in.
  nref step(const verdict_fn& f, node_of x, int64_t parent, int depth) {
    check_depth(depth, "Syn_tree.rebuild");
    const int64_t id = b_.claim();
    const stree& xt = *x.tree;
    // The copy has no recursion targets, and the new numbers would not fit the old ones, so a tree
    // with recursion ends is refused here.
    if (xt[x.n].com.rec_target != -1) assert_failure(source);
    // The open tags follow the node that was asked about, not its replacement, so the verdicts
    // below a renamed tag still see the old name. The same node closes the tag at the end.
    add_to_open_tag(o_, xt, x.n);
    const rebuild_verdict v = f(xt, x.n);
    const bool keep = v.kind == verdict_kind::Keep_stop || v.kind == verdict_kind::Keep_descend;
    const bool stop = v.kind == verdict_kind::Keep_stop || v.kind == verdict_kind::Replace_stop;
    const node_of s = keep ? x : v.carried;
    if (s.tree == nullptr) assert_failure(source);
    // After a stopping verdict the rest is copied by keep_all_, whose verdict is again "keep and
    // stop", so f is not asked for anything below. After a descending one f also judges the
    // children of a carried node.
    const verdict_fn& g = stop ? keep_all_ : f;
    const stree_element& src = (*s.tree)[s.n];
    stree_element c = shell_of(src);
    c.com = common{id, parent, -1};
    c.annot = src.annot;
    for (nref child : src.children) c.children.push_back(step(g, node_of{s.tree, child}, id, depth + 1));
    remove_open_tag(o_, xt, x.n);
    return b_.store(id, std::move(c));
  }

  stree finish(nref root) { return b_.finish(root, false); }

 private:
  const verdict_fn keep_all_ = dummy_f;
  Tree_builder b_;
  opentags& o_;
};

}  // namespace

stree rebuild(const verdict_fn& f, const stree& t, opentags& o) {
  Rebuilder r(t, o);
  const nref root = r.step(f, node_of{&t, t.root}, 0, 0);
  return r.finish(root);
}

stree rebuild(const verdict_fn& f, const stree& t) {
  opentags o;
  return rebuild(f, t, o);
}

rebuild_verdict dummy_f(const stree&, nref) { return Keep_stop(); }

scheme scheme_from_stree_element(const stree& t, nref n) { return scheme_at(t, n, true, 0); }

// Answers with the node that follows id in pre-order inside its own subtree, which is its first
// child. A leaf or a recursion end gives nullopt, even when a sibling with the next number exists.
std::optional<int64_t> next_in_tree(const stree& t, int64_t id) {
  const nref start = t.by_id(id);
  opentags o;
  bool seen = false;
  std::optional<int64_t> answer;
  walk_until(
      [&](nref x) {
        if (seen) {
          answer = t[x].com.id;
          return true;
        }
        if (t[x].com.id == id) seen = true;
        return false;
      },
      t, start, o, 0);
  return answer;
}

// ---------------------------------------------------------- sample Tabment

namespace {

// Makes a sample in which each collection other than S1 has one element for every combination of
// the alternates in its element. choice_ holds the alternative now selected per alternate node;
// gen reads it, get_alternate resets it and next moves it on.
class Sampler {
 public:
  explicit Sampler(const stree& t) : t_(t) {}

  Tabment gen(nref n, int depth) {
    check_depth(depth, "Syn_tree.to_dummy_tree");
    const stree_element& e = t_[n];
    switch (e.kind) {
      case st_kind::Empty_st: return Empty_t;
      case st_kind::Value_st: return sample_value(e.name);
      case st_kind::Tuple_st: {
        std::vector<Tabment> l;
        l.reserve(e.children.size());
        for (nref c : e.children) l.push_back(gen(c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case st_kind::Coll_st: {
        const nref child = e.children.front();
        // An S1 holds exactly one element, so the alternates inside it are varied by the
        // collection around it, if there is one.
        if (e.collsym == S1) return Coll_t(S1, e.elem_scheme, One_c(gen(child, depth + 1)));
        // Collecting the alternates also sets their choices to the first, so the loop makes its
        // first element before it calls next. An element without alternates gives an empty list,
        // and the collection gets a single element.
        std::vector<alt_entry> alts = get_alternate(child, depth + 1);
        std::vector<Tabment> made;
        do {
          // samples_ counts over the whole call, nested collections included, so the limit also
          // holds when many small collections multiply.
          if (++samples_ > max_samples) too_many_samples();
          made.push_back(gen(child, depth + 1));
        } while (next(alts, depth + 1));
        // The count is taken before the vector is moved, because the two arguments below may be
        // evaluated in either order.
        const int64_t count = static_cast<int64_t>(made.size());
        return Coll_t(e.collsym, e.elem_scheme,
                      Types_util::clist_to_tabcont(Types_util::clist_new_with_params(std::move(made), count)));
      }
      case st_kind::Alternate_st: {
        // An alternate outside every collection has no entry: its first
        // alternative stands for it.
        const auto it = choice_.find(e.com.id);
        const int64_t k = it == choice_.end() ? 0 : it->second;
        if (k < 0 || static_cast<size_t>(k) >= e.children.size()) assert_failure(source);
        return Alternate_t(e.alternatives, gen(e.children[static_cast<size_t>(k)], depth + 1));
      }
      case st_kind::Tag_st:
        if (e.com.rec_target != -1) assert_failure(source);
        return Tag0(e.name, gen(e.children.front(), depth + 1));
    }
    return Empty_t;
  }

 private:
  // The alternates whose choice varies between the elements of the
  // enclosing collection, with the lists of each alternative.
  struct alt_entry {
    int64_t id;
    size_t alternatives;
    std::vector<std::vector<alt_entry>> per_alternative;
  };

  // More samples than this in one call end with a Fehler: the alternates of
  // one element multiply.
  static constexpr int64_t max_samples = 1000000;
  [[noreturn]] static void too_many_samples() {
    throw Fehler("Beispieltabment zu gross: mehr als " + std::to_string(max_samples) + " Elemente");
  }

  static Tabment sample_value(const std::string& name) {
    if (name == "ZAHL") return El_tab(Int_v(Strint::strint_of_string("1")));
    if (name == "PZAHL") return El_tab(Float_v(1.0));
    if (name == "RATIO") return El_tab(Ratio_v(Strint::strint_of_string("1"), Strint::strint_of_string("1")));
    if (name == "BOOL") return El_tab(Bool_v(true));
    if (name == "TEXT") return El_tab(String_v("dummy"));
    if (name == "WORT") return El_tab(Stringi_v("dummywort"));
    if (name == "MIXE") return El_tab(Stringi_v("dummymixe"));
    if (name == "BAR") return El_tab(Bar);
    if (name == "ONR") return El_tab(Onr_v("1"));
    assert_failure(source);
  }

  std::vector<alt_entry> get_alternate(nref n, int depth) {
    check_depth(depth, "Syn_tree.to_dummy_tree");
    const stree_element& e = t_[n];
    switch (e.kind) {
      case st_kind::Empty_st:
      case st_kind::Value_st: return {};
      case st_kind::Tuple_st: {
        std::vector<alt_entry> out;
        for (nref c : e.children) {
          std::vector<alt_entry> l = get_alternate(c, depth + 1);
          out.insert(out.end(), std::make_move_iterator(l.begin()), std::make_move_iterator(l.end()));
        }
        return out;
      }
      case st_kind::Coll_st:
        if (e.collsym == S1) return get_alternate(e.children.front(), depth + 1);
        // A collection other than S1 runs through its own alternates in gen, so they must not turn
        // with those of the outer element.
        return {};
      case st_kind::Alternate_st: {
        // An alternate met again (inside a collection that is sampled once
        // per outer element) starts again at its first choice.
        choice_[e.com.id] = 0;
        alt_entry a{e.com.id, e.children.size(), {}};
        for (nref c : e.children) a.per_alternative.push_back(get_alternate(c, depth + 1));
        return {std::move(a)};
      }
      case st_kind::Tag_st:
        if (e.com.rec_target != -1) assert_failure(source);
        return get_alternate(e.children.front(), depth + 1);
    }
    return {};
  }

  // The odometer: the first entries change fastest; false when every
  // choice has gone back to its first.
  bool next(std::vector<alt_entry>& l, int depth) {
    check_depth(depth, "Syn_tree.to_dummy_tree");
    for (alt_entry& a : l) {
      for (std::vector<alt_entry>& sub : a.per_alternative)
        if (next(sub, depth + 1)) return true;
      const int64_t c = choice_[a.id] + 1;
      if (c <= 0 || c > static_cast<int64_t>(a.alternatives)) assert_failure(source);
      if (c < static_cast<int64_t>(a.alternatives)) {
        choice_[a.id] = c;
        return true;
      }
      // Wrapped round: back to the first alternative, and the carry goes to the next entry of the
      // list.
      choice_[a.id] = 0;
    }
    return false;
  }

  const stree& t_;
  std::unordered_map<int64_t, int64_t> choice_;
  int64_t samples_ = 0;
};

}  // namespace

Tabment to_dummy_tree(const stree& t) { return Sampler(t).gen(t.root, 0); }


// ------------------------------------------------------------------ depths

namespace {

// `above` is true until the first collection other than S1 has been entered. Inside it, tags that
// directly hold a value or nothing are collected; alternates, S1 collections and further
// collections are not entered.
void first_level(const stree& t, nref n, bool above, std::vector<int64_t>& out, int depth) {
  check_depth(depth, "Syn_tree.get_first_level_basic_nodes");
  const stree_element& e = t[n];
  if (e.com.rec_target != -1) return;
  switch (e.kind) {
    case st_kind::Empty_st:
    case st_kind::Value_st:
    case st_kind::Alternate_st: return;
    case st_kind::Tuple_st:
      for (nref c : e.children) first_level(t, c, above, out, depth + 1);
      return;
    case st_kind::Coll_st:
      if (e.collsym != S1 && above) first_level(t, e.children.front(), false, out, depth + 1);
      return;
    case st_kind::Tag_st: {
      const nref c = e.children.front();
      const st_kind k = t[c].kind;
      if (!above && (k == st_kind::Empty_st || k == st_kind::Value_st)) {
        // Put in front, so the numbers come out in reverse order. For a list of the tuple X, Y as
        // root, the list is 0, the tuple 1, X 2 with its value 3, and Y 4: the answer is 4, 2.
        out.insert(out.begin(), e.com.id);
        return;
      }
      first_level(t, c, above, out, depth + 1);
      return;
    }
  }
}

// The largest number of collections other than S1 on a way down from n, n included. A recursion
// end anywhere below makes the depth unbounded, which is told by nullopt and ends the search at
// once.
std::optional<int64_t> depth_below(const stree& t, nref n, int depth) {
  check_depth(depth, "Syn_tree.get_depth");
  const stree_element& e = t[n];
  if (e.com.rec_target != -1) return std::nullopt;
  const int64_t own = e.kind == st_kind::Coll_st && e.collsym != S1 ? 1 : 0;
  int64_t most = 0;
  const bool cut = iter_until(
      [&](nref c) {
        const std::optional<int64_t> d = depth_below(t, c, depth + 1);
        // The node's own 1 is added per child: a list of plain values has 0 + 1 = 1, a list of
        // such lists 1 + 1 = 2.
        if (d) most = std::max(most, *d + own);
        return !d;
      },
      t, n);
  if (cut) return std::nullopt;
  return most;
}

// Counts the collections other than S1 strictly above the wanted node. The answer is min_int if
// the walk meets a recursion end.
class Depth_of_node {
 public:
  Depth_of_node(const stree& t, int64_t wanted) : t_(t), wanted_(wanted) {}
  int64_t run() {
    walk(t_.root, 0, 0);
    return aborted_ ? Velk_int::min_int : answer_;
  }

 private:
  void walk(nref n, int64_t d, int depth) {
    if (aborted_) return;
    check_depth(depth, "Syn_tree.get_depth_of_node");
    const stree_element& e = t_[n];
    // Tested before the recursion end, so a wanted node that is one itself still gets its depth.
    // The walk goes on beside the found node, and a recursion end met there still turns the answer
    // into min_int.
    if (e.com.id == wanted_) {
      answer_ = d;
      return;
    }
    if (e.com.rec_target != -1) {
      aborted_ = true;
      return;
    }
    const int64_t below = e.kind == st_kind::Coll_st && e.collsym != S1 ? d + 1 : d;
    iter_inner([&](nref c) { walk(c, below, depth + 1); }, t_, n);
  }

  const stree& t_;
  int64_t wanted_;
  int64_t answer_ = Velk_int::min_int;
  bool aborted_ = false;
};

}  // namespace

std::vector<int64_t> get_first_level_basic_nodes(const stree& t) {
  std::vector<int64_t> out;
  first_level(t, t.root, true, out, 0);
  return out;
}

std::optional<int64_t> get_depth(const stree& t, nref n) { return depth_below(t, n, 0); }

int64_t get_depth_of_node(const stree& t, nref n) { return Depth_of_node(t, t[n].com.id).run(); }

// ------------------------------------------- marks of the rebuilding walks

void mark_new_schemes(const stree& t, opentags& o,
                      const std::function<scheme(nref, const scheme&, size_t)>& f) {
  // f gets the node, the scheme as written and its index, 0 for a collection. scheme_changed is
  // only ever set here, not cleared, so the marks should be fresh before the walk.
  iter_whole(
      [&](nref n) {
        const stree_element& e = t[n];
        rebuild_annot& a = marks_of(t, n);
        if (e.kind == st_kind::Coll_st) {
          a.new_schemes = {f(n, e.elem_scheme, 0)};
          if (!generic_equal(a.new_schemes.front(), e.elem_scheme)) a.scheme_changed = true;
        } else if (e.kind == st_kind::Alternate_st) {
          std::vector<scheme> l;
          l.reserve(e.alternatives.size());
          for (size_t i = 0; i < e.alternatives.size(); ++i) l.push_back(f(n, e.alternatives[i], i));
          for (size_t i = 0; i < l.size(); ++i)
            if (!generic_equal(l[i], e.alternatives[i])) a.scheme_changed = true;
          a.new_schemes = std::move(l);
        }
      },
      t, t.root, o);
}

namespace {
// Follows the ancestors of n up to the first one followed already.
void follow_up(const stree& t, nref n) {
  // Relies on the rule that a followed node has all its ancestors followed, so the first marked
  // one ends the climb. n itself is not marked, unless it is the root, which is its own father.
  for (nref p = get_father(t, n); !marks_of(t, p).follow; p = get_father(t, p)) {
    marks_of(t, p).follow = true;
    if (p == t.root) return;
  }
}
}  // namespace

void mark_follow(const stree& t, const node_test& changes) {
  for (nref n : t.nodes)
    if (changes(n)) follow_up(t, n);
  // A recursion end met before a change below its target is found follows
  // it all the same: repeated until nothing changes.
  for (bool changed = true; changed;) {
    changed = false;
    for_all_rec_ends(
        [&](nref end, nref target) {
          // What changes below the target also lies below the end, which shares its child. Marking
          // the end can reach further targets, hence another round; as each round marks at least
          // one more end and none is unmarked, the loop finishes.
          if (!marks_of(t, target).follow || marks_of(t, end).follow) return;
          marks_of(t, end).follow = true;
          follow_up(t, end);
          changed = true;
        },
        t);
  }
}

// Pairs each child of an alternate with its type for typed_child to search. The pairs are
// appended, so a second call on the same marks would enter them twice.
void mark_typed_children(const stree& t, const std::function<scheme(nref)>& type_of) {
  for (nref n : t.nodes) {
    const stree_element& e = t[n];
    if (e.kind != st_kind::Alternate_st) continue;
    rebuild_annot& a = marks_of(t, n);
    for (nref c : e.children) a.typed_children.emplace_back(type_of(c), c);
  }
}

// The first child with an equal type wins, and nullopt tells that none fits, where next_alternate
// would throw. mark_typed_children must have run before, else the list is empty.
std::optional<nref> typed_child(const stree& t, nref n, const scheme& s) {
  for (const auto& [type, child] : marks_of(t, n).typed_children)
    if (generic_equal(type, s)) return child;
  return std::nullopt;
}

// Like next_single, but a wrong node ends with a Fehler bearing the caller's text instead of an
// assertion, and a tag without a child is caught as well.
nref descend_single(const stree& t, nref n, const char* fault) {
  const stree_element& e = t[n];
  if ((e.kind != st_kind::Coll_st && e.kind != st_kind::Tag_st) || e.children.empty())
    throw Fehler(fault);
  return e.children.front();
}

const std::vector<nref>& descend_tuple(const stree& t, nref n, const char* fault) {
  if (t[n].kind != st_kind::Tuple_st) throw Fehler(fault);
  return t[n].children;
}

void check_alternate(const stree& t, nref n, const char* fault) {
  if (t[n].kind != st_kind::Alternate_st) throw Fehler(fault);
}

}  // namespace Syn_tree
