// The scheme analyses of the join: which components of a tuple scheme
// share names (component pairs), how a scheme whose collections branch
// splits into narrow parts, and its key and aggregate parts.
//
// The key of key_s is the part made of the key names given; the other
// split of this file (narrows_aggs3_s) keeps the atomic components that
// are not aggregated, the complement of its aggregate names.
#include <string>
#include <vector>

#include "core/tab_oper/map_scheme.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_list.hpp"
#include "join/gibplus.hpp"
#include "join/gibplus_detail.hpp"

namespace Gibplus {

using Types::scheme_kind;
using namespace detail;

namespace {

bool is_optional_atom(const scheme& s) {
  return s.kind() == scheme_kind::Coll_s && s.coll_sym() == Types::S1 &&
         s.coll_elem().kind() == scheme_kind::Inj;
}

// The first name of the element components of s with one collection level
// taken off; Failure "hd" when they have none.
std::string leading_element_name(const scheme& s) {
  const names n = names_of(Types::Tuple_s(Scheme_util::el_comps_l(Scheme_util::red(s))));
  if (n.empty()) throw Types::Failure("hd");
  return n.front();
}

const scheme& nth_comp(const scheme& s, int64_t i) {
  const auto& l = s.schemes();
  if (i < 0 || static_cast<std::size_t>(i) >= l.size()) throw Types::Failure("nth");
  return l[static_cast<std::size_t>(i)];
}

std::vector<scheme> narrows_l_d(const scheme& s, int depth);

// The parts of each scheme of l, concatenated.
std::vector<scheme> parts_of_each(const std::vector<scheme>& l, int depth) {
  std::vector<scheme> r;
  for (const scheme& x : l)
    for (scheme& p : narrows_l_d(x, depth + 1)) r.push_back(std::move(p));
  return r;
}

std::vector<scheme> narrows_l_d(const scheme& s, int depth) {
  Types::check_depth(depth, "narrows_l");
  if (Scheme_util::narrow_s(s)) return {s};
  if (s.kind() == scheme_kind::Coll_s) {
    const Types::collsym c = s.coll_sym();
    const scheme& e = s.coll_elem();
    std::vector<scheme> r;
    if (e.kind() == scheme_kind::Tuple_s) {
      const std::vector<scheme> colls = Scheme_util::coll_comps_l(e);
      if (colls.size() != 1) {
        const scheme els = Types::Tuple_s(Scheme_util::el_comps_l(e));
        for (const scheme& d : colls)
          for (scheme& p : narrows_l_d(Types::Coll_s(c, Scheme_util::pair_s(els, d)), depth + 1))
            r.push_back(std::move(p));
        return r;
      }
    }
    for (const scheme& p : narrows_l_d(e, depth + 1)) r.push_back(Types::Coll_s(c, p));
    return r;
  }
  if (s.kind() == scheme_kind::Tuple_s) {
    bool all_narrow = true;
    for (const scheme& x : s.schemes())
      if (!Scheme_util::narrow_s(x)) {
        all_narrow = false;
        break;
      }
    if (all_narrow) return s.schemes();
    const scheme els = Types::Tuple_s(Scheme_util::el_comps_l(s));
    std::vector<scheme> r;
    for (const scheme& p : parts_of_each(Scheme_util::coll_comps_l(s), depth))
      r.push_back(Scheme_util::pair_s(els, p));
    return r;
  }
  Trace::out(Types_print::ppscheme(s));
  throw Types::Fehler("narrows_l nicht definiert");
}

// The atomic components of s that are not aggregated, normalised (the key
// of the aggregate split).
// The tuple parts of s that tests keep, each rebuilt by them, as a normal
// scheme; Fehler "key_s" at an alternate or a mixed scheme.
template <class Keep>
scheme tuple_parts_s(const scheme& s, Keep&& keep) {
  return Tab_oper::map_scheme(s, "key_s", [&](const scheme& x, auto& walk) -> scheme {
    switch (x.kind()) {
      case scheme_kind::Empty_s: return x;
      case scheme_kind::Inj:
      case scheme_kind::Coll_s: return keep(x) ? x : Types::Empty_s;
      case scheme_kind::Tuple_s: return Scheme_util::normal_s(walk.members(x));
      default: throw Types::Fehler("key_s");
    }
  });
}

scheme unaggregated_s(const scheme& s, const names& aggs) {
  return tuple_parts_s(s, [&](const scheme& x) {
    if (x.kind() == scheme_kind::Inj) return !has_name(aggs, x.inj_name());
    return is_optional_atom(x) && !has_name(aggs, x.coll_elem().inj_name());
  });
}


void rest_key_d(const scheme& s, const names& aggs, std::vector<scheme>& out, int depth) {
  Types::check_depth(depth, "rest_key_l");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return;
    case scheme_kind::Inj:
      if (has_name(aggs, s.inj_name())) out.push_back(s);
      return;
    case scheme_kind::Coll_s:
      if (!is_optional_atom(s) || has_name(aggs, s.coll_elem().inj_name())) out.push_back(s);
      return;
    case scheme_kind::Tuple_s:
      for (const scheme& x : s.schemes()) rest_key_d(x, aggs, out, depth + 1);
      return;
    default: throw Types::Fehler("key_s");
  }
}

std::vector<scheme> aggs_split(const scheme& x, const names& aggs, int depth) {
  Types::check_depth(depth, "narrows_aggs3_s");
  const scheme s = Scheme_util::normal_s(x);
  if (Scheme_util::narrow_s(s) && aggsanz(s, aggs) < 2) return {s};
  switch (s.kind()) {
    case scheme_kind::Coll_s: {
      if (s.coll_sym() == Types::S1) return {s};
      std::vector<scheme> r;
      for (const scheme& y : aggs_split(s.coll_elem(), aggs, depth + 1))
        r.push_back(Types::Coll_s(s.coll_sym(), y));
      return r;
    }
    case scheme_kind::Tuple_s: {
      const scheme k = unaggregated_s(s, aggs);
      const std::vector<scheme> rest = rest_key_l(s, aggs);
      if (rest.empty()) return {k};
      std::vector<scheme> r;
      for (const scheme& z : rest)
        for (const scheme& y : aggs_split(z, aggs, depth + 1)) r.push_back(Scheme_util::pair_s(k, y));
      return r;
    }
    default: throw Types::Fehler("narrows_agg_tup_s");
  }
}

}  // namespace

