// Splitting tuples into the components of a reference scheme and the rest,
// and stripping collection levels that never hold more than one element
// (strip_t, hstrip_t and the scheme tests they rely on).
//
// Invariants: an operation returns its argument itself when nothing changes;
// the walks count their depth and end with Stack_overflow on data nested too
// deep.
#include "core/tab_oper/split.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/util_list.hpp"

namespace Tab_oper {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tabc_kind;
using Types::tbt_kind;

namespace {

using detail::map_contents;
using detail::same;

// ------------------------------------------------------------ component split

// The split of schemes: tuples component by component, then flattened and
// collapsed; any other scheme by the test alone.
scheme split_s(const scheme& s, const scheme& l, bool keep_members, int depth) {
  // Anything that is not a tuple is kept or dropped whole; components inside a collection or an
  // alternate are not split. The comparison with keep_members serves both directions: with true a
  // member stays, with false a non-member stays, and the other case gives Empty_s.
  if (s.kind() != scheme_kind::Tuple_s) {
    return Scheme_util::is_comp(s, l) == keep_members ? s : Types::Empty_s;
  }
  Types::check_depth(depth, keep_members ? "project_comp_s" : "forget_comp_s");
  const auto& cs = s.schemes();
  std::vector<scheme> out;
  out.reserve(cs.size());
  // A tuple of zero or one component has to collapse even if its component comes back untouched,
  // so it starts out as not kept.
  bool kept = cs.size() >= 2;
  for (const scheme& c : cs) {
    out.push_back(split_s(c, l, keep_members, depth + 1));
    const scheme_kind k = out.back().kind();
    // same() alone is not enough for returning s. An unchanged Empty_s component still has to
    // vanish and an unchanged inner tuple still has to be flattened, so (A, (B, C)) goes through
    // the rebuild below even if nothing is dropped from it.
    kept = kept && same(out.back(), c) && k != scheme_kind::Empty_s && k != scheme_kind::Tuple_s;
  }
  if (kept) return s;
  // Goes from the inside out: the empty components are taken out first, so that the final collapse
  // sees just what is left. With A dropped from (A, B) the result is B, not a tuple of one.
  return Scheme_util::elim_Tuple_s(Types::Tuple_s(Scheme_util::elim_Empty_s2(out)));
}

Tabment split_t(const Tabment& t, const scheme& l, bool keep_members, int depth) {
  if (t.kind() != tbt_kind::Tuple_t) {
    // The data twin of split_s. Membership is decided on the scheme computed from this component,
    // not on its content, so a collection, tagged value or alternate stays or goes as a whole.
    return Scheme_util::is_comp(Tab_tree::type_t(t), l) == keep_members ? t : Types::Empty_t;
  }
  Types::check_depth(depth, keep_members ? "project_comp_t" : "forget_comp_t");
  const auto& cs = t.tuple();
  std::vector<Tabment> out;
  out.reserve(cs.size());
  bool kept = cs.size() >= 2;
  for (const Tabment& c : cs) {
    out.push_back(split_t(c, l, keep_members, depth + 1));
    const tbt_kind k = out.back().kind();
    // The same conditions as in split_s; they have to change together, or the split data would no
    // longer match the split scheme.
    kept = kept && same(out.back(), c) && k != tbt_kind::Empty_t && k != tbt_kind::Tuple_t;
  }
  if (kept) return t;
  return Scheme_util::elim_Tuple_t(Types::Tuple_t(Scheme_util::elim_Empty_t2(out)));
}

// ------------------------------------------------------------ strip

void eltyps_into(const scheme& s, std::vector<scheme>& found, int depth) {
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Inj: return;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      Types::check_depth(depth, "all_eltyps_s");
      for (const scheme& c : s.schemes()) eltyps_into(c, found, depth + 1);
      return;
    case scheme_kind::Coll_s:
      Types::check_depth(depth, "all_eltyps_s");
      // A collection that is already S1 adds no level, and neither does an element scheme found
      // before. The walk goes on into the element scheme in both cases, since further levels may
      // lie below. Outer levels are found before inner ones: a List of (A, Set of B) gives (A, Set
      // of B), then B.
      if (s.coll_sym() != Types::S1 && !mem_scheme(s.coll_elem(), found))
        found.push_back(s.coll_elem());
      eltyps_into(s.coll_elem(), found, depth + 1);
      return;
  }
}

// The strip of schemes and Tabments by a level list; removing says whether
// the listed levels are made optional or removed. Collections of one level
// share their element scheme, so the stripped schemes are kept per node.
class Stripper {
 public:
  // Keeps a reference to l, so the list must outlive the Stripper. The callers below use it within
  // a single expression.
  Stripper(const std::vector<scheme>& l, bool removing) : l_(l), removing_(removing) {}

