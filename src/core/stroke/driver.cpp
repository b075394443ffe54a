// The restructuring pipeline: the engine's own parameter record (built from
// the runner's, with the injection names turned into schemes and indexed),
// the name and rule helpers of the driver, tally strokes for counts, and the
// entries stroke, stroke0, stroke2 and gib_s. stroke takes the computed
// columns the runner handed over for its table (row_extension.hpp) and
// places the rows with their new cells; where that does not go through, it
// restructures the extended table as a whole.
//
// Invariants: the parameter record is read, never changed, once the pipeline
// runs; the walks count their depth and end with Stack_overflow on data
// nested too deep.
#include "core/stroke/driver.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/stroke/access_ops.hpp"
#include "core/stroke/aggcols.hpp"
#include "core/stroke/insert.hpp"
#include "core/stroke/row_extension.hpp"
#include "core/stroke/row_groups.hpp"
#include "core/stroke/schemes.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/columns.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/raisers.hpp"

namespace Stroke {

using Types::dtd;
using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tabc_kind;
using Types::tbt_kind;

// ---- the record ---------------------------------------------------------------

par::par(const Syntax_util::par& p)
    : Syntax_util::agg_lists(p),
      injs(inj(p.injs)),
      rulenames(p.rulenames) {}

par empty_par() { return par{}; }

struct par::inj_index {
  const scheme* at = nullptr;  // injs.data() when made
  size_t size = 0;             // injs.size() when made
  std::unordered_set<std::string_view> names;  // of the Inj injections
  std::vector<const scheme*> others;           // every other injection
};

namespace {

const par::inj_index& index_of(const par& p) {
  const par::inj_index* i = p.index.get();
  if (i && i->at == p.injs.data() && i->size == p.injs.size()) return *i;
  auto made = std::make_shared<par::inj_index>();
  made->at = p.injs.data();
  made->size = p.injs.size();
  for (const scheme& s : p.injs) {
    if (s.kind() == scheme_kind::Inj) made->names.insert(s.inj_name());
    else made->others.push_back(&s);
  }
  p.index = made;
  return *made;
}

}  // namespace

bool is_inj(const par& p, const scheme& s) {
  if (p.injs.size() < 8) {
    for (const scheme& x : p.injs)
      if (Types::generic_equal(x, s)) return true;
    return false;
  }
  const par::inj_index& i = index_of(p);
  if (s.kind() == scheme_kind::Inj) return i.names.count(s.inj_name()) != 0;
  for (const scheme* x : i.others)
    if (Types::generic_equal(*x, s)) return true;
  return false;
}

bool is_inj_name(const par& p, const std::string& n) {
  if (p.injs.size() < 8) {
    for (const scheme& s : p.injs)
      if (s.kind() == scheme_kind::Inj && s.inj_name() == n) return true;
    return false;
  }
  return index_of(p).names.count(n) != 0;
}

bool is_inj_coll(const par& p, Types::collsym c, const scheme& e) {
  const auto coll_is = [&](const scheme& s) {
    return s.kind() == scheme_kind::Coll_s && s.coll_sym() == c && Types::generic_equal(s.coll_elem(), e);
  };
  if (p.injs.size() < 8) {
    for (const scheme& s : p.injs)
      if (coll_is(s)) return true;
    return false;
  }
  for (const scheme* s : index_of(p).others)
    if (coll_is(*s)) return true;
  return false;
}

namespace {

bool has_scheme_d(const Tabment& t, const scheme& s, int depth) {
  Types::check_depth(depth, "has_scheme");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return s.kind() == scheme_kind::Empty_s;
    case tbt_kind::El_tab:
      return s.kind() == scheme_kind::Inj && s.inj_name() == Tab_tree::type_v(t.el());
    case tbt_kind::Tag0: return s.kind() == scheme_kind::Inj && s.inj_name() == t.tag_name();
    case tbt_kind::Coll_t:
      return s.kind() == scheme_kind::Coll_s && s.coll_sym() == t.coll_sym() &&
             Types::generic_equal(s.coll_elem(), t.coll_scheme());
    case tbt_kind::Alternate_t:
      return s.kind() == scheme_kind::Alternate_s && same_schemes(s.schemes(), t.alt_schemes());
    case tbt_kind::Tuple_t: {
      if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() != t.tuple().size()) return false;
      for (size_t i = 0; i < t.tuple().size(); ++i)
        if (!has_scheme_d(t.tuple()[i], s.schemes()[i], depth + 1)) return false;
      return true;
    }
  }
  return false;
}

}  // namespace

