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
//   2. the path tree: one node per scheme position, numbered in pre-order,
//      recursive rules unfolded until an occurrence has the recursion
//      signature (how far every at-path has got) of an enclosing occurrence
//      of the same rule; that occurrence becomes a back reference;
//   3. six marking passes: where the new component goes (mandatory or
//      optional), the extended schemes, which nodes the walk must enter and
//      how it descends;
//   4. the data walk along the tree.
//
// Invariants:
// - Nodes live in `State::nodes` and refer to each other by id (the index).
//   After mark4 a back-reference node holds the children of the node it
//   repeats, so the node graph has cycles; the passes never descend below a
//   back reference, the walk follows one only as deep as the data goes.
// - `open_tags` comes back from every pass and walk step as it was given,
//   also when a failure leaves it.
// - Everything belongs to one statement; nothing is kept between calls.
// - Every walk over the data or the tree counts its depth and ends with the
//   "Stackoverflow" failure before the thread's stack does.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/types/env.hpp"
#include "core/types/syntax.hpp"
#include "core/types/types.hpp"
#include "core/types/types_util/paths.hpp"

namespace Recext1 {

// ------------------------------------------------------------ path tree

enum class next_kind { Next_none, Next_single, Next_tuple, Next_alternate };

// How the data walk descends from a node.
struct next_info {
  next_kind kind = next_kind::Next_none;
  std::vector<int> nodes;                           // Next_single (one), Next_tuple
  std::vector<std::pair<Types::scheme, int>> alts;  // Next_alternate: path type, child
};

struct path_node {
  next_info next;                 // set by mark5
  int ext = 0;                    // 0 none, 1 value here, 2 optional value here, 3 empty optional here
  std::vector<int> ext_with;      // ascending: the marked nodes whose scope this collection opens
  bool follow = false;            // something below (or, on a back reference, its target) changes
  Types::scheme new_scheme;       // collection node: the element scheme after the extension
  std::vector<Types::scheme> new_alternatives;  // alternative node: the alternatives after it
  std::vector<int> children;      // ids, in the order of the scheme's components
  Types::Tabment shape;           // an empty Tabment of the node's kind
  int id = 0;                     // pre-order number; 0 for the root
  int parentid = 0;               // the root is its own parent
  int rec_target = -1;            // back reference: the id of the node it repeats
  bool scheme_changed = false;
};

// A position of the dtd: the scheme node as written and the innermost
// enclosing tag (rule) name.
using key = std::pair<Types::scheme, std::string>;
struct key_less {
  bool operator()(const key& a, const key& b) const;
};
using key_set = std::set<key, key_less>;

// One open occurrence of a recursive rule on the way down the tree.
struct ancestor {
  std::string name;
  std::vector<int64_t> signature;
  int id = 0;
};

// The two statements differ in the recursion test on mixed schemes.
enum class unit { Recext1, Reconrext1 };

// The working state of one statement: tables, path tree, key sets.
class State {
 public:
  // `new_name` names the new component; `left` puts it before its node.
  State(unit u, const Types::dtd& d, std::vector<Types::mpath> at_paths, std::string new_name,
        bool left);

  // rule_table and recursive_rules from the dtd, in rule order.
  void make_tables();
  // Whether the scheme s, entered from rule R, leads back to R without
  // entering a rule of `visited` again. Fehler on mixed schemes as the unit
  // says ("is_recursive 2: MIX" or "is_recursive 3").
  bool rec_recursive(const std::string& r, std::vector<std::string>& visited,
                     const Types::scheme& s, int depth = 0);
  // The tree of s below the parent; gives the new node's id. Fehler
  // "build_path - nicht implementiert" at a mixed scheme (its text goes to
  // standard error first); Fehler when the tree grows beyond
  // Syn_tree::max_nodes nodes.
  int build_paths(const std::vector<ancestor>& ancestors, int parentid, const Types::scheme& s,
                  int depth = 0);
  // The innermost open tag, "TABMENT" when none is open.
  std::string open_tag() const;
  // The key of the tag node whose name is the innermost open tag.
  key opr(const std::string& name);
  // s with the new component beside every position registered in ext_keys
  // (mandatory) or opt_keys (optional). Fehler "ext2_s" at mixed schemes.
  Types::scheme ext2_s(const Types::scheme& s, int depth = 0);

