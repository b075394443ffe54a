// Merging two Tabments on a key: at every tuple level the leading
// components come from the first Tabment and the last components of both
// are merged; at a collection level whose element schemes agree on the key
// (the same key part, key_s), the elements are merged pairwise by position.
// The same walk over the schemes gives the scheme of the result. Also the
// reordering of a scheme that puts, within each tuple, the element
// components before the collection components.
#include <string>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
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

// The exception carries only the function's name, so both schemes are written to the trace first.
[[noreturn]] void merge2_s_fails(const scheme& s1, const scheme& s2) {
  Trace::out("s1: " + Scheme_util::string_of_scheme(s1));
  Trace::out("s2: " + Scheme_util::string_of_scheme(s2));
  throw Types::Fehler("merge2_s");
}

[[noreturn]] void merge2_t_fails(const Tabment& t1, const Tabment& t2) {
  Trace::out(Scheme_util::string_of_scheme(Tab_tree::type_t(t1)));
  Trace::out(Scheme_util::string_of_scheme(Tab_tree::type_t(t2)));
  throw Types::Fehler("merge2_t");
}

// How two schemes stand to each other on the key: not merged (paired),
// merged, or refused (agreeing but empty key parts). The key part of the
// second scheme is taken first.
enum class on_key { pair, merge, refuse };

// The order of the tests matters: a first scheme with no names outside the key has nothing left to
// merge and is paired, even when both key parts are empty. Only after that do equal but empty key
// parts count as a refusal, and as the parts are equal by then, testing k1 is enough.
on_key stand(const scheme& s1, const scheme& s2, const names& k) {
  const scheme k2 = key_s(s2, k);
  const scheme k1 = key_s(s1, k);
  if (!Types::generic_equal(k1, k2) || Util::inclu_l(names_of(s1), k)) return on_key::pair;
  if (k1.kind() == scheme_kind::Empty_s) return on_key::refuse;
  return on_key::merge;
}

// With key A, a collection of (A, B) and one of (A, C) share A, so their elements are merged. If
// key_s gives A for both, A is kept from the first, and the last components B and C meet in the
// Inj case and are paired: a collection of A with B and C.
scheme merge2_s_d(const scheme& s1, const scheme& s2, const names& k, int depth) {
  Types::check_depth(depth, "merge2_s");
  switch (s1.kind()) {
    case scheme_kind::Inj: return Scheme_util::pair_s(s1, s2);
    case scheme_kind::Coll_s: {
      // An S1 on either side is refused, as is a second scheme that is no collection.
      if (s2.kind() != scheme_kind::Coll_s || s1.coll_sym() == Types::S1 ||
          s2.coll_sym() == Types::S1)
        merge2_s_fails(s1, s2);
      const scheme& e1 = s1.coll_elem();
      const scheme& e2 = s2.coll_elem();
      // Without a common name the elements cannot be matched, so the two collections stay side by
      // side. Otherwise the result takes the collection symbol of the first.
      if (!share(names_of(e1), names_of(e2))) return Types::Tuple_s({s1, s2});
      return Types::Coll_s(s1.coll_sym(), merge2_s_d(e1, e2, k, depth + 1));
    }
    case scheme_kind::Tuple_s:
      switch (stand(s1, s2, k)) {
        case on_key::pair: return Scheme_util::pair_s(s1, s2);
        case on_key::refuse: merge2_s_fails(s1, s2);
        case on_key::merge:
          return Scheme_util::pair_s(
              first_comps_s(s1), merge2_s_d(last_comp_s(s1), last_comp_s(s2), k, depth + 1));
      }
      break;
    default: break;
  }
  merge2_s_fails(s1, s2);
}

