// Narrowing: Tabments whose scheme is not narrow (some tuple holds true
// collections in two components) cut into narrow Tabments, either by
// restructuring the whole into each narrow part of its scheme or by taking
// its structure apart; and the paths through a scheme that keep one chain
// of nested collections with respect to a list of names.
#include <string>
#include <utility>
#include <vector>

#include "core/types/types_print.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_list.hpp"
#include "join/gibplus.hpp"
#include "join/gibplus_detail.hpp"

namespace Gibplus {

using Types::scheme_kind;
using Types::tbt_kind;
using namespace detail;

namespace {

bool narrow_t(const Tabment& t) { return Scheme_util::narrow_s(Tab_tree::type_t(t)); }

// The parts of a tuple's components, each component whole when cut is
// false for it and restructured into its narrow parts otherwise.
template <class Cut>
std::vector<Tabment> tuple_parts(const Tabment& t, Cut&& cut) {
  std::vector<Tabment> r;
  for (const Tabment& x : t.tuple()) {
    if (!cut(x)) {
      r.push_back(x);
      continue;
    }
    // A cut component contributes its parts directly, so the result stays one flat list in
    // component order rather than a list of lists.
    for (Tabment& p : narrows_stroke1_t(x)) r.push_back(std::move(p));
  }
  return r;
}

// A single part is returned bare, not wrapped in a one-component tuple; an empty list gives the
// empty tuple.
Tabment whole_of(std::vector<Tabment> parts) {
  if (parts.size() == 1) return parts.front();
  return Types::Tuple_t(std::move(parts));
}

[[noreturn]] void narrows_t_undefined(const Tabment& t) {
  throw Types::Fehler("narrows_t nicht definiert für scheme\"" +
                      Types_print::ppscheme(Tab_tree::type_t(t)) + "\"");
}

// Splits by recursion on the value itself, not by restructuring to a target scheme. Tuples and
// collections over tuples are taken apart; anything else that is not narrow ends in
// narrows_t_undefined.
std::vector<Tabment> narrows_t_d(const Tabment& t, int depth) {
  Types::check_depth(depth, "narrows_t");
  if (narrow_t(t)) return {t};
  if (t.kind() == tbt_kind::Tuple_t) {
    bool all_narrow = true;
    for (const Tabment& x : t.tuple())
      if (!narrow_t(x)) {
        all_narrow = false;
        break;
      }
    // The tuple is not narrow but each component is, so the components themselves are the parts,
    // plain ones included.
    if (all_narrow) return t.tuple().vec();
    // Some component needs cutting. The plain components are gathered once and repeated in front
    // of every part, so with two collections yielding 2 and 1 parts the result has 3 pairs.
    const Tabment els = Types::Tuple_t(Scheme_util::el_comps_tl(t));
    std::vector<Tabment> r;
    for (const Tabment& c : Scheme_util::coll_comps_tl(t))
      for (const Tabment& y : narrows_t_d(c, depth + 1)) r.push_back(Scheme_util::pair_t(els, y));
    return r;
  }
  if (t.kind() != tbt_kind::Coll_t || t.coll_scheme().kind() != scheme_kind::Tuple_s)
    narrows_t_undefined(t);
  const Types::collsym c = t.coll_sym();
  const scheme& es = t.coll_scheme();
  const Types::tabc& contents = t.coll_contents();
  std::vector<Tabment> r;
  // Without elements there is nothing to take apart, so the parts come from the element scheme,
  // one empty collection for each. This also keeps parts.front() below from being called on an
  // empty vector.
  const bool no_element = contents.kind() == Types::tabc_kind::Empty_c ||
                          (contents.kind() == Types::tabc_kind::List_c && contents.list().elems.empty());
  if (no_element) {
    for (const scheme& p : narrows_s(es)) r.push_back(Types::Coll_t(c, p, Types::Empty_c));
    return r;
  }
  switch (contents.kind()) {
    case Types::tabc_kind::Empty_c: break;
    case Types::tabc_kind::One_c: {
      // A single element is split only when its scheme has exactly one collection component; each
      // part of the element then becomes a one-element collection of its own.
      const Tabment& e = contents.one();
      if (e.kind() != tbt_kind::Tuple_t || Scheme_util::coll_comps_l(es).size() != 1)
        narrows_t_undefined(t);
      for (const Tabment& y : narrows_t_d(e, depth + 1))
        r.push_back(Types::Coll_t(c, Tab_tree::type_t(y), Types::One_c(y)));
      return r;
    }
    case Types::tabc_kind::List_c: {
      // Every element is taken apart; the k-th part of each goes into the
      // k-th collection, so every collection holds one part per element and
      // its count is the number of elements.
      const std::vector<Tabment>& elems = contents.list().elems;
      std::vector<std::vector<Tabment>> parts;
      parts.reserve(elems.size());
      for (const Tabment& e : elems) parts.push_back(narrows_t_d(e, depth + 1));
      const std::size_t m = parts.front().size();
      // The columns are read by index from each row, so a row with a different number of parts
      // must fail here. With 3 elements of 2 parts each, the loop below builds 2 collections of 3.
      for (const auto& p : parts)
        if (p.size() != m) narrows_t_undefined(t);
      const int64_t n = static_cast<int64_t>(elems.size());
      for (std::size_t k = 0; k < m; ++k) {
        std::vector<Tabment> col;
        col.reserve(elems.size());
        for (const auto& p : parts) col.push_back(p[k]);
        const scheme sk = Tab_tree::type_t(col.front());
        r.push_back(Types::Coll_t(c, sk, Types::List_c(Types::clist{n, std::move(col)})));
      }
      return r;
    }
    // Tree contents are not split; leaving the switch leads to the failure below.
    case Types::tabc_kind::Tree_c: break;
  }
  narrows_t_undefined(t);
}

// ---- paths --------------------------------------------------------------------

bool nested_coll(const scheme& s) {
  // A collection with symbol S1 counts as a plain component, so the walk keeps it whole instead of
  // following or dropping it.
  return s.kind() == scheme_kind::Coll_s && s.coll_sym() != Types::S1;
}

// Two conditions must hold: the projection of s on ns is narrow, so the names do not spread over
// sibling collections, and the names of ns all occur in s. The caller supplies the failure text,
// so path and pathrest report under their own names.
void check_on_one_chain(const names& ns, const scheme& s, const char* failure) {
  if (!Scheme_util::narrow_s(Scheme_util::project_s(s, ns))) throw Types::Fehler(failure);
  if (!Util::inclu_l(ns, names_of(s))) throw Types::Fehler(failure);
}

// One walk serves both directions, with rest inverting the choice of collection. The names are
// held by reference, so the walk must not outlive the caller's list.
struct path_walk {
  const names& ns;
  bool rest;  // pathrest: follow the first collection without the names

