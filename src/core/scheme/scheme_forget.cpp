// Forgetting and projecting named leaves of schemes, removing empty
// components and collapsing tuples, the name computations over the rules of a
// dtd that forgetting needs, and the shared walk pieces of dtd_walk.
//
// Invariants: a scheme that loses nothing comes back itself; a rule name is
// followed through the dtd at most once on a path, so recursive rules end;
// the recursive walks count their depth (dtd_walk::Depth) and end with
// Stack_overflow on data nested too deep.
#include "core/scheme/scheme_forget.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/types/ftag.hpp"
#include "core/scheme/dtd_walk.hpp"
#include "core/scheme/scheme_norm.hpp"

namespace Scheme_util {
using namespace Types_util;

using namespace Types;
using dtd_walk::Depth;
using dtd_walk::Name_set;
using dtd_walk::names_of;
using dtd_walk::same_s;

// ------------------------------------------- shared pieces of the walks

namespace dtd_walk {

namespace {
// Only searched from end to end by is_base_name, so unlike value_names its order carries no
// meaning.
const char* const base_type_names[] = {"TEXT", "WORT", "ZAHL", "PZAHL", "RATIO", "BOOL", "BAR", "ONR"};
// Indexed by the kind of a value in value_name and value_scheme, so the order here must stay that
// of the kinds. An entry moved or left out would give values the wrong base type without any
// failure.
const std::string value_names[] = {"BAR", "ZAHL", "PZAHL", "RATIO", "BOOL", "TEXT", "WORT", "ONR"};

// The caller owns the depth counter and passes it through the whole recursion, so it measures one
// walk. Names come out left to right with repeats kept, and Mixe_s and Mix_s appear under names of
// their own. Callers such as new_names treat an empty result as a scheme without names.
void names_at(const scheme& s, std::vector<std::string>& out, int& depth) {
  Depth guard(depth, "names_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return;
    case scheme_kind::Mixe_s: out.emplace_back("MIXE"); return;
    case scheme_kind::Mix_s: out.emplace_back("MIX"); return;
    case scheme_kind::Inj: out.push_back(s.inj_name()); return;
    case scheme_kind::Coll_s: names_at(s.coll_elem(), out, depth); return;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& x : s.schemes()) names_at(x, out, depth);
      return;
  }
}

bool same_at(const scheme& a, const scheme& b, int& depth) {
  // Two handles on one node are equal without a look inside. The walks share unchanged parts, so
  // this often spares a whole subtree, and it takes no level of the depth count.
  if (a.node() == b.node()) return true;
  if (a.kind() != b.kind()) return false;
  Depth guard(depth, "equal_s");
  switch (a.kind()) {
    case scheme_kind::Inj: return a.inj_name() == b.inj_name();
    case scheme_kind::Coll_s:
      return a.coll_sym() == b.coll_sym() && same_at(a.coll_elem(), b.coll_elem(), depth);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      const auto& l = a.schemes();
      const auto& m = b.schemes();
      if (l.size() != m.size()) return false;
      // Members are compared by position, so (A, B) and (B, A) differ, and so do alternatives with
      // the same choices in another order.
      for (std::size_t i = 0; i < l.size(); ++i) {
        if (!same_at(l[i], m[i], depth)) return false;
      }
      return true;
    }
    default: return true;  // the constants
  }
}

// Describes a value by what it records about itself: a collection gives its stored element scheme
// without a look at its elements, and a tag gives only its name. Recursion therefore happens
// through tuples alone, which is why no other case takes a depth guard.
scheme scheme_at(const Tabment& t, int& depth) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Empty_s;
    case tbt_kind::El_tab: return value_scheme(t.el());
    case tbt_kind::Tuple_t: {
      Depth guard(depth, "type_t");
      std::vector<scheme> l;
      l.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) l.push_back(scheme_at(x, depth));
      return Tuple_s(std::move(l));
    }
    case tbt_kind::Coll_t: return Coll_s(t.coll_sym(), t.coll_scheme());
    case tbt_kind::Alternate_t: return Alternate_s(t.alt_schemes());
    case tbt_kind::Tag0: return Inj(t.tag_name());
  }
  return Empty_s;
}

// In-order walk of a balanced tree, with a stack of its own.
std::vector<Tabment> contents_in_order(const tabc& c, bool descending_tree) {
  std::vector<const Tabment*> ptrs;
  element_ptrs(c, descending_tree, ptrs);
  std::vector<Tabment> out;
  out.reserve(ptrs.size());
  for (const Tabment* x : ptrs) out.push_back(*x);
  return out;
}
}  // namespace

bool is_minus_tree(collsym c) { return c == Set_minus || c == Bag_minus; }

// Appends pointers into c without copying an element or clearing out, so c must outlive their use.
// descending_tree matters for tree contents only; a list is given in its stored order either way.
void element_ptrs(const tabc& c, bool descending_tree, std::vector<const Tabment*>& out) {
  switch (c.kind()) {
    case tabc_kind::Empty_c: return;
    case tabc_kind::One_c: out.push_back(&c.one()); return;
    case tabc_kind::List_c:
      for (const Tabment& x : c.list().elems) out.push_back(&x);
      return;
    case tabc_kind::Tree_c: {
      std::vector<const tree_detail::Node*> stack;
      const tree_detail::Node* n = c.tree().tree.get();
      // A null n with a filled stack means that a subtree is done and its ancestors still wait;
      // the walk ends when both are used up. For a root 2 with children 1 and 3, the ascending
      // walk stacks 2 and 1, gives 1, then 2, then moves right and gives 3. Descending swaps the
      // sides and gives 3, 2, 1.
      while (n != nullptr || !stack.empty()) {
        while (n != nullptr) {
          stack.push_back(n);
          n = descending_tree ? n->right.get() : n->left.get();
        }
        n = stack.back();
        stack.pop_back();
        out.push_back(&n->elem);
        n = descending_tree ? n->left.get() : n->right.get();
      }
      return;
    }
  }
}

bool is_base_name(const std::string& n) {
  for (const char* b : base_type_names) {
    if (n == b) return true;
  }
  return false;
}

