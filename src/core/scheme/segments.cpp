// Segments and levels of schemes, collection counts, untagging, and
// collections from lists. Walks over schemes count their depth and stop
// with Stack_overflow past Types::max_depth (schemes come from file headers).
#include "core/scheme/segments.hpp"

#include <algorithm>
#include <ostream>
#include <set>

#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"

namespace Scheme_util {
using namespace Types_util;

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tbt_kind;

namespace {

// The one test for where element components end. first_ele_comps_s and rest_comps_s both cut with
// it, so together they cover a tuple without gap or overlap.
bool true_coll(const scheme& s) {
  return s.kind() == scheme_kind::Coll_s && s.coll_sym() != Types::S1;
}

std::vector<scheme> from(const std::vector<scheme>& l, size_t i) {
  return std::vector<scheme>(l.begin() + static_cast<std::ptrdiff_t>(std::min(i, l.size())),
                             l.end());
}

// An S1 collection adds nothing itself, but its element is still walked: S1 around a list of A
// counts 1, and a list of (A, list of B) counts 2. Tag names count 0 and are not looked up.
int64_t true_colls_at(const scheme& s, int depth) {
  Types::check_depth(depth, "true_coll_no1");
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      return (s.coll_sym() == Types::S1 ? 0 : 1) + true_colls_at(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      int64_t n = 0;
      for (const scheme& x : s.schemes()) n += true_colls_at(x, depth + 1);
      return n;
    }
    default: return 0;
  }
}

int64_t nothing_colls_at(const scheme& s, int depth) {
  Types::check_depth(depth, "collections_of_nothing");
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      return s.coll_elem().kind() == scheme_kind::Empty_s ? 1 : nothing_colls_at(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      int64_t n = 0;
      for (const scheme& x : s.schemes()) n += nothing_colls_at(x, depth + 1);
      return n;
    }
    default: return 0;
  }
}