  bool holds(const scheme& coll) const { return share(names_of(coll.coll_elem()), ns); }

  scheme walk(const scheme& s, int depth) const {
    Types::check_depth(depth, rest ? "pathrest" : "path");
    switch (s.kind()) {
      case scheme_kind::Coll_s: return Types::Coll_s(s.coll_sym(), walk(s.coll_elem(), depth + 1));
      case scheme_kind::Tuple_s: return walk_tuple(s.schemes(), depth);
      case scheme_kind::Alternate_s:
        if (rest) throw Types::Fehler("pathrest0");
        Trace::out("Test: " + Scheme_util::string_of_scheme(s));
        throw Types::Fehler("path0");
      default: return s;
    }
  }

  // The tuple's components walked from the first: plain components kept,
  // collections dropped until the one to follow, after which the
  // remaining components end the walk.
  scheme walk_tuple(const std::vector<scheme>& l, int depth) const {
    std::vector<scheme> out;
    for (std::size_t i = 0; i < l.size(); ++i) {
      const scheme& h = l[i];
      if (!nested_coll(h)) {
        out.push_back(h);
        continue;
      }
      // For path (rest false) a collection without the names is skipped; for pathrest one holding
      // them is. With names {B} and components A, a collection of C, a collection of B, path keeps
      // A and follows the last, while pathrest keeps A and follows the collection of C.
      if (holds(h) == rest) continue;
      out.push_back(Types::Coll_s(h.coll_sym(), walk(h.coll_elem(), depth + 1)));
      const std::vector<scheme> after(l.begin() + static_cast<std::ptrdiff_t>(i) + 1, l.end());
      if (rest) {
        // pathrest still walks the later components, whereas path keeps just their plain ones.
        for (const scheme& x : after) out.push_back(walk(x, depth + 1));
      } else {
        for (scheme& x : Scheme_util::el_comps_l(Types::Tuple_s(after))) out.push_back(std::move(x));
      }
      // The later components are already in out, so going on with the loop would add them again.
      break;
    }
    return Types::Tuple_s(std::move(out));
  }
};

}  // namespace

// ------------------------------------------------------------ narrowing

std::vector<Tabment> narrows_stroke1_t(const Tabment& t) {
  // The narrow parts of the scheme decide the number and order of the results; the whole of t is
  // restructured into each one.
  std::vector<Tabment> r;
  for (const scheme& s : narrows_s(Tab_tree::type_t(t))) r.push_back(stroke_into(t, s));
  return r;
}

// Only the components of a top-level tuple are cut. A top-level collection comes back unchanged
// even when its scheme is not narrow, and Empty_t becomes the empty tuple.
Tabment narrows_stroke_t(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Types::Tuple_t({});
    case tbt_kind::Coll_t: return t;
    case tbt_kind::Tuple_t:
      return whole_of(tuple_parts(t, [](const Tabment& x) { return !narrow_t(x); }));
    default: throw Types::Fehler("narrows_stroke_t");
  }
}

