// Path expressions and their tests; rule tables of a dtd; condition
// arguments, the content test and collection-symbol signs.
#include "core/scheme/path_expr.hpp"

#include <algorithm>
#include <optional>
#include <ostream>
#include <tuple>
#include <unordered_set>

#include "core/types/contents.hpp"
#include "core/util/depth_guard.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"

namespace Scheme_util {
using namespace Types_util;
using namespace Value_util;

using namespace Types;
using SK = scheme_kind;
using TK = tbt_kind;
using MK = mstep_kind;
using steps_t = std::vector<mstep>;

namespace {

// ------------------------------------------------------------ small tools

const steps_t& steps_of(const mpath& p) {
  // One shared empty list stands in for a null path, so callers can hold the returned reference
  // and treat null like a path without steps.
  static const steps_t none;
  return p ? *p : none;
}

mpath new_path(steps_t s) { return std::make_shared<steps_t>(std::move(s)); }

// The steps themselves are copied, so a change to the copy's leaf leaves p alone. A null p gives
// an empty path, not null.
mpath copy_path(const mpath& p) { return new_path(steps_of(p)); }

bool has_name(MK k) { return k == MK::Mchild || k == MK::Mdesc || k == MK::Mleaf; }

// Counts the levels of one recursive walk; past the limit the walk ends with
// Stack_overflow instead of exhausting the stack.
using Level = Depth_guard::Level;

// Keeps a name on the open-tag stack for as long as it lives, so that the
// stack is restored however the walk leaves the node.
class Open_tag {
 public:
  // The destructor pops whatever stands last, so guards on the same stack have to end in the
  // reverse order of their creation. Local variables of a recursive walk do that by themselves,
  // also when an exception is thrown.
  Open_tag(opentags& o, const std::string& n) : o_(o) { o_.push_back(n); }
  ~Open_tag() { o_.pop_back(); }
  Open_tag(const Open_tag&) = delete;
  Open_tag& operator=(const Open_tag&) = delete;

 private:
  opentags& o_;
};

// Keeps an entry on a list of visited entries for as long as it lives.
template <class T>
class Visit {
 public:
  // The entry is taken by value so that a caller can move it in. As the destructor drops the last
  // entry, the list holds just the entries of the branch now being walked, not those of finished
  // siblings.
  Visit(std::vector<T>& l, T x) : l_(l) { l_.push_back(std::move(x)); }
  ~Visit() { l_.pop_back(); }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

 private:
  std::vector<T>& l_;
};

template <class T>
bool member(const std::vector<T>& l, const T& x) {
  return std::find(l.begin(), l.end(), x) != l.end();
}

// The leaf step of p, checked as the marker operations check it.
mstep& marker_leaf(const mpath& p, const char* empty_text) {
  // Null, a path without steps and a path whose last step is no leaf all raise Fehler. The
  // reference returned points into the shared steps, so writing through it changes the path for
  // every holder of p, although p is passed as const.
  if (!p || p->empty()) throw Fehler(empty_text);
  mstep& last = p->back();
  if (last.kind != MK::Mleaf) throw Fehler("add_quest_to_mpath: mpath invalid");
  return last;
}

// A copy of p whose leaf name lost its last character when that is c.
mpath without_marker(const mpath& p, char c) {
  mpath q = copy_path(p);
  // One character at most is removed: with '*', the leaf "a**" becomes "a*" and "a" stays "a". The
  // test reads p, and an empty leaf name raises there before anything is popped.
  if (has_char_mpath(p, c)) q->back().name.pop_back();
  return q;
}

// ------------------------------------------------------ matching walk

enum class mmode : uint8_t { floating, anchored, strict };

// A snapshot of one match. The comparison of all fields lets Comp2_walk recognise that it has come
// back to a rule with the path matched equally far.
struct match_state {
  size_t a = 0;  // next step of the path
  size_t b = 0;  // where a mismatch restarts: just after the last descendant step matched
  size_t j = 0;  // next open tag
  mmode mode = mmode::floating;
  bool ok = true;
  bool relative = false;  // stopped at a step relative to the selection