bool has_scheme(const Tabment& t, const scheme& s) { return has_scheme_d(t, s, 0); }

// ---- names and rules ------------------------------------------------------------

namespace {

bool is_atomic(const scheme& s) {
  for (const scheme& a : Types::base_schemes())
    if (Types::generic_equal(a, s)) return true;
  return false;
}

template <class T>
void append(std::vector<T>& a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
}

// The names of a, without every name that stands in b.
std::vector<std::string> minus_all(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  std::vector<std::string> out;
  for (const std::string& x : a)
    if (!mem_name(x, b)) out.push_back(x);
  return out;
}

}  // namespace

std::vector<std::string> names_rightsides(const dtd& d) {
  std::vector<std::string> out;
  for (const auto& r : d) append(out, Scheme_util::names_s(r.second));
  return out;
}

std::vector<scheme> inj(const std::vector<std::string>& names) {
  std::vector<scheme> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(Types::Inj(n));
  return out;
}

scheme inj2(const std::vector<std::string>& names) {
  if (names.empty()) return Types::Empty_s;
  if (names.size() == 1) return Types::Inj(names.front());
  return Types::Tuple_s(inj(names));
}

std::vector<std::string> additional_atomic(const dtd& d) {
  std::vector<std::string> out;
  for (const auto& r : d)
    if (is_atomic(r.second)) out.push_back(r.first);
  return out;
}

dtd omit_eles(const dtd& d) {
  dtd out;
  for (const auto& r : d)
    if (!is_atomic(r.second)) out.push_back(r);
  return out;
}

namespace {

scheme frag_d(const std::vector<std::string>& names, const scheme& s, int depth) {
  Types::check_depth(depth, "frag");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Types::Fehler("frag");
    case scheme_kind::Inj: return mem_name(s.inj_name(), names) ? Types::Coll_s(Types::S1, s) : s;
    case scheme_kind::Coll_s: return Types::Coll_s(s.coll_sym(), frag_d(names, s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(frag_d(names, x, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(l))
                                              : Types::Alternate_s(std::move(l));
    }
  }
  return s;
}

bool not_contains_empty_d(const Tabment& t, const std::function<bool(const Tabment&)>& p,
                          int depth) {
  Types::check_depth(depth, "not_contains_empty_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return false;
    case tbt_kind::Tag0: return not_contains_empty_d(t.tag_tbt(), p, depth + 1);
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple())
        if (!p(x)) return false;
      return true;
    default: return true;
  }
}

}  // namespace

scheme frag(const std::vector<std::string>& names, const scheme& s) { return frag_d(names, s, 0); }

bool not_contains_empty_t(const Tabment& t, const std::function<bool(const Tabment&)>& p) {
  return not_contains_empty_d(t, p, 0);
}

Tabment stripdannstroke(const Tabment& t, const par& p, const dtd& d) {
  return stroke(ops::strip_t(t), p, d);
}

std::vector<scheme> atoms(const dtd& d) {
  std::vector<scheme> out;
  for (const auto& r : d) {
    const scheme& s = r.second;
    bool atos = is_atomic(s);
    if (!atos && s.kind() == scheme_kind::Tuple_s) {
      atos = true;
      for (const scheme& x : s.schemes())
        if (!is_atomic(x)) atos = false;
    }
    if (atos) out.push_back(Types::Inj(r.first));
  }
  append(out, Types::base_schemes());
  return out;
}

// ---- tally strokes ------------------------------------------------------------------