// Returns the rebuilt whole together with its first part. Only components with shared names below
// their plain level are cut; for a scheme that is not a tuple, shared stays empty.
std::pair<Tabment, Tabment> zerlegen_quelle_t(const Tabment& t) {
  const scheme s = Tab_tree::type_t(t);
  names shared;
  if (s.kind() == scheme_kind::Tuple_s) {
    names all;
    for (const trip& p : tripsi(s)) all.insert(all.end(), p.ns.begin(), p.ns.end());
    shared = Util::elim_dup(all);
  }
  std::vector<Tabment> parts;
  switch (t.kind()) {
    case tbt_kind::Empty_t: break;
    case tbt_kind::Coll_t: parts.push_back(t); break;
    case tbt_kind::Tuple_t:
      // With shared names {A, B} and a component having A plain but B nested, inner is {A, B} and
      // direct is {A}; B is left over, so the component is cut. If only A were shared, it would
      // stay whole.
      parts = tuple_parts(t, [&](const Tabment& x) {
        const scheme sx = Tab_tree::type_t(x);
        const names inner = Util::intersect_l(names_of(sx), shared);
        const names direct =
            names_of(Types::Tuple_s(Scheme_util::el_comps_l(Scheme_util::red(sx))));
        return !Util::minus_l(inner, direct).empty();
      });
      break;
    default: throw Types::Fehler("zerlegen_quelle_t");
  }
  // Empty_t and a tuple without components leave no parts, and front() needs at least one.
  if (parts.empty()) return {Types::Empty_t, Types::Empty_t};
  // Copied before the return, because whole_of takes over the vector and leaves parts moved from.
  const Tabment first = parts.front();
  return {whole_of(std::move(parts)), first};
}

std::vector<Tabment> narrows_t(const Tabment& t) { return narrows_t_d(t, 0); }

// Leading one-element lists pass their element through; the first longer list is zipped with all
// lists after it. So [a], [b1, b2], [c1, c2] gives a, (b1, c1), (b2, c2). A list reached here that
// is empty or has more than 3 elements fails.
std::vector<Tabment> concat2(const std::vector<std::vector<Tabment>>& l) {
  std::vector<Tabment> r;
  for (std::size_t i = 0; i < l.size(); ++i) {
    const std::vector<Tabment>& first = l[i];
    if (first.size() == 1) {
      r.push_back(first.front());
      continue;
    }
    if (first.empty() || first.size() > 3) throw Types::Fehler("concat2 nicht definiert");
    // The k-th elements of the first list and of every later list, as one
    // tuple for each k.
    for (std::size_t k = 0; k < first.size(); ++k) {
      std::vector<Tabment> tup{first[k]};
      for (std::size_t j = i + 1; j < l.size(); ++j) {
        // A later list must reach the length of the first, so a one-element list after a pair
        // fails at k = 1; surplus elements of a longer one are ignored.
        if (l[j].size() <= k) throw Types::Failure("hd");
        tup.push_back(l[j][k]);
      }
      r.push_back(Types::Tuple_t(std::move(tup)));
    }
    // The later lists were consumed by the zip and must not be visited on their own.
    break;
  }
  return r;
}

// ------------------------------------------------------------ paths

scheme path(const names& ns, const scheme& s) {
  // The check runs before the walk, which follows at most one collection per tuple and would
  // silently drop names lying in a second one.
  check_on_one_chain(ns, s, "path nicht definiert");
  return Scheme_util::normal_s(path_walk{ns, false}.walk(s, 0));
}

scheme pathrest(const names& ns, const scheme& s) {
  check_on_one_chain(ns, s, "pathrest nicht definiert");
  return Scheme_util::normal_s(path_walk{ns, true}.walk(s, 0));
}

}  // namespace Gibplus
