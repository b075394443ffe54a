// Normal form of schemes, collection tests, inner component tests, rule
// expansion over a dtd, star names and narrow schemes.
#include "core/scheme/scheme_norm.hpp"

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_comp_detail.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"
#include "core/util/run_limits.hpp"

namespace Scheme_util {
using namespace Types_util;

using namespace Types;
using sc_detail::Depth_guard;
using sc_detail::fail;
using K = scheme_kind;
using TK = tbt_kind;

namespace {

using schemes = std::vector<scheme>;
using names = std::vector<std::string>;

// Looks at the nodes alone. Where it answers false for two schemes of equal content, the callers
// here merely rebuild a scheme they could have kept.
bool same_node(const scheme& a, const scheme& b) { return a.node() == b.node(); }

// ---- normal form

// Drops empty components and opens nested tuples in place, so that their
// members are treated by the same rules.
void elim_empty_into(const scheme& c, schemes& out) {
  Depth_guard g;
  switch (c.kind()) {
    case K::Empty_s: return;
    case K::Tuple_s:
      for (const auto& m : c.schemes()) elim_empty_into(m, out);
      return;
    default: out.push_back(c);
  }
}

// Opens nested alternates in place; empty alternatives stay.
void elim_alter_into(const scheme& c, schemes& out) {
  Depth_guard g;
  if (c.kind() != K::Alternate_s) {
    out.push_back(c);
    return;
  }
  for (const auto& m : c.schemes()) elim_alter_into(m, out);
}

// A normal tuple has at least two components: none left gives Empty_s, and a single one stands for
// itself.
scheme list_to_tuple(schemes l) {
  if (l.empty()) return Empty_s;
  if (l.size() == 1) return l.front();
  return Tuple_s(std::move(l));
}

scheme list_to_alternate(schemes l) {
  if (l.empty()) return Empty_s;
  if (l.size() == 1) return l.front();
  return Alternate_s(std::move(l));
}

// The rebuilt list equals the old one node for node: the input can be kept.
bool unchanged(const schemes& old_l, const schemes& new_l) {
  // Lists of fewer than two members never count as unchanged, because list_to_tuple and
  // list_to_alternate still have to collapse them.
  if (old_l.size() != new_l.size() || old_l.size() < 2) return false;
  for (size_t i = 0; i < old_l.size(); ++i)
    if (!same_node(old_l[i], new_l[i])) return false;
  return true;
}

// Declared ahead because normal_members and norm_s call each other.
scheme norm_s(const scheme& s);

// The members of a tuple (or alternate) normalised, each opened in place
// by into. Nothing where every member is normal as it stands and none is
// opened or dropped, so that the caller keeps the scheme it has: the list
// is then not built at all.
template <class Into>
std::optional<schemes> normal_members(const schemes& old_l, K opened, Into into) {
  // The scan stops at the first member that changes, or that may have to be opened or dropped. i
  // is its position and n its normal form, which is thus computed once. For the tuple (A, Empty_s,
  // B) it stops at i = 1; A is then taken over, the empty member dropped and B normalised, which
  // leaves A, B.
  size_t i = 0;
  scheme n;
  if (old_l.size() >= 2)
    for (; i < old_l.size(); ++i) {
      const scheme& c = old_l[i];
      // Empty_s stops the scan for alternates too, although elim_alter_into keeps it. The list is
      // then built for nothing, and the unchanged test in norm_s still lets the old scheme be
      // kept.
      if (c.kind() == K::Empty_s || c.kind() == opened) {
        n = norm_s(c);
        break;
      }
      n = norm_s(c);
      if (!same_node(n, c)) break;
    }
  if (old_l.size() >= 2 && i == old_l.size()) return std::nullopt;
  schemes l;
  // With no member or just one, the list is handed back in any case, since the caller must
  // collapse the tuple or alternate.
  if (old_l.size() < 2) {
    for (const auto& c : old_l) into(norm_s(c), l);
    return l;
  }
  // The members before i were found to be normal and neither empty nor of the opened kind, so they
  // go in without a second norm_s.
  for (size_t j = 0; j < i; ++j) into(old_l[j], l);
  // Passed through into after normalising, because a member can become a tuple only then: a
  // one-member alternate around (A, B) turns into (A, B) and has to be opened inside an outer
  // tuple.
  into(n, l);
  for (size_t j = i + 1; j < old_l.size(); ++j) into(norm_s(old_l[j]), l);
  return l;
}

// Works from the inside out and hands back s itself when nothing below it changed. The parents
// rely on this, as same_node tells them whether they must rebuild. For example, ((A, B), Empty_s)
// becomes (A, B), and Set of the one-component tuple (A) becomes Set(A).
scheme norm_s(const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s:
    case K::Mixe_s:
    case K::Mix_s:
    case K::Inj: return s;
    case K::Coll_s: {
      const scheme e = norm_s(s.coll_elem());
      return same_node(e, s.coll_elem()) ? s : Coll_s(s.coll_sym(), e);
    }
    case K::Tuple_s: {
      std::optional<schemes> m = normal_members(s.schemes(), K::Tuple_s, elim_empty_into);
      if (!m) return s;
      schemes& l = *m;
      if (unchanged(s.schemes(), l)) return s;
      return list_to_tuple(std::move(l));
    }
    case K::Alternate_s: {
      std::optional<schemes> m = normal_members(s.schemes(), K::Alternate_s, elim_alter_into);
      if (!m) return s;
      schemes& l = *m;
      if (unchanged(s.schemes(), l)) return s;
      return list_to_alternate(std::move(l));
    }
  }
  return s;
}

// ---- collection tests

bool any_of(const schemes& l, bool (*p)(const scheme&)) {
  for (const auto& c : l)
    if (p(c)) return true;
  return false;
}

// Adds up the collections at every depth, over tuples and alternates alike. Set(Bag(A)) counts 2;
// (Set(A), S1(B)) counts 1, or 2 when count_s1 is true.
int coll_num(const scheme& s, bool count_s1) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Coll_s: {
      const int own = (s.coll_sym() != S1 || count_s1) ? 1 : 0;
      return own + coll_num(s.coll_elem(), count_s1);
    }
    case K::Tuple_s:
    case K::Alternate_s: {
      int n = 0;
      for (const auto& c : s.schemes()) n += coll_num(c, count_s1);
      return n;
    }
    default: return 0;
  }
}

