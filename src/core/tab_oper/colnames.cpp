// Column counts and naming by position.
#include "core/tab_oper/colnames.hpp"

#include <ostream>

#include "core/tab_oper/norm.hpp"
#include "core/types/ftag.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/trace.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

using names = std::vector<std::string>;

// The comparison is exact and case-sensitive: "sum" is not an aggregate here. Only the restoring
// walks ask, and only after the list of names turned out not to hold exactly one.
bool is_aggregate_name(const std::string& n) {
  static const names aggregates{"SUM", "AVG",  "MEDIAN",   "CNT", "MAX", "MIN",
                                "MAD", "PROD", "VARIANCE", "EX",  "ALL", "LINREG"};
  for (const std::string& a : aggregates)
    if (n == a) return true;
  return false;
}

int64_t count_s(const scheme& s, int depth) {
  check_depth(depth, "col_no_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return 0;
    case scheme_kind::Inj:
      return 1;
    case scheme_kind::Coll_s:
      // The width comes from the names of the element scheme, not from descending with count_s, so
      // the Fehler below is not raised by this walk for anything inside a collection.
      return static_cast<int64_t>(Scheme_util::names_s(s.coll_elem()).size());
    case scheme_kind::Tuple_s: {
      int64_t n = 0;
      for (const scheme& c : s.schemes()) n += count_s(c, depth + 1);
      return n;
    }
    default:
      throw Fehler("col_no_s **");
  }
}

int64_t count_t(const Tabment& t, int depth) {
  check_depth(depth, "col_no");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return 0;
    case tbt_kind::El_tab:
      return 1;
    case tbt_kind::Tag0:
      // The tag itself adds no column: over one value it counts 1, over a tuple of two values 2.
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return 1;
      return count_t(t.tag_tbt(), depth + 1);
    case tbt_kind::Tuple_t: {
      int64_t n = 0;
      for (const Tabment& c : t.tuple()) n += count_t(c, depth + 1);
      return n;
    }
    case tbt_kind::Coll_t:
      // Without an element the scheme alone can tell the width; otherwise the first element stands
      // for all of them.
      if (t.coll_contents().kind() == tabc_kind::Empty_c)
        return static_cast<int64_t>(Scheme_util::names_s(t.coll_scheme()).size());
      return count_t(Types_util::tabc_first(t.coll_contents()), depth + 1);
    case tbt_kind::Alternate_t:
      break;
  }
  throw Fehler("col_no **");
}

// The names of each component of a tuple of the given column counts: each
// takes as many as it has columns, the last ones what is left.
std::vector<names> distribute(const std::vector<int64_t>& counts, const names& l) {
  std::vector<names> parts(counts.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The minimum keeps at from passing l.size(), so the subtraction cannot wrap. Counts {2, 1}
    // with A, B, C give {A, B} and {C}; with only A, B the last part is empty. Names beyond the
    // sum of the counts are dropped silently.
    const std::size_t take = std::min(static_cast<std::size_t>(counts[i]), l.size() - at);
    parts[i].assign(l.begin() + static_cast<std::ptrdiff_t>(at),
                    l.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
  }
  return parts;
}

// Naming walks over schemes; restore keeps aggregate names left without one.
scheme name_s(const scheme& s, const names& l, bool restore, int depth) {
  check_depth(depth, "rename_ns_s");
  switch (s.kind()) {
    case scheme_kind::Inj:
      if (l.size() == 1) return Inj(l.front());
      // Tuple (X, SUM) with the single name A is split into {A} and {}, so restoring gives (A,
      // SUM), while plain renaming ends in the Fehler.
      if (restore && is_aggregate_name(s.inj_name())) return s;
      break;
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), name_s(s.coll_elem(), l, restore, depth + 1));
    case scheme_kind::Tuple_s: {
      const std::vector<scheme>& cs = s.schemes();
      // An empty tuple becomes Empty_s whatever l holds, but an Empty_s met directly goes to the
      // Fehler.
      if (cs.empty()) return Empty_s;
      std::vector<int64_t> counts;
      // Each count starts again at depth 0, so its depth limit is independent of how deep this
      // walk already is.
      for (const scheme& c : cs) counts.push_back(count_s(c, 0));
      const std::vector<names> parts = distribute(counts, l);
      std::vector<scheme> out(cs.size());
      for (std::size_t i = cs.size(); i-- > 0;)
        out[i] = name_s(cs[i], parts[i], restore, depth + 1);
      return Tuple_s(std::move(out));
    }
    default:
      break;
  }
  throw Fehler("rename_ns_s **");
}

