// Small builders of Tabments and schemes for the restructuring tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/stroke/stroke.hpp"
#include "core/types/strint.hpp"
#include "core/types/types.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"

namespace stroke_test {

using namespace Types;

inline Tabment I(int64_t n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); }
inline Tabment F(double f) { return El_tab(Float_v(f)); }
inline Tabment Tg(const std::string& n, const Tabment& t) { return Tag0(n, t); }
inline Tabment TI(const std::string& n, int64_t v) { return Tag0(n, I(v)); }
inline Tabment Tu(std::vector<Tabment> l) { return Tuple_t(std::move(l)); }
inline scheme J(const std::string& n) { return Inj(n); }
inline scheme Ts(std::vector<scheme> l) { return Tuple_s(std::move(l)); }
// A collection whose contents are the elements in the given order (lists;
// the counted list form for two or more).
inline Tabment Cl(collsym c, const scheme& s, std::vector<Tabment> l) {
  return Coll_t(c, s, Types_util::tablist_to_tabcontainer(std::move(l)));
}
// The elements of a collection in its iteration order.
inline std::vector<Tabment> elems(const Tabment& t) {
  return Types_util::tabc_to_list(t.coll_contents());
}
inline std::string show(const Tabment& t) { return Types_print::flat_str_of_tbt(t); }

// The tree of a set's contents as nested (left element right) with the
// elements' positions in iteration order; the flat printout hides the shape.
inline std::string tree_shape(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t || t.coll_contents().kind() != tabc_kind::Tree_c) return "-";
  int next = 0;
  const std::function<std::string(const tab_tree&)> go = [&](const tab_tree& n) -> std::string {
    if (!n) return ".";
    const std::string l = go(n->left);
    const std::string e = std::to_string(next++);
    return "(" + l + " " + e + " " + go(n->right) + ")";
  };
  return go(t.coll_contents().tree().tree);
}

inline void expect_tbt(const Tabment& got, const Tabment& want) {
  EXPECT_TRUE(generic_equal(got, want)) << "got  " << show(got) << "\nwant " << show(want);
}

inline void expect_scheme(const scheme& got, const scheme& want) {
  EXPECT_TRUE(generic_equal(got, want))
      << "got  " << Types_print::ppscheme(got) << "\nwant " << Types_print::ppscheme(want);
}

// What stroke does after the insertion, for records whose final values are
// maximum columns only: those values, then the ordering and the aggregate
// numbering.
inline Tabment finish_insertion(const Stroke::par& p, const Tabment& inserted) {
  Tabment r = inserted;
  std::vector<std::string> finished = p.list(Syntax_util::Avg);
  finished.insert(finished.end(), p.list(Syntax_util::Max).begin(), p.list(Syntax_util::Max).end());
  for (const std::string& n : finished) {
    // Where the one-step update finds no entry, the general update runs.
    r = test_builders::result_or<Found_entry_exception>(
        [&] { return Stroke::update1(n, p, r); },
        [&](const Found_entry_exception&) { return Stroke::update(n, p, r); });
  }
  return Stroke::allaggs_t(p, Stroke::sort_t2(p, r));
}

inline Stroke::par injs(std::vector<std::string> names) {
  Stroke::par p;
  p.injs = Stroke::inj(names);
  return p;
}

}  // namespace stroke_test
