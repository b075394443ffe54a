// Syn_tree: the scheme tree. One node per position of a Tabment's scheme,
// every rule reference expanded in place and recursive rules unfolded just
// as far as the paths of the operator that asks for the tree can tell the
// nesting levels apart. The forget, selection and first-path statements
// build one tree per call, mark its nodes' annotations in passes and walk
// the data in step with it.
//
// Invariants:
// - The nodes of a tree live in its arena and refer to each other by arena
//   index (nref). Slot 0 of the arena is the placeholder: an Empty_st with
//   the common record (-1, -1, -1).
// - `nodes` maps a node's number (its pre-order id) to its arena index;
//   a slot that received no node holds the placeholder.
// - A recursion end is a Tag_st whose rec_target is the id of the enclosing
//   Tag_st at which the recursion starts again; its child is the very node
//   its target holds as child. The tree walks here stop at recursion ends,
//   the data cursors follow them as deep as the data goes.
// - The empty child of a tag whose rule does not exist has the tag's
//   common record and no slot in `nodes`.
// - A tree is read-only once built, except for the annotations, which the
//   operator that built it changes in place. Annotations are shared by the
//   trees made from one another (copies keep the same annotation objects).
// - Everything (open tags, counters, tables) belongs to one call; nothing
//   here is process-wide.
//
// The rewrites of selection conditions, operator sequences and the
// expressions of the recursive extension that belong to the same unit live
// in syntree/syntax_rewrites.hpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "core/scheme/path_expr.hpp"

namespace Syn_tree {

using opentags = Scheme_util::opentags;

// ------------------------------------------------------------------ model

enum class st_kind : uint8_t { Empty_st, Value_st, Tuple_st, Coll_st, Alternate_st, Tag_st };

struct common {
  int64_t id = -1;
  int64_t parentid = -1;
  int64_t rec_target = -1;
};

// The base of every operator's annotation type; the tree never reads one.
struct annotation {
  virtual ~annotation() = default;
};
using annot_ptr = std::shared_ptr<annotation>;
// Makes a fresh annotation for one node.
using annot_maker = std::function<annot_ptr()>;
// The annotation of a tree whose walks keep nothing at its nodes.
inline annot_ptr plain_annotation() { return std::make_shared<annotation>(); }

// A node: its index in the arena of the tree it belongs to.
using nref = uint32_t;
inline constexpr nref placeholder = 0;

struct stree_element {
  st_kind kind = st_kind::Empty_st;
  common com;
  std::string name;                          // Value_st, Tag_st
  Types::collsym collsym = Types::Set;       // Coll_st
  Types::scheme elem_scheme;                 // Coll_st: as written in the rule
  std::vector<Types::scheme> alternatives;   // Alternate_st: as written
  std::vector<nref> children;                // Tuple_st, Alternate_st; Coll_st and Tag_st: one
  annot_ptr annot;
};

struct stree {
  std::vector<stree_element> arena;  // arena[0] is the placeholder
  std::vector<nref> nodes;           // by id
  nref root = placeholder;
  bool recursive = false;

