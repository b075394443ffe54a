// Extnosns: the engine that finds by itself where the value of an extend
// statement without at/leftat paths goes, from the names its expression
// reads.
//
// One call builds the scheme tree (Syn_tree) of the input's dtd and runs its
// marking passes in a fixed order, their marks the nodes' annotations: level
// tops, the base expressions read at each node, the choice of anchors (where
// the expression is evaluated) and of the level tops that receive the value,
// position keys and twins, the placement among a node's parts, the new
// schemes, follow marks and the descent at alternates. One walk over the data
// then evaluates the expression at the anchors and inserts the values at the
// receiving nodes. Everything belongs to the call.
#pragma once

#include <string>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Extnosns {

enum class erweitern { True, True_optional, False };
std::string string_of_erweitern(erweitern e);

// The input extended by the value of the expression under `name`: in total
// mode by the value itself (Extcommon::Not_total when a value is missing),
// in optional mode by an S1 collection of the name. Cant_determine_position
// when the names of the expression determine no place to extend.
// Normalised when a value lies below a set or bag.
// take_rows: t is the caller's own handle of a table that nothing reads
// after the extension: the rows of its top collection that no other handle
// reaches may be let go of as their new rows are made (and are put back,
// equal, where the extension fails).
Types::Tabment ext_boolt_new_no_sns(bool s1_mode, const Syntax::env& env, const std::string& name,
                                    const Syntax::ex& expr, const Types::dtd& d,
                                    const Types::Tabment& t, bool take_rows = false);

// The marked tree as an extension of t would make it, printed for
// debugging.
std::string print_node_path_ext(bool s1_mode, const Syntax::env& env, const std::string& name,
                                const Syntax::ex& expr, const Types::dtd& d,
                                const Types::Tabment& t);

}  // namespace Extnosns
