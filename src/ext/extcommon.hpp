// Extcommon: what column extension and recursive extension share. The name
// tests with the collection marker "*" and the optional marker "?", the
// extension of schemes by a new component, the probe that finds the type an
// expression yields over the data, and the two exceptions of the engines.
//
// A target name that ends in "*" designates a collection whose elements hold
// the name without the marker; one that ends in "?" an optional (S1)
// collection of it. Only the last character counts.
//
// Everything here is a pure function of its arguments, apart from the
// balanced pushes and pops on the caller's open-tag stack.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/util/base/exn.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/path_expr.hpp"
#include "expression/occupy.hpp"
#include "syntree/syn_tree.hpp"

namespace Extcommon {

using opentags = Scheme_util::opentags;

// An extension or replacement in total mode cannot be completed: a position
// needs a placeholder, or the value at a selected position is empty.
inline constexpr char Not_total_id[] = "Extcommon.Not_total";
using Not_total = Velk::Kind<Not_total_id>;

// The probe found the type of a value; only type_e3 catches it.
inline constexpr char Type_found_id[] = "Extcommon.Type_found";
class Type_found : public Velk::Kind<Type_found_id> {
 public:
  explicit Type_found(Types::scheme s) : found(std::move(s)) {}
  Types::scheme found;
};

// ------------------------------------------------------------ name tests

// Some name of the list ends in "*" (resp. "?") and, without that marker,
// is reached in s through tuples, alternates, S1 collections and the rules
// of d without crossing another collection. Fehler "is_comp2_dtd" for a
// Mix_s met by the test.
bool is_comp5(const std::vector<std::string>& names, const Types::dtd& d, const Types::scheme& s);
bool is_comp7(const std::vector<std::string>& names, const Types::dtd& d, const Types::scheme& s);

// The same for paths relative to the open tags o of a scheme walk: some path
// whose leaf ends in "*" (resp. "?") names, without that marker, a tag
// reached from s. o comes back as it was given.
bool is_comp5_mpath(opentags& o, const std::vector<Types::mpath>& paths, const Types::dtd& d,
                    const Types::scheme& s);
bool is_comp7_mpath(opentags& o, const std::vector<Types::mpath>& paths, const Types::dtd& d,
                    const Types::scheme& s);

// ------------------------------------------- positions of the scheme tree

// A position of a dtd: a scheme node as written in its rule (an Inj or a
// Coll_s) and the innermost tag around it ("TABMENT" at the top). The same
// scheme node may be extended under one tag and left alone under another.
using position_key = std::pair<Types::scheme, std::string>;
struct key_less {
  bool operator()(const position_key& a, const position_key& b) const;
};
using key_set = std::set<position_key, key_less>;

// The innermost open tag, "TABMENT" when none is open.
std::string open_tag(const opentags& o);
// The position of a Coll_st or Tag_st met by a pass over the tree with the
// open tags o (a tag's own name the last of them); none for other kinds.
std::optional<position_key> position_of(const Syn_tree::stree& t, Syn_tree::nref n,
                                        const opentags& o);
// The at-paths select the Coll_st (an optional one by a path ending in "?",
// another by one ending in "*") or the Tag_st n; o as for position_of.
bool selected_by_paths(const Syn_tree::stree& t, Syn_tree::nref n, opentags& o,
                       const std::vector<Types::mpath>& paths, const Types::dtd& d);
// s with the part that part_for gives for a position beside it: [p; part],
// or [part; p] when `left`; tag is the innermost tag around s. Fehler
// `fault` at Mixe_s or Mix_s.
Types::scheme beside_positions(
    const Types::scheme& s, const std::string& tag,
    const std::function<std::optional<Types::scheme>(const position_key&)>& part_for, bool left,
    const char* fault);

// ------------------------------------------------------- scheme extension

// s with a placed beside every place that `name` designates: beside p is
// [p; a], or [a; p] when `left`. Tuples passed are flattened and freed of
// Empty_s members. Fehler "ext2_s in extcommon" at Mixe_s or Mix_s.
Types::scheme ext2_s(const Types::scheme& a, const std::string& name, bool left,
                     const Types::scheme& s);
// ext2_s for each name in turn, each on the result of the one before.
Types::scheme ext_names_s(const Types::scheme& a, const std::vector<std::string>& names, bool left,
                          const Types::scheme& s);
// Every Inj of the name made optional (wrapped in an S1 collection). Fehler
// `fault` at Mixe_s or Mix_s.
Types::scheme update1p_s(const std::string& name, const Types::scheme& s,
                         const char* fault = "update1_p_s in extcommon");

// The members with fewer than two elements first, in order; then those with
// two or more, in order, each dropped when its second-to-last element equals
// that of a later such member.
template <class T, class Eq = std::equal_to<T>>
std::vector<std::vector<T>> filter2(const std::vector<std::vector<T>>& l, Eq eq = Eq()) {
  std::vector<std::vector<T>> out;
  std::vector<const std::vector<T>*> longs;
  for (const auto& m : l) {
    if (m.size() < 2)
      out.push_back(m);
    else
      longs.push_back(&m);
  }
  for (size_t i = 0; i < longs.size(); ++i) {
    const T& key = (*longs[i])[longs[i]->size() - 2];
    bool later = false;
    for (size_t j = i + 1; j < longs.size() && !later; ++j)
      later = eq(key, (*longs[j])[longs[j]->size() - 2]);
    if (!later) out.push_back(*longs[i]);
  }
  return out;
}

// The scheme, its names looked up in the rule tables, holds a collection
// other than an optional one; a recursive name counts as one. at_mix
// answers for a Mix_s met, or raises the caller's failure.
bool holds_collection(const Syn_tree::rule_tables& t, const Types::scheme& s,
                      const std::function<bool(const Types::scheme&)>& at_mix);

// ------------------------------------------------------ result-type probe

// The scheme of the first value, in pre-order of the data, that the
// expression gives where it is tested: at every element but an untagged
// atomic value whose base type name is not `leaf`. Empty_s when every value
// is empty. Failures of binding and evaluation pass through.
Types::scheme type_e3(const Syntax::env& env, const Syntax::ex& e, const Types::dtd& d,
                      const std::string& leaf, const Types::Tabment& t);
// The walk of type_e3: ends with Type_found, or returns when no element
// gave a value. Every collection context it opens is closed again, also when
// it ends early.
void type_e33(const Syntax::env& env, const Syntax::ex& e, const Types::dtd& d,
              const std::string& leaf, const Types::Tabment& t);

// ---------------------------------------------------- helpers of the walks

// Structural equality of expressions; the working cells of path variables
// are not compared.
bool ex_equal(const Syntax::ex& a, const Syntax::ex& b);

// The same node, or values that are written alike: of one kind and equal,
// decimals bit for bit (0.0 and -0.0 differ). A new column shares the cell
// of a value repeated from the row before.
bool written_alike(const Types::Tabment& a, const Types::Tabment& b);

using Syn_tree::Open_tag;

// The contents with f applied to every element, rebuilt for the symbol c:
// the result of Types_util::tabc_map_cont, tree for tree. The trees of sets
// and bags are grown in place by one builder instead of copying a path of
// the tree for every element.
Types::tabc map_contents(const std::function<Types::Tabment(const Types::Tabment&)>& f,
                         Types::collsym c, const Types::tabc& t);

// y for Tag0 (_, y), v otherwise: the one outer tag a new name replaces.
Types::Tabment strip_tag(const Types::Tabment& v);

// ------------------------------------------------- the rebuilding walks
//
// The extension at given places, the automatic extension and the recursive
// extension walk the data in step with a scheme tree whose nodes carry the
// marks of Syn_tree::rebuild_annot, and rebuild it part by part. What they
// share at a tuple, a collection, an alternate and a tag is here; what
// each adds (the values, their places, the placeholders) stays with it.

// Whether a tag name is a base type name, remembered for the few names one
// walk meets.
class Value_names {
 public:
  bool operator()(const std::string& name) const;