  bool operator==(const match_state&) const = default;
};

// Compares the steps of p with the open tags from the outermost on. With
// `current`, the last tag is the node just entered, the only place where the
// leaf step completes the path; otherwise every tag lies above that node.
match_state match_walk(const steps_t& p, const opentags& o, bool current) {
  // With the path a//b and the tags a, x, b, the first tag matches the descendant step (a = 1, b =
  // 1), x is skipped because the mode is floating, and the last tag completes the leaf (a = 2, j =
  // 3). The loop stops when steps or tags run out, so a caller has to look at ok, a and j together
  // to tell a full match from a partial one.
  match_state w;
  const size_t m = p.size();
  const size_t k = o.size();
  const bool absolute = m > 0 && p[0].kind == MK::Mslash;
  while (w.ok && w.a < m && w.j < k) {
    const mstep& st = p[w.a];
    switch (st.kind) {
      case MK::Mempty:
        w.ok = false;
        continue;
      case MK::Mslash:
        // The root step reads no tag: the first tag is compared with the next step.
        if (w.j == 0) {
          ++w.a;
          w.mode = mmode::anchored;
        } else {
          w.ok = false;
        }
        continue;
      case MK::Mdot:
      // No tag can be compared with a step that is relative to the selection, so the walk stops
      // here and leaves the verdict to the caller: checked_walk raises, while Comp2_walk just
      // stores the state.
      case MK::Mdotdesc:
        w.relative = true;
        return w;
      case MK::Mchild:
      case MK::Mdesc:
      case MK::Mleaf:
        break;
    }
    // Each tag that gets here is used up by the increment at the end of the loop, whether it
    // matched or not. The root step above jumps past that increment with continue.
    if (st.name == o[w.j]) {
      if (st.kind == MK::Mchild) {
        ++w.a;
        // After a child step the very next tag has to match the next step. A descendant step sets
        // floating instead, which lets unrelated tags lie between.
        w.mode = mmode::strict;
      } else if (st.kind == MK::Mdesc) {
        ++w.a;
        w.mode = mmode::floating;
        // Moving the restart point past the descendant step fixes the part matched so far: later
        // mismatches go back to here and not to the start of the path.
        w.b = w.a;
      } else if (current && w.j + 1 == k) {
        ++w.a;
      } else {
        // The leaf was reached above the current node: look for it again below.
        w.a = w.b;
        // For a//b and the tags a, b, b, the middle tag equals the leaf but is not the node just
        // entered. The state returns to a = 1, and the third tag then completes the path.
        w.mode = mmode::floating;
      }
    } else if (absolute && w.b == 0) {
      // Until a descendant step has matched, a path from the root has no freedom: /a/b under the
      // outermost tag x can't match any more, however the tags go on.
      w.ok = false;
    } else if (w.mode == mmode::strict) {
      // A broken child chain gives up the steps matched since the last descendant step. In
      // floating mode a mismatch changes nothing, and the tag is just passed over.
      w.a = w.b;
      w.mode = mmode::floating;
    }
    ++w.j;
  }
  return w;
}

match_state checked_walk(const steps_t& p, const opentags& o) {
  // A step relative to the selection has to be replaced (mpath_replace_relative_with) before a
  // path is tested here; if the walk reaches one, Fehler is raised.
  match_state w = match_walk(p, o, true);
  if (w.relative) throw Fehler("error in test_mpath_opentags");
  return w;
}

// --------------------------------------------- top-level component walk

// The walk of is_comp2_dtd_mpath. A rule may lead back to itself through
// tuples, alternates and S1 levels; entering it again in the same state of
// the path match as on the way down can find nothing new, so such a visit
// answers false and the walk ends on every dtd.
class Comp2_walk {
 public:
  // Apart from the collected state, the walk keeps references, so the stack, path, dtd and scheme
  // must outlive it. The top scheme serves the trace text printed before the failure on a mixed
  // scheme.
  Comp2_walk(opentags& o, const mpath& p, const dtd& d, const scheme& top)
      : o_(o), p_(p), d_(d), top_(top) {}

  bool run(const scheme& s) {
    Level lv(depth_, "is_comp2_dtd_mpath");
    switch (s.kind()) {
      case SK::Empty_s:
        return false;
      case SK::Mixe_s:
        return true;
      case SK::Mix_s:
        Trace::out_text() << "mpath:" << string_from_mpath(p_) << "\n"
                  << "scheme:" << string_of_scheme(top_) << std::endl;
        throw Fehler(" Fkt: is_comp2_dtd_mpath");
      case SK::Coll_s:
        // An S1 level is part of the top level; below any other collection symbol the search ends
        // with false. Comp4_walk covers what lies inside those collections.
        return s.coll_sym() == S1 && run(s.coll_elem());
      case SK::Inj:
        return enter(s.inj_name());
      case SK::Tuple_s:
      case SK::Alternate_s:
        for (const scheme& c : s.schemes())
          if (run(c)) return true;
        return false;
    }
    return false;
  }

 private:
  struct visit {
    std::string name;
    match_state state;
    bool operator==(const visit&) const = default;
  };

  bool enter(const std::string& n) {
    // The tag has to be on the stack before the test, because the path test compares the leaf with
    // the innermost open tag. It is popped again on every way out of this method.
    Open_tag tag(o_, n);
    if (n == leaf() && test_mpath_opentags(p_, o_)) return true;
    // The state is taken with current = false, since n will lie above whatever is entered next, so
    // its own match with the leaf must not count as completing the path.
    visit v{n, match_walk(steps_of(p_), o_, false)};
    // What is left of the match, whatever the depth: whether every tag was read.
    v.state.j = v.state.j == o_.size() ? 0 : 1;
    if (member(entered_, v)) return false;
    Visit<visit> keep(entered_, std::move(v));
    return run(type_n(n, d_));
  }

