// Intermediate schemes, top-level scheme services, restructuring into
// derived schemes, and the connection graph of tuple components.

#include "core/stroke/schemes.hpp"

#include <algorithm>
#include <utility>

#include "core/stroke/driver.hpp"
#include "core/stroke/insert.hpp"
#include "core/stroke/project.hpp"
#include "core/types/tab_tree.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"
#include "core/util/util_list.hpp"

namespace Stroke {

using namespace Types;

namespace {

bool contains_name(const name_list& l, const std::string& n) {
  return std::find(l.begin(), l.end(), n) != l.end();
}

// An empty list on either side shares nothing, so a component without names gets no edge in
// scheme2graph.
bool share_a_name(const name_list& a, const name_list& b) {
  return std::any_of(a.begin(), a.end(), [&b](const std::string& n) { return contains_name(b, n); });
}

void append(name_list& to, const name_list& from) { to.insert(to.end(), from.begin(), from.end()); }

// t restructured into s: an empty record and the one rule TABMENT.
Tabment stroke_into(const Tabment& t, const scheme& s) {
  return stroke(t, par{}, dtd{{"TABMENT", s}});
}

bool is_atcomp_at(const name_list& names, const scheme& s, int depth) {
  // The depth is counted at each level of the walk, so a scheme nested too deep ends here with an
  // error instead of exhausting the stack.
  check_depth(depth, "is_atcomp_s");
  switch (s.kind()) {
    case scheme_kind::Inj: return contains_name(names, s.inj_name());
    // An empty tuple passes. The test stops at the first component that fails, so a mixed scheme
    // behind it raises nothing. With the names {A}, a tuple of A and a list of B passes, while a
    // tuple of A and B does not.
    case scheme_kind::Tuple_s:
      return std::all_of(s.schemes().begin(), s.schemes().end(),
                         [&](const scheme& c) { return is_atcomp_at(names, c, depth + 1); });
    case scheme_kind::Empty_s:
    case scheme_kind::Coll_s:
    case scheme_kind::Alternate_s: return true;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: break;
  }
  throw Fehler("is_atcomp_s");
}

void highest_colls_at(const scheme& s, std::vector<name_list>& out, int depth);

// A collection of element e, met in a tuple or below a true collection:
// its names when e is narrow, else the highest collections inside e.
void narrow_or_inner(const scheme& e, std::vector<name_list>& out, int depth) {
  if (Scheme_util::narrow_s(e)) {
    out.push_back(Scheme_util::names_s(e));
  } else {
    highest_colls_at(e, out, depth + 1);
  }
}

void highest_colls_at(const scheme& s, std::vector<name_list>& out, int depth) {
  check_depth(depth, "highest_colls_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj: return;
    case scheme_kind::Coll_s:
      // An S1 level is looked through: a single name below it yields nothing, and anything else is
      // examined as if it stood in place of s.
      if (s.coll_sym() == S1) {
        if (s.coll_elem().kind() != scheme_kind::Inj) highest_colls_at(s.coll_elem(), out, depth + 1);
        return;
      }
      narrow_or_inner(s.coll_elem(), out, depth);
      return;
    case scheme_kind::Tuple_s:
      for (const scheme& c : s.schemes()) {
        // A bare name in a tuple belongs to no collection and adds nothing. Any other component
        // must be a collection; a tuple directly inside a tuple raises. The collection symbol is
        // not asked here, so an S1 component goes the way of the others.
        if (c.kind() == scheme_kind::Inj) continue;
        if (c.kind() != scheme_kind::Coll_s) throw Fehler("highest_colls_s");
        narrow_or_inner(c.coll_elem(), out, depth);
      }
      return;
    case scheme_kind::Alternate_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: break;
  }
  throw Fehler("highest_colls_s");
}

void topnames_at(const scheme& s, name_list& out, int depth) {
  check_depth(depth, "topnames_s");
  switch (s.kind()) {
    case scheme_kind::Inj: out.push_back(s.inj_name()); return;
    case scheme_kind::Tuple_s:
      for (const scheme& c : s.schemes()) topnames_at(c, out, depth + 1);
      return;
    case scheme_kind::Empty_s:
    case scheme_kind::Coll_s:
    // The empty name keeps the place of the collection or alternate, so a tuple of A, a list of B
    // and C gives "A", "", "C". Nested tuples are flattened into the same list.
    case scheme_kind::Alternate_s: out.emplace_back(); return;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: break;
  }
  throw Fehler("topnames_s");
}

scheme to_lists_at(const scheme& s, bool keep_mixed, int depth) {
  check_depth(depth, "tolists_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      // A mixed scheme that is kept comes back whole: the walk does not enter it, so collections
      // inside it keep their symbols.
      if (keep_mixed) return s;
      throw Fehler("to_lists_s");
    case scheme_kind::Coll_s: {
      const collsym c = s.coll_sym() == S1 ? S1 : List;
      const scheme e = to_lists_at(s.coll_elem(), keep_mixed, depth + 1);
      // Every case that changes nothing returns s itself, so comparing nodes is enough to see
      // whether the part below was rebuilt. For a Set of a tuple of A and S1 of B, the tuple comes
      // back as the same node and only the outer level is made anew, as a List.
      if (c == s.coll_sym() && e.node() == s.coll_elem().node()) return s;
      return Coll_s(c, e);
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      bool changed = false;
      for (const scheme& c : s.schemes()) {
        l.push_back(to_lists_at(c, keep_mixed, depth + 1));
        changed = changed || l.back().node() != c.node();
      }
      if (!changed) return s;
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
  }
  return s;
}

}  // namespace

namespace detail {
scheme to_lists(const scheme& s, bool keep_mixed) { return to_lists_at(s, keep_mixed, 0); }
}  // namespace detail

// ------------------------------------------------ intermediate schemes

scheme intermediate_s(const scheme& s) {
  const name_list c = common_fields_s(s);
  if (c.empty()) return s;
  std::vector<scheme> comps;
  comps.reserve(c.size() + 1);
  // The shared names come first as plain leaves, and the rest of s follows as the last component,
  // which is the extra place reserved above.
  for (const std::string& n : c) comps.push_back(Inj(n));
  comps.push_back(omit_double_colls_s(Scheme_util::forget_s(s, c)));
  return Coll_s(Set, Tuple_s(std::move(comps)));
}

bool is_atcomp_s(const name_list& names, const scheme& s) { return is_atcomp_at(names, s, 0); }

std::vector<name_list> highest_colls_s(const scheme& s) {
  std::vector<name_list> out;
  highest_colls_at(s, out, 0);
  return out;
}

scheme forgetallexcepti_s(const scheme& s, int64_t i) {
  // The list is taken once from the whole of s, so the positions stay valid while r shrinks. With
  // three collections and i = 1, the names of 0 and 2 are forgotten; an i outside the list forgets
  // all of them.
  const std::vector<name_list> l = highest_colls_s(s);
  scheme r = s;
  for (std::size_t j = 0; j < l.size(); ++j) {
    if (static_cast<int64_t>(j) != i) r = Scheme_util::forget_s(r, l[j]);
  }
  return r;
}

// The order of the arguments matters: only b is restructured, and a is compared as it stands.
bool eq_stroke(const Tabment& a, const Tabment& b) {
  return Value_util::eq_tabment(stroke_into(b, Tab_tree::type_t(a)), a);
}

std::string dbname_dtd(const dtd& d) {
  const scheme s = Scheme_util::type_n("TABMENT", d);
  return s.kind() == scheme_kind::Inj ? s.inj_name() : std::string();
}

name_list topnames_s(const scheme& s) {
  name_list out;
  topnames_at(s, out, 0);
  return out;
}

Tabment retag2(const std::string& n, const Tabment& x) { return n.empty() ? x : Tag0(n, x); }

Tabment retag1(const name_list& names, const Tabment& t) {
  // This test comes before the one for a single name, so a tuple of one component gets its
  // component tagged, not the whole. Names {"A", ""} on (x, y) tag x with A and leave y. A tuple
  // of another size does not raise.
  if (t.kind() == tbt_kind::Tuple_t && t.tuple().size() == names.size()) {
    std::vector<Tabment> l;
    l.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) l.push_back(retag2(names[k], t.tuple()[k]));
    return Tuple_t(std::move(l));
  }
  if (names.size() == 1) return retag2(names[0], t);
  return t;
}

name_list names_t(const Tabment& t) { return Scheme_util::names_s(Tab_tree::type_t(t)); }

scheme tolists_s(const scheme& s) { return detail::to_lists(s, false); }

Tabment forgetdurchstroke_t(const Tabment& t, const name_list& names) {
  return stroke_into(t, Scheme_util::forget_s(Tab_tree::type_t(t), names));
}

Tabment forgetmitdup_t(const Tabment& t, const name_list& names) {
  // tolists_s runs before the restructuring, so a mixed scheme left after forgetting fails before
  // t is touched.
  return stroke_into(t, tolists_s(Scheme_util::forget_s(Tab_tree::type_t(t), names)));
}

Tabment projectmitdup_t(const Tabment& t, const name_list& names) {
  const scheme s = Tab_tree::type_t(t);
  // Projection is done by forgetting the complement: for a scheme with A, B, C and the names {A,
  // C}, rest is {B}. A name that s does not hold has no effect.
  const name_list rest = Util::minus_l(Scheme_util::names_s(s), names);
  return stroke_into(t, tolists_s(Scheme_util::forget_s(s, rest)));
}

// ------------------------------------------------ connection graph

std::vector<edge> scheme2graph(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return {};
  const std::vector<scheme>& cs = s.schemes();
  std::vector<name_list> names;
  names.reserve(cs.size());
  for (const scheme& c : cs) names.push_back(Scheme_util::names_s(c));
  std::vector<edge> found;
  // Writing i + 1 < size keeps the unsigned bound from wrapping for a tuple without components.
  for (std::size_t i = 0; i + 1 < cs.size(); ++i) {
    for (std::size_t j = i + 1; j < cs.size(); ++j) {
      if (share_a_name(names[i], names[j])) {
        found.emplace_back(static_cast<int64_t>(i), static_cast<int64_t>(j));
      }
    }
  }
  // If three components all share a name, the pairs are found as (0,1), (0,2), (1,2) and returned
  // as (1,2), (0,2), (0,1).
  return std::vector<edge>(found.rbegin(), found.rend());
}

bool is_connected2(int64_t a, int64_t b, const std::vector<edge>& g) {
  // Both directions are tried because an edge is stored with the smaller index first, while
  // callers pass nodes in any order.
  return std::any_of(g.begin(), g.end(), [a, b](const edge& e) {
    return (e.first == a && e.second == b) || (e.first == b && e.second == a);
  });
}

bool is_connected(const std::vector<int64_t>& l, const std::vector<edge>& g) {
  // Following the links forward ends at the last node, so true means that all nodes hang together.
  // The answer depends on the order of l: with the edges (0,2) and (1,2), {0, 1, 2} passes, but
  // {2, 0, 1} does not, as 0 has no link to 1. Lists of no or one node pass.
  for (std::size_t i = 0; i + 1 < l.size(); ++i) {
    bool linked = false;
    for (std::size_t j = i + 1; j < l.size() && !linked; ++j) linked = is_connected2(l[i], l[j], g);
    if (!linked) return false;
  }
  return true;
}

std::vector<int64_t> connect1(int64_t a, int64_t b, const std::vector<edge>& g, int64_t n) {
  if (is_connected2(a, b, g)) return {};
  // Counting down makes the greatest linking node win. An empty result stands both for nodes
  // already adjacent and for nodes that no single node links.
  for (int64_t k = n - 1; k >= 0; --k) {
    if (is_connected2(a, k, g) && is_connected2(k, b, g)) return {k};
  }
  return {};
}

// Every pair of the list, in the list's order, may contribute its linking
// node; each node is added once and only when the list does not hold it.
std::vector<int64_t> connect1_i(const std::vector<int64_t>& l, const std::vector<edge>& g, int64_t n) {
  if (is_connected(l, g)) return l;
  std::vector<int64_t> added;
  // Two pairs may find the same linking node, so the nodes added so far are searched as well as l.
  const auto known = [&](int64_t k) {
    return std::find(l.begin(), l.end(), k) != l.end() ||
           std::find(added.begin(), added.end(), k) != added.end();
  };
  for (std::size_t i = 0; i + 1 < l.size(); ++i) {
    for (std::size_t j = i + 1; j < l.size(); ++j) {
      for (int64_t k : connect1(l[i], l[j], g, n)) {
        if (!known(k)) added.push_back(k);
      }
    }
  }
  // Only pairs of the original l are tried, once; added nodes form no new pairs. With the edges
  // (0,2) and (1,2) and n = 3, {0, 1} becomes {2, 0, 1}.
  added.insert(added.end(), l.begin(), l.end());
  return added;
}

std::vector<scheme> proj_comps_is_ss(const std::vector<scheme>& l, const std::vector<int64_t>& p) {
  std::vector<scheme> out;
  // The index is tested before it is lowered, so the body sees size - 1 down to 0 and an empty l
  // is skipped. Walking l rather than p drops repeated and out-of-range positions: {0, 2, 2} on
  // three entries gives l[2], l[0].
  for (std::size_t k = l.size(); k-- > 0;) {
    if (std::find(p.begin(), p.end(), static_cast<int64_t>(k)) != p.end()) out.push_back(l[k]);
  }
  return out;
}

bool is_contained(const name_list& names, const std::vector<int64_t>& p, const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return share_a_name(names, Scheme_util::names_s(s));
  name_list chosen;
  // With no valid position in p, chosen stays empty and the answer is false.
  for (const scheme& c : proj_comps_is_ss(s.schemes(), p)) append(chosen, Scheme_util::names_s(c));
  return share_a_name(names, chosen);
}

bool same_schemes(const std::vector<scheme>& a, const std::vector<scheme>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Types::generic_equal(a[i], b[i])) return false;
  return true;
}

}  // namespace Stroke
