// Expression engine: traversal, names and binding expressions to the data.
//
// An expression is never evaluated as parsed. Before each evaluation it is
// bound to the Tabment at the place of evaluation with `occupy_ex`: every
// variable that reads the data gets its current value in its `value` field
// (the record field `current`), in a new tree; the parsed tree is never
// written. Walk state (position counters, element arrays, remaining
// contents) lives in the run's expression cells (env.global->cells) under
// the cell ids the nodes carry, so every bound copy of one parsed expression
// shares it and no two runs see each other's.
#pragma once

#include <functional>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/types/strint.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "core/scheme/path_expr.hpp"

namespace Expression {

using opentags = Scheme_util::opentags;

// --------------------------------------------------------------- walk cells
//
// The walk state the binding reads, kept in the run's expression cells
// (env.global->cells) under the cell ids of the nodes; the top of a stack,
// the entry of the innermost collection entered, is its last element. An
// engine that walks a collection pushes one entry when it enters it and
// pops it when it leaves.
//   Pos2_ex    work      positions (Syntax::int_stack): counter of the values met
//   Rpos2_ex   counters  positions (Syntax::int_stack)
//              contents  counts (Syntax::int_stack): values of the path in the collection
//   Succ2_ex   counters  positions (Syntax::int_stack)
//              arrays    elements (elem_stack): the path's values in walk order
//   Succ1_ex   work1     the successor scheme (Types::scheme, Empty_s until
//                        first needed)
//              counters  positions (Syntax::int_stack): index of the current element
//              arrays    elements (elem_stack): the collection's elements in walk order
//   Pos_ex, Rpos_ex
//              counters  positions (Syntax::int_stack)
//              contents  the elements not yet bound (rest_stack)
//   Pos22_ex   counters  (hits, since) pairs (pair_stack)
//              contents  rest_stack
//   Rpos22_ex  counters  pending run pairs (rest_stack: the pairs still to
//                        come, next one first)
//              contents  rest_stack
//   Vseg_ex, Vallsegs_ex, Vtup_ex
//              contents  rest_stack
//   Vtup_ex_fast work2   rest_stack
// A never written elements stack reads as one empty array.
using elem_stack = std::vector<std::vector<Types::Tabment>>;

// What is left of one collection during a walk: its elements in walk order
// and the index of the next one to be bound. A collection a variable does
// not count in is an entry without elements.
struct walk_rest {
  std::vector<Types::Tabment> elems;
  size_t next = 0;
};
using rest_stack = std::vector<walk_rest>;
using pair_stack = std::vector<std::pair<int64_t, int64_t>>;

// ------------------------------------------------- bracketing of a walk
//
// An engine that evaluates an expression element by element brackets every
// collection it walks whose symbol is not S1 and whose contents are not
// empty: ex_helper_start when it enters the collection, then per element
// occupy_ex and val_ex, then ex_helper_end after the last element.

// Whether an expression of this kind carries walk state (positions,
// segments, successors): it is bound per element of a walk.
bool is_walk_variable(Syntax::ex_kind k);

// Opens the entries of the collection `coll` (a Coll_t whose symbol is not
// S1) on the walk stacks of every position, segment and successor variable
// in e. o: the tags open above the collection, outermost first (tests push
// and pop, so it comes back unchanged); d: the rules of the walked input.
void ex_helper_start(const Syntax::env& env, const Types::Tabment& coll, opentags& o,
                     const Types::dtd& d, const Syntax::ex& e);
// Closes the entries the matching start opened; a stack that is already
// empty is the list failure "tl".
void ex_helper_end(const Syntax::env& env, const Syntax::ex& e);

// Brackets one collection for the life of the object: starts on
// construction; end() closes the entries. When the walk is left by a
// failure instead, the destructor takes the walk stacks of e back to the
// depths they had before the start, so the enclosing walk finds its own
// entries on top again.
class Walk_bracket {
 public:
  Walk_bracket(const Syntax::env& env, const Types::Tabment& coll, opentags& o, const Types::dtd& d,
               const Syntax::ex& e);
  ~Walk_bracket();
  Walk_bracket(const Walk_bracket&) = delete;
  Walk_bracket& operator=(const Walk_bracket&) = delete;
  void end();

  // The depth of one walk stack before the start, and how to cut it back.
  struct mark {
    Syntax::cell_id id;
    size_t size;
    void (*cut)(Syntax::ex_cells&, Syntax::cell_id, size_t);
  };