  const std::string& leaf() {
    // The leaf is read when the first name is met and then kept. A path without a valid leaf
    // therefore raises Fehler there, and a scheme without names gives its answer before the path
    // is checked.
    if (!leaf_) leaf_ = get_leaf_from_mpath(p_);
    return *leaf_;
  }

  opentags& o_;
  const mpath& p_;
  const dtd& d_;
  const scheme& top_;
  std::optional<std::string> leaf_;
  std::vector<visit> entered_;
  int depth_ = 0;
};

// ---------------------------------------- inside a true collection walk

class Comp4_walk {
 public:
  // The names passed in count as already entered, so the walk does not go through their rules
  // again. The list is a copy owned by this walk.
  Comp4_walk(opentags& o, const mpath& p, const dtd& d, std::vector<std::string> entered)
      : o_(o), p_(p), d_(d), entered_(std::move(entered)) {}

  bool run(const scheme& s) {
    Level lv(depth_, "is_comp4_dtd_mpath");
    switch (s.kind()) {
      case SK::Empty_s:
        return false;
      case SK::Mixe_s:
      case SK::Mix_s:
        throw Fehler("rec_is_comp4_dtd_mpath");
      case SK::Coll_s:
        // S1 does not count as a collection here, so the search goes on for a true one beneath it.
        if (s.coll_sym() == S1) return run(s.coll_elem());
        // In a true collection the path may end at the top level of the elements, which the other
        // walk decides with the same open tags, or inside a collection nested deeper. The order
        // matters for a collection of Mixe_s: the first test answers true, whereas run on that
        // element scheme would raise Fehler.
        return is_comp2_dtd_mpath(o_, p_, d_, s.coll_elem()) || run(s.coll_elem());
      case SK::Inj: {
        const std::string& n = s.inj_name();
        // A leaf name met here has no true collection around it within this walk, so it doesn't
        // count and is not searched further. A name already on the branch is cut off to end
        // recursion; unlike in Comp2_walk, the name alone decides, not the state of the match.
        if (n == leaf() || member(entered_, n)) return false;
        Open_tag tag(o_, n);
        Visit<std::string> keep(entered_, n);
        return run(type_n(n, d_));
      }
      case SK::Tuple_s:
      case SK::Alternate_s:
        for (const scheme& c : s.schemes())
          if (run(c)) return true;
        return false;
    }
    return false;
  }

 private:
  const std::string& leaf() {
    if (!leaf_) leaf_ = get_leaf_from_mpath(p_);
    return *leaf_;
  }

  opentags& o_;
  const mpath& p_;
  const dtd& d_;
  std::vector<std::string> entered_;
  std::optional<std::string> leaf_;
  int depth_ = 0;
};

// ----------------------------------------------------- walks over data

bool exists_in_tabment(const mpath& p, opentags& o, const Tabment& t, int& depth) {
  Level lv(depth, "mpath_exists_in_tabment");
  switch (t.kind()) {
    case TK::Empty_t:
    case TK::El_tab:
      return false;
    case TK::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (exists_in_tabment(p, o, c, depth)) return true;
      return false;
    case TK::Coll_t:
      // Only an optional level holding its one element is part of the top level.
      return t.coll_sym() == S1 && t.coll_contents().kind() == tabc_kind::One_c &&
             exists_in_tabment(p, o, t.coll_contents().one(), depth);
    case TK::Alternate_t:
      return exists_in_tabment(p, o, t.alt_tbt(), depth);
    // The node itself is tested first, then its content with the tag still open, so a match may
    // lie at any depth of tags as long as no true collection comes between.
    case TK::Tag0: {
      Open_tag tag(o, t.tag_name());
      return test_mpath_opentags(p, o) || exists_in_tabment(p, o, t.tag_tbt(), depth);
    }
  }
  return false;
}

bool first_comp(opentags& o, const mpath& p, const Tabment& t, int& depth) {
  Level lv(depth, "is_first_comp_in_list_mpath");
  switch (t.kind()) {
    case TK::Empty_t:
    case TK::El_tab:
      return false;
    case TK::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (first_comp(o, p, c, depth)) return true;
      return false;
    // All elements of a collection are looked at, whatever its symbol; exists_in_tabment enters S1
    // alone.
    case TK::Coll_t:
      return tabc_exists([&](const Tabment& x) { return first_comp(o, p, x, depth); },
                         t.coll_contents());
    case TK::Alternate_t:
      return first_comp(o, p, t.alt_tbt(), depth);
    // The search ends at the first tag met on each branch: its content is not entered, so a path
    // that ends further down gives false.
    case TK::Tag0: {
      Open_tag tag(o, t.tag_name());
      return test_mpath_opentags(p, o);
    }
  }
  return false;
}

// ------------------------------------------------ following paths in a dtd

// The rules of a dtd by name (the last rule of a name wins) with their
// recursion flags, for can_follow_all.
class Follow_rules {
 public:
  explicit Follow_rules(const dtd& d) {
    // The table of schemes has to be complete before the second loop, because following a rule
    // looks up names defined anywhere in the dtd. It stores addresses into d, so d must outlive
    // this object.
    for (const auto& [n, s] : d) scheme_[n] = &s;
    for (const auto& [n, s] : d) {
      std::unordered_set<std::string> seen;
      int depth = 0;
      // Each rule starts with its own set of followed names, as the question "back to n" differs
      // per rule. A mixed scheme or a name without a rule can raise here, before a single path has
      // been tried.
      recursive_[n] = reaches(n, s, seen, depth);
    }
  }

