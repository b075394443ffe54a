// Finishing the aggregate columns after restructuring: running averages and
// statistics become their final values (update, upd_s), and an aggregate name
// that occurs more than once in the result gets numbered copies (allaggs_t).
//
// Invariants: scheme and data are finished by the same rules, so the finished
// Tabment still has the finished scheme; the walks count their depth and end
// with Stack_overflow on data nested too deep.
#include "core/stroke/aggcols.hpp"

#include <utility>
#include <vector>

#include "core/stroke/access_ops.hpp"
#include "core/stroke/running_numbers.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"

namespace Stroke {

using Types::dtd;
using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tbt_kind;
using Types::value;
using Types::value_kind;

// ---- final values -----------------------------------------------------------------

value div_v(const value& a, const value& b) {
  // Integers of any size go through their decimal digits to floating point,
  // so sums and counts beyond the machine integers still give their average.
  if (b.kind() != value_kind::Int_v) throw Types::Fehler("div_v");
  const double d = Strint::float_of_strint(b.as_int());
  if (a.kind() == value_kind::Int_v) return Types::Float_v(Strint::float_of_strint(a.as_int()) / d);
  if (a.kind() == value_kind::Float_v) return Types::Float_v(a.as_float() / d);
  throw Types::Fehler("div_v");
}

namespace {

// What the finishing of one column gives for one of its nodes.
enum class outcome { keep, refuse, value, walk };

struct finished {
  outcome how;
  Tabment v;  // the final value for outcome::value
};

bool is_avg_running(const Tabment& v) {
  if (v.kind() != tbt_kind::Tuple_t || v.tuple().size() != 2) return false;
  const Tabment& s = v.tuple()[0];
  const Tabment& c = v.tuple()[1];
  return s.kind() == tbt_kind::El_tab && c.kind() == tbt_kind::El_tab &&
         c.el().kind() == value_kind::Int_v;
}

finished stat(const std::string& name, const std::string& n, const Tabment& v,
              Tabment (*f)(const Tabment&)) {
  if (n != name) return {outcome::keep, {}};
  Tabment r = f(v);
  if (r.kind() == tbt_kind::Empty_t) return {outcome::refuse, {}};
  return {outcome::value, std::move(r)};
}

// The regression pairs its numbers in order: a running value is read flat.
Tabment linreg_of(const Tabment& v) {
  return ops::linreg2_t(numbers_flat(v.kind() == tbt_kind::Tag0 ? v.tag_tbt() : v));
}

// The kinds whose columns are finished, in the order the finishing asks
// them: a name in two of their lists is finished by the first that applies.
constexpr Syntax_util::agg finish_order[] = {
    Syntax_util::Max, Syntax_util::Min,      Syntax_util::Avg,   Syntax_util::Median,
    Syntax_util::Mad, Syntax_util::Variance, Syntax_util::Linreg};

// The decision for a Tag0 node n over v while the column `name` is finished:
// a maximum or minimum of nothing has no value, an average's running pair
// becomes the quotient, the statistics take their numbers.
finished finish_node(const std::string& name, const par& p, const std::string& n,
                     const Tabment& v) {
  for (const Syntax_util::agg a : finish_order) {
    if (!mem_name(name, p.list(a))) continue;
    using enum Syntax_util::agg;
    switch (a) {
      case Max:
      case Min:
        if (v.kind() != tbt_kind::Empty_t) continue;
        return {n == name ? outcome::refuse : outcome::keep, {}};
      case Avg: {
        if (!is_avg_running(v)) continue;
        if (n != name) return {outcome::keep, {}};
        const value& cnt = v.tuple()[1].el();
        if (Strint::compare(cnt.as_int(), Strint::zero()) == 0) return {outcome::refuse, {}};
        return {outcome::value, Types::El_tab(div_v(v.tuple()[0].el(), cnt))};
      }
      case Median: return stat(name, n, v, ops::median_t);
      case Mad: return stat(name, n, v, ops::streuung_t);
      case Variance: return stat(name, n, v, ops::varianz_t);
      case Linreg: return stat(name, n, v, linreg_of);
      default: continue;
    }
  }
  return {outcome::walk, {}};
}

// The walk shared by the strict and the lenient finishing.
Tabment up(const std::string& name, const par& p, const Tabment& t, bool lenient, int depth) {
  Types::check_depth(depth, "update");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: {
      // A tuple none of whose parts changes is handed on as it is.
      const auto& parts = t.tuple();
      std::vector<Tabment> l;
      for (size_t i = 0; i < parts.size(); ++i) {
        Tabment y = up(name, p, parts[i], lenient, depth + 1);
        if (l.empty() && y.node() == parts[i].node()) continue;
        if (l.empty()) {
          l.reserve(parts.size());
          l.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i));
        }
        l.push_back(std::move(y));
      }
      if (l.empty() && !parts.empty()) return t;
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      const scheme s = lenient ? upd_s(name, t.coll_scheme()) : t.coll_scheme();
      return Types::Coll_t(
          t.coll_sym(), s,
          Types_util::tabc_map_cont(
              [&](const Tabment& x) { return up(name, p, x, lenient, depth + 1); }, t.coll_sym(),
              t.coll_contents()));
    }
    case tbt_kind::Alternate_t:
      return Types::Alternate_t(t.alt_schemes(), up(name, p, t.alt_tbt(), lenient, depth + 1));
    case tbt_kind::Tag0: break;
  }
  const std::string& n = t.tag_name();
  finished f = finish_node(name, p, n, t.tag_tbt());
  switch (f.how) {
    case outcome::keep: return t;
    case outcome::walk: {
      Tabment v = up(name, p, t.tag_tbt(), lenient, depth + 1);
      // A tag whose content stays is handed on as it is.
      if (v.node() == t.tag_tbt().node()) return t;
      return Types::Tag0(n, std::move(v));
    }
    case outcome::refuse:
      if (!lenient) throw Types::Found_entry_exception();
      return Types::Coll_t(Types::S1, Types::Inj(n), Types::Empty_c);
    case outcome::value: {
      Tabment node = Types::Tag0(n, f.v);
      if (!lenient) return node;
      return Types::Coll_t(Types::S1, Types::Inj(n), Types::One_c(node));
    }
  }
  return t;
}