void names_into(const scheme& s, std::vector<std::string>& out) {
  int depth = 0;
  names_at(s, out, depth);
}

std::vector<std::string> names_of(const scheme& s) {
  std::vector<std::string> out;
  names_into(s, out);
  return out;
}

bool same_s(const scheme& a, const scheme& b) {
  int depth = 0;
  return same_at(a, b, depth);
}

scheme scheme_of(const Tabment& t) {
  int depth = 0;
  return scheme_at(t, depth);
}

const std::string& value_name(const value& v) { return value_names[static_cast<int>(v.kind())]; }

// One shared scheme node per base type, so that describing a value builds
// nothing.
const scheme& value_scheme(const value& v) {
  static const std::vector<scheme> schemes = [] {
    std::vector<scheme> l;
    for (const std::string& n : value_names) l.push_back(Inj(n));
    return l;
  }();
  return schemes[static_cast<std::size_t>(v.kind())];
}

// Trees under the two minus symbols are read from right to left, all other trees from left to
// right.
std::vector<Tabment> elements(const tabc& c) {
  return contents_in_order(c, c.kind() == tabc_kind::Tree_c && is_minus_tree(c.tree().cs));
}

// Differs from elements in the choice of direction: only Set and Bag trees are read from left to
// right, and a tree under any other symbol from right to left. true_type_at takes its members in
// this order, so it decides the order of the components found there.
std::vector<Tabment> elements_as_list(const tabc& c) {
  return contents_in_order(c, c.kind() == tabc_kind::Tree_c && c.tree().cs != Set && c.tree().cs != Bag);
}

Rule_index::Rule_index(const dtd& d) {
  // The binding is a reference into d, so &s points at the rule itself; bound by value, it would
  // point at a copy that is gone after each round. The dtd must therefore outlive the index.
  for (const auto& [n, s] : d) first_.emplace(n, &s);  // keeps the first of a name
}

const scheme& Rule_index::of(const std::string& n) const {
  auto it = first_.find(n);
  // A name without a rule reads as Empty_s, so a walk that follows it finds nothing and needs no
  // separate test.
  return it == first_.end() ? Empty_s : *it->second;
}

}  // namespace dtd_walk

namespace {

// Collections under these two symbols survive a forget even when their element scheme has become
// Empty_s; removable_s, removable_t and the forget walk all keep to this.
bool is_any_sym(collsym c) { return c == Any || c == AnySet; }

// A component that the repair after a forget takes out: nothing, an ordinary
// collection of nothing, an empty tuple or an alternative without choices.
bool removable_s(const scheme& x) {
  switch (x.kind()) {
    case scheme_kind::Empty_s: return true;
    case scheme_kind::Coll_s:
      // So List(Empty_s) and S1(Empty_s) go, while Any(Empty_s) stays. Only the element scheme
      // itself is looked at: a collection of an empty tuple is not removed.
      return !is_any_sym(x.coll_sym()) && x.coll_elem().kind() == scheme_kind::Empty_s;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: return x.schemes().empty();
    default: return false;
  }
}

// Compares identity and not structure, which makes it a cheap test for whether a pass changed
// anything. An equal scheme built anew counts as changed and costs no more than a rebuild.
bool same_nodes(const std::vector<scheme>& a, const std::vector<scheme>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].node() != b[i].node()) return false;
  }
  return true;
}

// Cleans a list of components and the tuples nested in it, but does not enter collections or
// alternatives and does not flatten: (A, (Empty_s, B)) keeps an inner tuple, now with B alone.
std::vector<scheme> elim_empty_s_at(const std::vector<scheme>& l, int& depth) {
  Depth guard(depth, "elim_Empty_s");
  std::vector<scheme> r;
  r.reserve(l.size());
  for (const scheme& x : l) {
    // The test comes before the member is cleaned, so a tuple that only loses its last member
    // below stays as an empty one. In the forget walk members have been collapsed before they get
    // here.
    if (removable_s(x)) continue;
    if (x.kind() != scheme_kind::Tuple_s) {
      r.push_back(x);
      continue;
    }
    std::vector<scheme> inner = elim_empty_s_at(x.schemes(), depth);
    // A tuple that lost nothing goes on as the same node, which the same_nodes tests further up
    // need to see that nothing changed.
    r.push_back(same_nodes(inner, x.schemes()) ? x : Tuple_s(std::move(inner)));
  }
  return r;
}

// ------------------------------------------------------------ forget walks

enum class Forget_mode { Forget, Project, Mitdup, Coll };

// One walk of forget_s, project_s, forgetmitdup_s or forget_coll_s; unchanged
// parts of the scheme are shared with the result.
class Forget_walk {
 public:
  // who is the text of the Fehler and the name given to the depth guard; the pointer is kept, so
  // it must stay valid for the walk. The string literals the callers pass do.
  Forget_walk(Forget_mode mode, const std::vector<std::string>& names, const char* who)
      : mode_(mode), names_(names), who_(who) {}

  scheme walk(const scheme& s) {
    Depth guard(depth_, who_);
    switch (s.kind()) {
      case scheme_kind::Empty_s: return s;
      case scheme_kind::Mixe_s:
      // One such part reached by the walk fails the whole call; no partly forgotten scheme is
      // returned.
      case scheme_kind::Mix_s: throw Fehler(who_);
      case scheme_kind::Inj: return leaf(s);
      case scheme_kind::Coll_s: return coll(s);
      case scheme_kind::Tuple_s: return members(s, false);
      case scheme_kind::Alternate_s: return members(s, true);
    }
    return s;
  }

 private:
  // Project keeps the listed names and the two forget modes drop them, so with the list A the
  // scheme (A, B) gives A for Project and B for Forget. Coll mode ignores the list.
  scheme leaf(const scheme& s) const {
    switch (mode_) {
      case Forget_mode::Coll: return s;
      case Forget_mode::Project: return names_.has(s.inj_name()) ? s : Empty_s;
      default: return names_.has(s.inj_name()) ? Empty_s : s;
    }
  }