  // Not_found for a name that is no rule.
  const scheme& scheme_of(const std::string& n) const { return *at(scheme_, n); }
  bool recursive(const std::string& n) const { return at(recursive_, n); }

 private:
  template <class V>
  static const V& at(const std::unordered_map<std::string, V>& m, const std::string& n) {
    const auto it = m.find(n);
    if (it == m.end()) throw Not_found();
    return it->second;
  }

  // The rule `self` is reached from s. Each name is followed once: a name
  // already followed found no way back to `self`.
  bool reaches(const std::string& self, const scheme& s, std::unordered_set<std::string>& seen,
               int& depth) const {
    Level lv(depth, "can_follow_all");
    switch (s.kind()) {
      case SK::Empty_s:
        return false;
      case SK::Mixe_s:
      case SK::Mix_s:
        throw Fehler("is recursive 5");
      case SK::Coll_s:
        return reaches(self, s.coll_elem(), seen, depth);
      case SK::Tuple_s:
      case SK::Alternate_s:
        for (const scheme& c : s.schemes())
          if (reaches(self, c, seen, depth)) return true;
        return false;
      case SK::Inj: {
        const std::string& n = s.inj_name();
        // The comparison with self comes before the check of followed names, so the way back is
        // found even though self is never put into the set.
        if (n == self) return true;
        if (seen.count(n) != 0 || is_value_name(n)) return false;
        seen.insert(n);
        return reaches(self, scheme_of(n), seen, depth);
      }
    }
    return false;
  }

  std::unordered_map<std::string, const scheme*> scheme_;
  std::unordered_map<std::string, bool> recursive_;
};

class Follow_walk {
 public:
  // The walk begins with the tags already open in o and restores them on return. The rules are
  // shared by the walks for all paths, while the list of visits belongs to this one.
  Follow_walk(opentags& o, const mpath& p, const Follow_rules& rules)
      : o_(o), p_(p), rules_(rules) {}

  // A recursive rule is entered again on one branch only with a count of
  // missing steps not seen for it there, so the walk ends on every dtd.
  bool run(const scheme& s) {
    Level lv(depth_, "can_follow_all");
    switch (s.kind()) {
      case SK::Empty_s:
        return false;
      case SK::Mixe_s:
      case SK::Mix_s:
        throw Fehler("rec_can_follow_single");
      case SK::Coll_s:
        return run(s.coll_elem());
      case SK::Tuple_s:
      case SK::Alternate_s:
        for (const scheme& c : s.schemes())
          if (run(c)) return true;
        return false;
      case SK::Inj:
        return enter(s.inj_name());
    }
    return false;
  }

 private:
  bool enter(const std::string& n) {
    if (is_value_name(n)) return false;
    Open_tag tag(o_, n);
    // The result counts the steps still missing: 0 means the path can be followed to here, and -1
    // means the open tags contradict it. A negative result doesn't end the branch; the content of
    // the rule is still walked.
    const int64_t r = test_mpath_opentags_extended(p_, o_);
    if (r == 0) return true;
    if (!rules_.recursive(n)) return run(rules_.scheme_of(n));
    // Name and count form the key together. A recursive rule may be entered again when the path
    // has advanced, say from 2 missing steps to 1, but not with the same count. Names and counts
    // are finite, so each branch ends.
    std::pair<std::string, int64_t> v{n, r};
    if (member(visited_, v)) return false;
    Visit<std::pair<std::string, int64_t>> keep(visited_, std::move(v));
    return run(rules_.scheme_of(n));
  }