 private:
  const Syntax::env& env_;
  Syntax::ex e_;
  std::vector<mark> marks_;
  bool open_ = false;
};

// ------------------------------------------------------------------ binding

// The answers of the component test of the path searches (can the leaf of
// a path lie in a component of this name, through the rules?) for one rule
// list, kept from one binding to the next. An engine that binds an
// expression at every element of a walk under one rule list hands the same
// memo to each binding, so the test runs once per leaf and component name
// instead of once per element. The answer depends on nothing but the leaf,
// the name and the rules, so a binding gives the same result with or
// without it. The memo answers only for the rule list it was made for
// (the very object `d`, which must outlive it); a binding under another
// rule list asks afresh.
class Bind_memo {
 public:
  explicit Bind_memo(const std::optional<Types::dtd>& d) : d_(&d) {}
  Bind_memo(const Bind_memo&) = delete;
  Bind_memo& operator=(const Bind_memo&) = delete;

  // The rule list the memo answers for.
  const std::optional<Types::dtd>* rules() const { return d_; }
  // The kept answer for (leaf, name), or nullptr.
  const bool* find(const std::string& leaf, const std::string& name) const;
  void keep(const std::string& leaf, const std::string& name, bool answer);

 private:
  struct leaf_answers {
    std::string leaf;
    std::unordered_map<std::string, bool> names;
  };
  const std::optional<Types::dtd>* d_;
  std::vector<leaf_answers> leaves_;
};

// Binds e to the Tabment t at binding depth 0 and returns the bound copy.
// d: the rule list of the walked input; when absent it is computed from t on
// first need (at most once per call). o: the tags open above t, outermost
// first; tests push on it and pop again, so it is unchanged afterwards.
// The statement runner passes no dtd and a fresh empty stack.
Syntax::ex occupy_ex(const Syntax::env& env, const std::optional<Types::dtd>& d, opentags& o,
                    const Syntax::ex& e, const Types::Tabment& t);

// The same with the answers of memo (made for the rule list d) kept and
// reused across calls.
Syntax::ex occupy_ex(const Syntax::env& env, const std::optional<Types::dtd>& d, opentags& o,
                    const Syntax::ex& e, const Types::Tabment& t, Bind_memo& memo);

// The same with a fresh empty open-tag stack (the expression statement).
Syntax::ex occupy_ex(const Syntax::env& env, const std::optional<Types::dtd>& d,
                    const Syntax::ex& e, const Types::Tabment& t);

// ------------------------------------------------------ traversal and names

using ex_fn = std::function<Syntax::ex(const Syntax::ex&)>;
using path_fn = std::function<Types::mpath(const Types::mpath&)>;

// The statement with f applied to every expression it holds (nested
// statements of blocks and loops included; function bodies are not visited).
Syntax::tree_com touch_all_exprs(const ex_fn& f, const Syntax::tree_com& s);

// The leaf names of the unbound variables of e and of every expression inside
// it, once each ("?" after the leaf of an optional variable, "*" after that
// of a gathering variable). Order unspecified.
std::vector<std::string> names_ex(const Syntax::ex& e);
// The paths of those variables; the position, successor and segment
// variables are listed also when bound. Once each, order unspecified.
std::vector<Types::mpath> names_ex2(const Syntax::ex& e);

// The path-bearing sub-expressions of e (e itself included), node before
// its sub-expressions, repetitions kept.
std::vector<Syntax::ex> get_base_expression(const Syntax::ex& e);

// Whether the path variable e takes a new value when a walk steps from parent
// to node; o holds the tags open at node.
bool does_change_expr(const Types::dtd& d, opentags& o, const Types::Tabment& parent,
                      const Types::Tabment& node, const Syntax::ex& e);
// The tag test of does_change_expr: node is tagged and p names it.
bool does_change_expr_helper(const Types::mpath& p, const opentags& o,
                             const Types::Tabment& node);

// e with f applied to the paths of its path variables (those of V_ex stay).
Syntax::ex apply_func_to_all_paths_in_expr(const path_fn& f, const Syntax::ex& e);
// e with its relative paths ("./", ".//") resolved against base.
Syntax::ex replace_relative_paths_in_expr(const Syntax::ex& e, const Types::mpath& base);

// n tally strokes; n tally strokes each tagged with name. n must be at least 1.
std::vector<Types::Tabment> f10_t(const Strint::t& n);
std::vector<Types::Tabment> f11_t(const std::string& name, const Strint::t& n);

}  // namespace Expression