// Elements of collection contents in stored order; a tree walked in order.
// The callback answers true to end the walk early.
template <class F>
bool tree_any(const tab_tree& t, F& f) {
  if (!t) return false;
  // The tests short-circuit, so once f answers true neither the element nor the right subtree
  // after it is visited.
  return tree_any(t->left, f) || f(t->elem) || tree_any(t->right, f);
}

template <class F>
bool contents_any(const tabc& c, F&& f) {
  switch (c.kind()) {
    case tabc_kind::Empty_c: return false;
    case tabc_kind::One_c: return f(c.one());
    case tabc_kind::List_c:
      for (const auto& e : c.list().elems)
        if (f(e)) return true;
      return false;
    case tabc_kind::Tree_c: return tree_any(c.tree().tree, f);
  }
  return false;
}

// ---- rule expansion

// The full expansion of replace2_s (leaves: names of rules made of base
// types) or of repla_s (leaves: names of value-type rules). A name met again
// inside its own expansion stays a name.
struct Expand {
  Expand(const dtd& d, bool repla) : rules(d), repla(repla) {}
  Rule_finder rules;
  bool repla;
  // The names whose rules are being expanded around the present point; run looks here to stop at
  // recursive rules.
  sc_detail::Chain chain;
  int64_t steps = 0;

  // Tells whether a name with rule r stays a name. For repla_s the rule must itself be a single
  // value type. For replace2_s it is enough that each name in it passes is_mixe_base_name, so a
  // tuple of such names is left folded there but opened by repla_s.
  bool leaf_rule(const scheme& r) const {
    if (repla) return type_is_value(r);
    for (const auto& n : names_s(r))
      if (!sc_detail::is_mixe_base_name(n)) return false;
    return true;
  }

  scheme run(const scheme& s) {
    Depth_guard g;
    switch (s.kind()) {
      case K::Empty_s: return s;
      case K::Mixe_s:
      case K::Mix_s:
        if (repla) fail("repla_s");
        return s;
      case K::Inj: {
        const std::string& n = s.inj_name();
        // This is what ends recursive rules: with A: (B, A) and no rule for B, expanding A gives
        // (B, A), whose inner A remains a leaf.
        if (chain.has(n)) return s;
        const scheme r = rules.type_n(n);
        if (r.kind() == K::Empty_s || leaf_rule(r)) return s;
        // Scoped to this case, so that n counts as being expanded just while its rule is walked,
        // and a later sibling n can be expanded in its turn.
        sc_detail::Chain_entry e(chain, n);
        return run(r);
      }
      case K::Coll_s: return Coll_s(s.coll_sym(), run(s.coll_elem()));
      case K::Tuple_s: return Tuple_s(run_list(s.schemes()));
      case K::Alternate_s: return Alternate_s(run_list(s.schemes()));
    }
    return s;
  }

  schemes run_list(const schemes& l) {
    schemes out;
    out.reserve(l.size());
    for (const auto& c : l) {
      if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
      out.push_back(run(c));
    }
    return out;
  }
};

// Rebuilds s with every Inj passed through f; Mixe_s and Mix_s fail with text.
template <class F>
scheme map_inj(const scheme& s, F& f, const char* text) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s: return s;
    case K::Mixe_s:
    case K::Mix_s: fail(text);
    // What f returns goes in as it stands and is not walked again, so replacing A by (A, B) ends
    // after one round.
    case K::Inj: return f(s);
    case K::Coll_s: return Coll_s(s.coll_sym(), map_inj(s.coll_elem(), f, text));
    case K::Tuple_s:
    case K::Alternate_s: {
      schemes l;
      l.reserve(s.schemes().size());
      for (const auto& c : s.schemes()) l.push_back(map_inj(c, f, text));
      return s.kind() == K::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
  }
  return s;
}

bool has_duplicate_rule_names(const dtd& d) {
  std::set<std::string> seen;
  for (const auto& r : d)
    if (!seen.insert(r.first).second) return true;
  return false;
}