  opentags& o_;
  const mpath& p_;
  const Follow_rules& rules_;
  std::vector<std::pair<std::string, int64_t>> visited_;
  int depth_ = 0;
};

// ------------------------------------------------------------ rule tables

// The rule `self` leads back to itself through the rules in `rules`; names
// without a rule and mixed schemes are dead ends.
// (Follow_rules::reaches differs on purpose: there a mixed scheme is a
// Fehler and a name without a rule Not_found.)
bool leads_back(const std::string& self, const scheme& s, const name_table<scheme>& rules,
                std::unordered_set<std::string>& seen, int& depth) {
  Level lv(depth, "get_hashtbls_name_scheme");
  switch (s.kind()) {
    case SK::Empty_s:
    case SK::Mixe_s:
    case SK::Mix_s:
      return false;
    case SK::Coll_s:
      return leads_back(self, s.coll_elem(), rules, seen, depth);
    case SK::Tuple_s:
    case SK::Alternate_s:
      for (const scheme& c : s.schemes())
        if (leads_back(self, c, rules, seen, depth)) return true;
      return false;
    case SK::Inj: {
      const std::string& n = s.inj_name();
      if (n == self) return true;
      // A name followed once without success need not be followed again, also from a sibling,
      // which keeps the work per rule bounded by the size of the dtd.
      if (seen.count(n) != 0 || is_value_name(n)) return false;
      seen.insert(n);
      const scheme* next = rules.find_opt(n);
      return next != nullptr && leads_back(self, *next, rules, seen, depth);
    }
  }
  return false;
}

bool only_base_types(const scheme& s, int& depth) {
  Level lv(depth, "type_contains_only_base_types");
  switch (s.kind()) {
    case SK::Empty_s:
    // Empty and Mixe_s count as base types. Mix_s is printed and raises, but only if it is
    // reached: in a tuple a non-base name further left already answers false.
    case SK::Mixe_s:
      return true;
    case SK::Mix_s:
      Trace::out_text() << string_of_scheme(s) << std::endl;
      throw Fehler("type_contains_only_base_types1");
    case SK::Coll_s:
      return only_base_types(s.coll_elem(), depth);
    case SK::Inj:
      return is_value_name(s.inj_name());
    case SK::Tuple_s:
    case SK::Alternate_s:
      // The first component that fails decides; a tuple or alternate without components gives
      // true.
      for (const scheme& c : s.schemes())
        if (!only_base_types(c, depth)) return false;
      return true;
  }
  return false;
}

// The non-base names of s from left to right.
void subtypes_into(const scheme& s, std::vector<std::string>& out, int& depth) {
  // Names are gathered as they stand in the scheme: a name used twice appears twice, and the rules
  // behind the names are not followed.
  Level lv(depth, "get_all_subtypes_from_scheme");
  switch (s.kind()) {
    case SK::Empty_s:
      return;
    case SK::Mixe_s:
    case SK::Mix_s:
      throw Fehler("get_all_subtypes_from_scheme");
    case SK::Coll_s:
      subtypes_into(s.coll_elem(), out, depth);
      return;
    case SK::Inj:
      if (!is_value_name(s.inj_name())) out.push_back(s.inj_name());
      return;
    case SK::Tuple_s:
    case SK::Alternate_s:
      for (const scheme& c : s.schemes()) subtypes_into(c, out, depth);
      return;
  }
}

// `found` in reverse order, followed by acc.
std::vector<std::string> reversed_onto(const std::vector<std::string>& found,
                                       std::vector<std::string> acc) {
  // With found = a, b and acc = x the result is b, a, x. This is the order that results from
  // putting each found name in front of the list in turn.
  std::vector<std::string> out(found.rbegin(), found.rend());
  out.insert(out.end(), std::make_move_iterator(acc.begin()), std::make_move_iterator(acc.end()));
  return out;
}

// ---------------------------------------------------------- content test

bool contains_elements(const Tabment& t, int& depth) {
  Level lv(depth, "contain_elements");
  switch (t.kind()) {
    case TK::Empty_t:
      return false;
    case TK::El_tab:
    // A tag counts as an element even when its content is empty, whereas an empty collection or
    // tuple does not.
    case TK::Tag0:
      return true;
    case TK::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (contains_elements(c, depth)) return true;
      return false;
    case TK::Coll_t:
      return tabc_exists([&](const Tabment& x) { return contains_elements(x, depth); },
                         t.coll_contents());
    case TK::Alternate_t:
      return contains_elements(t.alt_tbt(), depth);
  }
  return false;
}

}  // namespace

// ================================================================ text form

mpath mpath_from_string(const std::string& s) {
  // The text /a//b/c becomes the root step, a descendant step a, a child step b and the leaf c.
  // The separator after a name decides that name's kind, so the last name, which has none, is the
  // leaf.
  const size_t n = s.size();
  if (n == 0) throw Invalid_argument("path with length zero");
  // Refusing a final slash is what keeps the loop below in range: s[i + 1] exists at every slash
  // found, and the start of the next name is at most n - 1, so the leaf has at least one
  // character.
  if (s[n - 1] == '/') throw Invalid_argument("path ends with slash");
  steps_t out;
  size_t start = 0;
  if (s[0] == '/') {
    out.push_back({MK::Mslash, ""});
    start = 1;
  } else if (n > 2 && s[0] == '.' && s[1] == '/') {
    if (s[2] == '/') {
      out.push_back({MK::Mdotdesc, ""});
      start = 3;
    } else {
      out.push_back({MK::Mdot, ""});
      start = 2;
    }
  }
  // The last character is never a separator (it is no "/").
  size_t i = start;
  while (i < n - 1) {
    if (s[i] != '/') {
      ++i;
      continue;
    }
    // The name runs from start up to the slash; a double slash is skipped as a whole, so start
    // then stands on the first character after both.
    std::string name = s.substr(start, i - start);
    if (s[i + 1] == '/') {
      out.push_back({MK::Mdesc, std::move(name)});
      i += 2;
    } else {
      out.push_back({MK::Mchild, std::move(name)});
      i += 1;
    }
    start = i;
  }
  out.push_back({MK::Mleaf, s.substr(start)});
  return new_path(std::move(out));
}

std::string get_leaf_from_mpath(const mpath& p) {
  // Null and empty paths raise, as does a path that ends in another kind of step. Callers rely on
  // this check instead of testing the path themselves.
  if (!p || p->empty()) throw Fehler("ungueltiger mpath. Struktur leer");
  const mstep& last = p->back();
  if (last.kind != MK::Mleaf) throw Fehler("ungueltiger mpath. Struktur unvollstaendig");
  return last.name;
}

bool mpath_is_tabment(const mpath& p) { return get_leaf_from_mpath(p) == "TABMENT"; }

bool mpath_is_relative_to_sel(const mpath& p) {
  if (!p || p->empty()) Raise::index_out_of_bounds();
  const MK k = p->front().kind;
  return k == MK::Mdot || k == MK::Mdotdesc;
}

bool is_simple_mpath(const mpath& p) { return p && p->size() == 1 && p->front().kind == MK::Mdesc; }

// ============================================================= leaf markers

void add_char_to_mpath_leaf(const mpath& p, const std::string& c) {
  // This changes the path in place, so everyone sharing p sees the new leaf name. The add_
  // functions below copy first for that reason.
  marker_leaf(p, "add_quest_to_mpath: mpath empty").name += c;
}

mpath add_quest_to_mpath(const mpath& p) {
  mpath q = copy_path(p);
  add_char_to_mpath_leaf(q, "?");
  return q;
}

mpath add_star_to_mpath(const mpath& p) {
  mpath q = copy_path(p);
  add_char_to_mpath_leaf(q, "*");
  return q;
}

bool has_char_mpath(const mpath& p, char c) {
  const std::string& name = marker_leaf(p, "has_quest_mpath: mpath empty").name;
  // The last character is read next, which an empty leaf name doesn't have.
  if (name.empty()) Raise::index_out_of_bounds();
  return name.back() == c;
}

bool has_quest_mpath(const mpath& p) { return has_char_mpath(p, '?'); }
bool has_star_mpath(const mpath& p) { return has_char_mpath(p, '*'); }

mpath new_mpath_from_mpath_without_star(const mpath& p) { return without_marker(p, '*'); }
mpath new_mpath_from_mpath_without_quest(const mpath& p) { return without_marker(p, '?'); }

// ============================================================ derived paths

mpath new_mpath_from_mpath_with_different_leaf(const mpath& p, const std::string& n) {
  // Works on a copy of the steps, and a null p yields an empty path. Kinds stay as they are; the
  // leaf's name is all that is replaced.
  steps_t out = steps_of(p);
  for (mstep& st : out)
    if (st.kind == MK::Mleaf) st.name = n;
  return new_path(std::move(out));
}

mpath new_mpath_from_mpath_without_last(const mpath& p, const std::string& n) {
  // The character is dropped from n, not from the leaf of p: with n = "b?" the new leaf is "b". An
  // empty n has nothing to drop and raises.
  if (n.empty()) Raise::sub();
  return new_mpath_from_mpath_with_different_leaf(p, n.substr(0, n.size() - 1));
}

mpath new_mpath_from_mpath_without_leaf(const mpath& p) {
  const std::string leaf = get_leaf_from_mpath(p);
  std::string t = string_from_mpath(p);
  // The cut is made on the text form, which has to end with the leaf name. From a//b/c remains
  // a//b/, then the separator goes too, and parsing a//b again turns b from a child step into the
  // leaf.
  t.resize(t.size() - leaf.size());
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, "//") == 0)
    t.resize(t.size() - 2);
  else if (!t.empty() && t.back() == '/')
    t.pop_back();
  // Nothing remains when the path was just a leaf or a leaf directly under the root. Then p itself
  // comes back, the same shared object and still with its leaf.
  if (t.empty()) return p;
  return mpath_from_string(t);
}