namespace {

Tabment bars_of(const Tabment& v) {
  const Tabment& n = v.kind() == tbt_kind::Tag0 ? v.tag_tbt() : v;
  if (n.kind() != tbt_kind::El_tab || n.el().kind() != Types::value_kind::Int_v)
    throw Types::Fehler("*l nicht definiert");
  const int64_t k = Types_util::int_of_v(n.el());
  std::vector<Tabment> l;
  for (int64_t i = 0; i < k; ++i) l.push_back(Types::El_tab(Types::Bar));
  return Types::Coll_t(Types::List, Types::Inj("BAR"),
                       Types_util::tablist_to_tabcontainer(std::move(l)));
}

Tabment int2bars_d(const Tabment& t, const std::vector<std::string>& names, int depth) {
  Types::check_depth(depth, "int2bars_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& x : t.tuple()) l.push_back(int2bars_d(x, names, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      return Types::Coll_t(
          t.coll_sym(), t.coll_scheme(),
          Types_util::tabc_map_cont([&](const Tabment& x) { return int2bars_d(x, names, depth + 1); },
                                    t.coll_sym(), t.coll_contents()));
    case tbt_kind::Alternate_t:
      return Types::Alternate_t(t.alt_schemes(), int2bars_d(t.alt_tbt(), names, depth + 1));
    case tbt_kind::Tag0:
      if (!mem_name(t.tag_name(), names))
        return Types::Tag0(t.tag_name(), int2bars_d(t.tag_tbt(), names, depth + 1));
      if (t.tag_tbt().kind() == tbt_kind::Empty_t) return t;
      return Types::Tag0(t.tag_name(), bars_of(t.tag_tbt()));
  }
  return t;
}

}  // namespace

Tabment ops::int2bars_t(const Tabment& t, const std::vector<std::string>& names) {
  return int2bars_d(t, names, 0);
}

// ---- the pipeline -------------------------------------------------------------------

namespace {

// The pipeline over t, or over the rows of t extended by ext where ext is
// given. With ext: nothing where the rows do not go through the grouping
// (the caller then runs the pipeline over the extended table).
// ordered_later: the caller reads the result's sets only through their
// elements in order (the ordering of the result rebuilds them); in_order is
// set where the result is a set the ordering leaves as it is.
std::optional<Tabment> stroke0_rows(const Tabment& t, row_extension* ext, const par& p, const dtd& d0,
                                    bool ordered_later, bool* in_order) {
  dtd d = d0;
  // Both ask for the rules of the source: the extended table's.
  if (ext && (Scheme_util::containsdotdot_dtd(d) || Scheme_util::any_in_dtd(d))) return std::nullopt;
  if (Scheme_util::containsdotdot_dtd(d)) d = Scheme_util::eli_dotdot_dtd_dtd(Scheme_util::dtd_t(t), d);
  const scheme root = Scheme_util::type_n("TABMENT", d);
  std::vector<std::string> aggnames;
  for (Syntax_util::agg a : Syntax_util::list_kinds) append(aggnames, p.list(a));
  append(aggnames, p.list(Syntax_util::Cntstrich));
  std::vector<std::string> leftnames;
  for (const auto& r : d) leftnames.push_back(r.first);
  std::vector<std::string> injnames = minus_all(names_rightsides(d), leftnames);
  injnames = minus_all(injnames, aggnames);
  if (Scheme_util::any_in_dtd(d)) append(injnames, additional_atomic(Scheme_util::dtd_t(t)));
  if (d.empty()) Raise::tl();
  par cp = p;
  cp.injs = inj(injnames);
  append(cp.injs, p.injs);
  cp.rulenames.assign(leftnames.begin() + 1, leftnames.end());
  if (Scheme_util::recursive_dtd(d)) throw Types::Fehler("[STROKE] Zielstruktur ist rekursiv.");
  const auto into = [&](const dtd& rules, const Tabment& y) -> std::optional<Tabment> {
    if (ext) return insert_extended(cp, rules, t, *ext, y, ordered_later, in_order);
    return insert(cp, rules, t, y, ordered_later, in_order);
  };
  if (Scheme_util::colls(root)) return into(d, Scheme_util::emptys(root));
  in_order = nullptr;
  dtd wd = d;
  wd.front() = {"TABMENT", Types::Coll_s(Types::Set, root)};
  const Tabment start = Types::Coll_t(Types::Set, root, Types::Empty_c);
  const std::optional<Tabment> placed = into(wd, start);
  if (!placed) return std::nullopt;
  const Tabment& r = *placed;
  if (r.kind() != tbt_kind::Coll_t) throw Types::Fehler("Ein Problem mit der gib-Anweisung");
  const auto& c = r.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c: return r;
    case tabc_kind::One_c: return c.one();
    case tabc_kind::Tree_c: return Tab_tree::max_elt(c.tree().tree);
    case tabc_kind::List_c: break;
  }
  throw Types::Fehler("Ein Problem mit der gib-Anweisung");
}