  // Hands back s itself when neither symbol nor element changed. Building an equal node instead
  // would make every enclosing tuple look changed and be rebuilt as well.
  static scheme rebuild(const scheme& s, collsym c, const scheme& e) {
    if (c == s.coll_sym() && e.node() == s.coll_elem().node()) return s;
    return Coll_s(c, e);
  }

  scheme coll(const scheme& s) {
    const collsym c = s.coll_sym();
    if (mode_ == Forget_mode::Coll) {
      // Other collections are dropped without being walked, so a Mixe_s or Mix_s inside them
      // raises no failure in this mode.
      return c == S1 ? rebuild(s, S1, walk(s.coll_elem())) : Empty_s;
    }
    const scheme e = walk(s.coll_elem());
    // Comes before the tests for an empty element, so Any and AnySet stay as collections of
    // nothing.
    if (is_any_sym(c)) return rebuild(s, c, e);
    if (mode_ == Forget_mode::Mitdup) {
      if (c == S1) return rebuild(s, S1, e);
      // Forgetting with duplicates kept turns every other collection into a list. For Set((A, B))
      // with B forgotten, the tuple walks to A, kept alone, and the result is List(A), where plain
      // Forget gives Set(A). The symbol changes even when no name was forgotten.
      return e.kind() == scheme_kind::Empty_s ? Empty_s : rebuild(s, List, e);
    }
    return e.kind() == scheme_kind::Empty_s ? Empty_s : rebuild(s, c, e);
  }

  // Tuples and alternatives: walk the members, drop the empty ones, and
  // collapse what has fewer than two members left.
  scheme members(const scheme& s, bool alternate) {
    const std::vector<scheme>& l = s.schemes();
    std::vector<scheme> walked;
    walked.reserve(l.size());
    for (const scheme& x : l) walked.push_back(walk(x));
    // Every dropped leaf has become Empty_s by now, and an S1 or ordinary collection emptied by
    // the walk is taken out here too. From (A, S1(B), C) with B forgotten the walked members are
    // A, S1(Empty_s), C, and the kept ones A, C.
    std::vector<scheme> kept = elim_empty_s_at(walked, depth_);
    if (kept.empty()) return Empty_s;
    // A lone member stands for itself, so neither a tuple nor an alternative of one is left
    // behind.
    if (kept.size() == 1) return kept.front();
    if (same_nodes(kept, l)) return s;
    return alternate ? Alternate_s(std::move(kept)) : Tuple_s(std::move(kept));
  }

  Forget_mode mode_;
  Name_set names_;
  const char* who_;
  int depth_ = 0;
};

scheme ext_n_at(const std::string& n, const scheme& e, const scheme& s, int& depth) {
  Depth guard(depth, "ext_n_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Fehler("ext_n_s");
    // Each use of n becomes the pair (n, e). The walk does not go into e, so an e that contains n
    // itself is not extended again.
    case scheme_kind::Inj: return s.inj_name() == n ? Tuple_s({s, e}) : s;
    case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), ext_n_at(n, e, s.coll_elem(), depth));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(ext_n_at(n, e, x, depth));
      // The pair is not spliced into the tuple around it: extending A by E in (A, B) gives ((A,
      // E), B). Empty components are dropped and a single remaining member is collapsed.
      return elim_Tuple_s(Tuple_s(elim_empty_s_at(l, depth)));
    }
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(ext_n_at(n, e, x, depth));
      // Choices are extended one by one and none is dropped or collapsed, so their number and
      // order stay as they were.
      return Alternate_s(std::move(l));
    }
  }
  return s;
}

}  // namespace

scheme forget_s(const scheme& s, const std::vector<std::string>& names) {
  return Forget_walk(Forget_mode::Forget, names, "forget_s").walk(s);
}

scheme project_s(const scheme& s, const std::vector<std::string>& names) {
  return Forget_walk(Forget_mode::Project, names, "project_s").walk(s);
}

scheme forgetmitdup_s(const scheme& s, const std::vector<std::string>& names) {
  return Forget_walk(Forget_mode::Mitdup, names, "forgetmitdup_s").walk(s);
}

scheme forget_coll_s(const scheme& s) {
  // The name list is empty because Coll mode never consults it.
  return Forget_walk(Forget_mode::Coll, {}, "forget_coll_s").walk(s);
}

// The names to forget grow rule by rule by the names of the rules that are
// left with forgotten names only; those rules, and rules forgotten to
// nothing, go.
dtd forget_dtd(const dtd& rules, const std::vector<std::string>& names) {
  std::vector<std::string> cur = names;
  dtd kept;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Rules before i no longer take part, so the forgotten names grow from this rule and the later
    // ones only, on top of what earlier rounds added.
    const dtd rest(rules.begin() + static_cast<std::ptrdiff_t>(i), rules.end());
    cur = all_names(cur, rest);
    const auto& [n, s] = rules[i];
    // With A forgotten and the rules Y = A, X = (Y, B), the first round finds Y covered and skips
    // it. The second round then forgets both A and Y in X and keeps X = B. The test needs the
    // grown list, since Y is not in the names the caller gave.
    if (Name_set(cur).has(n)) continue;
    scheme f = forget_s(s, cur);
    if (f.kind() != scheme_kind::Empty_s) kept.emplace_back(n, std::move(f));
  }
  return kept;
}

scheme ext_n_s(const std::string& n, const scheme& e, const scheme& s) {
  int depth = 0;
  return ext_n_at(n, e, s, depth);
}

// ------------------------------------------------ empty and tuple elimination

std::vector<scheme> elim_Empty_s(const std::vector<scheme>& l) {
  int depth = 0;
  return elim_empty_s_at(l, depth);
}