// Names reached from the given names through one or more rules, when every
// rule name occurs once: plain reachability over the rule graph.
void reach_unique(const dtd& d, const names& start, std::set<std::string>& out) {
  // The values point into d, which must not change while the search runs.
  std::unordered_map<std::string, const scheme*> rules;
  for (const auto& r : d) rules.emplace(r.first, &r.second);
  names todo;
  auto follow = [&](const std::string& n) {
    const auto it = rules.find(n);
    if (it == rules.end()) return;
    // A name is queued just when it is new in out, so the search ends on recursive rules too. The
    // start names are followed without being entered; one turns up in out only if some rule leads
    // back to it, and deep_names_n passes that on to recursive.
    for (const auto& m : names_s(*it->second))
      if (out.insert(m).second) todo.push_back(m);
  };
  for (const auto& n : start) follow(n);
  while (!todo.empty()) {
    // Copied before the pop, because follow pushes onto the same vector.
    const std::string n = todo.back();
    todo.pop_back();
    follow(n);
  }
}

// The literal walk: each name's expansion removes that name's first rule from
// the dtd used beneath it, so a second rule of the same name answers there.
// The dtd beneath an expansion is the given one less a set of used rules, so
// the walk is kept as that set (one flag per rule) and the walk from a name
// under one set is done once per call. Once no name has two rules left,
// what lies beneath is plain reachability over the rules left, found without
// further recursion. Each step uses up a rule, so the depth is bounded by
// the number of rules.
class Deep_walk {
 public:
  // The positions are stored in dtd order, which lets first_left find the earliest unused rule of
  // a name. d is held by reference and must outlive the walk.
  explicit Deep_walk(const dtd& d) : d_(d) {
    for (size_t i = 0; i < d.size(); ++i) by_name_[d[i].first].push_back(i);
  }

  void run(const names& ns, std::set<std::string>& out) {
    // Each start name begins with the full dtd, while done_ and out are shared between them.
    const std::vector<bool> none(d_.size(), false);
    for (const auto& n : ns) walk(n, none, out);
  }

 private:
  using used_t = std::vector<bool>;

  // The first rule of n not yet used, or npos.
  size_t first_left(const std::string& n, const used_t& used) const {
    const auto it = by_name_.find(n);
    if (it == by_name_.end()) return npos;
    for (const size_t i : it->second)
      if (!used[i]) return i;
    return npos;
  }

  bool has_duplicate_left(const used_t& used) const {
    for (const auto& [name, ixs] : by_name_) {
      int left = 0;
      for (const size_t i : ixs) left += used[i] ? 0 : 1;
      if (left > 1) return true;
    }
    return false;
  }

  // Reachability from ns over the rules left (each name has at most one).
  void reach_left(const names& ns, const used_t& used, std::set<std::string>& out) const {
    names todo(ns.begin(), ns.end());
    // Kept apart from out, because out may already hold names found under another set of used
    // rules, whose own rules were not followed under this one.
    std::set<std::string> expanded;
    while (!todo.empty()) {
      const std::string n = todo.back();
      todo.pop_back();
      if (!expanded.insert(n).second) continue;
      const size_t i = first_left(n, used);
      if (i == npos) continue;
      for (auto& m : names_s(d_[i].second)) {
        // The copy must go into out before m is moved to the work list.
        out.insert(m);
        todo.push_back(std::move(m));
      }
    }
  }

  // With the rules A: B, A: C and B: A, the walk from A uses up the first A rule and finds B. B
  // leads to A again, which is now answered by the second rule and gives C. The result is A, B and
  // C; following just the first rules would miss C.
  void walk(const std::string& n, const used_t& used, std::set<std::string>& out) {
    Depth_guard g;
    const size_t i = first_left(n, used);
    if (i == npos) return;
    std::string key = n;
    key.push_back('\0');
    for (const bool b : used) key.push_back(b ? '1' : '0');
    // The same name under the same used rules yields the same names, and these are already in out.
    // This holds because every start name of a run writes into the same set.
    if (!done_.insert(std::move(key)).second) return;
    const names sub = names_s(d_[i].second);
    used_t beneath = used;
    beneath[i] = true;
    out.insert(sub.begin(), sub.end());
    // Checking after each used rule lets the costly walk over sets of rules end as soon as the
    // rules left are unambiguous.
    if (!has_duplicate_left(beneath)) {
      reach_left(sub, beneath, out);
      return;
    }
    for (const auto& m : sub) walk(m, beneath, out);
  }

  static constexpr size_t npos = static_cast<size_t>(-1);
  const dtd& d_;
  std::unordered_map<std::string, std::vector<size_t>> by_name_;
  // Names walked under a set of used rules in this call: name, NUL, flags.
  std::unordered_set<std::string> done_;
};

// ---- star names

