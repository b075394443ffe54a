// Restructuring over joins: a key Tabment restructured for target schemes
// whose names it holds only in part, the missing names taken from the
// collections of a source tuple that carry them, joined step by step on
// their shared names. Around the planner: the name lists of the narrow
// parts of a scheme, the test that projections are narrow, the separation
// of leading named atoms, and the expansion of named atoms into the
// collection schemes of a dtd.
#include <string>
#include <vector>

#include "core/tab_oper/map_scheme.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/util_list.hpp"
#include "join/gibplus.hpp"
#include "join/gibplus_detail.hpp"

namespace Gibplus {

using Types::scheme_kind;
using Types::tbt_kind;
using namespace detail;

namespace {

bool one_of(const std::vector<scheme>& l, const scheme& s) {
  for (const scheme& x : l)
    if (Types::generic_equal(x, s)) return true;
  return false;
}

// The lists are joined in the order of list_kinds; a name held by several of them appears several
// times.
names aggregate_names(const Stroke::par& p) {
  names r;
  for (const Syntax_util::agg a : Syntax_util::list_kinds) {
    const names& l = p.list(a);
    r.insert(r.end(), l.begin(), l.end());
  }
  return r;
}

// A narrow scheme gives one list with its names, a collection the lists of its elements, and a
// tuple is taken apart from its head. For A, a collection of B and a collection of C, where
// narrow_s accepts the parts but no tuple with both collections, A goes before each list of the
// rest: {A, B} and {A, C}.
std::vector<names> hps_d(const scheme& s, int depth) {
  Types::check_depth(depth, "hps");
  if (Scheme_util::narrow_s(s)) return {names_of(s)};
  if (s.kind() == scheme_kind::Coll_s) return hps_d(s.coll_elem(), depth + 1);
  if (s.kind() == scheme_kind::Tuple_s && !s.schemes().empty()) {
    const scheme& h = s.schemes().front();
    const scheme rest =
        Types::Tuple_s(std::vector<scheme>(s.schemes().begin() + 1, s.schemes().end()));
    if (Scheme_util::is_true_coll(h)) {
      std::vector<names> after = hps_d(rest, depth + 1);
      const std::vector<names> inner = hps_d(h.coll_elem(), depth + 1);
      // Element components after the head stand on the same tuple level as its collection, so
      // their names go before each inner list: a collection of B, then D, then a collection of C
      // gives {D, B} and then {D, C}.
      const names els = names_of(Types::Tuple_s(Scheme_util::el_comps_l(rest)));
      std::vector<names> r;
      for (const names& p : inner) {
        names l = els;
        l.insert(l.end(), p.begin(), p.end());
        r.push_back(std::move(l));
      }
      r.insert(r.end(), after.begin(), after.end());
      return r;
    }
    // A head that is no true collection itself and for which true_coll_no1 is not 0 fits neither
    // case and ends in the throw below.
    if (Scheme_util::true_coll_no1(h) == 0) {
      const names nh = names_of(h);
      std::vector<names> r;
      for (const names& p : hps_d(rest, depth + 1)) {
        names l = nh;
        l.insert(l.end(), p.begin(), p.end());
        r.push_back(std::move(l));
      }
      return r;
    }
  }
  throw Types::Fehler("hps nicht definiert");
}

}  // namespace

// Joins the needed parts of r pair by pair until no two components share names. The result is the
// component that one_comp_s finds for the target names, or all of w when it finds none.
Tabment istrokenarrow(const Tabment& r, const scheme& target, const Tabment& k) {
  const scheme sr = Tab_tree::type_t(r);
  const scheme sk = Tab_tree::type_t(k);
  const names nt = names_of(target);
  const std::vector<scheme> rels = extract_join_rels_s(sr, nt, sk);
  Tabment cut = r;
  if (r.kind() == tbt_kind::Tuple_t) {
    std::vector<Tabment> kept;
    for (const Tabment& x : r.tuple())
      if (one_of(rels, Tab_tree::type_t(x))) kept.push_back(x);
    cut = Types::Tuple_t(std::move(kept));
  }
  names rel_names;
  for (const scheme& x : rels)
    for (std::string& n : names_of(x)) rel_names.push_back(std::move(n));
  Tabment w;
  // The parts of r stand alone only when they are connected and carry each target name. Otherwise
  // k supplies the link: if rels hold (A, B) and (C, D) and k has A and C, its projection on A and
  // C goes in front and shares a name with both.
  if (connected_s(rels) && Util::inclu_l(nt, rel_names)) {
    w = cut;
  } else {
    const names nk = names_of(sk);
    names key = Util::intersect_l(nk, rel_names);
    for (std::string& n : Util::intersect_l(nk, nt)) key.push_back(std::move(n));
    w = Scheme_util::pair_t(projection(k, key), cut);
  }
  step d = joinstep_s(Tab_tree::type_t(w), target);
  // If stripping alone leaves one component for the target names, no join is made; otherwise
  // stripped is dropped and the loop works on w as it was.
  const Tabment stripped = strip_stroke_t(w);
  if (one_comp_s(Tab_tree::type_t(stripped), nt)) {
    w = first_comp_t(stripped, nt);
  } else {
    while (!d.ns.empty()) {
      w = joinstep(w, k, d);
      // A step names its two components by their schemes, so it must be computed anew from the
      // tuple each join leaves. An empty name list ends the loop.
      d = joinstep_s(Tab_tree::type_t(w), target);
    }
  }
  if (one_comp_s(Tab_tree::type_t(w), nt)) return first_comp_t(w, nt);
  return w;
}

std::vector<Tabment> istroke3(const Tabment& r, const Stroke::par& p, const Tabment& /*unused*/,
                              const Tabment& k, const std::vector<scheme>& targets) {
  if (targets.empty()) throw Types::Failure("nth");
  // An aggregated name of the first target is taken out of the later ones: with X aggregated, (A,
  // X) and (B, X) become (A, X) and B alone, so X is delivered once.
  const names drop = Util::intersect_l(aggregate_names(p), names_of(targets.front()));
  std::vector<scheme> used{targets.front()};
  for (std::size_t i = 1; i < targets.size(); ++i) used.push_back(Scheme_util::forget_s(targets[i], drop));
  const names nk = names_of(Tab_tree::type_t(k));
  std::vector<Tabment> out;
  out.reserve(used.size());
  for (const scheme& x : used) {
    // When k holds all names of the target, it is restructured directly and r is not read.
    if (Util::inclu_l(names_of(x), nk)) {
      out.push_back(stroke_into(k, x));
    } else {
      out.push_back(istrokenarrow(r, x, k));
    }
  }
  return out;
}

scheme ersetze(const scheme& s, const dtd& d, const names& ns) {
  return Tab_oper::map_scheme(s, "ersetze", [&](const scheme& x, auto& walk) -> scheme {
    switch (x.kind()) {
      case scheme_kind::Inj: {
        const scheme r = Scheme_util::type_n(x.inj_name(), d);
        // The rule's scheme is returned without walking into it, so names inside it stay
        // unexpanded, even those in ns.
        return r.kind() == scheme_kind::Coll_s && has_name(ns, x.inj_name()) ? r : x;
      }
      case scheme_kind::Coll_s:
      case scheme_kind::Tuple_s: return walk.members(x);
      default: return x;
    }
  });
}

// (A, B, C) with ns {A, B} gives A, B and the remaining tuple (C); with C in ns too, the last
// entry is an empty tuple. The last entry is thus the unsplit remainder, and a plain name comes
// back as the only entry, in ns or not.
std::vector<scheme> separate_s(const scheme& s, const names& ns) {
  std::vector<scheme> out;
  scheme cur = s;
  for (;;) {
    if (cur.kind() == scheme_kind::Inj || !share(names_of(cur), ns)) {
      out.push_back(cur);
      return out;
    }
    // Reached only while cur still holds a name of ns, so a head that is not a plain name is
    // refused here. A plain head outside ns is no failure: (A, B) with ns {B} stays whole.
    if (cur.kind() != scheme_kind::Tuple_s || cur.schemes().empty() ||
        cur.schemes().front().kind() != scheme_kind::Inj)
      throw Types::Fehler("separate_s");
    const scheme& h = cur.schemes().front();
    if (!has_name(ns, h.inj_name())) {
      out.push_back(cur);
      return out;
    }
    out.push_back(h);
    cur = Types::Tuple_s(std::vector<scheme>(cur.schemes().begin() + 1, cur.schemes().end()));
  }
}

std::vector<names> hps(const scheme& s) { return hps_d(s, 0); }

// An empty l gives true.
bool are_narrow(const scheme& s, const std::vector<names>& l) {
  for (const names& n : l)
    if (!Scheme_util::narrow_s(Scheme_util::project_s(s, n))) return false;
  return true;
}

}  // namespace Gibplus