  scheme strip(const scheme& s, int depth) {
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Inj: return s;
      case scheme_kind::Mixe_s:
      // The data walk gets here too, because strip_coll_t strips the element scheme stored in a
      // collection. hstrip_t and hstrip2_t can therefore end with this Fehler.
      case scheme_kind::Mix_s: throw Types::Fehler(removing_ ? "strip2_s" : "strip_s");
      case scheme_kind::Coll_s: {
        Types::check_depth(depth, name_s());
        // A hit is valid for every later visit, since the result depends on the node, the level
        // list and the mode, and the last two are fixed for this object.
        if (const auto it = schemes_.find(s.node()); it != schemes_.end()) return it->second;
        scheme r = strip_coll_s(s, depth);
        schemes_.emplace(s.node(), r);
        return r;
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        Types::check_depth(depth, name_s());
        const auto& cs = s.schemes();
        std::vector<scheme> out;
        out.reserve(cs.size());
        // Tracks identity, not equality: one component that came back as a new node forces a new
        // tuple or alternate, otherwise s itself is returned and stays shared.
        bool changed = false;
        for (const scheme& c : cs) {
          out.push_back(strip(c, depth + 1));
          changed = changed || !same(out.back(), c);
        }
        if (!changed) return s;
        return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(out))
                                                : Types::Alternate_s(std::move(out));
      }
    }
    return s;
  }

  Tabment strip(const Tabment& t, int depth) {
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return t;
      case tbt_kind::Tuple_t: {
        Types::check_depth(depth, name_t());
        return detail::map_tuple(t, [&](const Tabment& c) { return strip(c, depth + 1); });
      }
      case tbt_kind::Coll_t: Types::check_depth(depth, name_t()); return strip_coll_t(t, depth);
      case tbt_kind::Alternate_t: {
        Types::check_depth(depth, name_t());
        // Just the chosen value is stripped; the schemes of the alternatives stay as they are.
        return detail::with_alt(t, strip(t.alt_tbt(), depth + 1));
      }
      case tbt_kind::Tag0: {
        Types::check_depth(depth, name_t());
        return detail::with_tag(t, strip(t.tag_tbt(), depth + 1));
      }
    }
    return t;
  }

 private:
  const char* name_s() const { return removing_ ? "strip2_s" : "strip_s"; }
  const char* name_t() const { return removing_ ? "hstrip2_t" : "hstrip_t"; }

  bool listed(const scheme& e) const { return mem_scheme(e, l_); }

  scheme strip_coll_s(const scheme& s, int depth) {
    const scheme& e = s.coll_elem();
    scheme e2 = strip(e, depth + 1);
    // The level is looked up by the original e, not by e2: the list names levels as they stand in
    // the input, and stripping inner levels may already have changed e2.
    if (!listed(e)) return same(e2, e) ? s : Types::Coll_s(s.coll_sym(), std::move(e2));
    // The collection disappears and its element scheme moves up. With B listed, a List of List of
    // B becomes a List of B, as the outer level is List of B and not listed.
    if (removing_) return e2;
    if (s.coll_sym() == Types::S1 && same(e2, e)) return s;
    return Types::Coll_s(Types::S1, std::move(e2));
  }

  Tabment strip_coll_t(const Tabment& t, int depth) {
    const Types::collsym c = t.coll_sym();
    const scheme& s = t.coll_scheme();
    const Types::tabc& contents = t.coll_contents();
    const bool lev = listed(s);
    // Replaces the collection by its single element. Must come before the general case, which
    // would keep the collection around it. An empty collection has no element to put in its place
    // and falls through.
    if (removing_ && lev && contents.kind() == tabc_kind::One_c) return strip(contents.one(), depth + 1);
    // S1 is set just when making levels optional. In removing mode a collection that gets this far
    // keeps its own symbol.
    const Types::collsym c2 = lev && !removing_ ? Types::S1 : c;
    scheme s2 = strip(s, depth + 1);
    // No result from map_contents stands for unchanged elements; the old contents are then used
    // again below.
    auto mapped = map_contents([&](const Tabment& x) { return strip(x, depth + 1); }, c, contents);
    // All three parts have to be unchanged: elements, symbol and element scheme. An empty
    // collection, for instance, may have nothing to map and still need a new scheme.
    if (!mapped && c2 == c && same(s2, s)) return t;
    return Types::Coll_t(c2, std::move(s2), mapped ? std::move(*mapped) : contents);
  }

  const std::vector<scheme>& l_;
  bool removing_;
  // Keyed by node address, so it holds just as long as the argument's nodes live. A fresh Stripper
  // per call keeps results from leaking into a walk with another list or mode.
  std::map<const Types::Scheme_node*, scheme> schemes_;
};

}  // namespace

