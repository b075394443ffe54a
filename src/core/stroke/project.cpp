// Components picked or dropped by schemes, names and positions; collection
// levels of schemes; reduction of tuples by component numbers; strip test.

#include "core/stroke/project.hpp"

#include <algorithm>
#include <utility>

#include "core/stroke/driver.hpp"
#include "core/stroke/schemes.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util_list.hpp"

namespace Stroke {

using namespace Types;

namespace {

using names = std::vector<std::string>;

// Compares whole schemes with generic_equal, so two schemes with the same names but a different
// structure do not match here; names_in is the looser test by names alone.
bool scheme_in(const scheme& s, const std::vector<scheme>& l) {
  return std::any_of(l.begin(), l.end(), [&s](const scheme& x) { return generic_equal(s, x); });
}

std::vector<names> name_lists(const std::vector<scheme>& l) {
  std::vector<names> out;
  out.reserve(l.size());
  for (const scheme& s : l) out.push_back(Scheme_util::names_s(s));
  return out;
}

// Whole lists are compared, so order and repeats count: {A, B} matches neither {B, A} nor {A, B,
// B}.
bool names_in(const names& n, const std::vector<names>& l) {
  return std::find(l.begin(), l.end(), n) != l.end();
}

bool share_a_name(const names& a, const names& b) {
  return std::any_of(a.begin(), a.end(),
                     [&b](const std::string& n) { return std::find(b.begin(), b.end(), n) != b.end(); });
}

// Collects in pre-order and without removing duplicates: a collection scheme that occurs twice in
// s is listed twice, unlike in eltyps_at.
void allcolls_at(const scheme& s, std::vector<scheme>& out, int depth) {
  check_depth(depth, "allcolls_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj: return;
    case scheme_kind::Coll_s:
      // An S1 level is not listed itself, but the walk still goes on into its element.
      if (s.coll_sym() != S1) out.push_back(s);
      allcolls_at(s.coll_elem(), out, depth + 1);
      return;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& c : s.schemes()) allcolls_at(c, out, depth + 1);
      return;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: break;
  }
  // Reached only by the two mixed kinds, which leave the switch with break.
  throw Fehler("allcolls_s");
}

// ---- components by number ----

// The positions k of the tuple scheme s whose component names meet rest,
// each put in front (descending).
std::vector<int64_t> start_positions(const scheme& s, const names& rest) {
  std::vector<int64_t> v;
  if (s.kind() != scheme_kind::Tuple_s) return v;
  for (std::size_t k = 0; k < s.schemes().size(); ++k) {
    if (share_a_name(Scheme_util::names_s(s.schemes()[k]), rest)) {
      // Inserting in front while k rises leaves the positions descending: matches at 0 and 2 give
      // {2, 0}.
      v.insert(v.begin(), static_cast<int64_t>(k));
    }
  }
  return v;
}

// v, or v with the first component holding every name of r in front, when
// no name of r occurs in the components of v yet.
void cover(const names& r, const scheme& s, std::vector<int64_t>& v) {
  // Earlier calls may already have brought in what r needs, so v grows only when is_contained says
  // no. The result therefore depends on the order of the calls.
  if (is_contained(r, v, s)) return;
  if (s.kind() != scheme_kind::Tuple_s) return;
  for (std::size_t k = 0; k < s.schemes().size(); ++k) {
    // A single component must hold all names of r. If none does, v stays as it is and no failure
    // is raised; the caller then tries smaller name sets.
    if (Util::contains_l(r, Scheme_util::names_s(s.schemes()[k]))) {
      v.insert(v.begin(), static_cast<int64_t>(k));
      return;
    }
  }
}

// ---- strip test ----

// The element schemes of the true collections in the rules' schemes,
// looking through S1 levels and into the elements of true collections; each
// scheme once, where it is first met (rules in order, outer levels first).
// (Tab_oper::all_eltyps lists the schemes of one rule innermost first; the
// strip test here reports its levels outer first, so it keeps this order.)
void eltyps_at(const scheme& s, std::vector<scheme>& out, int depth) {
  check_depth(depth, "all_eltyps");
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      // The element scheme is recorded before the walk descends, which puts outer levels first.
      // The scheme_in test keeps each entry unique, and remove_first_equal relies on that.
      if (s.coll_sym() != S1 && !scheme_in(s.coll_elem(), out)) out.push_back(s.coll_elem());
      eltyps_at(s.coll_elem(), out, depth + 1);
      return;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& c : s.schemes()) eltyps_at(c, out, depth + 1);
      return;
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Inj: return;
  }
}

