// Recext1: the recursive extension statement (":=" ... "next" ... "at").
//
// One statement adds a new named component beside every place that its
// at-paths lead to, on every level of a recursive Tabment. The first place
// that the data walk reaches in a recursion scope takes the value of the
// start expression, every later one the value of the recursion expression,
// which reads the value computed before it (its predecessor).
//
// The work of one statement, shared with the order-number twin (Reconrext1):
//   1. the rule tables of the input's dtd: each rule's scheme and whether it
//      reaches its own name (recursive);
//   2. the scheme tree (Syn_tree) of the dtd, recursive rules unfolded until
//      an occurrence has the recursion signature (how far every at-path has
//      got) of an enclosing occurrence of the same rule, which becomes a
//      recursion end;
//   3. the marking passes, their marks the nodes' annotations: where the new
//      component goes (mandatory or optional), the extended schemes, which
//      nodes the walk must enter and how it descends at alternates;
//   4. the data walk along the tree.
//
// Invariants:
// - `open_tags` comes back from every pass and walk step as it was given,
//   also when a failure leaves it.
// - Everything belongs to one statement; nothing is kept between calls.
// - Every walk over the data or the tree counts its depth and ends with the
//   "Stackoverflow" failure before the thread's stack does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "core/scheme/path_expr.hpp"
#include "ext/extcommon.hpp"
#include "syntree/syn_tree.hpp"

namespace Recext1 {

using Syn_tree::nref;

// ------------------------------------------------------------ marks

struct annot_rec : Syn_tree::rebuild_annot {
  int ext = 0;  // 0 none, 1 value here, 2 optional value here, 3 empty optional here
  // Ascending: the ids of the marked nodes whose recursion scope this
  // collection (or the root) opens.
  std::vector<int64_t> ext_with;
};

// The two statements differ in the recursion test on mixed schemes.
enum class unit { Recext1, Reconrext1 };

// The working state of one statement: tables, scheme tree, key sets.
class State {
 public:
  // `new_name` names the new component; `left` puts it before its node.
  State(unit u, const Types::dtd& d, std::vector<Types::mpath> at_paths, std::string new_name,
        bool left);

  // recursive_rules from the dtd, in rule order. Fehler on mixed schemes as
  // the unit says ("is_recursive 2: MIX" or "is_recursive 3").
  void make_tables();
  // The tables and the tree of the rule "TABMENT" (Not_found without one),
  // the value nodes of an at-path's leaf type marked. Fehler "build_path -
  // nicht implementiert" at a mixed scheme (its text goes to standard error
  // first); Fehler when the tree grows beyond Syn_tree::max_nodes nodes.
  void build();
  // build and the marking passes: all a statement does before it walks the
  // data.
  void prepare();

  // s with the new component beside every position registered in ext_keys
  // (mandatory) or opt_keys (optional). Fehler "ext2_s" at mixed schemes.
  Types::scheme ext2_s(const Types::scheme& s) const;

  annot_rec& marks(nref n) const { return Syn_tree::annot_of<annot_rec>(tree, n); }
  // The node's shape: an empty Tabment of its kind, a value node's Bar.
  Types::Tabment shape(nref n) const;

  // The subtree as text: four lines per node (separator, shape, marks,
  // separator), indented by depth; children with a smaller id than their
  // parent (the shared child of a recursion end) are left out.
  std::string print_node_path(nref n) const;

  // The descent of the walk; Fehler "error in recext1/next_..." when the
  // node is of another kind, Not_found when no alternative fits.
  nref next_single(nref n) const;
  const std::vector<nref>& next_tuple(nref n) const;
  nref next_alternate(nref n, const Types::scheme& s) const;

  const unit which;
  const Types::dtd rules;  // the statement's dtd
  const std::vector<Types::mpath> at_paths;
  std::vector<std::string> leaf_names;
  const std::string new_name;
  const bool left;
  const Types::scheme new_inj;
  const Types::scheme new_opt;
  const Types::Tabment new_empty;

  Syn_tree::stree tree;
  Scheme_util::opentags open_tags;
  std::unordered_map<std::string, bool> recursive_rules;
  Extcommon::key_set ext_keys;
  Extcommon::key_set opt_keys;

 private:
  void mark_places(nref n);
  void mark_scopes();
  Types::scheme shape_type(nref n, int depth) const;
};

// --------------------------------------------------------------- data walk

// The walk of the data along the marked tree (both statements). The
// order-number statement adds a branch for collections: `coll_branch` is
// asked first at every collection other than S1, with the expressions as
// bound at that collection; a result ends the walk there.
class Walk {
 public:
  using coll_branch = std::function<std::optional<Types::Tabment>(
      Walk&, const Syntax::ex& start, const Syntax::ex& rec, const Types::Tabment& t)>;

  Walk(const Syntax::env& e, State& st, coll_branch branch = nullptr);
  // The walk from the root with a fresh recursion scope. Not normalised.
  Types::Tabment run(const Syntax::ex& start_ex, const Syntax::ex& rec_ex, const Types::Tabment& t);

  const Syntax::env& run_env;
  State& st;
  const std::optional<Types::dtd> given;

 private:
  struct cell {
    int64_t id;
    Types::Tabment value;
  };
  using cells = std::vector<cell>;
  Types::Tabment walk(cells& rec_cells, bool& first_flag, const Syntax::ex& start,
                      const Syntax::ex& rec, nref n, const Types::Tabment& t, int depth);
  Types::Tabment value_step(bool& received_flag, cells& own_cells, const Syntax::ex& start,
                            const Syntax::ex& rec, int64_t id);
  Types::Tabment beside(nref n, const Types::Tabment& t, const Types::Tabment& value) const;

  coll_branch branch_;
  Extcommon::rebuild_walk rw_;
};

// The statement: the input t extended by `names` (one name, or several that
// travel as one tuple under "#") at the places of the at-paths. d is the
// dtd of t as the runner holds it. Normalised.
Types::Tabment recext(const Syntax::env& e, const std::vector<std::string>& names,
                      const Syntax::ex& start_ex, const Syntax::ex& rec_ex, const Types::dtd& d,
                      const std::vector<Types::mpath>& at_paths, bool left, const Types::Tabment& t);

// What recext ends with: a collection whose element scheme is a rule name
// gets the scheme of its contents.
Types::Tabment fix_top_scheme(const Types::Tabment& t);

}  // namespace Recext1