namespace {

// Unlike elim_Empty_s this flattens: (A, (Empty_s, (B, C))) in a list gives A, B, C. Only Empty_s
// itself is dropped; a collection of nothing stays. An empty tuple disappears because it has
// nothing to splice in.
void elim_empty_s2_into(const std::vector<scheme>& l, std::vector<scheme>& out, int& depth) {
  Depth guard(depth, "elim_Empty_s2");
  for (const scheme& x : l) {
    if (x.kind() == scheme_kind::Empty_s) continue;
    if (x.kind() == scheme_kind::Tuple_s) {
      elim_empty_s2_into(x.schemes(), out, depth);
    } else {
      out.push_back(x);
    }
  }
}

// The counterpart of removable_s for values. An alternative is judged by the value it holds and
// not by its choices, and a collection by its element scheme, so an empty list of A is kept.
bool removable_t(const Tabment& x) {
  switch (x.kind()) {
    case tbt_kind::Empty_t: return true;
    case tbt_kind::Tuple_t: return x.tuple().empty();
    case tbt_kind::Coll_t:
      return !is_any_sym(x.coll_sym()) && x.coll_scheme().kind() == scheme_kind::Empty_s;
    case tbt_kind::Alternate_t: return x.alt_tbt().kind() == tbt_kind::Empty_t;
    default: return false;
  }
}

std::vector<Tabment> elim_empty_t_at(const std::vector<Tabment>& l, int& depth) {
  Depth guard(depth, "elim_Empty_t");
  std::vector<Tabment> r;
  r.reserve(l.size());
  for (const Tabment& x : l) {
    if (removable_t(x)) continue;
    r.push_back(x.kind() == tbt_kind::Tuple_t ? Tuple_t(elim_empty_t_at(x.tuple().vec(), depth)) : x);
  }
  return r;
}

// Splices tuples (and, with tags, tagged tuples) into out at any depth; with
// drop_empty, Empty_t components go too.
void splice_t_into(const std::vector<Tabment>& l, std::vector<Tabment>& out, bool drop_empty,
                   bool tags, int& depth) {
  Depth guard(depth, "elim_tup");
  for (const Tabment& x : l) {
    if (drop_empty && x.kind() == tbt_kind::Empty_t) continue;
    if (x.kind() == tbt_kind::Tuple_t) {
      splice_t_into(x.tuple().vec(), out, drop_empty, tags, depth);
    } else if (tags && x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::Tuple_t) {
      splice_t_into(x.tag_tbt().tuple().vec(), out, drop_empty, tags, depth);
    } else {
      // Reached also by a tag around another tag, even one that holds a tuple: only a tag directly
      // around a tuple is opened, and its name is then lost.
      out.push_back(x);
    }
  }
}

std::vector<Tabment> splice_t(const std::vector<Tabment>& l, bool drop_empty, bool tags) {
  std::vector<Tabment> out;
  int depth = 0;
  splice_t_into(l, out, drop_empty, tags, depth);
  return out;
}

}  // namespace

std::vector<scheme> elim_Empty_s2(const std::vector<scheme>& l) {
  std::vector<scheme> out;
  int depth = 0;
  elim_empty_s2_into(l, out, depth);
  return out;
}

// Takes off one level only: a tuple whose single member is a tuple gives that inner tuple as it
// is.
scheme elim_Tuple_s(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return s;
  if (s.schemes().empty()) return Empty_s;
  if (s.schemes().size() == 1) return s.schemes().front();
  return s;
}

std::vector<scheme> elim_tup_s(const scheme& s) {
  if (s.kind() == scheme_kind::Empty_s) return {};
  if (s.kind() == scheme_kind::Tuple_s) return s.schemes();
  throw Fehler("elimtup_s nicht definiert");
}

// Opens one level of tuples and keeps everything else, Empty_s included: the list A, (B, (C, D))
// gives A, B, (C, D).
std::vector<scheme> elim_top_tup_s(const std::vector<scheme>& l) {
  std::vector<scheme> r;
  for (const scheme& x : l) {
    if (x.kind() == scheme_kind::Tuple_s) {
      r.insert(r.end(), x.schemes().begin(), x.schemes().end());
    } else {
      r.push_back(x);
    }
  }
  return r;
}

std::vector<scheme> elim_top_alter_s(const scheme& s) {
  if (s.kind() == scheme_kind::Empty_s) return {};
  if (s.kind() == scheme_kind::Alternate_s) return s.schemes();
  throw Fehler("elim_top_alter_s");
}

std::vector<Tabment> elim_Empty_t(const std::vector<Tabment>& l) {
  int depth = 0;
  return elim_empty_t_at(l, depth);
}

// Flattens tuples and drops Empty_t, but leaves collections of nothing in place, as elim_Empty_s2
// does for schemes.
std::vector<Tabment> elim_Empty_t2(const std::vector<Tabment>& l) { return splice_t(l, true, false); }

Tabment elim_Tuple_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return t;
  if (t.tuple().empty()) return Empty_t;
  if (t.tuple().size() == 1) return t.tuple().front();
  return t;
}

std::vector<Tabment> elim_tup_t(const Tabment& t) {
  if (t.kind() == tbt_kind::Empty_t) return {};
  if (t.kind() == tbt_kind::Tuple_t) return t.tuple().vec();
  throw Fehler("elimtup_t nicht definiert");
}

std::vector<Tabment> elim_tup(const std::vector<Tabment>& l) { return splice_t(l, false, false); }

// The result remains a tuple even when flattening leaves one member or none; elim_Tuple_t is the
// call that collapses it.
Tabment elim_top_tup_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return t;
  return Tuple_t(elim_tup(t.tuple().vec()));
}

std::vector<Tabment> elim_tuptag(const std::vector<Tabment>& l) { return splice_t(l, false, true); }

Tabment elim_Tag0(const Tabment& t) {
  // Walks down with a pointer into t and copies just the first value that is no tag, so a long
  // chain of tags costs neither recursion nor copies on the way.
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  return *x;
}

Tabment elim_top_alter_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Alternate_t) return t;
  if (t.alt_schemes().empty()) return Empty_t;
  // The number of choices in the scheme decides, not the value: with a single choice the
  // alternative says nothing more than its value does.
  if (t.alt_schemes().size() == 1) return t.alt_tbt();
  return t;
}

