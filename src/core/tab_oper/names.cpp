// Names, schemes and rule lists carried inside Tabments (the carriers the
// operators receive as operands), and the common scheme of two schemes or of
// a list of schemes.
//
// Invariants: a carrier of the wrong shape fails with Fehler; the common
// scheme of equal schemes is that scheme; the walks count their depth and end
// with Stack_overflow on schemes nested too deep.
#include "core/tab_oper/names.hpp"

#include <ostream>

#include "core/types/types_print.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/trace.hpp"

namespace Tab_oper {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tbt_kind;

// ------------------------------------------------------------ carriers

std::string name_of_tbt(const Tabment& t) {
  // Both the tag and the Empty_t under it are required, so a tag over real data is refused instead
  // of losing that data.
  if (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Empty_t) return t.tag_name();
  throw Types::Fehler("<name_of_tbt> must be invoked on a tagged empty tabment.");
}

Tabment tbt_of_name(const std::string& n) { return Types::Tag0(n, Types::Empty_t); }

scheme scheme_of_tbt(const Tabment& t) {
  // A second accepted form for Empty_s: tbt_of_scheme writes a collection for every scheme, never
  // this empty tuple.
  if (t.kind() == tbt_kind::Tuple_t && t.tuple().empty()) return Types::Empty_s;
  if (t.kind() == tbt_kind::Coll_t && t.coll_sym() == Types::S1 &&
      t.coll_contents().kind() == Types::tabc_kind::Empty_c)
    return t.coll_scheme();
  // The operand is printed before the throw because the failure text does not show it.
  Trace::out_text() << Types_print::pptbt(t) << std::endl;
  throw Types::Fehler("<scheme_of_tbt> must be invoked on an empty collection.");
}

Tabment tbt_of_scheme(const scheme& s) { return Types::Coll_t(Types::S1, s, Types::Empty_c); }

Types::dtd tt_of_tbt(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) throw Types::Fehler("tt_of_tbt");
  Types::dtd d;
  d.reserve(t.tuple().size());
  for (const Tabment& r : t.tuple()) {
    // The size test guards the two index accesses below.
    if (r.kind() != tbt_kind::Tuple_t || r.tuple().size() != 2) throw Types::Fehler("tt_of_tbt 1");
    // The scheme is read before the name, so a rule with both halves malformed fails with the
    // message of scheme_of_tbt.
    scheme s = scheme_of_tbt(r.tuple()[1]);
    d.emplace_back(name_of_tbt(r.tuple()[0]), std::move(s));
  }
  return d;
}

Tabment tbt_of_tt(const Types::dtd& d) {
  std::vector<Tabment> rules;
  rules.reserve(d.size());
  for (const auto& [n, s] : d) rules.push_back(Types::Tuple_t({tbt_of_name(n), tbt_of_scheme(s)}));
  return Types::Tuple_t(std::move(rules));
}

// ------------------------------------------------------- common scheme