mpath mpath_replace_relative_with(const mpath& sel, const mpath& p) {
  if (!p || p->empty()) Raise::index_out_of_bounds();
  const MK first = p->front().kind;
  // A path that isn't relative is returned unchanged and unshared steps are not made; sel is not
  // even checked in that case.
  if (first != MK::Mdot && first != MK::Mdotdesc) return p;
  if (!sel || sel->empty()) Raise::index_out_of_bounds();
  const mstep& last = sel->back();
  if (!has_name(last.kind)) throw Fehler("error in mpath_replace_relative_with/get_nth");
  steps_t out(sel->begin(), sel->end() - 1);
  // The leaf of sel becomes an inner step whose kind comes from the relative step. With sel x//y,
  // the path ./z gives x//y/z and .//z gives x//y//z.
  out.push_back({first == MK::Mdot ? MK::Mchild : MK::Mdesc, last.name});
  out.insert(out.end(), p->begin() + 1, p->end());
  return new_path(std::move(out));
}

bool mpath_equal_without_leaf(const mpath& a, const mpath& b) {
  const steps_t& x = steps_of(a);
  const steps_t& y = steps_of(b);
  if (x.size() != y.size()) return false;
  // The last step is left out entirely, its kind as well as its name. Two paths without steps,
  // null included, are equal.
  for (size_t i = 0; i + 1 < x.size(); ++i)
    if (x[i].kind != y[i].kind || x[i].name != y[i].name) return false;
  return true;
}