  // The passes, each from the node given, in pre-order.
  void mark1(bool flag, int n, int depth = 0);
  void mark2(int n, int depth = 0);
  void mark2_2(int n, int depth = 0);
  void mark3(int n, int depth = 0);
  // Repeated until no follow mark changes, so that a back reference passed
  // before its target was found to change is still followed.
  void mark4();
  void mark5();
  Types::scheme get_path_type(int n, int depth = 0) const;

  // Tables, the tree of the rule "TABMENT" (Not_found without one) and the
  // six passes: all a statement does before it walks the data.
  void prepare();

  // The subtree as text: four lines per node (separator, shape, marks,
  // separator), indented by depth; children with a smaller id than their
  // parent (the shared children of a back reference) are left out.
  std::string print_node_path(int n) const;

  // The descent of the walk; Fehler "error in recext1/next_..." when the
  // node's entry is of another kind, Not_found when no alternative fits.
  int next_single(int n) const;
  const std::vector<int>& next_tuple(int n) const;
  int next_alternate(int n, const Types::scheme& s) const;

  const unit which;
  const Types::dtd rules;  // the statement's dtd
  const std::vector<Types::mpath> at_paths;
  std::vector<std::string> leaf_names;
  const std::string new_name;
  const bool left;
  const Types::scheme new_inj;
  const Types::scheme new_opt;
  const Types::Tabment new_empty;

  std::vector<path_node> nodes;
  Types_util::opentags open_tags;
  std::unordered_map<std::string, Types::scheme> rule_table;
  std::unordered_map<std::string, bool> recursive_rules;
  key_set ext_keys;
  key_set opt_keys;

 private:
  void mark4_pass(int n, int depth, bool& changed);
  void adjust_p(int n, bool& changed);
  bool is_leaf_name(const std::string& n) const;
  std::vector<int64_t> signature() const;
  void print_node(std::string& out, int n, int depth) const;
};

// --------------------------------------------------------------- data walk

// The walk of the data along the marked tree (both statements). The
// order-number statement adds a branch for collections: `coll_branch` is
// asked first at every collection other than S1, with the expressions as
// bound at that collection; a result ends the walk there.
class Walk {
 public:
  using coll_branch = std::function<std::optional<Types::Tabment>(
      Walk&, const Types::ex& start, const Types::ex& rec, const Types::Tabment& t)>;

  Walk(const Types::env& e, State& st, coll_branch branch = nullptr);
  // The walk from the root with a fresh recursion scope. Not normalised.
  Types::Tabment run(const Types::ex& start_ex, const Types::ex& rec_ex, const Types::Tabment& t);

  const Types::env& run_env;
  State& st;
  const std::optional<Types::dtd> given;

 private:
  struct cell {
    int id;
    Types::Tabment value;
  };
  using cells = std::vector<cell>;
  Types::Tabment walk(cells& rec_cells, bool& first_flag, const Types::ex& start,
                      const Types::ex& rec, int n, const Types::Tabment& t, int depth);
  Types::Tabment value_step(bool& received_flag, cells& own_cells, const Types::ex& start,
                            const Types::ex& rec, int n);
  Types::Tabment beside(int n, const Types::Tabment& t, const Types::Tabment& value) const;

  coll_branch branch_;
};

// The statement: the input t extended by `names` (one name, or several that
// travel as one tuple under "#") at the places of the at-paths. d is the
// dtd of t as the runner holds it. Normalised.
Types::Tabment recext(const Types::env& e, const std::vector<std::string>& names,
                      const Types::ex& start_ex, const Types::ex& rec_ex, const Types::dtd& d,
                      const std::vector<Types::mpath>& at_paths, bool left, const Types::Tabment& t);

// What recext ends with: a collection whose element scheme is a rule name
// gets the scheme of its contents.
Types::Tabment fix_top_scheme(const Types::Tabment& t);

}  // namespace Recext1