namespace {

bool is_inj(const scheme& s, const char* name) {
  return s.kind() == scheme_kind::Inj && s.inj_name() == name;
}

bool is_number_with_order_number(const std::string& a, const std::string& b) {
  // Tests one order of the pair only; common calls it twice with the names swapped.
  return a == "ONR" && (b == "PZAHL" || b == "ZAHL");
}

scheme common(const scheme& s1, const scheme& s2, int depth);

// Two structurally equal schemes, rebuilt by the form of the first.
scheme common_of_equal(const scheme& s1, const scheme& s2, int depth) {
  if (s1.kind() == scheme_kind::Coll_s && s2.kind() == scheme_kind::Coll_s) {
    const scheme e = common(s1.coll_elem(), s2.coll_elem(), depth + 1);
    // If the element scheme came back as the same node, s1 itself is returned and no new
    // collection scheme is built.
    return e.node() == s1.coll_elem().node() ? s1 : Types::Coll_s(s1.coll_sym(), e);
  }
  if (s1.kind() == scheme_kind::Tuple_s && s2.kind() == scheme_kind::Tuple_s) {
    const auto& a = s1.schemes();
    const auto& b = s2.schemes();
    std::vector<scheme> l;
    l.reserve(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) l.push_back(common(a[i], b[i], depth + 1));
    return Types::Tuple_s(std::move(l));
  }
  // Equal schemes that are neither two collections nor two tuples end here, alternates among them.
  Trace::out_text() << Types_print::ppscheme(s1) << std::endl;
  Trace::out_text() << Types_print::ppscheme(s2) << std::endl;
  throw Types::Fehler("select_new_scheme_of");
}

scheme common(const scheme& s1, const scheme& s2, int depth) {
  Types::check_depth(depth, "select_new_scheme_of");
  // Empty_s is neutral: the other scheme wins, and two empty ones give Empty_s.
  if (s2.kind() == scheme_kind::Empty_s) return s1;
  if (s1.kind() == scheme_kind::Empty_s) return s2;
  const bool inj1 = s1.kind() == scheme_kind::Inj;
  const bool inj2 = s2.kind() == scheme_kind::Inj;
  if (inj1 && inj2) {
    const std::string& n1 = s1.inj_name();
    const std::string& n2 = s2.inj_name();
    if (n1 == n2) return s1;
    if (is_number_with_order_number(n1, n2) || is_number_with_order_number(n2, n1))
      return Types::Inj("ONR");
    if ((n1 == "WORT" && n2 == "ONR") || (n1 == "ONR" && n2 == "WORT")) return Types::Inj("WORT");
  }
  const bool num1 = Scheme_util::is_num_s(s1);
  const bool num2 = Scheme_util::is_num_s(s2);
  if (num1 && num2) return Scheme_util::correct_num_s(s1, s2);
  // Must precede the WORT and TEXT cases below, which would return WORT or TEXT for a number
  // paired with it.
  if ((num1 && is_inj(s2, "WORT")) || (num2 && is_inj(s1, "WORT"))) return Types::Mixe_s;
  if ((num1 && is_inj(s2, "TEXT")) || (num2 && is_inj(s1, "TEXT"))) return Types::Mixe_s;
  // Tested ahead of TEXT, so Mixe_s absorbs TEXT, WORT and ONR in either order.
  if (s2.kind() == scheme_kind::Mixe_s || s1.kind() == scheme_kind::Mixe_s) return Types::Mixe_s;
  if (is_inj(s1, "TEXT")) return s1;
  // With s1 WORT and s2 TEXT this gives TEXT, the same as the line above gives for the swapped
  // pair.
  if (is_inj(s2, "WORT") || is_inj(s2, "TEXT")) return s2;
  if (is_inj(s1, "WORT") || is_inj(s1, "ONR")) return s1;
  // ONR has to be found before the next line looks at s1: Mix_s with ONR gives ONR in both orders.
  if (s2.kind() == scheme_kind::Mix_s || is_inj(s2, "ONR")) return s2;
  if (s1.kind() == scheme_kind::Mix_s) return s1;
  if (inj1 && inj2) return Types::Mix_s;
  // Schemes that differ become Mix_s as a whole; their parts are not joined one by one.
  if (!Types_util::equal_s(s1, s2)) return Types::Mix_s;
  return common_of_equal(s1, s2, depth);
}

}  // namespace

scheme select_new_scheme_of(const scheme& s1, const scheme& s2) { return common(s1, s2, 0); }

scheme scheme_of_schemelist_sl(const std::vector<scheme>& l) {
  if (l.empty()) return Types::Empty_s;
  scheme r = l.back();
  // Starts at the last but one element: for three schemes i is 1, then 0, and for one the body
  // never runs.
  for (std::size_t i = l.size() - 1; i-- > 0;) {
    const scheme& s = l[i];
    // The equality test lets a list of equal alternates through, which select_new_scheme_of would
    // reject. Order can matter: ZAHL, ONR, WORT folds to WORT first, then joins ZAHL with WORT,
    // which is Mixe_s if is_num_s accepts ZAHL; from the left it would be ONR, then WORT.
    r = Types_util::equal_s(s, r) ? s : select_new_scheme_of(s, r);
  }
  return r;
}

}  // namespace Tab_oper
