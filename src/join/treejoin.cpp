// The tree-based natural join of sets: every element of the first set is
// tested against every element of the second; two elements match when
// their shared components, restructured into one another's form, are
// equal, and a match gives the first element followed by the components
// of the second that the first lacks. The joined elements are inserted
// into a proper set tree (in the Tabment order, balanced, counted), so the
// result is a set like any other.
#include <string>
#include <vector>

#include "core/stroke/schemes.hpp"
#include "core/tab_oper/split.hpp"
#include "core/types/tab_tree.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"
#include "join/gibplus.hpp"

namespace Gibplus {

using Types::tbt_kind;

namespace {

// The joined element of x and y when they match towards the schemes kx
// and ky; nothing otherwise.
bool matches(const Tabment& x, const Tabment& y, const scheme& kx, const scheme& ky) {
  return Stroke::eq_stroke(Tab_oper::project_comp_t(x, ky), Tab_oper::project_comp_t(y, kx));
}

Tabment joined(const Tabment& x, const Tabment& y, const scheme& kx) {
  return Scheme_util::pair_t(x, Tab_oper::forget_comp_t(y, kx));
}

// The joined elements of every x of t matching y, added to acc.
Types::tab_tree join_into(const Types::tab_tree& t, const Tabment& y, Types::tab_tree acc) {
  const scheme ky = Tab_tree::type_t(y);
  Tab_tree::iter(
      [&](const Tabment& x) {
        const scheme kx = Tab_tree::type_t(x);
        if (matches(x, y, kx, ky)) acc = Tab_tree::add(joined(x, y, kx), acc);
      },
      t);
  return acc;
}

bool is_set(const Tabment& t) {
  return t.kind() == tbt_kind::Coll_t && t.coll_sym() == Types::Set;
}

bool empty_or_no_component(const Tabment& t) {
  return t.kind() == tbt_kind::Empty_t || (t.kind() == tbt_kind::Tuple_t && t.tuple().empty());
}

[[noreturn]] void natjoin2_undefined(const Tabment& a, const Tabment& b) {
  Trace::out(Scheme_util::string_of_scheme(Tab_tree::type_t(Types::Tuple_t({a, b}))));
  throw Types::Fehler("natjoin2  nicht defiiert");
}

}  // namespace

Types::tab_tree nat_join_tree1(const Types::tab_tree& t, const Tabment& y) {
  return join_into(t, y, Tab_tree::empty);
}

Types::tab_tree nat_join_tree(const Types::tab_tree& t1, const Types::tab_tree& t2) {
  Types::tab_tree acc;
  Tab_tree::iter([&](const Tabment& y) { acc = join_into(t1, y, acc); }, t2);
  return acc;
}

Tabment natjoin1(const Tabment& t1, const Tabment& t2) {
  const scheme s1 = Scheme_util::red(Tab_tree::type_t(t1));
  const scheme s2 = Scheme_util::red(Tab_tree::type_t(t2));
  const scheme s = Scheme_util::pair_s(s1, Tab_oper::forget_comp_s(s2, s1));
  if (t1.kind() == tbt_kind::Empty_t) return t2;
  if (!is_set(t1)) {
    if (t2.kind() == tbt_kind::Empty_t) return t1;
    throw Types::Fehler("nat_join1 nicht definiert");
  }
  if (t2.kind() == tbt_kind::Empty_t) return t1;
  if (!is_set(t2)) throw Types::Fehler("nat_join1 nicht definiert");
  const Types::tabc& c1 = t1.coll_contents();
  const Types::tabc& c2 = t2.coll_contents();
  using Types::tabc_kind;
  const Tabment empty = Types::Coll_t(Types::Set, s, Types::Empty_c);
  if (c1.kind() == tabc_kind::Empty_c || c2.kind() == tabc_kind::Empty_c) return empty;
  if (c1.kind() == tabc_kind::List_c || c2.kind() == tabc_kind::List_c)
    throw Types::Fehler("nat_join1 nicht definiert");
  if (c1.kind() == tabc_kind::One_c && c2.kind() == tabc_kind::One_c) {
    if (!matches(c1.one(), c2.one(), s1, s2)) return empty;
    return Types::Coll_t(Types::Set, s, Types::One_c(joined(c1.one(), c2.one(), s1)));
  }
  const Types::tab_tree tr1 = c1.kind() == tabc_kind::One_c ? Tab_tree::singleton(c1.one()) : c1.tree().tree;
  const Types::tab_tree tr2 = c2.kind() == tabc_kind::One_c ? Tab_tree::singleton(c2.one()) : c2.tree().tree;
  const Types::tab_tree j = nat_join_tree(tr1, tr2);
  const int64_t n = Tab_tree::count(j);
  if (n == 0) return empty;
  if (n == 1) return Types::Coll_t(Types::Set, s, Types::One_c(j->elem));
  return Types::Coll_t(Types::Set, s, Types::Tree_c(Types::ctree{n, Types::Set, j}));
}

Tabment natjoin2(const Tabment& a, const Tabment& b) {
  if (a.kind() == tbt_kind::Empty_t) return b;
  if (a.kind() == tbt_kind::Tuple_t && is_set(b)) return natjoin2(b, a);
  if (a.kind() == tbt_kind::Tuple_t && a.tuple().empty()) return b;
  if (is_set(a)) {
    if (b.kind() == tbt_kind::Tuple_t && !b.tuple().empty()) {
      std::vector<Tabment> l = b.tuple().vec();
      l.front() = natjoin1(a, l.front());
      return Types::Tuple_t(std::move(l));
    }
    if (is_set(b)) return natjoin1(a, b);
    if (empty_or_no_component(b)) return a;
    natjoin2_undefined(a, b);
  }
  if (empty_or_no_component(b)) return a;
  natjoin2_undefined(a, b);
}

}  // namespace Gibplus