int64_t levels_at(const scheme& s, int depth) {
  Types::check_depth(depth, "anz_hl");
  const scheme first = first_ele_comps_s(s);
  // A scheme made of element components alone is one level. Empty_s is left out because it equals
  // its own first part and would count 1 where it has to give 0.
  if (s.kind() != scheme_kind::Empty_s && equal_s(first, s)) return 1;
  switch (s.kind()) {
    case scheme_kind::Empty_s: return 0;
    case scheme_kind::Coll_s:
      // An S1 collection is an element component: one level of its own.
      if (s.coll_sym() == Types::S1) return 1;
      return levels_at(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s: {
      const auto& l = s.schemes();
      if (l.empty()) return 0;
      // The tuple opens with a true collection: its levels and those of the remaining members add
      // up, so a list of A beside a list of B gives 2. The calls on the remaining members end at
      // the empty tuple tested above.
      if (first.kind() == scheme_kind::Empty_s)
        return levels_at(l.front(), depth + 1) + levels_at(Types::Tuple_s(from(l, 1)), depth + 1);
      // One level for the leading element components, then the rest. The first part is not empty,
      // so rest_comps_s drops at least one member and the recursion makes progress; where no true
      // collection follows it returns Empty_s, which adds 0.
      return 1 + levels_at(rest_comps_s(s), depth + 1);
    }
    default: return 1;
  }
}

int64_t coll_count_at(const scheme& s, int depth) {
  Types::check_depth(depth, "coll_anz_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj: return 0;
    case scheme_kind::Coll_s:
      return (s.coll_sym() == Types::S1 ? 0 : 1) + coll_count_at(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s: {
      std::vector<int64_t> l;
      for (const scheme& x : s.schemes()) l.push_back(coll_count_at(x, depth + 1));
      return sum_l(l);
    }
    default: throw Velk::Fehler("coll_anz_s");
  }
}

// `open` holds the tag names whose rules are being followed.
bool flat_at(const scheme& s, const Types::dtd& d, std::set<std::string>& open, int depth) {
  Types::check_depth(depth, "flat_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s: return true;
    case scheme_kind::Mix_s: throw Velk::Fehler("flat_s");
    case scheme_kind::Inj: {
      if (type_is_value(s)) return true;
      const std::string& n = s.inj_name();
      // A name met inside its own rule would otherwise be followed without end. Answering true
      // leaves the decision to the other parts: with A defined as (B, A), the result for A is that
      // of B.
      if (open.count(n) != 0) return true;
      open.insert(n);
      const bool r = flat_at(type_n(n, d), d, open, depth + 1);
      // open is the path being followed, not a record of names seen, so a name used twice side by
      // side is walked each time. A throw skips this erase, which does no harm because flat_s
      // makes a new set for each call.
      open.erase(n);
      return r;
    }
    case scheme_kind::Coll_s:
      return s.coll_sym() == Types::S1 && flat_at(s.coll_elem(), d, open, depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& x : s.schemes())
        if (!flat_at(x, d, open, depth + 1)) return false;
      return true;
  }
  return true;
}

// Only tuples are entered: a tag below a collection or below a kept tag stays, and so do tags
// inside the content of a tag taken off. That content may leave a tuple inside a tuple, which the
// callers pass to elim_top_tup_t.
template <class Test>
Tabment untag_at(const Tabment& t, const Test& test, int depth) {
  Types::check_depth(depth, "untag_mix_t");
  switch (t.kind()) {
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) l.push_back(untag_at(x, test, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Tag0: return test(t.tag_name()) ? t.tag_tbt() : t;
    default: return t;
  }
}

void type_names_at(const scheme& s, std::vector<std::string>& out, int depth) {
  Types::check_depth(depth, "v_type_s");
  if (s.kind() == scheme_kind::Inj) {
    out.push_back(s.inj_name());
    return;
  }
  if (s.kind() != scheme_kind::Tuple_s) throw Velk::Fehler("ls_set");
  for (const scheme& x : s.schemes()) type_names_at(x, out, depth + 1);
}

std::optional<std::string> common_type(const std::vector<std::string>& l) {
  // A lone name is returned whatever it is; otherwise the order of the tests decides. ZAHL with
  // PZAHL gives PZAHL, as does PZAHL with RATIO, and ONR with ZAHL gives ONR. ONR with PZAHL and
  // RATIO gives none, and so does ZAHL listed twice, since repeats are not removed.
  if (l.size() == 1) return l.front();
  const auto has = [&l](const char* n) { return std::find(l.begin(), l.end(), n) != l.end(); };
  if (has("PZAHL") && !has("ONR")) return "PZAHL";
  if (has("RATIO") && !has("ONR")) return "RATIO";
  if (has("ONR") && (has("ZAHL") || has("PZAHL")) && !has("RATIO") && !has("TEXT") &&
      !has("WORT"))
    return "ONR";
  return std::nullopt;
}

}  // namespace

scheme first_ele_comps_s(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Inj: return s;
    case scheme_kind::Coll_s: return true_coll(s) ? Types::Empty_s : normal_s(s);
    case scheme_kind::Tuple_s: {
      std::vector<scheme> lead;
      for (const scheme& x : s.schemes()) {
        // Stops at the first true collection: in (A, list of B, C) only A is kept, and C goes with
        // the list to rest_comps_s.
        if (true_coll(x)) break;
        lead.push_back(x);
      }
      return normal_s(Types::Tuple_s(std::move(lead)));
    }
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s: break;
  }
  Trace::out_text() << string_of_scheme(s) << '\n' << std::flush;
  throw Velk::Fehler("first_ele_comps_s nicht definiert");
}

scheme rest_comps_s(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Inj: return Types::Empty_s;
    case scheme_kind::Coll_s: return true_coll(s) ? normal_s(s) : Types::Empty_s;
    case scheme_kind::Tuple_s: {
      const auto& l = s.schemes();
      const auto it = std::find_if(l.begin(), l.end(), true_coll);
      if (it == l.end()) return Types::Empty_s;
      if (it == l.begin()) return normal_s(s);
      return normal_s(Types::Tuple_s(std::vector<scheme>(it, l.end())));
    }
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s: break;
  }
  throw Velk::Fehler("rest_comps_s nicht definiert");
}

