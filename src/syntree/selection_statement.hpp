// Selection: the selection statement. At chosen collection levels, the
// selection levels, it keeps ("mit") or removes ("sans") the elements for
// which a condition holds; everything else comes back unchanged, and the
// result has the scheme of the input.
//
// Per call: the scheme tree of the input's own dtd is built and marked
// (which collections are levels, where the condition reads data, and
// whether a level or such a reading lies below a node); then one walk over
// the data along the marked tree binds the condition at every node it
// visits and filters at the levels. The relative form (a condition with
// "./" or ".//" paths) derives one group of levels per position of the
// level collections in the data and filters group after group, the
// shallowest first. All state (dtd, trees, open tags, level flags) belongs
// to the one call.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "syntree/syn_tree.hpp"

namespace Selection {

// The marks of one scheme-tree node.
struct annot_sel : Syn_tree::annotation {
  bool sdoes_change_expr = false;    // the condition reads data here
  bool sis_sel_level = false;        // this collection's elements are filtered
  bool sfollow_change_expr = false;  // the condition reads data strictly below
  bool sfollow_sel_level = false;    // a selection level lies strictly below
};

Syn_tree::annot_ptr dummy_annot_sel();
std::string string_of_annot_sel(const annot_sel& a);

// The statement: t filtered at the levels (derived from the condition when
// there are none), keeping (mit) or removing the elements for which the
// condition holds. With full_level_test false a level path is compared by
// its last name only.
Types::Tabment sel_common3(const Syntax::env& e, const Types::Tabment& t,
                           const std::vector<Types::mpath>& levels, const Syntax::ex& cond, bool mit,
                           bool full_level_test);
// The same with the unmerged rules of t (Scheme_util::true_dtd_t) when the
// caller has them already.
Types::Tabment sel_common3(const Syntax::env& e, const Types::Tabment& t,
                           const std::vector<Types::mpath>& levels, const Syntax::ex& cond, bool mit,
                           bool full_level_test, std::optional<Types::dtd> true_dtd);
Types::Tabment sel23(const Syntax::env& e, const Types::Tabment& t, const std::vector<Types::mpath>& levels,
                     const Syntax::ex& cond, bool mit);
Types::Tabment sel33(const Syntax::env& e, const Types::Tabment& t, const std::vector<Types::mpath>& levels,
                     const Syntax::ex& cond, bool mit);

// The statement as a program runs it on the current Tabment t: the names
// of the condition checked against the rules of t (known: its dtd when the
// run knows it), the selection paths taken from the first names of t when
// neither paths nor names are given, the bare constants of the condition
// rewritten into word tests, then the filtering. Returns the dtd of t and
// the result (rows of single values that t knows stay known as such).
std::pair<Types::dtd, Types::Tabment> statement(const Syntax::env& e, const Syntax::tc_selection3_r& r,
                                                const Types::Tabment& t, const std::optional<Types::dtd>& known);
// The first names of a Tabment (selection along its first columns).
std::vector<std::string> erstenamen(const Types::Tabment& t);

// The marked scheme tree of d for the levels and the condition.
Syn_tree::stree build_path(const Types::dtd& d, bool full_level_test, const std::vector<Types::mpath>& levels,
                           const Syntax::ex& cond);

}  // namespace Selection