bool is_sup_walk(const std::string& a0, const std::string& b0, const scheme& s) {
  Depth_guard g;
  const std::string a = Util::ohne_quest(a0);
  const std::string b = Util::ohne_quest(b0);
  switch (s.kind()) {
    case K::Empty_s: return false;
    case K::Mixe_s:
    case K::Mix_s: fail("ohne_quest");
    // A leaf satisfies the test only when both names come down to it.
    case K::Inj: return s.inj_name() == a && s.inj_name() == b;
    case K::Coll_s: {
      const scheme& t = s.coll_elem();
      // An S1 level costs no star, so both names go through unchanged.
      if (s.coll_sym() == S1) return is_sup_walk(a, b, t);
      const bool sa = Util::stern(a);
      const bool sb = Util::stern(b);
      // A true collection uses up one star of each name. If only a has a star and is found inside,
      // b may stand anywhere in the element, however deep. If only b has a star and is found
      // inside, the answer is no. Otherwise the search goes on inside with both names as they are.
      if (sa && sb) return is_sup_walk(Util::ohne_stern(a), Util::ohne_stern(b), t);
      if (sa && is_comp_stern0(Util::ohne_stern(a), t))
        return sc_detail::mem_name(b, names_s(t));
      if (sb && is_comp_stern0(Util::ohne_stern(b), t)) return false;
      return is_sup_walk(a, b, t);
    }
    case K::Tuple_s:
      // Once a is reached in this tuple, be it through collections matched by its stars, b need
      // only be among the names of the whole tuple, at any depth and with its star taken off.
      if (is_comp_stern0(a, s))
        return sc_detail::mem_name(Util::ohne_stern(b), names_s(s));
      // When a is not reached in the tuple, each component is searched by itself, just like an
      // alternative.
      [[fallthrough]];
    case K::Alternate_s:
      for (const auto& c : s.schemes())
        if (is_sup_walk(a, b, c)) return true;
      return false;
  }
  return false;
}

// ---- narrow and broad

int collanz_of(const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s:
    case K::Inj: return 0;
    case K::Mixe_s:
    case K::Mix_s: fail("collanz nicht definiert");
    // Counts a true collection as 1 and does not look inside it, in contrast to coll_num:
    // Set((Bag(A), Bag(B))) gives 1 here.
    case K::Coll_s: return s.coll_sym() == S1 ? collanz_of(s.coll_elem()) : 1;
    case K::Tuple_s: {
      int n = 0;
      for (const auto& c : s.schemes()) n += collanz_of(c);
      return n;
    }
    case K::Alternate_s: {
      int n = 0;
      // One alternative applies at a time, so the largest count is taken and not the sum: Set(A) |
      // (Set(B), Set(C)) gives 2, where coll_num gives 3.
      for (const auto& c : s.schemes()) n = std::max(n, collanz_of(c));
      return n;
    }
  }
  return 0;
}

[[noreturn]] void multiply_fail() { fail("multiply_first_s  nicht definiert"); }

}  // namespace

// -------------------------------------------------------------- normal form

scheme normal_s(const scheme& s) { return norm_s(s); }

// Order and names of the rules stay, repeated names included, and a rule whose scheme normalises
// to Empty_s is not dropped.
dtd normal_dtd(const dtd& d) {
  dtd out;
  out.reserve(d.size());
  for (const auto& [n, s] : d) out.emplace_back(n, normal_s(s));
  return out;
}

// -------------------------------------------------------- collection tests

bool is_coll(const scheme& s) { return s.kind() == K::Coll_s; }

bool is_true_coll(const scheme& s) { return s.kind() == K::Coll_s && s.coll_sym() != S1; }

// True for a true collection, or for a tuple made up of nothing but true collections. Nested
// tuples are not opened, so one inside makes the answer false; a tuple with no components gives
// true.
bool is_true_coll_tup(const scheme& s) {
  if (s.kind() == K::Coll_s) return s.coll_sym() != S1;
  if (s.kind() != K::Tuple_s) return false;
  for (const auto& c : s.schemes())
    if (!is_true_coll(c)) return false;
  return true;
}

// Holds for names, Empty_s and tuples of these at any depth. An alternate is not elementary even
// when all its alternatives are.
bool is_elementary(const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s:
    case K::Inj: return true;
    case K::Tuple_s:
      for (const auto& c : s.schemes())
        if (!is_elementary(c)) return false;
      return true;
    default: return false;
  }
}

// Any collection symbol will do here, S1 included.
bool is_el_type(const scheme& x, const scheme& s) {
  return s.kind() == K::Coll_s && equal_s(s.coll_elem(), x);
}

collsym coll_symb(const scheme& s) {
  // Throws Not_Coll rather than going through fail, so callers can catch this case by its type.
  if (s.kind() != K::Coll_s) throw Not_Coll("coll_symb");
  return s.coll_sym();
}

// Takes off one level at most: Set(Bag(A)) gives Bag(A), and S1(A) stays as it is.
scheme red(const scheme& s) { return is_true_coll(s) ? s.coll_elem() : s; }

scheme red2(const scheme& s, const scheme& x) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Coll_s:
      // The search goes from the outside in and stops at the first match on each way. With x = A,
      // Set(Bag(A)) becomes Set(A): the element Bag(A) of the outer collection differs from x,
      // while that of the inner one equals it. The unwrapped element is not searched further.
      if (s.coll_sym() != S1 && equal_s(s.coll_elem(), x)) return s.coll_elem();
      return Coll_s(s.coll_sym(), red2(s.coll_elem(), x));
    case K::Tuple_s:
    case K::Alternate_s: {
      schemes l;
      l.reserve(s.schemes().size());
      for (const auto& c : s.schemes()) l.push_back(red2(c, x));
      return s.kind() == K::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    default: return s;
  }
}

schemes tup2list_s(const scheme& s) {
  if (s.kind() == K::Empty_s) return {};
  if (s.kind() == K::Tuple_s) return s.schemes();
  return {s};
}

