// Small pieces that the files of Gibplus share: names of schemes and
// Tabments, list tests over names, and the direct restructuring into one
// target scheme.
#pragma once

#include <string>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/stroke/driver_par.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/types_util/numbers.hpp"
#include "join/gibplus.hpp"

namespace Gibplus::detail {

inline names names_of(const scheme& s) { return Types_util::names_s(s); }
inline names names_of(const Tabment& t) { return Types_util::names_s(Tab_tree::type_t(t)); }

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

}  // namespace Gibplus::detail