std::vector<scheme> all_eltyps(const dtd& d) {
  std::vector<scheme> out;
  for (const rule& r : d) eltyps_at(r.second, out, 0);
  return out;
}

// Removing one match is enough because all_eltyps lists each scheme once. When an earlier
// collection has already removed e, nothing is found and c stays unchanged.
void remove_first_equal(const scheme& e, std::vector<scheme>& c) {
  const auto it = std::find_if(c.begin(), c.end(), [&e](const scheme& x) { return generic_equal(x, e); });
  if (it != c.end()) c.erase(it);
}

// Shrinks c by the element schemes of the collections in t that hold two
// different elements.
void strip_walk(const Tabment& t, std::vector<scheme>& c, int depth) {
  check_depth(depth, "strip_test2_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return;
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple()) strip_walk(x, c, depth + 1);
      return;
    case tbt_kind::Alternate_t: strip_walk(t.alt_tbt(), c, depth + 1); return;
    case tbt_kind::Tag0: strip_walk(t.tag_tbt(), c, depth + 1); return;
    case tbt_kind::Coll_t: break;
  }
  const tabc& contents = t.coll_contents();
  // An empty collection gives no evidence of different elements, so its element scheme stays in c.
  if (contents.kind() == tabc_kind::Empty_c) return;
  // One element cannot differ from another, so the restructuring into a set is skipped, but
  // collections nested inside that element still have to be visited.
  if (contents.kind() == tabc_kind::One_c) {
    strip_walk(contents.one(), c, depth + 1);
    return;
  }
  const scheme& e = t.coll_scheme();
  // Restructuring into a Set of the same element scheme merges equal elements, so the length of
  // the result counts the different ones: elements 1, 1, 2 leave two, while 1, 1 leave one.
  const Tabment distinct = stroke(t, par{}, dtd{{"TABMENT", Coll_s(Set, e)}});
  if (distinct.kind() != tbt_kind::Coll_t || distinct.coll_sym() != Set) throw Fehler("Striptest2");
  if (Cmp_tab::tabc_len(distinct.coll_contents()) > 1) remove_first_equal(e, c);
  // The walk continues over the original contents, not over the merged set.
  Types_util::tabc_iter([&](const Tabment& x) { strip_walk(x, c, depth + 1); }, contents);
}

}  // namespace

// ------------------------------------------------ by names and by schemes

scheme proj_s(const scheme& s, const std::vector<scheme>& l) {
  // A scheme that is no tuple is matched by its whole structure, whereas the components of a tuple
  // below are matched by their name lists.
  if (s.kind() != scheme_kind::Tuple_s) return scheme_in(s, l) ? s : Empty_s;
  const std::vector<names> wanted = name_lists(l);
  std::vector<scheme> kept;
  for (const scheme& c : s.schemes()) {
    if (names_in(Scheme_util::names_s(c), wanted)) kept.push_back(c);
  }
  if (kept.size() == s.schemes().size()) return s;
  return Tuple_s(std::move(kept));
}

Tabment project_compl_t(const Tabment& t, const std::vector<scheme>& l) {
  if (t.kind() != tbt_kind::Tuple_t) return t;
  std::vector<Tabment> kept;
  for (const Tabment& c : t.tuple()) {
    // The match is on the component's full scheme, not on its names as in proj_s and forg_t.
    if (scheme_in(Tab_tree::type_t(c), l)) kept.push_back(c);
  }
  if (kept.empty()) return Empty_t;
  // This test comes before the one for an unchanged tuple, so a tuple whose only component matches
  // is unwrapped too.
  if (kept.size() == 1) return kept[0];
  if (kept.size() == t.tuple().size()) return t;
  return Tuple_t(std::move(kept));
}