// Looks for c as a whole, s itself included. Comparisons are made at collections only, so a c that
// is not a collection is never found.
bool is_inn_coll_s(const scheme& c, const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s:
    case K::Inj: return false;
    case K::Mixe_s:
    case K::Mix_s: fail("is_inn_coll_s");
    case K::Coll_s: return equal_s(s, c) || is_inn_coll_s(c, s.coll_elem());
    case K::Tuple_s:
    case K::Alternate_s:
      for (const auto& m : s.schemes())
        if (is_inn_coll_s(c, m)) return true;
      return false;
  }
  return false;
}

// Looks for a set or bag, minus forms included, through all other collections. Mix_s fails while
// Mixe_s answers false; as the search ends at the first hit, a Mix_s that comes later is not met.
bool contains_m_or_b_s(const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Mix_s: fail("contais_m_b");
    case K::Coll_s:
      switch (s.coll_sym()) {
        case Set:
        case Set_minus:
        case Bag:
        case Bag_minus: return true;
        default: return contains_m_or_b_s(s.coll_elem());
      }
    case K::Tuple_s:
    case K::Alternate_s: return any_of(s.schemes(), contains_m_or_b_s);
    default: return false;
  }
}

// In spite of the name this is a sum over all parts and not a maximum: Set(A) | Bag(B) gives 2.
int max_true_Coll_num(const scheme& s) { return coll_num(s, false); }
int max_Coll_num(const scheme& s) { return coll_num(s, true); }

bool contains_true_coll_t(const Tabment& t) {
  Depth_guard g;
  switch (t.kind()) {
    case TK::Empty_t:
    case TK::El_tab: return false;
    case TK::Tuple_t:
      for (const auto& c : t.tuple())
        if (contains_true_coll_t(c)) return true;
      return false;
    case TK::Alternate_t: return contains_true_coll_t(t.alt_tbt());
    case TK::Tag0: return contains_true_coll_t(t.tag_tbt());
    case TK::Coll_t: {
      // The symbol alone decides, so an empty true collection counts too.
      if (t.coll_sym() != S1) return true;
      const tabc& c = t.coll_contents();
      switch (c.kind()) {
        case tabc_kind::Empty_c: return false;
        case tabc_kind::One_c: return contains_true_coll_t(c.one());
        // An S1 level stored as a list or a tree counts as a true collection, whatever it holds.
        default: return true;
      }
    }
  }
  return false;
}

// -------------------------------------------------- inner component tests

bool is_inn_comp_single(const std::string& n, const Tabment& t) {
  Depth_guard g;
  switch (t.kind()) {
    case TK::Empty_t: return false;
    case TK::El_tab: return type_v(t.el()) == n;
    case TK::Tag0: return t.tag_name() == n || is_inn_comp_single(n, t.tag_tbt());
    case TK::Tuple_t:
      for (const auto& c : t.tuple())
        if (is_inn_comp_single(n, c)) return true;
      return false;
    case TK::Coll_t:
      // The search goes by the stored data and not by a scheme, so a collection without elements
      // contributes no names.
      return contents_any(t.coll_contents(), [&](const Tabment& e) { return is_inn_comp_single(n, e); });
    case TK::Alternate_t: return is_inn_comp_single(n, t.alt_tbt());
  }
  return false;
}

// Every name must occur, each looked up by a walk of its own; an empty list of names gives true.
bool is_inn_comp(const names& ns, const Tabment& t) {
  for (const auto& n : ns)
    if (!is_inn_comp_single(n, t)) return false;
  return true;
}

bool is_comp2(const std::string& n, const Tabment& t) {
  Depth_guard g;
  switch (t.kind()) {
    case TK::Empty_t: return false;
    case TK::El_tab: return type_v(t.el()) == n;
    case TK::Tuple_t:
      for (const auto& c : t.tuple())
        if (is_comp2(n, c)) return true;
      return false;
    case TK::Coll_t: {
      // A true collection hides what is inside it, in contrast to is_inn_comp_single. Through S1
      // the search goes on, with nothing found when it is empty.
      if (t.coll_sym() != S1) return false;
      const tabc& c = t.coll_contents();
      switch (c.kind()) {
        case tabc_kind::Empty_c: return false;
        case tabc_kind::One_c: return is_comp2(n, c.one());
        // An S1 level is expected to hold one element at most, stored as Empty_c or One_c; other
        // contents fail.
        default: fail("is_comp2");
      }
    }
    case TK::Alternate_t: return is_comp2(n, t.alt_tbt());
    case TK::Tag0: return t.tag_name() == n || is_comp2(n, t.tag_tbt());
  }
  return false;
}

bool is_comp2_s(const std::string& n, const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s: return false;
    case K::Mixe_s:
    case K::Mix_s: fail("is_comp2_s");
    case K::Inj: return s.inj_name() == n;
    // The scheme counterpart of is_comp2: S1 is looked through, any other collection ends the way.
    case K::Coll_s: return s.coll_sym() == S1 && is_comp2_s(n, s.coll_elem());
    case K::Tuple_s:
    case K::Alternate_s:
      for (const auto& c : s.schemes())
        if (is_comp2_s(n, c)) return true;
      return false;
  }
  return false;
}