// Joins two values into one flat tuple, with Empty_t as the neutral element: (1, 2) and 3 give (1,
// 2, 3). Only the outer tuple of each side is opened, so tuples nested inside them stay.
Tabment pair_t(const Tabment& a, const Tabment& b) {
  if (a.kind() == tbt_kind::Empty_t) return b;
  if (b.kind() == tbt_kind::Empty_t) return a;
  std::vector<Tabment> l;
  if (a.kind() == tbt_kind::Tuple_t) {
    l = a.tuple().vec();
  } else {
    l.push_back(a);
  }
  if (b.kind() == tbt_kind::Tuple_t) {
    l.insert(l.end(), b.tuple().begin(), b.tuple().end());
  } else {
    l.push_back(b);
  }
  return Tuple_t(std::move(l));
}

std::vector<Tabment> tup2list_t(const Tabment& t) {
  if (t.kind() == tbt_kind::Tuple_t) return t.tuple().vec();
  // Empty_t becomes a list of one Empty_t here, whereas elim_tup_t gives an empty list for it. An
  // empty list sent through list2tup_t and back therefore returns with one entry.
  return {t};
}

Tabment list2tup_t(const std::vector<Tabment>& l) {
  if (l.empty()) return Empty_t;
  if (l.size() == 1) return l.front();
  return Tuple_t(l);
}

// ------------------------------------------------------ names of a dtd

std::vector<std::string> left_sides(const dtd& rules) {
  std::vector<std::string> r;
  r.reserve(rules.size());
  for (const auto& rule : rules) r.push_back(rule.first);
  return r;
}

std::vector<std::string> rest_names(const std::string&, const std::vector<std::string>& names) {
  return names;
}

// Puts the rules whose schemes use only given names in front of the given names. A scheme without
// names counts as covered, and a rule already among the given names can be listed again, so the
// result may hold repeats.
std::vector<std::string> new_names(const std::vector<std::string>& names, const dtd& rules) {
  const Name_set given(names);
  std::vector<std::string> r;
  for (const auto& [n, s] : rules) {
    bool covered = true;
    for (const std::string& m : names_of(s)) {
      if (!given.has(m)) {
        covered = false;
        break;
      }
    }
    if (covered) r.push_back(n);
  }
  r.insert(r.end(), names.begin(), names.end());
  return r;
}

std::vector<std::string> all_names(const std::vector<std::string>& names, const dtd& rules) {
  std::vector<std::string> r = new_names(names, rules);
  // new_names only adds to the list, so an equal size means that no rule was covered.
  if (r.size() == names.size()) return names;  // nothing was contributed
  // The second round catches rules covered by what the first one added. For A with the rules X =
  // A, Y = X, the first gives X, A; the second finds X and Y covered and gives X, Y, X, A.
  return new_names(r, rules);
}

std::vector<std::string> direct_outer_tags(const std::vector<std::string>& tags, const dtd& rules) {
  const Name_set given(tags);
  std::vector<std::string> r;
  for (const auto& [n, s] : rules) {
    for (const std::string& m : names_of(s)) {
      if (given.has(m)) {
        r.push_back(n);
        // One hit is enough, so a rule that uses several of the tags is listed once.
        break;
      }
    }
  }
  return r;
}

// One step down: the names used in the rules of the tags, base type names included and repeats
// kept. A tag without a rule adds nothing, which is how the level walks below come to an end.
std::vector<std::string> direct_inner_tags(const std::vector<std::string>& tags, const dtd& rules) {
  const Name_set given(tags);
  std::vector<std::string> r;
  for (const auto& [n, s] : rules) {
    if (given.has(n)) dtd_walk::names_into(s, r);
  }
  return r;
}

namespace {

// A chain of levels that goes on beyond the number of rules passes some rule
// twice, so the dtd is recursive there. On a dtd that is not recursive every
// level past that count is empty, so bounding the levels by it changes no
// result; on a recursive one it reaches every name that can be reached.
template <class Step>
std::vector<std::string> levels(const std::vector<std::string>& tags, const dtd& rules, Step step,
                                bool keep_start) {
  std::vector<std::string> all = keep_start ? tags : std::vector<std::string>{};
  std::vector<std::string> level = tags;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    std::vector<std::string> next = step(level, rules);
    // An empty level can have no further ones. For the tag A and the rules X = A, Y = X, Z = B,
    // outward steps give X, then Y, then nothing, so the result with the start kept is A, X, Y.
    if (next.empty()) break;
    all.insert(all.end(), next.begin(), next.end());
    level = std::move(next);
  }
  return all;
}

// a with, for each entry of b, the first equal entry still present taken out.
std::vector<std::string> minus_names(const std::vector<std::string>& a,
                                     const std::vector<std::string>& b) {
  // Counts how many copies of each name are still to be taken out, so repeats are matched one for
  // one: X, Y, X minus X gives Y, X.
  std::unordered_map<std::string, int> pending;
  for (const std::string& x : b) ++pending[x];
  std::vector<std::string> r;
  for (const std::string& x : a) {
    auto it = pending.find(x);
    if (it != pending.end() && it->second > 0) {
      --it->second;
      continue;
    }
    r.push_back(x);
  }
  return r;
}

}  // namespace

std::vector<std::string> outer_tags(const std::vector<std::string>& tags, const dtd& rules) {
  return levels(tags, rules, direct_outer_tags, true);
}

// Returns the last level that is not empty, not the union of all levels as outer_tags does. With X
// = (Y, B) and Y = C, the tag X leads to Y, B and then to C; C has no rule, so the result is C and
// B is not in it.
std::vector<std::string> inner_tags(const std::vector<std::string>& tags, const dtd& rules) {
  std::vector<std::string> level = tags;
  // One round more than there are rules, because a chain through all of them needs a further step
  // to find the next level empty. A recursive dtd ends by this count and returns the level reached
  // then.
  for (std::size_t i = 0; i <= rules.size(); ++i) {
    std::vector<std::string> next = direct_inner_tags(level, rules);
    if (next.empty()) return level;
    level = std::move(next);
  }
  return level;
}