std::vector<Tabment> forg_t(const Tabment& t, const std::vector<scheme>& l) {
  if (t.kind() != tbt_kind::Tuple_t) {
    if (scheme_in(Tab_tree::type_t(t), l)) return {};
    return {t};
  }
  const std::vector<names> dropped = name_lists(l);
  std::vector<Tabment> out;
  for (const Tabment& c : t.tuple()) {
    // Every component with a matching name list is dropped, even if its structure differs from
    // that of the scheme in l.
    if (!names_in(Scheme_util::names_s(Tab_tree::type_t(c)), dropped)) out.push_back(c);
  }
  return out;
}

std::vector<std::string> common_fields_s(const scheme& s) {
  // The size test guards the accesses to components 0 and 1 below; further components play no
  // part.
  if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() < 2) return {};
  return Util::intersect_l(Scheme_util::names_s(s.schemes()[0]), Scheme_util::names_s(s.schemes()[1]));
}

std::vector<std::vector<std::string>> names_list_list_s(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return {Scheme_util::names_s(s)};
  return name_lists(s.schemes());
}

std::vector<int64_t> compss(const std::vector<scheme>& l, const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Tuple_s: {
      std::vector<int64_t> out;
      for (std::size_t k = 0; k < s.schemes().size(); ++k) {
        if (scheme_in(s.schemes()[k], l)) out.push_back(static_cast<int64_t>(k));
      }
      return out;
    }
    case scheme_kind::Inj:
    case scheme_kind::Coll_s:
      if (scheme_in(s, l)) return {0};
      return {};
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s: break;
  }
  throw Fehler("compss");
}

Tabment proj_t(const std::vector<int64_t>& positions, const Tabment& t) {
  if (t.kind() == tbt_kind::Empty_t) throw Fehler("proj_t");
  if (t.kind() != tbt_kind::Tuple_t) {
    if (positions.size() == 1 && positions[0] == 0) return t;
    throw Fehler("proj_t");
  }
  std::vector<Tabment> kept;
  for (std::size_t k = 0; k < t.tuple().size(); ++k) {
    // The loop runs over the tuple and only looks positions up, so their order and repeats have no
    // effect and numbers beyond the tuple are ignored: {2, 0, 2, 9} on three components keeps 0
    // and 2.
    if (std::find(positions.begin(), positions.end(), static_cast<int64_t>(k)) != positions.end()) {
      kept.push_back(t.tuple()[k]);
    }
  }
  if (kept.size() == t.tuple().size()) return t;
  return Tuple_t(std::move(kept));
}

bool one_string_in(const std::vector<std::string>& l1, const std::vector<std::string>& l2) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < l1.size() && j < l2.size()) {
    // Both lists must be sorted by string comparison, since the smaller head is skipped for good.
    // For {a, c} and {b, c}: a is passed, then b, then c meets c.
    const int c = l1[i].compare(l2[j]);
    if (c == 0) return true;
    if (c < 0) {
      ++i;
    } else {
      ++j;
    }
  }
  return false;
}

std::vector<scheme> allcolls_s(const scheme& s) {
  std::vector<scheme> out;
  allcolls_at(s, out, 0);
  return out;
}

std::vector<scheme> atomcolls_s(const scheme& s1, const scheme& s2) {
  std::vector<scheme> out;
  // Repeats in allcolls_s carry over, and a mixed scheme in s1 raises its Fehler; s2 is only
  // searched.
  for (const scheme& c : allcolls_s(s1)) {
    if (Scheme_util::is_inn_coll_s(c, s2)) out.push_back(c);
  }
  return out;
}

