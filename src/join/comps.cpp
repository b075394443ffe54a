// The components of a tuple looked at by the names they carry: which one
// carries all of a list of names, which may be left out because others
// cover them, which are single keys; and which components hang together
// through shared names (the connected hull) and take part in a join.
#include <algorithm>
#include <string>
#include <vector>

#include "core/tab_oper/split.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/util_list.hpp"
#include "join/gibplus.hpp"
#include "join/gibplus_detail.hpp"

namespace Gibplus {

using Types::scheme_kind;
using Types::tbt_kind;
using namespace detail;

namespace {

// The argument order turns round here: inclu_l takes the list to be covered first, and have is the
// list that must cover it.
bool carries(const names& have, const names& ns) { return Util::inclu_l(ns, have); }

bool holds(const std::vector<int64_t>& l, int64_t x) {
  return std::find(l.begin(), l.end(), x) != l.end();
}

// The positions of l not in acc, in their order, followed by acc.
std::vector<int64_t> joined_in_front(const std::vector<int64_t>& l, const std::vector<int64_t>& acc) {
  // With l = 2, 0, 3 and acc = 0, 1 the result is 2, 3, 0, 1. Only acc is checked, so a position
  // repeated within l would stay repeated.
  std::vector<int64_t> r;
  for (int64_t x : l)
    if (!holds(acc, x)) r.push_back(x);
  r.insert(r.end(), acc.begin(), acc.end());
  return r;
}

// i and every position linked to it by a triple, the linked ones in
// reverse order of discovery.
std::vector<int64_t> hull1(int64_t i, const std::vector<trip>& trips) {
  // A single pass that finds direct neighbours only; connectedhull1 repeats it for longer chains.
  // For i = 1 and the pairs (0,1), (1,2), (1,3) the result is 3, 2, 0, 1, with i itself last.
  std::vector<int64_t> r{i};
  for (const trip& t : trips) {
    if (t.i == i && !holds(r, t.j)) r.insert(r.begin(), t.j);
    if (t.j == i && !holds(r, t.i)) r.insert(r.begin(), t.i);
  }
  return r;
}

}  // namespace

// ------------------------------------------------------------ components

bool one_comp_s(const scheme& s, const names& ns) {
  switch (s.kind()) {
    case scheme_kind::Empty_s: return false;
    case scheme_kind::Inj:
      // An Inj has one name, so every entry of ns must equal it; an empty ns passes.
      for (const std::string& n : ns)
        if (n != s.inj_name()) return false;
      return true;
    case scheme_kind::Coll_s: return carries(names_of(s.coll_elem()), ns);
    case scheme_kind::Tuple_s:
      for (const scheme& c : s.schemes())
        if (carries(names_of(c), ns)) return true;
      return false;
    default: throw Types::Fehler("one_comp_s nicht definiert");
  }
}

// The two kinds differ when nothing fits: a collection returns Empty_t, while a tuple without a
// fitting component leaves the loop and reaches the throw at the end.
Tabment first_comp_t(const Tabment& t, const names& ns) {
  if (t.kind() == tbt_kind::Tuple_t) {
    for (const Tabment& x : t.tuple())
      if (carries(names_of(x), ns)) return x;
  } else if (t.kind() == tbt_kind::Coll_t) {
    return carries(names_of(t.coll_scheme()), ns) ? t : Types::Empty_t;
  }
  throw Types::Fehler("first_comp_t nicht definiert");
}

bool omit_comp(const scheme& c, const scheme& s, const scheme& r, const names& ns) {
  const names nc = names_of(c);
  const names nr = names_of(r);
  std::vector<names> lists;
  if (s.kind() == scheme_kind::Tuple_s) {
    for (const scheme& x : s.schemes()) lists.push_back(names_of(x));
  } else {
    lists.push_back(names_of(s));
  }
  // Only the first list equal to nc goes, standing for c itself. A second component with the same
  // names stays and can still cover c.
  for (std::size_t i = 0; i < lists.size(); ++i)
    if (lists[i] == nc) {
      lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (!Util::inclu_l(nc, ns)) return false;
  // Only names that r also has need another carrier, and a single component must hold them all.
  // With c = A, s = (A),(A,B), r = A, B and ns = A, the list A, B remains and covers A, so c may
  // go.
  const names shared = Util::intersect_l(nc, nr);
  for (const names& l : lists)
    if (Util::inclu_l(shared, l)) return true;
  return false;
}

Tabment omit_comps_t(const Tabment& t, const scheme& r, const names& ns) {
  const scheme s = Tab_tree::type_t(t);
  if (s.kind() != scheme_kind::Tuple_s) return t;
  Tabment res = t;
  for (const scheme& c : s.schemes())
    if (omit_comp(c, s, r, ns)) res = Tab_oper::forget_comp_t(res, c);
  return res;
}

std::vector<scheme> single_keys(const Tabment& t, const names& ns, const scheme& r) {
  const scheme s = Tab_tree::type_t(t);
  const names n = Util::intersect_l(names_of(s), ns);
  // Names that occur exactly once in n: from A, A, C only C is kept. A key component must bring at
  // least one of these.
  names once;
  for (std::size_t i = 0; i < n.size(); ++i)
    if (std::count(n.begin(), n.end(), n[i]) == 1) once.push_back(n[i]);
  const std::vector<scheme> cands =
      s.kind() == scheme_kind::Tuple_s ? s.schemes() : std::vector<scheme>{s};
  const names nr = names_of(r);
  std::vector<scheme> out;
  for (const scheme& c : cands) {
    const names nc = names_of(c);
    if (!Util::inclu_l(nc, ns) || !share(nc, once)) continue;
    // The components left after taking c away must still supply every name of r.
    if (Util::inclu_l(nr, names_of(Tab_oper::forget_comp_s(s, c)))) out.push_back(c);
  }
  return out;
}

// ------------------------------------------------------------ connected hull

std::vector<int64_t> connectedhull1(const scheme& c, const scheme& s) {
  const std::vector<scheme> comps = Scheme_util::tup2list_s(s);
  const std::vector<trip> trips = trips0i(s);
  // The last component equal to c wins, and start stays 0 when none is equal. Positions in comps
  // must mean the same components as those in the triples, which trips0i counts in the normal form
  // of s.
  int64_t start = 0;
  for (std::size_t i = 0; i < comps.size(); ++i)
    if (Types::generic_equal(comps[i], c)) start = static_cast<int64_t>(i);
  std::vector<int64_t> h = hull1(start, trips);
  for (;;) {
    // Each round adds the neighbours of all positions in h. As acc begins as h and only gains
    // missing positions, an unchanged size means the hull is complete. With pairs (0,1), (1,2) and
    // start 0, h goes from 1, 0 to 2, 1, 0, and the next round adds nothing.
    std::vector<int64_t> acc = h;
    for (int64_t x : h) acc = joined_in_front(hull1(x, trips), acc);
    if (acc.size() <= h.size()) return acc;
    h = std::move(acc);
  }
}

std::vector<int64_t> connectedhull(const std::vector<scheme>& l, const scheme& s) {
  std::vector<int64_t> acc;
  for (const scheme& c : l) acc = joined_in_front(connectedhull1(c, s), acc);
  return acc;
}

bool connected_s(const std::vector<scheme>& l) {
  if (l.size() <= 1) return true;
  // Links work in both directions, so the hull of one member is enough: it reaches all positions
  // of l exactly when the members hang together.
  const std::vector<int64_t> h = connectedhull({l.front()}, Types::Tuple_s(l));
  for (std::size_t i = 0; i < l.size(); ++i)
    if (!holds(h, static_cast<int64_t>(i))) return false;
  return true;
}

std::vector<scheme> extract_join_rels_s(const scheme& s, const names& ns, const scheme& s2) {
  if (s.kind() != scheme_kind::Tuple_s) return {s};
  // One missing name is enough to select a component: for s = (A),(B),(C), ns = A, B and s2 = A, d
  // is B and only (B) is taken.
  const names d = Util::minus_l(ns, names_of(s2));
  std::vector<scheme> r;
  for (const scheme& c : s.schemes())
    if (share(names_of(c), d)) r.push_back(c);
  return r;
}

}  // namespace Gibplus