// Every rule that is neither one of the tags, nor above them, nor below them
// (at any level) is forgotten, so a kept tag keeps all of its contents.
std::vector<std::string> nur2weg(const std::vector<std::string>& tags, const dtd& rules) {
  // For the tag X and the rules R = (X, Z), X = A, Z = B, the left sides are R, X, Z. Taking out X
  // and the R above it leaves Z; the names below X are just A, so Z is the one rule to forget.
  const std::vector<std::string> outside = minus_names(left_sides(rules), outer_tags(tags, rules));
  return minus_names(outside, levels(tags, rules, direct_inner_tags, false));
}

namespace {

bool has_format_tag_at(const scheme& s, int& depth) {
  Depth guard(depth, "contains_format_tag_s");
  switch (s.kind()) {
    // Looks at the names in the scheme only and does not follow them into a dtd.
    case scheme_kind::Inj: return is_format_tag(s.inj_name());
    case scheme_kind::Coll_s: return has_format_tag_at(s.coll_elem(), depth);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& x : s.schemes()) {
        if (has_format_tag_at(x, depth)) return true;
      }
      return false;
    default: return false;
  }
}

}  // namespace

bool contains_format_tag_s(const scheme& s) {
  int depth = 0;
  return has_format_tag_at(s, depth);
}

// --------------------------------------------- component tests against a dtd

namespace {

// Each star at the end of a searched name stands for one collection level that c2 has to pass
// through.
bool has_star(const std::string& n) { return !n.empty() && n.back() == '*'; }

// The walks of is_comp2_dtd, is_comp3_dtd and is_comp4_dtd over one dtd.
// A way that follows the same rule again while searching the same name has
// run into a cycle of rules that passes no true collection; such a way
// finds nothing, which is the answer the search would give if it ended.
class Comp_walk {
 public:
  explicit Comp_walk(const dtd& d) : d_(d), rules_(d) {}

  using way_t = std::vector<std::pair<std::string, std::string>>;

  // Searches n as a component of s, looking through S1, tuples, alternatives and the rules of
  // names. Other collections are entered only at the price of a star.
  bool c2(const std::string& n, const scheme& s, way_t& way) {
    Depth guard(depth_, "is_comp2_dtd");
    switch (s.kind()) {
      case scheme_kind::Empty_s: return false;
      // A Mixe_s may hold text of every base type, so it answers for each base type name and for
      // no other.
      case scheme_kind::Mixe_s: return dtd_walk::is_base_name(n);
      case scheme_kind::Mix_s: throw Fehler("is_comp2_dtd");
      case scheme_kind::Inj:
        // Tested before the rule is followed, so a name that is itself recursive is still found
        // where it stands directly.
        if (s.inj_name() == n) return true;
        return follow(s.inj_name(), n, way, [&](const scheme& r) { return c2(n, r, way); });
      case scheme_kind::Coll_s:
        if (s.coll_sym() == S1) return c2(n, s.coll_elem(), way);
        if (!has_star(n)) return false;
        // Searching A** in List(Set(A)) goes on with A* in the elements of the list and with A in
        // those of the set, where it matches. A alone would have stopped at the list.
        return c2(n.substr(0, n.size() - 1), s.coll_elem(), way);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const scheme& x : s.schemes()) {
          if (c2(n, x, way)) return true;
        }
        return false;
    }
    return false;
  }

  // Finds n only below a collection other than S1. The first such collection on a way hands over
  // to c2, so n must be a component of its elements; n met before that counts as not found and its
  // rule is not followed.
  bool c3(const std::string& n, const scheme& s, way_t& way) {
    Depth guard(depth_, "is_comp3_dtd");
    switch (s.kind()) {
      case scheme_kind::Empty_s: return false;
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s: throw Fehler("is_comp3_dtd");
      case scheme_kind::Inj:
        if (s.inj_name() == n) return false;
        return follow(s.inj_name(), n, way, [&](const scheme& r) { return c3(n, r, way); });
      case scheme_kind::Coll_s: {
        if (s.coll_sym() == S1) return c3(n, s.coll_elem(), way);
        // The way starts anew because c2 asks another question than c3 and may need a rule c3 is
        // already in. With X = (A, List(X)), the search for A passes X in c3, then reaches X again
        // inside the list; with the old way it would be refused there and A missed.
        way_t fresh;
        return c2(n, s.coll_elem(), fresh);
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const scheme& x : s.schemes()) {
          if (c3(n, x, way)) return true;
        }
        return false;
    }
    return false;
  }

  // followed: the rule names followed on this way from the top of s.
  bool c4(const std::string& n, const scheme& s, std::vector<std::string>& followed) {
    Depth guard(depth_, "is_comp4_dtd");
    switch (s.kind()) {
      case scheme_kind::Empty_s: return false;
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s: throw Fehler("is_comp4_dtd");
      case scheme_kind::Inj: {
        const std::string& m = s.inj_name();
        if (m == n) return false;
        for (const std::string& f : followed) {
          // n stays the same through the whole walk, so the rule name alone is enough to recognise
          // a cycle, where follow needs the pair.
          if (f == m) return false;
        }
        followed.push_back(m);
        const bool r = guarded_pop(followed, [&] { return c4(n, rules_.of(m), followed); });
        followed.pop_back();
        return r;
      }
      case scheme_kind::Coll_s: {
        if (s.coll_sym() == S1) return c4(n, s.coll_elem(), followed);
        way_t fresh;
        // c2 tests the elements of this collection; only when it finds nothing does the next line
        // look for a deeper collection.
        if (c2(n, s.coll_elem(), fresh)) return true;
        return c4(n, s.coll_elem(), followed);
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const scheme& x : s.schemes()) {
          if (c4(n, x, followed)) return true;
        }
        return false;
    }
    return false;
  }

 private:
  // Runs f; on a failure the last entry of the stack is taken off before the
  // failure goes on, so the walk's state stays consistent.
  template <class Stack, class F>
  static bool guarded_pop(Stack& stack, F&& f) {
    // On a normal return the entry is left for the caller to take off, so it is removed exactly
    // once on both paths.
    try {
      return f();
    } catch (...) {
      stack.pop_back();
      throw;
    }
  }

