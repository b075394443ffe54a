// Join steps: the next two components of a tuple to join (the first pair
// that shares names), one step that replaces them by a component grouping
// their elements by the shared names (only the groups whose key values a
// second Tabment holds), the stripping of collection levels that never
// hold two different elements, and the tagging of tuples and collections
// with the rules of a dtd.
#include <string>
#include <vector>

#include "core/stroke/insert.hpp"
#include "core/stroke/project.hpp"
#include "core/stroke/schemes.hpp"
#include "core/tab_oper/split.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "join/gibplus.hpp"
#include "join/gibplus_detail.hpp"

namespace Gibplus {

using Types::scheme_kind;
using Types::tbt_kind;
using namespace detail;

namespace {

const scheme& nth(const std::vector<scheme>& l, int64_t i) {
  if (i < 0 || static_cast<std::size_t>(i) >= l.size()) throw Types::Failure("nth");
  return l[static_cast<std::size_t>(i)];
}

// The parameter record of a join step: every rule of d made of base types
// only is injected.
Stroke::par step_par(const dtd& d) {
  Stroke::par p = Stroke::empty_par();
  for (const std::string& n : Scheme_util::gbtfd({}, d)) p.injs.push_back(Types::Inj(n));
  return p;
}

Tabment tag_walk(const Tabment& t, const dtd& d, int depth) {
  Types::check_depth(depth, "tagtop_t");
  switch (t.kind()) {
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) l.push_back(tag_walk(x, d, depth + 1));
      Tabment r = Types::Tuple_t(std::move(l));
      const std::string n = Scheme_util::tag_s(Tab_tree::type_t(r), d);
      if (n.empty() || n == "TABMENT") return r;
      return Types::Tag0(n, r);
    }
    case tbt_kind::Coll_t: {
      const std::string n = Scheme_util::tag_s(Tab_tree::type_t(t), d);
      return n.empty() ? t : Types::Tag0(n, t);
    }
    default: return t;
  }
}

}  // namespace

step joinstep_s(const scheme& s, const scheme& /*unused*/) {
  const std::vector<trip> pairs = trips0i(s);
  if (pairs.empty()) return {};
  if (s.kind() != scheme_kind::Tuple_s) throw Types::Fehler("joinstep_s");
  const trip& p = pairs.front();
  return step{p.ns, {nth(s.schemes(), p.i), nth(s.schemes(), p.j)}};
}

std::pair<names, std::vector<int64_t>> join_step_schemes(const scheme& s) {
  const std::vector<trip> pairs = tripsi(s);
  if (pairs.empty()) return {};
  return {pairs.front().ns, {pairs.front().i, pairs.front().j}};
}

Tabment joinstep(const Tabment& a, const Tabment& b, const step& st) {
  const dtd d = Scheme_util::dtd_t(a);
  const scheme s = Tab_tree::type_t(a);
  const Stroke::par p = step_par(d);
  const scheme mid = Scheme_util::normal_s(
      Stroke::omit_double_colls_s(Stroke::intermediate_s(Stroke::proj_s(s, st.comps))));
  dtd d2{{"TABMENT", mid}};
  d2.insert(d2.end(), d.begin() + (d.empty() ? 0 : 1), d.end());
  std::vector<scheme> keys;
  for (const std::string& n : st.ns) keys.push_back(Types::Inj(n));
  const Tabment key_set = stroke_into(b, Types::Coll_s(Types::Set, Types::Tuple_s(keys)));
  const Tabment skeleton = Stroke::stroke(key_set, p, root_dtd(mid));
  const Tabment pair = Stroke::project_compl_t(a, st.comps);
  const Tabment joined = strip_stroke_t(insertplus(p, d2, pair, skeleton, st.ns));
  std::vector<Tabment> rest = Stroke::forg_t(a, st.comps);
  if (rest.empty()) return joined;
  rest.insert(rest.begin(), joined);
  return Types::Tuple_t(std::move(rest));
}

Tabment strip_stroke_t(const Tabment& t) {
  const scheme s = Tab_tree::type_t(t);
  const std::vector<scheme> tops = Stroke::top_colls_s(s);
  std::vector<scheme> cands;
  for (const scheme& c : Stroke::strip_test2_t(t)) {
    bool top = false;
    for (const scheme& x : tops)
      if (Types::generic_equal(c, x)) {
        top = true;
        break;
      }
    if (!top) cands.push_back(c);
  }
  const scheme stripped =
      Stroke::omit_double_colls_s(Stroke::omit_frag_s(Tab_oper::strip_s(cands, s)));
  switch (stripped.kind()) {
    case scheme_kind::Coll_s: return stroke_into(t, stripped);
    case scheme_kind::Tuple_s: {
      if (t.kind() != tbt_kind::Tuple_t) throw Types::Fehler("{strip_stroke}[gibplus] strip_stroke.inner");
      const auto& comps = stripped.schemes();
      if (comps.size() != t.tuple().size())
        throw Types::Fehler("{strip_stroke}[gibplus] hilf strip_stroke");
      // Restructured from the last component to the first, so that of
      // several failing components the last one's failure is the one seen.
      std::vector<Tabment> l(comps.size());
      for (std::size_t i = comps.size(); i-- > 0;) l[i] = stroke_into(t.tuple()[i], comps[i]);
      return Types::Tuple_t(std::move(l));
    }
    default: throw Types::Fehler("{strip_stroke}[gibplus] strip_stroke");
  }
}

Tabment tagtop_t(const Tabment& t, const dtd& d) {
  const Tabment h = tag_walk(t, d, 0);
  const scheme root = Scheme_util::type_n("TABMENT", d);
  if (root.kind() != scheme_kind::Inj) return h;
  if (Types::generic_equal(Tab_tree::type_t(h), root)) return h;
  return Types::Tag0(root.inj_name(), h);
}

}  // namespace Gibplus