// Tries a as a whole first, then with S1 taken off, and for a tuple component by component, where
// all must pass. A true collection, an alternate or an empty scheme that is_comp does not accept
// ends in fail, not in false.
bool is_s1_comp_s(const scheme& a, const scheme& b) {
  if (is_comp(a, b)) return true;
  Depth_guard g;
  switch (a.kind()) {
    case K::Inj: return false;
    case K::Coll_s:
      // Calls is_comp and not itself, so just one S1 level is taken off on this way.
      if (a.coll_sym() == S1) return is_comp(a.coll_elem(), b);
      break;
    case K::Tuple_s:
      for (const auto& c : a.schemes())
        if (!is_s1_comp_s(c, b)) return false;
      return true;
    default: break;
  }
  fail("is_s1_comp_s nicht definiert");
}

// Looks up a rule backwards, by its scheme: the first rule with an equal scheme gives its name,
// and the empty string means that there is none.
std::string tag_s(const scheme& s, const dtd& d) {
  for (const auto& [n, r] : d)
    if (equal_s(r, s)) return n;
  return "";
}

std::string name_s(const scheme& s, const dtd& d) { return tag_s(s, d); }

Tabment element(const Tabment& t) {
  if (t.kind() != TK::Coll_t) {
    // The scheme of the offending value is written out first, since the failure text does not
    // carry it.
    Trace::out_text() << string_of_scheme(Tab_tree::type_t(t)) << std::endl;
    fail("element-Operation:Tabelle keine Kollektion");
  }
  const tabc& c = t.coll_contents();
  if (c.kind() == tabc_kind::Empty_c) fail("element-Operation:Tabelle leer");
  return tabc_first(c);
}

// --------------------------------------------------- rule expansion of a dtd

namespace {

scheme replace_at(const scheme& s, Rule_finder& rules) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s:
    case K::Mixe_s:
    // Mix schemes vanish here, while Expand keeps them for replace2_s and fails for repla_s.
    case K::Mix_s: return Empty_s;
    case K::Inj: {
      const scheme r = rules.type_n(s.inj_name());
      // One step only: the rule goes in as it stands. With A: (B, C) and B: D, Set(A) becomes
      // Set((B, C)), and B is not replaced.
      return r.kind() == K::Empty_s ? s : r;
    }
    case K::Coll_s: return Coll_s(s.coll_sym(), replace_at(s.coll_elem(), rules));
    case K::Tuple_s:
    case K::Alternate_s: {
      schemes l;
      l.reserve(s.schemes().size());
      for (const auto& c : s.schemes()) l.push_back(replace_at(c, rules));
      return s.kind() == K::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
  }
  return s;
}

}  // namespace

scheme replace_s(const scheme& s, const dtd& d) {
  Rule_finder rules(d);
  return replace_at(s, rules);
}

scheme replace2_s(const scheme& s, const dtd& d) {
  Expand e(d, false);
  // Putting rules in can leave tuples inside tuples: (X, A) with an expanded rule A: (B, C) gives
  // (X, (B, C)), which normal_s turns into (X, B, C).
  return normal_s(e.run(s));
}

scheme repla_s(const scheme& s, const dtd& d) {
  Expand e(d, true);
  // Not normalised, so the nesting that the rules brought in stays visible in the result.
  return e.run(s);
}

scheme replace3_s(const scheme& s, const std::string& n, const scheme& x) {
  auto f = [&](const scheme& i) { return i.inj_name() == n ? x : i; };
  return map_inj(s, f, "replace3_s");
}

scheme replace4_s(const scheme& s, const std::string& n, const dtd& d) {
  const scheme r = type_n(n, d);
  auto f = [&](const scheme& i) {
    // Without a rule for n, or with an empty one, the leaf stays.
    return (i.inj_name() == n && r.kind() != K::Empty_s) ? r : i;
  };
  return map_inj(s, f, "replace4_s");
}

scheme final_scheme(const scheme& s, const dtd& d) {
  // Any recursion in d keeps s unexpanded, even where s does not lead to the recursive rule.
  return recursive_dtd(d) ? s : replace2_s(s, d);
}

// The result is sorted and free of duplicates, as it comes out of a set. A name from ns appears in
// it only if some rule reaches it.
names deep_names_n(const dtd& d, const names& ns) {
  std::set<std::string> found;
  if (has_duplicate_rule_names(d))
    Deep_walk(d).run(ns, found);
  else
    reach_unique(d, ns, found);
  return names(found.begin(), found.end());
}

namespace {

// Calls f with each name of s, as names_s lists them, until f answers true.
template <class F>
bool any_name(const scheme& s, F& f) {
  // Static, so that f can be handed a string reference without building one at each call.
  static const std::string mixe = "MIXE", mix = "MIX";
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s: return false;
    case K::Mixe_s: return f(mixe);
    case K::Mix_s: return f(mix);
    case K::Inj: return f(s.inj_name());
    case K::Coll_s: return any_name(s.coll_elem(), f);
    case K::Tuple_s:
    case K::Alternate_s:
      for (const auto& c : s.schemes())
        if (any_name(c, f)) return true;
      return false;
  }
  return false;
}

bool has_duplicate_names_small(const dtd& d) {
  // Comparing pairs needs no set; callers use it up to 16 rules, which means 120 comparisons at
  // most.
  for (size_t i = 0; i < d.size(); ++i)
    for (size_t j = i + 1; j < d.size(); ++j)
      if (d[i].first == d[j].first) return true;
  return false;
}