  // Follows the rule of m while searching n: not at all when n is recursive
  // in the dtd, and not again on a way that already followed m for n.
  template <class F>
  bool follow(const std::string& m, const std::string& n, way_t& way, F&& f) {
    if (is_recursive(n)) return false;
    for (const auto& [wm, wn] : way) {
      // The searched name is part of the entry because c2 shortens it at collections. With X =
      // List(X), the search for A* may pass X once for A* and once more for A; the stars run out,
      // so the walk still ends.
      if (wm == m && wn == n) return false;
    }
    way.emplace_back(m, n);
    const bool r = guarded_pop(way, [&] { return f(rules_.of(m)); });
    way.pop_back();
    return r;
  }

  bool is_recursive(const std::string& n) {
    // The answer depends on the name and the dtd alone and is asked for at each name the walk
    // follows, so it is computed once per walk object.
    auto it = recursive_.find(n);
    if (it != recursive_.end()) return it->second;
    const bool r = recursive(n, d_);
    recursive_.emplace(n, r);
    return r;
  }

  const dtd& d_;
  dtd_walk::Rule_index rules_;
  std::unordered_map<std::string, bool> recursive_;
  // One count for c2, c3 and c4 together, since they call each other within one recursion.
  int depth_ = 0;
};

}  // namespace

bool is_comp2_dtd(const std::string& n, const dtd& d, const scheme& s) {
  Comp_walk w(d);
  Comp_walk::way_t way;
  return w.c2(n, s, way);
}

bool is_comp2_dtd_names(const std::vector<std::string>& names, const dtd& d, const scheme& s) {
  // One walk serves all names, so the rule index and the answers about recursive names are built
  // once; the way belongs to a single search and starts empty for each name.
  Comp_walk w(d);
  for (const std::string& n : names) {
    Comp_walk::way_t way;
    if (w.c2(n, s, way)) return true;
  }
  return false;
}

bool is_comp3_dtd(const std::string& n, const dtd& d, const scheme& s) {
  // A star asks for a collection level, which this search supplies by itself, so starred names are
  // refused before the rule index is built.
  if (has_star(n)) return false;
  Comp_walk w(d);
  Comp_walk::way_t way;
  return w.c3(n, s, way);
}

std::function<bool(const scheme&)> is_comp4_dtd(const std::string& n, const dtd& d) {
  // Name and dtd are captured by value, so the returned function may outlive both arguments. Each
  // call builds its own walk and index, which keeps calls independent of each other but costs time
  // linear in the rules.
  return [n, d](const scheme& s) {
    Comp_walk w(d);
    std::vector<std::string> followed;
    return w.c4(n, s, followed);
  };
}

bool is_comp4_dtd_names(const std::vector<std::string>& names, const dtd& d, const scheme& s) {
  Comp_walk w(d);
  for (const std::string& n : names) {
    std::vector<std::string> followed;
    if (w.c4(n, s, followed)) return true;
  }
  return false;
}

namespace {

// Counts how often n can occur at once outside other collections: tuple members add up, while of
// an alternative only the choice with the most uses counts. (A, Alternate(A, (A, A))) gives 1 + 2
// = 3. Names are not followed into rules.
int64_t count_comp2_at(const std::string& n, const scheme& s, int& depth) {
  Depth guard(depth, "count_comp2");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return 0;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Fehler("rec_count_comp2");
    case scheme_kind::Inj: return s.inj_name() == n ? 1 : 0;
    case scheme_kind::Coll_s: return s.coll_sym() == S1 ? count_comp2_at(n, s.coll_elem(), depth) : 0;
    case scheme_kind::Tuple_s: {
      int64_t sum = 0;
      for (const scheme& x : s.schemes()) sum += count_comp2_at(n, x, depth);
      return sum;
    }
    case scheme_kind::Alternate_s: {
      int64_t most = 0;
      for (const scheme& x : s.schemes()) most = std::max(most, count_comp2_at(n, x, depth));
      return most;
    }
  }
  return 0;
}

// The only element of S1 contents that hold exactly one, or null.
const Tabment* single_element(const tabc& c) {
  if (c.kind() == tabc_kind::One_c) return &c.one();
  // In a tree with a count of one the root is the element; the pointer is tested as well before it
  // is read.
  if (c.kind() == tabc_kind::Tree_c && c.tree().count == 1 && c.tree().tree) return &c.tree().tree->elem;
  return nullptr;
}

// Compares the tag itself and does not search inside it; only S1 collections are opened, so a tag
// within an untagged tuple is not found.
bool is_first_comp(const Tabment& t, const std::string& n, int& depth) {
  Depth guard(depth, "is_first_comp_in_list");
  if (t.kind() == tbt_kind::Tag0) return t.tag_name() == n;
  if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != S1) return false;
  for (const Tabment& x : dtd_walk::elements(t.coll_contents())) {
    if (is_first_comp(x, n, depth)) return true;
  }
  return false;
}

}  // namespace

int64_t count_comp2(const std::string& n, const scheme& s) {
  int depth = 0;
  return count_comp2_at(n, s, depth);
}

// Depth first, left to right, with a stack of its own, so deep data cannot
// exhaust the thread's stack.
Tabment get_first_comp2(const std::string& n, const Tabment& t) {
  std::vector<const Tabment*> todo{&t};
  while (!todo.empty()) {
    const Tabment& x = *todo.back();
    todo.pop_back();
    switch (x.kind()) {
      case tbt_kind::Tuple_t:
        // Pushed from last to first, so that the first member lies on top and is searched
        // completely before its right neighbours.
        for (auto it = x.tuple().rbegin(); it != x.tuple().rend(); ++it) todo.push_back(&*it);
        break;
      case tbt_kind::Coll_t:
        if (x.coll_sym() == S1) {
          // An S1 collection without a single element is passed over, so nothing inside it is
          // found.
          if (const Tabment* e = single_element(x.coll_contents())) todo.push_back(e);
        }
        break;
      case tbt_kind::Alternate_t: todo.push_back(&x.alt_tbt()); break;
      case tbt_kind::Tag0:
        // The content comes back without its tag. An outer tag is met before those inside it, so
        // it wins over an inner tag of the same name.
        if (x.tag_name() == n) return x.tag_tbt();
        todo.push_back(&x.tag_tbt());
        break;
      default: break;
    }
  }
  // The same answer as for a tag that holds Empty_t, so a caller cannot tell the two apart.
  return Empty_t;
}