int64_t anz_hl(const scheme& s) { return levels_at(s, 0); }

int64_t true_coll_no1(const scheme& s) { return true_colls_at(s, 0); }
int64_t collections_of_nothing(const scheme& s) { return nothing_colls_at(s, 0); }

std::vector<scheme> scheme2list(const scheme& s) {
  if (s.kind() == scheme_kind::Empty_s) return {};
  if (s.kind() == scheme_kind::Tuple_s) return s.schemes();
  return {s};
}

int64_t sum_l(const std::vector<int64_t>& l) {
  int64_t n = 0;
  for (const int64_t x : l) n += x;
  return n;
}

int64_t coll_anz_s(const scheme& s) { return coll_count_at(s, 0); }

bool flat_s(const scheme& s, const Types::dtd& d) {
  std::set<std::string> open;
  return flat_at(s, d, open, 0);
}

Tabment untag_mix1_t(const Tabment& t, const Types::dtd& d) {
  const auto test = [&d](const std::string& n) {
    return type_n(n, d).kind() == scheme_kind::Mix_s;
  };
  return elim_top_tup_t(untag_at(t, test, 0));
}

Tabment untag_mix_t(const Tabment& t, const std::vector<std::string>& names) {
  const auto test = [&names](const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  return elim_top_tup_t(untag_at(t, test, 0));
}

std::vector<std::optional<std::string>> v_type_s(const std::vector<scheme>& l) {
  // Of equal schemes only the last occurrence stays.
  std::vector<scheme> distinct;
  // The order follows the last occurrences: for A, B, A the distinct list is B, A, so the first
  // result belongs to B.
  for (size_t i = 0; i < l.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < l.size() && !later; ++j) later = equal_s(l[i], l[j]);
    if (!later) distinct.push_back(l[i]);
  }
  std::vector<std::vector<std::string>> names(distinct.size());
  // Names are gathered for every distinct scheme before the count is tested, so a scheme that
  // type_names_at refuses fails with "ls_set" even when it is the only one, or a third one whose
  // names are not used.
  for (size_t i = 0; i < distinct.size(); ++i) type_names_at(distinct[i], names[i], 0);
  if (names.size() < 2) throw Velk::Fehler("v_type_s");
  std::optional<std::string> second = common_type(names[1]);
  std::optional<std::string> first = common_type(names[0]);
  return {std::move(first), std::move(second)};
}

Tabment tbtl2tbt(Types::collsym c, const scheme& s, const std::vector<Tabment>& l) {
  if (l.size() < 2) return Types::Coll_t(c, s, tablist_to_tabcontainer(l));
  switch (c) {
    case Types::List:
    case Types::List_minus: return Types::Coll_t(c, s, tablist_to_tabcontainer(l));
    case Types::Set:
    case Types::Set_minus: return Types::Coll_t(c, s, Types::Tree_c(Tab_tree::list_to_ctree(l, c)));
    // Symbols that are neither lists nor sets come here and get a tree that keeps repeats: b, a, b
    // gives three elements where Set would give two.
    default: return Types::Coll_t(c, s, Types::Tree_c(Tab_tree::list_to_ctree_bag(l, c)));
  }
}

Tabment wrap(const scheme& s, const std::vector<Tabment>& l) {
  return Types::Coll_t(Types::List, s, tablist_to_tabcontainer(l));
}

std::vector<Tabment> tbt2list(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t) throw Velk::Fehler("tbt2list");
  const Types::tabc& c = t.coll_contents();
  switch (c.kind()) {
    case Types::tabc_kind::Empty_c: return {};
    case Types::tabc_kind::One_c: return {c.one()};
    case Types::tabc_kind::List_c: return c.list().elems;
    // A tree is read in its own order, so a list that tbtl2tbt made into a set or bag need not
    // come back in the order it had.
    case Types::tabc_kind::Tree_c: return Tab_tree::ctree_to_list(c.tree().tree);
  }
  return {};
}

}  // namespace Scheme_util