std::optional<Tabment> stroke2_rows(const Tabment& t, row_extension* ext, const par& p, const dtd& d) {
  const dtd nd = Scheme_util::normal_dtd(d);
  std::vector<std::string> finish = p.list(Syntax_util::Avg);
  for (Syntax_util::agg a : {Syntax_util::Max, Syntax_util::Min, Syntax_util::Median, Syntax_util::Mad,
                            Syntax_util::Variance, Syntax_util::Linreg})
    append(finish, p.list(a));
  // Without final values the ordering below is the next to read the result.
  bool in_order = false;
  std::optional<Tabment> placed = stroke0_rows(t, ext, p, nd, finish.empty(), &in_order);
  if (!placed) return std::nullopt;
  Tabment r = std::move(*placed);
  if (in_order) return r;
  for (const std::string& n : finish) {
    try {
      r = update1(n, p, r);
    } catch (const Types::Found_entry_exception&) {
      r = update(n, p, r);
    }
  }
  return sort_t2(p, r);
}

std::optional<Tabment> stroke_rows(const Tabment& t, row_extension* ext, const par& p, const dtd& d) {
  const dtd nd = Scheme_util::normal_dtd(d);
  par cp = p;
  cp.list(Syntax_util::Sum) = p.list(Syntax_util::Cntstrich);
  append(cp.list(Syntax_util::Sum), p.list(Syntax_util::Sum));
  cp.list(Syntax_util::Cntstrich).clear();
  std::optional<Tabment> r = stroke2_rows(t, ext, cp, nd);
  if (!r) return std::nullopt;
  if (!p.list(Syntax_util::Cntstrich).empty()) r = ops::int2bars_t(*r, p.list(Syntax_util::Cntstrich));
  return allaggs_t(p, *r);
}

// The pipeline over the rows of t with their computed cells, or nothing
// when it does not go through to the end: a failure too is met again by
// the pipeline over the whole extended table, where it is due (the
// computed cells of every row come before the restructuring there).
std::optional<Tabment> stroke_extended(const Tabment& t, row_extension& ext, const par& p, const dtd& d) {
  std::optional<Tabment> r;
  try {
    r = stroke_rows(t, &ext, p, d);
  } catch (const Velk::Exn&) {
    r.reset();
  }
  ext.close();
  return r;
}

}  // namespace

Tabment stroke(const Tabment& t, const par& p, const dtd& d, const std::shared_ptr<row_extension>& ext) {
  // Keys with sums and averages: the gib's one-pass grouping of the rows.
  if (!ext)
    if (std::optional<Tabment> r = row_groups::over_table(t, p, d)) return std::move(*r);
  if (ext) {
    if (std::optional<Tabment> r = stroke_extended(t, *ext, p, d)) return std::move(*r);
    return *stroke_rows(ext->whole(), nullptr, p, d);
  }
  return *stroke_rows(t, nullptr, p, d);
}

Tabment stroke2(const Tabment& t, const par& p, const dtd& d) { return *stroke2_rows(t, nullptr, p, d); }

Tabment stroke0(const Tabment& t, const par& p, const dtd& d0) {
  return *stroke0_rows(t, nullptr, p, d0, false, nullptr);
}

Tabment gib_s(const Tabment& t, const scheme& s) {
  return stroke0(t, empty_par(), dtd{{"TABMENT", Scheme_util::normal_s(s)}});
}

Tabment insertstroke_t(const Tabment& a, const Tabment& b) {
  const dtd d = omit_eles(Scheme_util::dtd_t(a));
  const Tabment src = Types::Tuple_t(
      {a, Types::Coll_t(Types::List, Tab_tree::type_t(b), Types::One_c(b))});
  return stroke(src, empty_par(), d);
}

}  // namespace Stroke