std::vector<mpath> deepest_names_mpath(const std::vector<mpath>& paths, const dtd& d) {
  if (paths.size() <= 1) return paths;
  // Groups treated later go in front, so the result is gathered back to front.
  std::vector<mpath> reversed;
  std::vector<mpath> rest = paths;
  while (rest.size() > 1) {
    const mpath h = rest.front();
    std::vector<mpath> group;
    std::vector<mpath> others;
    // The group contains h itself, so the remainder shrinks in every round and the loop ends. Both
    // parts keep the order of the input.
    for (const mpath& x : rest) (mpath_equal_without_leaf(h, x) ? group : others).push_back(x);
    if (group.size() == 1) {
      reversed.push_back(h);
    } else {
      std::vector<std::string> leaves;
      for (const mpath& x : group) leaves.push_back(get_leaf_from_mpath(x));
      const std::vector<std::string> deepest = deepest_names(leaves, d);
      // For the input a/x, b/y, a/z, and if both leaves x and z are kept, the first group is
      // stored as a/z, a/x and then b/y follows. Read backwards this gives b/y, a/x, a/z: later
      // groups first, with the order inside a group preserved.
      for (auto it = deepest.rbegin(); it != deepest.rend(); ++it)
        reversed.push_back(new_mpath_from_mpath_with_different_leaf(h, *it));
    }
    rest = std::move(others);
  }
  if (rest.size() == 1) reversed.push_back(rest.front());
  return {reversed.rbegin(), reversed.rend()};
}

// ================================================= matching against open tags

bool test_mpath_opentags(const mpath& p, const opentags& o) {
  if (o.empty()) return false;
  // The cheap comparison of the leaf with the innermost tag comes first and settles most of what a
  // one-step path needs: it then matches at any depth. A relative path therefore raises only when
  // its leaf name agrees.
  if (get_leaf_from_mpath(p) != o.back()) return false;
  const steps_t& st = steps_of(p);
  if (st.size() == 1) return true;
  const match_state w = checked_walk(st, o);
  // All steps and all tags have to be used up. For /a/b and the tags a, b the walk ends with a = 3
  // and j = 2; with x, a, b it already fails at x.
  return w.ok && w.a == st.size() && w.j == o.size();
}

int64_t test_mpath_opentags_extended(const mpath& p, const opentags& o) {
  // One trailing marker is taken off a copy, "?" being tried before "*", so that the plain name is
  // compared with the tags. The caller's path keeps its marker.
  const mpath q = has_quest_mpath(p)  ? new_mpath_from_mpath_without_quest(p)
                  : has_star_mpath(p) ? new_mpath_from_mpath_without_star(p)
                                      : p;
  // Fixed answers come before the walk: 1 without open tags, whatever the length of the path, and
  // 0 for a one-step path under any open tag.
  if (o.empty()) return 1;
  const steps_t& st = steps_of(q);
  if (st.size() == 1) return 0;
  const match_state w = checked_walk(st, o);
  if (!w.ok) return -1;
  // Steps not yet matched: /a/b has three steps, and the single open tag a matches up to a = 2,
  // which leaves 1.
  return static_cast<int64_t>(st.size() - w.a);
}

bool opentags_in_list_of_mpaths(const opentags& o, const std::vector<mpath>& paths) {
  for (const mpath& p : paths)
    if (test_mpath_opentags(p, o)) return true;
  return false;
}

bool can_follow_all(opentags& o, const std::vector<mpath>& paths, const dtd& d, const scheme& s) {
  // The rules are prepared once for all paths. This happens even for an empty list of paths, which
  // otherwise gives true, so a dtd that can't be prepared raises in that case too.
  const Follow_rules rules(d);
  for (const mpath& p : paths) {
    Follow_walk walk(o, p, rules);
    if (!walk.run(s)) return false;
  }
  return true;
}

// ============================================= path tests on schemes and data

bool is_comp2_dtd_mpath(opentags& o, const mpath& p, const dtd& d, const scheme& s) {
  Comp2_walk walk(o, p, d, s);
  return walk.run(s);
}