// ------------------------------------------------------------ component split

scheme forget_comp_s(const scheme& s, const scheme& l) { return split_s(s, l, false, 0); }
scheme project_comp_s(const scheme& s, const scheme& l) { return split_s(s, l, true, 0); }
Tabment forget_comp_t(const Tabment& t, const scheme& l) { return split_t(t, l, false, 0); }
Tabment project_comp_t(const Tabment& t, const scheme& l) { return split_t(t, l, true, 0); }

// ------------------------------------------------------------ strip

std::vector<scheme> all_eltyps_s(const scheme& s) {
  std::vector<scheme> found;
  eltyps_into(s, found, 0);
  // The walk finds outer levels first; reversed, a level found inside another one comes before it.
  std::reverse(found.begin(), found.end());
  return found;
}

std::vector<scheme> all_eltyps(const Types::dtd& d) {
  std::vector<scheme> all;
  for (const auto& r : d) {
    const std::vector<scheme> one = all_eltyps_s(r.second);
    all.insert(all.end(), one.begin(), one.end());
  }
  // Each rule's list is free of duplicates already; this takes out the schemes that several rules
  // share.
  return Util::eli_dup2(all);
}

std::vector<scheme> strip_test_t(const Tabment& t) {
  // Starts from every level the dtd of t names and strikes out those the data refutes. A level
  // whose collections hold 1, 0 and 1 elements stays; with 1, 0 and 2 it goes.
  std::vector<scheme> cands = all_eltyps(Scheme_util::dtd_t(t));
  // Every collection that holds two or more elements rules its level out;
  // the walk keeps its own stack and ends once no candidate is left.
  std::vector<const Tabment*> todo{&t};
  while (!todo.empty() && !cands.empty()) {
    // x refers to the Tabment inside t, not to the stack slot, so it stays valid after pop_back
    // and while more is pushed.
    const Tabment& x = *todo.back();
    todo.pop_back();
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: break;
      case tbt_kind::Tuple_t:
        for (auto it = x.tuple().rbegin(); it != x.tuple().rend(); ++it) todo.push_back(&*it);
        break;
      case tbt_kind::Alternate_t: todo.push_back(&x.alt_tbt()); break;
      case tbt_kind::Tag0: todo.push_back(&x.tag_tbt()); break;
      case tbt_kind::Coll_t: {
        const Types::tabc& c = x.coll_contents();
        // An empty collection refutes nothing and has nothing below it. A single element refutes
        // nothing either, but is still walked by the fold below.
        if (c.kind() == tabc_kind::Empty_c) break;
        if (c.kind() != tabc_kind::One_c) {
          const scheme& s = x.coll_scheme();
          const auto hit = std::find_if(cands.begin(), cands.end(), [&s](const scheme& m) {
            return Types_util::equal_s(m, s);
          });
          // One erase is enough, since the candidates hold each scheme once. No hit means the
          // level is S1 in the dtd or was struck out before.
          if (hit != cands.end()) cands.erase(hit);
        }
        // The fold serves as a plain loop and its accumulator is unused. The addresses pushed must
        // be those of the elements inside t, as they are read after the fold has ended.
        Types_util::tabc_fold_left(
            [&todo](int acc, const Tabment& e) {
              todo.push_back(&e);
              return acc;
            },
            0, c);
        break;
      }
    }
  }
  return cands;
}

scheme strip_s(const std::vector<scheme>& l, const scheme& s) { return Stripper(l, false).strip(s, 0); }

Tabment hstrip_t(const std::vector<scheme>& l, const Tabment& t) { return Stripper(l, false).strip(t, 0); }

// The test and the strip have to see the same t: hstrip_t does not count elements itself, so the
// S1 it sets is right just because strip_test_t ruled out the fuller levels.
Tabment strip_t(const Tabment& t) { return hstrip_t(strip_test_t(t), t); }

scheme strip2_s(const std::vector<scheme>& l, const scheme& s) { return Stripper(l, true).strip(s, 0); }

Tabment hstrip2_t(const std::vector<scheme>& l, const Tabment& t) { return Stripper(l, true).strip(t, 0); }

Tabment strip2_t(const Tabment& t) {
  std::vector<scheme> l = strip_test_t(t);
  const scheme top = Scheme_util::red(Tab_tree::type_t(t));
  // Without this a table with a single row would lose its outer collection. The exception is by
  // level, so deeper collections with the same element scheme stay as well.
  std::erase_if(l, [&top](const scheme& s) { return Types_util::equal_s(s, top); });
  return hstrip2_t(l, t);
}

}  // namespace Tab_oper
