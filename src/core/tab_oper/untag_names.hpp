// Taking names out of a Tabment: the operator untag removes the tags of the
// listed names (keeping what they hold) at any depth; the removal of named
// components drops tags of the listed names with what they hold, and
// untagged values of the listed base types, from data and schemes alike.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// The operator untag: n is a bare tag whose name lists the tag names to
// remove, separated by "!". Every non-empty collection met is typed anew
// from its texts (correct_types_t_def1, then float2onr_t); the result is
// normalised. Fehler "<name_of_tbt> must be invoked on a tagged empty
// tabment." for any other n, before t is looked at.
Types::Tabment untag_t(const Types::Tabment& t, const Types::Tabment& n);
// The scheme part of untag: every Inj of a listed name becomes Empty_s.
Types::scheme untag_s(const std::vector<std::string>& names, const Types::scheme& s);
// t without the tags of the listed names (with what they hold) and without
// the untagged values whose base type name is listed; alternates and
// tagged values of other names are left as they are. Normalised.
Types::Tabment proj_n_minus_t(const Types::Tabment& t, const std::vector<std::string>& names);
// The same for a scheme: the Inj of listed names removed, alternates left
// alone. Normalised.
Types::scheme proj_n_minus_s(const Types::scheme& s, const std::vector<std::string>& names);

}  // namespace Tab_oper