// The naming walk over data.
class Namer {
 public:
  explicit Namer(bool restore) : restore_(restore) {}

  Tabment walk(const Tabment& t, const names& l, int depth) const {
    check_depth(depth, restore_ ? "rerename_ns" : "rename_ns");
    switch (t.kind()) {
      // Unlike Empty_s in name_s, empty data is accepted and the names are ignored.
      case tbt_kind::Empty_t:
        return t;
      case tbt_kind::El_tab:
        if (l.size() != 1) break;
        if (restore_ && l.front() == Types_util::type_v(t.el())) return t;
        return Tag0(l.front(), t);
      case tbt_kind::Tag0: {
        const Tabment& u = t.tag_tbt();
        if (l.size() == 1) {
          const std::string& n = l.front();
          // A format tag is kept by wrapping the whole of t; another tag is replaced, since only
          // its content u goes under n. This test comes first, so a format-tagged value is not
          // stripped to a bare one when restoring.
          if (Types_util::is_format_tag(t.tag_name())) return Tag0(n, t);
          if (restore_ && u.kind() == tbt_kind::El_tab && n == Types_util::type_v(u.el())) return u;
          return Tag0(n, u);
        }
        if (restore_ && u.kind() == tbt_kind::El_tab && is_aggregate_name(t.tag_name())) return t;
        break;
      }
      case tbt_kind::Tuple_t: {
        const auto& cs = t.tuple();
        if (cs.empty()) return Empty_t;
        std::vector<int64_t> counts;
        for (const Tabment& c : cs) counts.push_back(count_t(c, 0));
        const std::vector<names> parts = distribute(counts, l);
        std::vector<Tabment> out(cs.size());
        // Going from last to first means that, if several components do not fit, the rightmost one
        // is reported.
        for (std::size_t i = cs.size(); i-- > 0;) out[i] = walk(cs[i], parts[i], depth + 1);
        return Tuple_t(std::move(out));
      }
      case tbt_kind::Coll_t: {
        const tabc c = Types_util::tabc_map_cont(
            [this, &l, depth](const Tabment& x) { return walk(x, l, depth + 1); }, t.coll_sym(),
            t.coll_contents());
        // The scheme gets the same list as the elements, so both carry the same new names. It is
        // named after them, so a misfit in the data is reported first.
        const scheme s =
            restore_ ? rerename_ns_s(t.coll_scheme(), l) : rename_ns_s(t.coll_scheme(), l);
        return Coll_t(t.coll_sym(), s, c);
      }
      case tbt_kind::Alternate_t:
        break;
    }
    // Every break above ends here, with t the innermost part that did not fit.
    if (!restore_) throw Fehler("rename_ns **");
    Trace::out_text() << Types_print::pptbt(t) << "\n";
    for (const std::string& n : l) Trace::out_text() << n << "\n";
    Trace::out_text() << std::flush;
    throw Fehler("rerename_ns **");
  }

 private:
  bool restore_;
};

}  // namespace

int64_t col_no_s(const scheme& s) { return count_s(s, 0); }

int64_t col_no(const Tabment& t) { return count_t(t, 0); }

scheme rename_ns_s(const scheme& s, const std::vector<std::string>& l) {
  return Scheme_util::normal_s(name_s(s, l, false, 0));
}

scheme rerename_ns_s(const scheme& s, const std::vector<std::string>& l) {
  return Scheme_util::normal_s(name_s(s, l, true, 0));
}

Tabment rename_ns(const Tabment& t, const std::vector<std::string>& l) {
  // The data is normalised once, after the whole walk, whereas collection schemes were already
  // normalised on the way.
  return norm_t(Namer(false).walk(t, l, 0));
}

Tabment rerename_ns(const Tabment& t, const std::vector<std::string>& l) {
  return norm_t(Namer(true).walk(t, l, 0));
}

}  // namespace Tab_oper