  const stree_element& operator[](nref n) const { return arena[n]; }
  // The node numbered id; Invalid_argument "index out of bounds" when the
  // number lies outside `nodes`.
  nref by_id(int64_t id) const;
};

// A tree built from a dtd grows exponentially when its rules double up at
// every level; building stops with a Fehler beyond this many nodes.
inline constexpr int64_t max_nodes = 200000;

// --------------------------------------------------------- building

// The rules of a dtd by name (a name with several rules: the last one) and
// the names of the recursive rules: those whose scheme leads back to their
// own name through collections, tuples, alternates and the rules of the
// names met, each rule entered once per path, in the order of the dtd.
// at_mixed answers for a Mixe_s or Mix_s the test meets, or raises the
// statement's failure; unset, a mixed scheme leads nowhere.
struct rule_tables {
  std::unordered_map<std::string, Types::scheme> rules;
  std::unordered_set<std::string> recursive;
};
rule_tables rule_tables_of(const Types::dtd& d,
                           const std::function<bool(const Types::scheme&)>& at_mixed = nullptr);

// How a statement wants its tree built where statements differ.
struct build_options {
  // Called at a Mixe_s or Mix_s position: it raises the statement's own
  // failure, or returns and the position becomes an Empty_st. Unset, Mixe_s
  // is the value MIXE and Mix_s raises "::build_paths".
  std::function<void(const Types::scheme&)> on_mixed;
  // A tag whose rule does not exist gets an empty child (see above), or no
  // child at all.
  bool empty_child_of_undefined_tag = true;
  // Put in front of the failure text of a tree beyond max_nodes.
  std::string statement;
};

// The tree of the rule TABMENT of d (Not_found when there is none). The
// paths only steer how far recursive rules are unfolded. mk is called once
// for the placeholder first, then once per node after the nodes below it.
stree build(const Types::dtd& d, const std::vector<Types::mpath>& paths,
            const annot_maker& mk = plain_annotation, const build_options& options = {});

// The annotation of n as the operator's own type.
template <class A>
A& annot_of(const stree& t, nref n) {
  return static_cast<A&>(*t[n].annot);
}
inline bool is_rec_end(const stree& t, nref n) { return t[n].com.rec_target != -1; }

// ------------------------------------------------------------- walks

using visit_fn = std::function<void(nref)>;
using node_test = std::function<bool(nref)>;
// Calls a visiting function on some of the direct children of a node.
using child_iteration = std::function<void(const visit_fn&, nref)>;

// Every direct child, none below a recursion end; the counter (when given)
// is one higher while the child of a collection other than S1 is visited.
void iter(int* depth, const visit_fn& f, const stree& t, nref n);
// The same without a counter.
void iter_inner(const visit_fn& f, const stree& t, nref n);
// The same, but the child of a collection other than S1 is not visited.
void iter_level_def1(const visit_fn& f, const stree& t, nref n);

// Push (pop) the name of a Tag_st; nothing for other kinds. The pop removes
// the last entry, whatever it is.
void add_to_open_tag(opentags& o, const stree& t, nref n);
void remove_open_tag(opentags& o, const stree& t, nref n);
// Keeps the first n entries.
void reset_opentags(size_t n, opentags& o);

// Pushes a tag name on an open-tag stack for the life of the object (the
// visit of a tag's content), also when the visit is left by a failure.
class Open_tag {
 public:
  Open_tag(opentags& o, const std::string& name) : o_(o) { o_.push_back(name); }
  ~Open_tag() { o_.pop_back(); }
  Open_tag(const Open_tag&) = delete;
  Open_tag& operator=(const Open_tag&) = delete;