 private:
  mutable std::vector<std::pair<std::string, bool>> seen_;
};

// One walk's setting and the texts of its failures.
struct rebuild_walk {
  const Syntax::env& env;
  const Types::dtd& d;
  opentags& open;
  const Syn_tree::stree& tree;
  const char* single_fault;     // a collection or tag at a node without a child
  const char* tuple_fault;      // a tuple at a node of another kind
  const char* alternate_fault;  // an alternate at a node of another kind
  // In front of " a tuple of N components where the scheme has M"; none:
  // the parts beyond the node's children stay as they are.
  const char* mismatch = nullptr;
  // A tag of a base type name stays; otherwise it gives way to its content
  // as Tab_oper::tag0_t_n makes it.
  bool keep_value_tags = false;
  Value_names value_names{};
};

// A node that nothing changes at or below (`untouched`) binds the expression
// to no effect when the expression is plain: its value, empty Tabment or tag
// of a name other than a base type's is left as it is. A tag of a base
// type name is still rebuilt, as the walk drops such tags.
inline bool passed_over(const rebuild_walk& w, bool untouched, const Types::Tabment& t) {
  if (!untouched) return false;
  switch (t.kind()) {
    case Types::tbt_kind::Empty_t:
    case Types::tbt_kind::El_tab: return true;
    case Types::tbt_kind::Tag0: return !w.value_names(t.tag_name());
    default: return false;
  }
}

// The parts of the tuple t at node n, each walked at its child by
// part (child, x) from the last to the first, with room for `extra` more.
template <class Part>
std::vector<Types::Tabment> rebuild_parts(const rebuild_walk& w, Syn_tree::nref n,
                                          const Types::Tabment& t, size_t extra, Part&& part) {
  const std::vector<Syn_tree::nref>& kids = Syn_tree::descend_tuple(w.tree, n, w.tuple_fault);
  const auto& parts = t.tuple();
  if (w.mismatch != nullptr && kids.size() != parts.size())
    throw Types::Fehler(std::string(w.mismatch) + " a tuple of " + std::to_string(parts.size()) +
                        " components where the scheme has " + std::to_string(kids.size()));
  std::vector<Types::Tabment> out =
      w.mismatch != nullptr ? std::vector<Types::Tabment>(parts.size()) : parts.vec();
  out.reserve(parts.size() + extra);
  for (size_t i = std::min(kids.size(), parts.size()); i-- > 0;) out[i] = part(kids[i], parts[i]);
  return out;
}

// A collection, alternate or tag t at node n rebuilt around the walk of its
// parts, part (child, x); other kinds come back as they are. A collection
// other than S1 with elements opens the brackets of the expressions
// `bracketed` (at most two) around the walk of its elements, a tag its name
// around the walk of its content; the parts of a node that is not followed
// stay as they are. Collections and alternates take the new schemes of the
// marks; an alternative that no child of the node takes is missing (n, s).
template <class Part, class Missing>
Types::Tabment rebuild_step(rebuild_walk& w, Syn_tree::nref n, const Types::Tabment& t,
                            std::initializer_list<const Syntax::ex*> bracketed, Part&& part,
                            Missing&& missing) {
  using namespace Types;
  using namespace Syntax;
  const Syn_tree::rebuild_annot& m = Syn_tree::marks_of(w.tree, n);
  switch (t.kind()) {
    case tbt_kind::Coll_t: {
      const collsym cs = t.coll_sym();
      const tabc& c = t.coll_contents();
      const Syn_tree::nref kid = Syn_tree::descend_single(w.tree, n, w.single_fault);
      std::optional<Expression::Walk_bracket> brackets[2];
      if (cs != S1 && c.kind() != tabc_kind::Empty_c) {
        size_t i = 0;
        for (const ex* e : bracketed) brackets[i++].emplace(w.env, t, w.open, w.d, *e);
      }
      tabc c2 = m.follow ? map_contents([&](const Tabment& y) { return part(kid, y); }, cs, c) : c;
      Tabment r =
          Coll_t(cs, m.new_schemes.empty() ? Empty_s : m.new_schemes.front(), std::move(c2));
      for (auto& b : brackets)
        if (b) b->end();
      return r;
    }
    case tbt_kind::Alternate_t: {
      Syn_tree::check_alternate(w.tree, n, w.alternate_fault);
      const scheme s = Tab_tree::type_t(t.alt_tbt());
      const std::optional<Syn_tree::nref> kid = Syn_tree::typed_child(w.tree, n, s);
      return Alternate_t(m.new_schemes, part(kid ? *kid : missing(n, s), t.alt_tbt()));
    }
    case tbt_kind::Tag0: {
      // The content is walked where it lies, not through a handle of its
      // own: a walk that may let go of rows below (Extnosns) finds the tag
      // the content's one holder.
      if (!m.follow) return !w.keep_value_tags && w.value_names(t.tag_name()) ? t.tag_tbt() : t;
      Tabment x;
      {
        const Open_tag tag(w.open, t.tag_name());
        x = part(Syn_tree::descend_single(w.tree, n, w.single_fault), t.tag_tbt());
      }
      if (!w.keep_value_tags && w.value_names(t.tag_name())) return x;
      return x.node() == t.tag_tbt().node() ? t : Tag0(t.tag_name(), std::move(x));
    }
    default:
      return t;
  }
}

}  // namespace Extcommon