// n is reachable from itself when every rule name occurs once: a search over
// the rules that stops as soon as n is met, without listing the names.
bool reaches_itself(const std::string& n, const dtd& d) {
  std::unordered_map<std::string_view, size_t> index;
  // Up to 16 rules a plain scan replaces the hash index, which is then never filled. In both cases
  // d.size() stands for a name without a rule.
  const bool small = d.size() <= 16;
  if (!small)
    for (size_t i = 0; i < d.size(); ++i) index.emplace(d[i].first, i);
  auto rule_of = [&](const std::string& m) -> size_t {
    if (!small) {
      const auto it = index.find(m);
      return it == index.end() ? d.size() : it->second;
    }
    for (size_t i = 0; i < d.size(); ++i)
      if (d[i].first == m) return i;
    return d.size();
  };
  std::vector<bool> queued(d.size(), false);
  std::vector<size_t> todo;
  const size_t start = rule_of(n);
  if (start == d.size()) return false;
  todo.push_back(start);
  queued[start] = true;
  auto step = [&](const std::string& m) {
    // Compared before the queue is consulted. The rule of n is marked as queued from the start, so
    // a way back to it would otherwise pass unnoticed.
    if (m == n) return true;
    const size_t i = rule_of(m);
    if (i != d.size() && !queued[i]) {
      queued[i] = true;
      todo.push_back(i);
    }
    return false;
  };
  while (!todo.empty()) {
    const size_t i = todo.back();
    todo.pop_back();
    if (any_name(d[i].second, step)) return true;
  }
  return false;
}

// Some rule's name reaches itself, when every rule name occurs once: a
// cycle in the graph from each rule to the rules of the names in it, found
// by one depth-first search over all rules (linear in the size of the dtd).
bool has_cycle_unique(const dtd& d) {
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(d.size());
  for (size_t i = 0; i < d.size(); ++i) index.emplace(d[i].first, i);
  // An open rule lies on the path now being searched, a closed one has been searched to the end
  // without meeting a cycle.
  enum : uint8_t { unseen, open, closed };
  std::vector<uint8_t> state(d.size(), unseen);
  struct frame {
    std::vector<size_t> next;  // the rules that the rule's names lead to
    size_t pos = 0;
  };
  std::vector<frame> stack;
  const auto enter = [&](size_t i) {
    state[i] = open;
    frame f;
    auto collect = [&](const std::string& m) {
      const auto it = index.find(m);
      if (it != index.end()) f.next.push_back(it->second);
      // Answers false so that any_name does not stop early and all names of the rule are
      // collected.
      return false;
    };
    any_name(d[i].second, collect);
    stack.push_back(std::move(f));
    stack.back().next.push_back(i);  // the frame's own rule, kept last
  };
  int64_t steps = 0;
  for (size_t root = 0; root < d.size(); ++root) {
    if (state[root] != unseen) continue;
    enter(root);
    while (!stack.empty()) {
      if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
      frame& f = stack.back();
      // Just the frame's own rule is left. With next = [j, i], pos 0 visits j, and at pos 1 the
      // rule i is closed and its frame removed.
      if (f.pos + 1 >= f.next.size()) {
        state[f.next.back()] = closed;
        stack.pop_back();
        continue;
      }
      // Read and advanced before enter is called, because enter pushes onto the stack and may
      // invalidate f.
      const size_t j = f.next[f.pos++];
      // Meeting an open rule closes a cycle; a rule that names itself is caught here too, being
      // open while its names are visited. Closed rules are passed over, which keeps the search
      // linear.
      if (state[j] == open) return true;
      if (state[j] == unseen) enter(j);
    }
  }
  return false;
}

}  // namespace

bool recursive(const std::string& n, const dtd& d) {
  const bool duplicates =
      d.size() <= 16 ? has_duplicate_names_small(d) : has_duplicate_rule_names(d);
  if (!duplicates) return reaches_itself(n, d);
  // With repeated rule names the answer depends on which rules are used up on the way, so the
  // literal walk behind deep_names_n decides.
  return sc_detail::mem_name(n, deep_names_n(d, {n}));
}

bool recursive_dtd(const dtd& d) {
  const bool duplicates =
      d.size() <= 16 ? has_duplicate_names_small(d) : has_duplicate_rule_names(d);
  if (!duplicates) return has_cycle_unique(d);
  int64_t steps = 0;
  for (const auto& r : d) {
    if ((++steps & 0xFF) == 0) Run_limits::safe_point();
    // Repeated names rule out the single graph search, so each rule name is tested by a walk of
    // its own.
    if (recursive(r.first, d)) return true;
  }
  return false;
}

bool contains_alternate_s(const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Alternate_s: return true;
    case K::Coll_s: return contains_alternate_s(s.coll_elem());
    case K::Tuple_s: return any_of(s.schemes(), contains_alternate_s);
    default: return false;
  }
}

bool contains_alternate_dtd(const dtd& d) {
  for (const auto& r : d)
    if (contains_alternate_s(r.second)) return true;
  return false;
}

// ------------------------------------------------ star names, deepest names

bool is_comp_stern0(const std::string& n, const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s: return false;
    case K::Mixe_s:
    case K::Mix_s: fail("is_comp_stern0");
    case K::Inj: return s.inj_name() == n || s.inj_name() == Util::ohne_quest(n);
    case K::Coll_s:
      if (s.coll_sym() == S1) return is_comp_stern0(n, s.coll_elem());
      // Each true collection costs one star: a name without a star is not found in Set(X), while X
      // with one star is, and S1 levels cost nothing.
      if (!Util::stern(n)) return false;
      return is_comp_stern0(Util::ohne_stern(n), s.coll_elem());
    case K::Tuple_s:
    case K::Alternate_s:
      for (const auto& c : s.schemes())
        if (is_comp_stern0(n, c)) return true;
      return false;
  }
  return false;
}

