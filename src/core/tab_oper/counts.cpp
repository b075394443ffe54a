// The width of a scheme in value columns (rule names followed through the
// dtd, each at most once on a path), the test for Tabments made of numbers
// only, and the count of value columns of a Tabment.
//
// Invariants: pure functions over their arguments; the walks count their
// depth and end with Stack_overflow on data nested too deep.
#include "core/tab_oper/counts.hpp"

#include <ostream>
#include <string>

#include "core/types/tab_tree.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"

namespace Tab_oper {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tbt_kind;
using Types::value_kind;

namespace {

// open holds the tag names whose rules are being counted, so a rule that
// leads back to its own name ends instead of counting forever.
int64_t columns(const scheme& s, const Types::dtd& d, std::vector<std::string>& open, int depth) {
  Types::check_depth(depth, "col_anz");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return 0;
    case scheme_kind::Mixe_s: return 1;
    case scheme_kind::Mix_s: return 0;
    case scheme_kind::Inj: {
      const std::string& n = s.inj_name();
      if (Value_util::is_value_name(n)) return 1;
      if (n.starts_with("RGB")) return 3;
      if (std::find(open.begin(), open.end(), n) != open.end())
        throw Types::Fehler("colanz: rekursive Regel " + n);
      open.push_back(n);
      const int64_t k = columns(Scheme_util::type_n(n, d), d, open, depth + 1);
      open.pop_back();
      return k;
    }
    case scheme_kind::Coll_s: return columns(s.coll_elem(), d, open, depth + 1);
    case scheme_kind::Tuple_s: {
      int64_t k = 0;
      for (const scheme& m : s.schemes()) k += columns(m, d, open, depth + 1);
      return k;
    }
    case scheme_kind::Alternate_s:
      Trace::out_text() << Scheme_util::string_of_scheme(s) << std::endl;
      throw Types::Fehler(" colanz nicht definiert");
  }
  return 0;
}

// The number test of is_elem0 (through_tags false) and is_elem (true).
bool numbers_only(const Tabment& t, bool through_tags, int depth) {
  Types::check_depth(depth, through_tags ? "is_elem" : "is_elem0");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return true;
    case tbt_kind::El_tab: {
      const value_kind k = t.el().kind();
      if (k == value_kind::Int_v || k == value_kind::Float_v) return true;
      throw Types::Fehler(through_tags ? "no numbertype2" : "no numbertype1");
    }
    case tbt_kind::Tuple_t: {
      if (t.tuple().empty()) return false;
      for (const Tabment& c : t.tuple())
        if (!numbers_only(c, through_tags, depth + 1)) return false;
      return true;
    }
    case tbt_kind::Tag0: return through_tags && numbers_only(t.tag_tbt(), through_tags, depth + 1);
    case tbt_kind::Coll_t:
    case tbt_kind::Alternate_t: return false;
  }
  return false;
}

}  // namespace

int64_t col_anz(const scheme& s, const Types::dtd& d) {
  std::vector<std::string> open;
  return columns(s, d, open, 0);
}

int64_t col_no_t(const Tabment& t, const Types::dtd& d) {
  const scheme s = Scheme_util::replace2_s(Tab_tree::type_t(t), d);
  return static_cast<int64_t>(Scheme_util::names_s(s).size());
}

int64_t col_nb_t(const Tabment& t) { return col_no_t(t, Scheme_util::dtd_t(t)); }

bool is_elem0(const Tabment& t) { return numbers_only(t, false, 0); }
bool is_elem(const Tabment& t) { return numbers_only(t, true, 0); }

}  // namespace Tab_oper