// The caller's record is copied before the shared collections are added,
// so that repeated calls with one record do not pile up injections.
Tabment strokeatom(const Tabment& t, const par& p, const dtd& d) {
  const scheme root = Scheme_util::type_n("TABMENT", d);
  // The target's collection schemes that also occur in the scheme of t; adding them to injs makes
  // stroke take those levels over whole.
  const std::vector<scheme> shared = atomcolls_s(root, Tab_tree::type_t(t));
  par q = p;
  q.injs.insert(q.injs.end(), shared.begin(), shared.end());
  return stroke(t, q, d);
}

// ------------------------------------------------ by component numbers

Tabment forget_comp_by_ints_t(const Tabment& t, const std::vector<std::string>& a,
                              const std::vector<std::string>& b) {
  const scheme s = Tab_tree::type_t(t);
  const int64_t n = Scheme_util::comp_no(s);
  const names rest = Util::minus_l(a, b);
  const std::vector<edge> g = scheme2graph(s);
  std::vector<int64_t> v = start_positions(s, rest);
  const names common = Util::intersect_l(a, b);
  // Larger name sets are tried first, so that one component holding many shared names is preferred
  // to several. For common names A, B, C the sets are {A, B, C}, then {B, C}, {A, C}, {A, B}, then
  // each name alone.
  cover(common, s, v);
  for (std::size_t i = 0; i < common.size(); ++i) {
    const std::string& x = common[i];
    cover(Util::omit_first_that([&x](const std::string& y) { return y == x; }, common), s, v);
  }
  for (const std::string& x : common) cover(names{x}, s, v);
  // Adds the components that link the chosen ones in the graph g; n is the component count of s.
  const std::vector<int64_t> w = connect1_i(v, g, n);
  if (t.kind() != tbt_kind::Tuple_t || !is_connected(w, g)) return t;
  std::vector<Tabment> kept;
  // The test comes before the decrement, so k runs from the last index down to 0 without the
  // unsigned counter wrapping inside the loop. It also sets the descending order, whatever the
  // order of w.
  for (std::size_t k = t.tuple().size(); k-- > 0;) {
    if (std::find(w.begin(), w.end(), static_cast<int64_t>(k)) != w.end()) kept.push_back(t.tuple()[k]);
  }
  return Tuple_t(std::move(kept));
}

Tabment forget_comp2_t(const Tabment& t, const std::vector<std::string>& a,
                       const std::vector<std::string>& b) {
  const names d = Util::minus_l(b, a);
  names a_then_b = a;
  a_then_b.insert(a_then_b.end(), b.begin(), b.end());
  const auto process = [&](const std::vector<Tabment>& l) {
    std::vector<Tabment> out;
    for (const Tabment& x : l) {
      const names m = names_t(x);
      // With a = {X, Y} and b = {Y, Z}, d is {Z}: a component {Y, Z} stays because of Z and {X, Y}
      // because of two names of a, while {X} alone goes.
      const bool keep = share_a_name(m, d) || Util::intersect_l(a, m).size() > 1;
      // Names outside both lists are forgotten inside a kept component: {X, Y, Q} loses Q.
      if (keep) out.push_back(forgetdurchstroke_t(x, Util::minus_l(m, a_then_b)));
    }
    return out;
  };
  if (t.kind() == tbt_kind::Tuple_t) return Tuple_t(process(t.tuple().vec()));
  if (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Tuple_t) {
    // The tag is put back around the reduced tuple.
    return Tag0(t.tag_name(), Tuple_t(process(t.tag_tbt().tuple().vec())));
  }
  // Anything else is treated as a single component, so process returns one result or none, and
  // one[0] exists only in the first case.
  const std::vector<Tabment> one = process({t});
  if (one.empty()) Raise::hd();
  return one[0];
}

// Starts from every candidate element scheme and lets strip_walk remove those shown to vary, so
// one collection with two different elements rules out its scheme for the whole of t.
std::vector<scheme> strip_test2_t(const Tabment& t) {
  std::vector<scheme> c = all_eltyps(Scheme_util::dtd_t(t));
  strip_walk(t, c, 0);
  return c;
}

}  // namespace Stroke
