// Extsimple: the engine that extends a Tabment at the positions that the
// at/leftat paths of an extend statement select.
//
// One call builds the scheme tree (Syn_tree) of the input's actual scheme
// (one node per scheme position, numbered in pre-order, recursive tags
// unfolded until the match state of the paths repeats), marks it in five
// passes (selected positions, their twins, new schemes, follow marks, the
// descent at alternates) and walks the data in step with it, evaluating the
// expression where a value is added. Everything belongs to the call.
#pragma once

#include <string>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Extsimple {

// The input extended at the positions the paths select: in total mode
// (s1_mode false) by the value itself, Extcommon::Not_total when that is
// impossible; in optional mode by an S1 collection of the name. Not
// normalised.
Types::Tabment ext_boolt_new(bool s1_mode, const Syntax::env& env, const std::string& name,
                             const Syntax::ex& expr, const Types::dtd& d,
                             const std::vector<Types::mpath>& at_paths, bool leftat,
                             const Types::Tabment& t);

// The node tree an extension of t at the paths would mark, printed for
// debugging, one block per node, each node once.
std::string print_node_path(const Syntax::env& env, const std::string& name, const Syntax::ex& expr,
                            const Types::dtd& d, const std::vector<Types::mpath>& at_paths,
                            bool leftat, const Types::Tabment& t);

}  // namespace Extsimple