// ------------------------------------------------ component pairs, narrow parts

std::vector<trip> trips0i(const scheme& s) {
  const scheme n = Scheme_util::normal_s(s);
  if (n.kind() != scheme_kind::Tuple_s) return {};
  const auto& comps = n.schemes();
  std::vector<names> comp_names;
  comp_names.reserve(comps.size());
  for (const scheme& c : comps) comp_names.push_back(names_of(c));
  std::vector<trip> r;
  for (std::size_t i = 0; i + 1 < comps.size(); ++i) {
    for (std::size_t j = i + 1; j < comps.size(); ++j) {
      names c = Util::elim_dup(Util::intersect_l(comp_names[i], comp_names[j]));
      if (!c.empty())
        r.push_back(trip{static_cast<int64_t>(i), static_cast<int64_t>(j), std::move(c)});
    }
  }
  return r;
}

std::vector<trip> tripsi(const scheme& s) {
  std::vector<trip> r = trips0i(s);
  for (trip& p : r) {
    if (s.kind() != scheme_kind::Tuple_s) throw Types::Fehler("tripsi 2");
    const scheme& si = nth_comp(s, p.i);
    const scheme& sj = nth_comp(s, p.j);
    const bool ni = Scheme_util::narrow_s(si);
    const bool nj = Scheme_util::narrow_s(sj);
    if (ni && nj) continue;
    if (!ni && !nj) throw Types::Fehler("tripsi nicht definiert");
    p.ns.insert(p.ns.begin(), leading_element_name(ni ? sj : si));
  }
  return r;
}

std::vector<scheme> narrows_l(const scheme& s) { return narrows_l_d(s, 0); }

// ------------------------------------------------ keys and aggregates

int64_t aggsanz(const scheme& s, const names& aggs) {
  int64_t n = 0;
  names seen;
  for (const std::string& x : names_of(s)) {
    if (!has_name(aggs, x) || has_name(seen, x)) continue;
    seen.push_back(x);
    ++n;
  }
  return n;
}

scheme key_s(const scheme& s, const names& k) {
  return tuple_parts_s(s, [&](const scheme& x) {
    if (x.kind() == scheme_kind::Inj) return has_name(k, x.inj_name());
    return is_optional_atom(x) && has_name(k, x.coll_elem().inj_name());
  });
}

std::vector<scheme> rest_key_l(const scheme& s, const names& aggs) {
  std::vector<scheme> r;
  rest_key_d(s, aggs, r, 0);
  return r;
}

std::vector<scheme> narrows_aggs3_s(const scheme& s, const names& aggs) {
  return aggs_split(s, Util::intersect_l(aggs, names_of(s)), 0);
}

scheme forgetfirstcomp_s(const scheme& s, const names& ns) {
  if (s.kind() != scheme_kind::Coll_s) return s;
  const scheme& e = s.coll_elem();
  if (e.kind() != scheme_kind::Tuple_s || e.schemes().empty()) return s;
  if (!Util::inclu_l(names_of(e.schemes().front()), ns)) return s;
  return Types::Coll_s(s.coll_sym(),
                       Types::Tuple_s(std::vector<scheme>(e.schemes().begin() + 1, e.schemes().end())));
}

std::vector<scheme> narrows_s(const scheme& s) {
  const std::vector<scheme> p = narrows_l(s);
  if (p.empty()) return {};
  // Gathered front to back; the later parts come out in reverse order,
  // the first part last.
  std::vector<scheme> gathered{p.front()};
  for (std::size_t i = 1; i < p.size(); ++i) {
    const names opt = Scheme_util::s1_comps_l(Types::Tuple_s(gathered));
    gathered.insert(gathered.begin(), Scheme_util::forget_s(p[i], opt));
  }
  return gathered;
}

}  // namespace Gibplus