bool is_comp2_dtd_list_of_mpath(opentags& o, const std::vector<mpath>& paths, const dtd& d,
                                const scheme& s) {
  for (const mpath& p : paths)
    if (is_comp2_dtd_mpath(o, p, d, s)) return true;
  return false;
}

std::function<bool(const scheme&)> is_comp4_dtd_mpath(opentags& o, const mpath& p, const dtd& d) {
  // The names open at this moment are fixed as already entered for all later calls of the returned
  // function.
  std::vector<std::string> entered(o.rbegin(), o.rend());
  // The stack is captured by reference, so it must outlive the returned function, and its content
  // at the time of the call is what counts. Path and dtd are held by value. Each call gives its
  // walk a new copy of the entered names, so calls don't influence each other.
  return [&o, p, d, entered = std::move(entered)](const scheme& s) {
    Comp4_walk walk(o, p, d, entered);
    return walk.run(s);
  };
}

bool mpath_exists_in_tabment(const mpath& p, opentags& o, const Tabment& t) {
  int depth = 0;
  return exists_in_tabment(p, o, t, depth);
}

bool is_first_comp_in_list_mpath(opentags& o, const std::vector<Tabment>& ts, const mpath& p) {
  for (const Tabment& t : ts) {
    int depth = 0;
    if (first_comp(o, p, t, depth)) return true;
  }
  return false;
}

bool is_first_comp_in_list_mpaths(opentags& o, const std::vector<Tabment>& ts,
                                  const std::vector<mpath>& paths) {
  for (const mpath& p : paths)
    if (is_first_comp_in_list_mpath(o, ts, p)) return true;
  return false;
}

// ================================================================ rule tables

std::pair<name_table<scheme>, name_table<bool>> get_hashtbls_name_scheme(const dtd& d) {
  name_table<scheme> rules;
  name_table<bool> recursive;
  // All rules go in before the first test, since a rule may refer to one that comes later in the
  // dtd.
  for (const auto& [n, s] : d) rules.add(n, s);
  for (const auto& r : d) {
    const std::string& n = r.first;
    std::unordered_set<std::string> seen;
    int depth = 0;
    // Names are entered in the second table just when they are recursive; a missing entry means
    // "not recursive", and no false is stored.
    if (leads_back(n, rules.find(n), rules, seen, depth)) recursive.add(n, true);
  }
  return {std::move(rules), std::move(recursive)};
}

bool type_contains_only_base_types(const scheme& s) {
  int depth = 0;
  return only_base_types(s, depth);
}

std::vector<std::string> gbtfd(std::vector<std::string> acc, const dtd& d) {
  // For the rules A, B, C of which A and C use base types alone, and acc = x, the result is C, A,
  // x.
  std::vector<std::string> found;
  for (const auto& [n, s] : d)
    if (type_contains_only_base_types(s)) found.push_back(n);
  return reversed_onto(found, std::move(acc));
}

std::vector<std::string> get_base_types_from_dtd(const dtd& d) { return gbtfd({}, d); }

std::vector<std::string> get_all_subtypes_from_scheme(std::vector<std::string> acc,
                                                      const scheme& s) {
  std::vector<std::string> found;
  int depth = 0;
  subtypes_into(s, found, depth);
  return reversed_onto(found, std::move(acc));
}

std::vector<std::string> get_unknown_types_from_dtd(const dtd& d) {
  std::unordered_set<std::string> defined;
  std::vector<std::string> used;
  for (const auto& [n, s] : d) {
    // Definitions and uses are gathered over the whole dtd before they are compared, because a
    // name may be used ahead of its rule. The result follows the order of use and keeps
    // repetitions.
    defined.insert(n);
    int depth = 0;
    subtypes_into(s, used, depth);
  }
  std::vector<std::string> out;
  for (const std::string& n : used)
    if (defined.count(n) == 0) out.push_back(n);
  return out;
}

// ================================================= content test, signs

bool contain_elements(const Tabment& t) {
  int depth = 0;
  return contains_elements(t, depth);
}

bool is_coll_sym_negative(collsym c) { return c == Set_minus || c == Bag_minus || c == List_minus; }

collsym coll_sym_without_minus(collsym c) {
  switch (c) {
    case Set_minus:
      return Set;
    case Bag_minus:
      return Bag;
    case List_minus:
      return List;
    // Symbols without a minus form here, S1 among them, come back as they are, so the comparisons
    // below work for every symbol.
    default:
      return c;
  }
}

bool eq_coll_sym_ignore_minus(collsym a, collsym b) {
  return coll_sym_without_minus(a) == coll_sym_without_minus(b);
}

bool same_coll_sym_diff_sign(collsym a, collsym b) {
  // True for a pair such as Set and Set_minus. The first condition excludes equal symbols, which
  // agree in sign as well.
  return a != b && eq_coll_sym_ignore_minus(a, b);
}

}  // namespace Scheme_util
