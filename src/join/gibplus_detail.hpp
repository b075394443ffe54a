// Small pieces that the files of Gibplus share: names of schemes and
// Tabments, list tests over names, and the direct restructuring into one
// target scheme.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/stroke/driver_par.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "join/gibplus.hpp"

namespace Gibplus::detail {

inline names names_of(const scheme& s) { return Scheme_util::names_s(s); }
inline names names_of(const Tabment& t) { return Scheme_util::names_s(Tab_tree::type_t(t)); }

// The position of the base type name of a value in Types::base_types().
inline std::size_t base_type_index(const Types::value& v) {
  switch (v.kind()) {
    case Types::value_kind::String_v: return 0;
    case Types::value_kind::Stringi_v: return 1;
    case Types::value_kind::Int_v: return 2;
    case Types::value_kind::Float_v: return 3;
    case Types::value_kind::Ratio_v: return 4;
    case Types::value_kind::Bool_v: return 5;
    case Types::value_kind::Bar: return 6;
    case Types::value_kind::Onr_v: return 7;
  }
  return 6;
}

inline bool has_name(const names& l, const std::string& n) {
  for (const std::string& x : l)
    if (x == n) return true;
  return false;
}
// Some name of a is in b.
inline bool share(const names& a, const names& b) {
  for (const std::string& x : a)
    if (has_name(b, x)) return true;
  return false;
}

// The one-rule dtd whose root TABMENT holds s.
inline dtd root_dtd(const scheme& s) { return dtd{{"TABMENT", s}}; }

// t restructured into s with a fresh empty parameter record.
inline Tabment stroke_into(const Tabment& t, const scheme& s) {
  return Stroke::stroke(t, Stroke::empty_par(), root_dtd(s));
}

// The projection of t on the names: the set of the combinations of their
// values that occur together in t.
inline Tabment projection(const Tabment& t, const names& ns) {
  return stroke_into(t, Types::Coll_s(Types::Set, Stroke::inj2(ns)));
}

// The key components of a flat row (a tuple of values and tagged values, or
// one such), each name found once as a value, in the order of the names: a
// single component alone, more as a tuple. Nothing when the row is not of
// that shape or a key value is not of a kind with a consistent order; with
// kinds given, also when a key value's kind or tagging differs from the one
// recorded for its name (-1 for none recorded yet; the first is recorded).
std::optional<Tabment> key_row(const Tabment& row, const names& ns, std::vector<int>* kinds);
// No name twice.
bool distinct_names(const names& ns);
// A scheme made of names only: an Inj, or a tuple of Injs.
bool flat_scheme(const scheme& s);
// The elements of the projection of a non-empty collection of flat rows on
// distinct names, made directly (see projection.cpp), in ascending order;
// nothing for any other Tabment.
std::optional<std::vector<Tabment>> flat_rows(const Tabment& t, const names& ns);
// A balanced tree of elements in ascending order.
Types::tab_tree balanced_tree(const std::vector<Tabment>& sorted);
// The set over the key scheme of the names holding the rows (ascending,
// distinct): as a balanced tree, or, for a caller that only reads its
// elements, held as a counted list.
Tabment set_of_rows(const std::vector<Tabment>& rows, const names& ns, bool as_tree);
// flat_rows as a set, or nothing.
std::optional<Tabment> flat_projection(const Tabment& t, const names& ns);
// flat_projection where it applies, the restructuring otherwise: the same
// elements in the same order, for callers that read the set through its
// elements only.
Tabment key_projection(const Tabment& t, const names& ns);

}  // namespace Gibplus::detail