 private:
  opentags& o_;
};

namespace Iterx {
// Pre-order walk from n: push the node's tag, visit it, walk its children
// by ci, pop. On a failure the open tags are cut back to their length at
// the start when `reset` is set, and left as they are otherwise.
void iter_x(bool reset, const child_iteration& ci, const visit_fn& f, const stree& t, nref n,
            opentags& o);
}  // namespace Iterx

// Every node of n's subtree, pre-order, a recursion end but nothing below.
void iter_whole(const visit_fn& f, const stree& t, nref n, opentags& o, bool reset = true,
                int* depth = nullptr);
// n's level: a collection other than S1 is visited, its child is not.
void iter_level(const visit_fn& f, const stree& t, nref n, opentags& o);

// The test on the parent of n, then each further ancestor up to the root,
// stopping after the first false; nothing for the root or the placeholder.
void for_all_previous_paths_until_false(const node_test& test, const stree& t, nref n);
// The test on n first; on true the walk above follows.
void for_this_and_all_previous_paths_until_false(const node_test& test, const stree& t, nref n);
// The node at n's parentid (the root is its own father).
nref get_father(const stree& t, nref n);
// f (end, target) for every recursion end, in id order.
void for_all_rec_ends(const std::function<void(nref, nref)>& f, const stree& t);

// ---------------------------------------------------- data cursors

// The child of a Coll_st or Tag_st (for a recursion end the child it shares
// with its target); Assert_failure for other kinds.
nref next_single(const stree& t, nref n);
// The child of an Alternate_st whose alternative scheme equals the scheme
// of v; Not_found when none does, Assert_failure for other kinds.
nref next_alternate(const stree& t, nref n, const Types::Tabment& v);
// The children of a Tuple_st; Assert_failure for other kinds.
const std::vector<nref>& next_tuple(const stree& t, nref n);

// --------------------------------- samples, schemes and the printer

// A Tabment of the node's own shape with zero and empty values, one node
// deep.
Types::Tabment dummy_tab(const stree& t, nref n);
// The node's scheme without expanding tags.
Types::scheme path_type(const stree& t, nref n);
// The subtree as a dtd: TABMENT first, then one rule per tag name in the
// order of first occurrence in a depth-first walk.
Types::dtd to_dtd(const stree& t, nref n);
// The text print writes: one line per node, indented by depth.
std::string print_text(const std::function<std::string(const annotation&)>& pa, const stree& t,
                       nref n);
// Writes print_text and a line end to standard error.
void print(const std::function<std::string(const annotation&)>& pa, const stree& t, nref n);
// The debug text of a marked tree: per node a separator line, the node's
// sample, the line of its marks, a separator and `after`, indented by depth;
// nothing below a recursion end.
std::string print_marks(const stree& t, nref n, const std::function<Types::Tabment(nref)>& sample,
                        const std::function<std::string(nref)>& marks, const char* after = "");

// ------------------------------------------------------ reparenting

namespace Reparent {
// Copies the subtree of n (of `in`) into `out` with every number shifted by
// offset; the copies keep the annotations. Returns the copy's arena index
// in out. A recursion end is an Assert_failure.
nref common(stree& out, const stree& in, int64_t offset, nref n);
}  // namespace Reparent
// The tree under a new Tag_st of that name (number 0) with the annotation.
stree reparent_tag0(const stree& t, const std::string& name, annot_ptr a);
// The two trees under a new Tuple_st; a tuple root gives its members.
stree reparent_tuples(const stree& first, const stree& second, annot_ptr a);

// --------------------------------------------------------- search

namespace Find {
// The first node of n's subtree (pre-order, n first) that passes the test,
// with a copy of the open tags at it. The flag must be false on entry; it
// is set just before the search fails with Not_found.
std::pair<opentags, nref> find(bool& not_found, opentags& o, const node_test& test, const stree& t,
                               nref n);
}  // namespace Find
std::pair<opentags, nref> find(const node_test& test, const stree& t, nref n, opentags& o);
std::pair<opentags, nref> find(const node_test& test, const stree& t, nref n);
bool exists(const node_test& test, const stree& t, nref n, opentags& o);
bool exists(const node_test& test, const stree& t, nref n);
// f on every node of the levels of the proper ancestors of the node with
// that number, in pre-order with the open tags of each.
void iter_below(const visit_fn& f, const stree& t, int64_t number, opentags& o);
void iter_below(const visit_fn& f, const stree& t, int64_t number);

// ------------------------------------------ rebuilding and queries

// A node together with the tree it belongs to.
struct node_of {
  const stree* tree = nullptr;
  nref n = placeholder;
};
enum class verdict_kind : uint8_t { Keep_stop, Keep_descend, Replace_stop, Replace_descend };
struct rebuild_verdict {
  verdict_kind kind = verdict_kind::Keep_stop;
  node_of carried;  // Replace_stop, Replace_descend
};
inline rebuild_verdict Keep_stop() { return {verdict_kind::Keep_stop, {}}; }
inline rebuild_verdict Keep_descend() { return {verdict_kind::Keep_descend, {}}; }
inline rebuild_verdict Replace_stop(node_of x) { return {verdict_kind::Replace_stop, x}; }
inline rebuild_verdict Replace_descend(node_of x) { return {verdict_kind::Replace_descend, x}; }
using verdict_fn = std::function<rebuild_verdict(const stree&, nref)>;

// A renumbered copy in which the verdict function may put other nodes in
// place of the tree's own, from the root down. A recursion end is an
// Assert_failure.
stree rebuild(const verdict_fn& f, const stree& t, opentags& o);
stree rebuild(const verdict_fn& f, const stree& t);
// Keep_stop, whatever the node.
rebuild_verdict dummy_f(const stree& t, nref n);
// The scheme of a node as it stands in the rule that holds it: collections
// and alternates from their children, tags as their name.
Types::scheme scheme_from_stree_element(const stree& t, nref n);
// The id of the node after the node numbered id in the pre-order walk of
// its own subtree; none when it has no child.
std::optional<int64_t> next_in_tree(const stree& t, int64_t id);

// --------------------------------------------------- sample Tabment

// A Tabment that fits the tree: fixed sample values, one element per
// combination of the alternates inside each collection's element.
Types::Tabment to_dummy_tree(const stree& t);

// ------------------------------------------------ annotation adoption

// A copy of the new tree whose nodes carry the annotations of the
// corresponding old nodes; nodes inside members of the added name, and
// inside other tags or optionals without a counterpart, get fresh ones.
stree adopt_comment(const stree& old_tree, const stree& new_tree, const annot_maker& mk,
                    const std::string& added);

// ------------------------------------------------ removing a temporal tag

// Rename mode (a new name given): the tags of the temporal name take the new
// name. Removal mode: they give way to their children. Element and
// alternative schemes are rewritten to match.
stree remove_temporal(const std::optional<std::string>& new_name, const stree& t,
                      const std::string& temporal);

// --------------------------------------------------------------- depths

// The ids of the tags that hold a single value at the first collection
// level, the last one met first.
std::vector<int64_t> get_first_level_basic_nodes(const stree& t);
// The greatest collection depth below n; none when a recursion end is met.
std::optional<int64_t> get_depth(const stree& t, nref n);
// The collection depth at which n stands; the smallest machine integer
// when it cannot be told.
int64_t get_depth_of_node(const stree& t, nref n);

// ------------------------------------------ marks of the rebuilding walks

// The marks that every statement rebuilding the data along the tree keeps
// (the extensions); a statement's own marks derive from it.
struct rebuild_annot : annotation {
  bool follow = false;          // the data walk enters the node's data
  bool scheme_changed = false;  // its element scheme or alternatives change
  // Coll_st: the new element scheme; Alternate_st: the new alternatives.
  std::vector<Types::scheme> new_schemes;
  // Alternate_st: each child with the scheme of data that takes it.
  std::vector<std::pair<Types::scheme, nref>> typed_children;
};
inline rebuild_annot& marks_of(const stree& t, nref n) { return annot_of<rebuild_annot>(t, n); }

// The new schemes of every Coll_st (f on the node and its element scheme,
// index 0) and Alternate_st (f on the node and each alternative with its
// index), in pre-order with the open tags of each node; scheme_changed
// where one differs from the old.
void mark_new_schemes(const stree& t, opentags& o,
                      const std::function<Types::scheme(nref, const Types::scheme&, size_t)>& f);
// The follow marks: every proper ancestor of a node that `changes` (the
// root too, when it changes itself), and every recursion end whose target
// is followed, with its ancestors.
void mark_follow(const stree& t, const node_test& changes);
// typed_children of every Alternate_st, each child with type_of (child).
void mark_typed_children(const stree& t, const std::function<Types::scheme(nref)>& type_of);
// The child of an Alternate_st whose scheme in typed_children equals s;
// none when no child's does.
std::optional<nref> typed_child(const stree& t, nref n, const Types::scheme& s);

// The descent of a rebuilding walk. Each raises Fehler with the statement's
// text for a node of another kind: the child of a Coll_st or Tag_st (a tag
// without a rule has none), the children of a Tuple_st, the kind of an
// Alternate_st (whose child typed_child then finds).
nref descend_single(const stree& t, nref n, const char* fault);
const std::vector<nref>& descend_tuple(const stree& t, nref n, const char* fault);
void check_alternate(const stree& t, nref n, const char* fault);

// ------------------------------------------------------ forgetting paths

// The tree without the tags that one of the paths selects, tidied and
// renumbered.
stree forget_paths_in_stw(const stree& t, const std::vector<Types::mpath>& paths);

}  // namespace Syn_tree