// Key values are not compared here, only the schemes of collection elements. Callers must
// therefore pass collections whose elements already line up by key: (A 1, B 5) and (A 1, C 7) at
// the same position give A 1 with B 5 and C 7.
Tabment merge2_t_d(const Tabment& t1, const Tabment& t2, const names& k, int depth) {
  Types::check_depth(depth, "merge2_t");
  switch (t1.kind()) {
    case tbt_kind::Tuple_t:
      // No key test is made at this level; for the elements of a collection, stand has already
      // been asked about their schemes in the Coll_t case.
      return Scheme_util::pair_t(first_comps_t(t1),
                                merge2_t_d(last_comp_t(t1), last_comp_t(t2), k, depth + 1));
    case tbt_kind::Tag0: return Scheme_util::pair_t(t1, t2);
    case tbt_kind::Coll_t: {
      if (t2.kind() != tbt_kind::Coll_t) merge2_t_fails(t1, t2);
      const scheme& e1 = t1.coll_scheme();
      const scheme& e2 = t2.coll_scheme();
      switch (stand(e1, e2, k)) {
        case on_key::pair: return Scheme_util::pair_t(t1, t2);
        case on_key::refuse: merge2_t_fails(t1, t2);
        case on_key::merge: break;
      }
      const Types::collsym c = t1.coll_sym();
      const Types::tabc contents = Types_util::tabc_map2_cont(
          [&](const Tabment& a, const Tabment& b) { return merge2_t_d(a, b, k, depth + 1); }, c,
          t1.coll_contents(), t2.coll_contents());
      // The element scheme is computed from the two schemes and not read off the merged elements,
      // so a result without elements has it too. It must describe what merge2_t_d builds, so the
      // two walks have to be changed together.
      const scheme es = merge2_s_d(e1, e2, k, depth + 1);
      const Tabment r = Types::Coll_t(c, es, contents);
      // For these two symbols the result goes through gib_s with a Set_minus scheme, also when c
      // is Bag_minus.
      if (c == Types::Set_minus || c == Types::Bag_minus)
        return Stroke::gib_s(r, Types::Coll_s(Types::Set_minus, es));
      return r;
    }
    default: merge2_t_fails(t1, t2);
  }
}

// Collections are entered down to the first tuple. There the walk stops: what happens inside the
// tuple's collection components is left to f, so (collection of B, A) becomes A followed by f of
// the collection.
scheme to_hsq_d(const scheme& s, const std::function<scheme(const scheme&)>& f, int depth) {
  Types::check_depth(depth, "to_hsq_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj: return s;
    case scheme_kind::Coll_s: return Types::Coll_s(s.coll_sym(), to_hsq_d(s.coll_elem(), f, depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> colls;
      for (const scheme& c : Scheme_util::coll_comps_l(s)) colls.push_back(f(c));
      std::vector<scheme> l = Scheme_util::el_comps_l(s);
      l.insert(l.end(), colls.begin(), colls.end());
      return Types::Tuple_s(std::move(l));
    }
    default: throw Types::Fehler("to_hsq_s nicht definiert");
  }
}

}  // namespace

// A scheme that is no tuple counts as its own last component, which lets the merge treat single
// components and tuples alike. An empty tuple throws.
scheme last_comp_s(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return s;
  if (s.schemes().empty()) throw Types::Invalid_argument("last_comp_s: a tuple without components");
  return s.schemes().back();
}

Tabment last_comp_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return t;
  if (t.tuple().empty()) throw Types::Invalid_argument("last_comp_t: a tuple without components");
  return t.tuple().back();
}

// The counterpart of last_comp_s: (A, B, C) gives (A, B), and (A, B) gives A itself, not a tuple
// of one. A tuple of one leaves the empty tuple, while a non-tuple or an empty tuple gives
// Empty_s.
scheme first_comps_s(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return Types::Empty_s;
  const auto& l = s.schemes();
  switch (l.size()) {
    case 0: return Types::Empty_s;
    case 1: return Types::Tuple_s({});
    case 2: return l.front();
    default: return Types::Tuple_s(std::vector<scheme>(l.begin(), l.end() - 1));
  }
}

// The cases must match those of first_comps_s, since merged elements built from this one are
// stored under a scheme built from the other.
Tabment first_comps_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return Types::Empty_t;
  const auto& l = t.tuple();
  switch (l.size()) {
    case 0: return Types::Empty_t;
    case 1: return Types::Tuple_t({});
    case 2: return l.front();
    default: return Types::Tuple_t(std::vector<Tabment>(l.begin(), l.end() - 1));
  }
}

scheme merge2_s(const scheme& s1, const scheme& s2, const names& k) { return merge2_s_d(s1, s2, k, 0); }

Tabment merge2_t(const Tabment& t1, const Tabment& t2, const names& k) {
  return merge2_t_d(t1, t2, k, 0);
}

// Merges from the left, so the leading components come from the first entry of l. The result has
// at most one element, and a single entry is returned unchanged.
std::vector<Tabment> merge_l(const std::vector<Tabment>& l, const names& k) {
  if (l.empty()) return {};
  Tabment acc = l.front();
  for (std::size_t i = 1; i < l.size(); ++i) acc = merge2_t(acc, l[i], k);
  return {acc};
}

// An empty list gives Empty_t.
Tabment merge_t(const std::vector<Tabment>& l, const names& k) {
  const std::vector<Tabment> r = merge_l(l, k);
  return r.empty() ? Types::Empty_t : r.front();
}

scheme to_hsq_s(const scheme& s, const std::function<scheme(const scheme&)>& f) {
  return to_hsq_d(s, f, 0);
}

}  // namespace Gibplus