bool is_sup_stern0(const std::string& a, const std::string& b, const scheme& s) {
  return is_sup_walk(Util::ohne_quest(a), Util::ohne_quest(b), s);
}

bool is_sup_stern(const std::string& a, const std::string& b, const dtd& d) {
  const scheme root = type_n("TABMENT", d);
  // The root rule is tried as it stands first, because a tag name in it may be replaced by its
  // scheme in the expanded form and could not be found there. Without a TABMENT rule both attempts
  // answer false.
  if (is_sup_stern0(a, b, root)) return true;
  return is_sup_stern0(a, b, repla_s(root, d));
}

bool is_sup_sterns(const std::string& a, const names& bs, const dtd& d) {
  for (const auto& b : bs)
    if (is_sup_stern(a, b, d)) return true;
  return false;
}

names deepest_names(const names& l0, const dtd& d) {
  names l = l0;
  size_t i = 0;
  while (i < l.size()) {
    // Without the first occurrence of the name, which is also the one dropped.
    const std::string x = l[i];
    names others = l;
    others.erase(std::find(others.begin(), others.end(), x));
    // A name goes when it stands above some other name still in the list; the last remaining name
    // is kept. A second copy of x stays in others, so x is then tested against itself as well.
    if (l.size() > 1 && is_sup_sterns(x, others, d)) {
      l = std::move(others);
      // Positions have shifted, so the scan starts over on the shortened list. Each restart
      // follows a removal, which bounds their number.
      i = 0;
    } else {
      ++i;
    }
  }
  return l;
}

// ------------------------------------------------ narrow and broad schemes

bool narrow_s(const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s:
    case K::Inj: return true;
    case K::Mixe_s:
    case K::Mix_s: fail("narrow_s nicht definiert");
    case K::Coll_s: return narrow_s(s.coll_elem());
    case K::Tuple_s: {
      // Each component against the tuple of the components after it.
      const schemes& l = s.schemes();
      std::vector<int> rest(l.size() + 1, 0);
      // rest[i] counts the true collections in the components from i on. For (A, Set(B), Set(C))
      // it is 2, 2, 1, 0; at i = 1 the component has one and rest[2] is 1, so the tuple is not
      // narrow. At most one component may hold true collections, though these may be nested within
      // it.
      for (size_t i = l.size(); i-- > 0;) rest[i] = rest[i + 1] + max_true_Coll_num(l[i]);
      for (size_t i = 0; i < l.size(); ++i) {
        if (max_true_Coll_num(l[i]) > 0 && rest[i + 1] > 0) return false;
        if (!narrow_s(l[i])) return false;
      }
      return true;
    }
    case K::Alternate_s:
      // Alternatives are judged one by one, so Set(A) | Set(B) is narrow although both hold a
      // collection.
      for (const auto& c : s.schemes())
        if (!narrow_s(c)) return false;
      return true;
  }
  return true;
}

int collanz(const scheme& s) { return collanz_of(s); }

bool broad_s(const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s:
    case K::Inj: return false;
    case K::Mixe_s:
    case K::Mix_s: fail("broad_s nicht definiert");
    case K::Coll_s: return broad_s(s.coll_elem());
    case K::Tuple_s:
      // Broad means two or more collections side by side. (Set(A), Set(B) | Bag(C)) counts 1 + 1 =
      // 2, as an alternate adds only its largest count. Failing this, a component may still be
      // broad inside its own collections.
      if (collanz_of(s) > 1) return true;
      return any_of(s.schemes(), broad_s);
    case K::Alternate_s: return any_of(s.schemes(), broad_s);
  }
  return false;
}

// Accepts a tuple that starts with a name, or a collection of such a tuple, whose symbol is kept;
// anything else fails. The leading name is taken off and handed to multiply, which repeats it
// among the remaining components.
scheme multiply_first_s(const scheme& s) {
  Depth_guard g;
  if (s.kind() == K::Tuple_s && !s.schemes().empty() && s.schemes().front().kind() == K::Inj) {
    const schemes& l = s.schemes();
    return Tuple_s(multiply(l.front().inj_name(), schemes(l.begin() + 1, l.end())));
  }
  if (s.kind() == K::Coll_s && s.coll_elem().kind() == K::Tuple_s)
    return Coll_s(s.coll_sym(), multiply_first_s(s.coll_elem()));
  multiply_fail();
}

schemes multiply(const std::string& x, const schemes& l) {
  schemes out;
  for (const auto& one : ll(l)) {
    const scheme& e = one.front();
    if (e.kind() == K::Inj) {
      out.push_back(Inj(x));
      out.push_back(e);
    } else if (e.kind() == K::Coll_s) {
      // x is not carried into a collection. The element is reworked by multiply_first_s with its
      // own leading name, so it must again be a tuple that starts with a name or a collection of
      // one.
      out.push_back(Coll_s(e.coll_sym(), multiply_first_s(e.coll_elem())));
    } else {
      multiply_fail();
    }
  }
  return out;
}

}  // namespace Scheme_util
