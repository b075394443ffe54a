// Rec_zuw: the recursive assignment (":=" ... "while" ... "!" ... and its
// short form ":=" "while" ...).
//
// The statement computes a sequence of terms: the first from the initial
// expression, every further one from the step expression, which reads the
// previous term's values under the names followed by "+1"; the sequence
// ends before the first term whose condition is not true. Each term assigns
// the statement's names in order (the first name counts the terms). The
// sequence, a List collection, is placed beside every place that the
// at-names mark; an empty Tabment is replaced by it.
//
// The expressions are bound to the data on the way from the root down to
// each place, so a sequence may depend on the data around its place. Every
// node on the way generates its sequence, also where it is not placed.
//
// A sequence of more terms than the setting VELK_MAX_REC_TERMS allows
// (default 1,000,000) ends the statement with a Fehler, so that a condition
// that never fails cannot run without end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Rec_zuw {

inline constexpr int64_t default_max_terms = 1000000;
// The term cap of a setting's text: a whole number above 0, else the
// default.
int64_t max_terms_of(const char* setting);
// The term cap of the process (VELK_MAX_REC_TERMS, read once).
int64_t max_terms();

// The statement on t; d is the dtd that the runner holds for t. Not
// normalised. The standard failure "nth" for a condition without parts.
Types::Tabment rec_ext2(const Syntax::env& e, const std::vector<std::string>& names,
                        const Syntax::ex& cond_ex, const Syntax::ex& init_ex, const Syntax::ex& step_ex,
                        const std::vector<std::string>& at_names, bool left, const Types::Tabment& t,
                        const Types::dtd& d);

// The sequence of the bound part lists, at most `cap` terms (Fehler beyond).
Types::Tabment h_ind_ext2(const Syntax::env& e, const Types::dtd& d,
                          const std::vector<std::string>& names, const std::vector<Syntax::ex>& cond,
                          const std::vector<Syntax::ex>& init, const std::vector<Syntax::ex>& step,
                          int64_t cap);
// The term that the parts assign after the previous term.
Types::Tabment apply_l(const Syntax::env& e, const Types::dtd& d,
                       const std::vector<std::string>& names, const std::vector<Syntax::ex>& parts,
                       const Types::Tabment& previous);
// The value of the first part of the condition on the term.
Types::Tabment apply_cond(const Syntax::env& e, const Types::dtd& d,
                          const std::vector<Syntax::ex>& cond, const Types::Tabment& term);

// The first k elements (all when fewer); the rest after them.
std::vector<std::string> erste(const std::vector<std::string>& l, int64_t k);
std::vector<std::string> reste(const std::vector<std::string>& l, int64_t k);
// The members of a tuple; any other Tabment as the only member.
std::vector<Types::Tabment> omit_tuple_t(const Types::Tabment& t);

}  // namespace Rec_zuw