bool is_first_comp_in_list(const std::vector<Tabment>& l, const std::string& n) {
  int depth = 0;
  for (const Tabment& t : l) {
    if (is_first_comp(t, n, depth)) return true;
  }
  return false;
}

bool is_first_comp_in_list_names(const std::vector<Tabment>& l, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (is_first_comp_in_list(l, n)) return true;
  }
  return false;
}

// ------------------------------------ tuple components and list comparisons

Tabment first_comp_of_tup_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return t;
  return t.tuple().empty() ? Empty_t : t.tuple().front();
}

scheme first_comps_of_tup_s(int64_t k, const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return k == 1 ? s : Empty_s;
  std::vector<scheme> taken = first_comps_l(k, s.schemes());
  // A tuple that cannot supply exactly k components gives Empty_s and no shorter tuple. The size
  // is cast to the signed type so that a negative k compares as unequal instead of being converted
  // to a large number.
  if (static_cast<int64_t>(taken.size()) != k) return Empty_s;
  if (k == 1) return taken.front();
  return Tuple_s(std::move(taken));
}

Tabment first_comps_of_tup_t(int64_t k, const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return k == 1 ? t : Empty_t;
  std::vector<Tabment> taken = first_comps_l(k, t.tuple().vec());
  if (static_cast<int64_t>(taken.size()) != k) return Empty_t;
  if (k == 1) return taken.front();
  return Tuple_t(std::move(taken));
}

// The list form leaves out the size check of first_comps_of_tup_t, so the result is whatever
// first_comps_l takes.
std::vector<Tabment> first_comps_of_tup(int64_t k, const Tabment& t) {
  if (t.kind() == tbt_kind::Tuple_t) return first_comps_l(k, t.tuple().vec());
  if (k == 1) return {t};
  return {};
}

std::vector<Tabment> rest_comps_of_tup(int64_t k, const Tabment& t) {
  if (t.kind() == tbt_kind::Tuple_t) return rest_comps_l(k, t.tuple().vec());
  if (k == 1) return {};
  // A value that is no tuple counts as one component. For k = 1 it belongs to the first part, for
  // every other k to the rest, so the two functions together give it exactly once.
  return {t};
}

bool equal_ss(const std::vector<scheme>& l1, const std::vector<scheme>& l2) {
  return eq_list(same_s)(l1, l2);
}

// ------------------------------------------ true scheme of any-collections

namespace {

std::vector<scheme> member_components(const scheme& s) {
  if (s.kind() == scheme_kind::Tuple_s) return s.schemes();
  // An S1 member offers its element as the one component, so a single value and a tuple can be
  // joined in the same union.
  if (s.kind() == scheme_kind::Coll_s && s.coll_sym() == S1) return {s.coll_elem()};
  throw Fehler("{true_type_t}[Types_util] Union failed. Only Tuple_s and Coll_s(S1) expected");
}

// The components of an AnySet member: a tuple whose last component, a list,
// stands for its element scheme.
std::vector<scheme> untup(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) {
    throw Fehler("{true_type_t}[Types_util] Untupling failed. Only Tup_s expected.");
  }
  std::vector<scheme> l = s.schemes();
  // back() below needs an entry, so an empty tuple leaves here with no components.
  if (l.empty()) return l;
  const scheme& last = l.back();
  if (last.kind() != scheme_kind::Coll_s || last.coll_sym() != List) {
    throw Fehler("{true_type_t}[Types_util] Uncollecting failed. Only Coll_s(List) expected.");
  }
  // The closing list stands for its elements: (A, B, List(C)) gives A, B, C. The change is made in
  // a copy of the member list, so s is left alone.
  l.back() = last.coll_elem();
  return l;
}

// The first member's components whole, then every later component that is
// not there yet.
void insert_new(std::vector<scheme>& u, const std::vector<scheme>& l) {
  for (const scheme& x : l) {
    bool present = false;
    // u grows during the loop, so repeats within l are dropped as well, and components keep the
    // order of their first appearance.
    for (const scheme& y : u) {
      if (same_s(x, y)) {
        present = true;
        break;
      }
    }
    if (!present) u.push_back(x);
  }
}

scheme true_type_at(const Tabment& t, int& depth) {
  Depth guard(depth, "true_type_t");
  // Only Any and AnySet collections are worked out from their members; everything else is
  // described by the scheme it records. A tuple member is therefore not searched for such
  // collections inside it.
  if (t.kind() != tbt_kind::Coll_t || !is_any_sym(t.coll_sym())) return dtd_walk::scheme_of(t);
  const collsym c = t.coll_sym();
  std::vector<scheme> u;
  bool first = true;
  for (const Tabment& m : dtd_walk::elements_as_list(t.coll_contents())) {
    const scheme ms = true_type_at(m, depth);
    std::vector<scheme> comps = c == AnySet ? untup(ms) : member_components(ms);
    // A flag and not a test for an empty u, because the first member may have no components. Its
    // list is taken over with its repeats, while later ones are merged.
    if (first) {
      u = std::move(comps);
      first = false;
    } else {
      insert_new(u, comps);
    }
  }
  // An Any collection with members of the schemes (A, B) and (B, C) starts with A, B, gains only C
  // from the second, and gives Any((A, B, C)). Without members the result is the same symbol over
  // a tuple of nothing.
  return Coll_s(c, Tuple_s(std::move(u)));
}

}  // namespace

scheme true_type_t(const Tabment& t) {
  int depth = 0;
  return true_type_at(t, depth);
}

}  // namespace Scheme_util