scheme upd_s_d(const std::string& name, const scheme& s, int depth) {
  Types::check_depth(depth, "upd_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Types::Fehler("upd_s");
    case scheme_kind::Inj: return s.inj_name() == name ? Types::Coll_s(Types::S1, s) : s;
    case scheme_kind::Coll_s: return Types::Coll_s(s.coll_sym(), upd_s_d(name, s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(upd_s_d(name, x, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(l))
                                              : Types::Alternate_s(std::move(l));
    }
  }
  return s;
}

}  // namespace

Tabment update1(const std::string& name, const par& p, const Tabment& t) {
  return up(name, p, t, false, 0);
}

Tabment update(const std::string& name, const par& p, const Tabment& t) {
  return up(name, p, t, true, 0);
}

scheme upd_s(const std::string& name, const scheme& s) { return upd_s_d(name, s, 0); }

// ---- numbering ------------------------------------------------------------------

int64_t occurrences_s(const std::string& name, const scheme& s) {
  int64_t n = 0;
  for (const std::string& x : Scheme_util::names_s(s))
    if (x == name) ++n;
  return n;
}

int64_t occurrences_dtd(const std::string& name, const dtd& d) {
  int64_t n = 0;
  for (const auto& r : d) {
    if (r.first == name) ++n;
    n += occurrences_s(name, r.second);
  }
  return n;
}

int64_t agganz(const scheme& s, const dtd& d, const std::string& name) {
  return occurrences_s(name, Scheme_util::replace2_s(s, d));
}

namespace {

std::string numbered(const std::string& n, int64_t k) { return k > 1 ? n + std::to_string(k) : n; }

// The alternatives numbered like the components of one tuple scheme.
std::vector<scheme> number_alts(int64_t k, const std::vector<scheme>& l, const std::string& name,
                                const dtd& d) {
  std::vector<scheme> out;
  int64_t kk = k;
  for (const scheme& a : l) {
    out.push_back(allagg_s(kk, a, name, d));
    kk += agganz(a, d, name);
  }
  return out;
}

scheme unique_s(int64_t k, const scheme& s, const std::string& name, const dtd& d, int depth) {
  Types::check_depth(depth, "allagg_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Types::Fehler("allaggs_s");
    case scheme_kind::Inj:
      return s.inj_name() == name && k > 1 ? Types::Inj(numbered(name, k)) : s;
    case scheme_kind::Coll_s:
      return Types::Coll_s(s.coll_sym(), unique_s(k, s.coll_elem(), name, d, depth + 1));
    case scheme_kind::Tuple_s: {
      const auto& l = s.schemes();
      if (l.empty()) return Types::Empty_s;
      // x1 with k, x2 with k plus the occurrences in x1, ...; joined from
      // the right as the pairwise joins nest.
      std::vector<int64_t> ks(l.size());
      int64_t kk = k;
      for (size_t i = 0; i < l.size(); ++i) {
        ks[i] = kk;
        if (i + 1 < l.size()) kk += agganz(l[i], d, name);
      }
      scheme acc = unique_s(ks.back(), l.back(), name, d, depth + 1);
      for (size_t i = l.size() - 1; i-- > 0;)
        acc = Scheme_util::pair_s(unique_s(ks[i], l[i], name, d, depth + 1), acc);
      return acc;
    }
    case scheme_kind::Alternate_s: return Types::Alternate_s(number_alts(k, s.schemes(), name, d));
  }
  return s;
}

Tabment unique_t(const std::string& name, int64_t k, const Tabment& t, const dtd& d, int depth) {
  Types::check_depth(depth, "allaggs_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: {
      const auto& l = t.tuple();
      if (l.empty()) throw Types::Fehler("unique_t nicht definiert");
      std::vector<int64_t> ks(l.size());
      int64_t kk = k;
      for (size_t i = 0; i < l.size(); ++i) {
        ks[i] = kk;
        if (i + 1 < l.size()) kk += agganz(Tab_tree::type_t(l[i]), d, name);
      }
      Tabment acc = unique_t(name, ks.back(), l.back(), d, depth + 1);
      for (size_t i = l.size() - 1; i-- > 0;)
        acc = Scheme_util::pair_t(unique_t(name, ks[i], l[i], d, depth + 1), acc);
      return acc;
    }
    case tbt_kind::Coll_t:
      return Types::Coll_t(
          t.coll_sym(), allagg_s(k, t.coll_scheme(), name, d),
          Types_util::tabc_map_cont0(
              [&](const Tabment& x) { return unique_t(name, k, x, d, depth + 1); },
              t.coll_sym())(t.coll_contents()));
    case tbt_kind::Alternate_t:
      return Types::Alternate_t(number_alts(k, t.alt_schemes(), name, d),
                                unique_t(name, k, t.alt_tbt(), d, depth + 1));
    case tbt_kind::Tag0: {
      Tabment v = unique_t(name, k, t.tag_tbt(), d, depth + 1);
      return Types::Tag0(t.tag_name() == name ? numbered(name, k) : t.tag_name(), v);
    }
  }
  return t;
}

}  // namespace

scheme allagg_s(int64_t k, const scheme& s, const std::string& name, const dtd& d) {
  return unique_s(k, s, name, d, 0);
}

Tabment allaggs_t(const par& p, const Tabment& t) {
  std::vector<std::string> names;
  using namespace Types_util;
  using namespace Syntax_util;
  for (agg a : {Sum, All, Ex, Max, Min, Prod, Avg, Variance, Mad, Median, Linreg})
    names.insert(names.end(), p.list(a).begin(), p.list(a).end());
  const scheme s = Tab_tree::type_t(t);
  std::vector<std::string> kept;
  for (const std::string& n : names)
    if (occurrences_s(n, s) > 1) kept.push_back(n);
  if (kept.empty()) return t;
  const dtd d = Scheme_util::dtd_t(t);
  Tabment r = t;
  for (const std::string& n : kept) r = unique_t(n, 1, r, d, 0);
  return r;
}

}  // namespace Stroke
