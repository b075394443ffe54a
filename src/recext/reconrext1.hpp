// Reconrext1: the order-number recursive extension (":=" ... "nextonr" ...).
//
// The statement works like the recursive extension (Recext1: the same
// tables, path tree, passes and walk) and adds one branch to the walk: a
// set whose elements are tuples that begin with a named order number
// (1, 1.2, 1.2.10), and over whose direct components both expressions are
// written, is extended element by element. An element of one number part
// takes the value of the start expression; any other element the value of
// the recursion expression, which reads the new component of the element's
// parent: the element whose number is the element's own number without its
// last part (1.2 for 1.2.10). An element without such a parent ends the
// statement with ":pred_onr:".
//
// Everything belongs to one statement; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Reconrext1 {

// The level of an order-numbered tuple: the number of parts of the order
// number in its first component (a tag over an order number). Fehler
// ":nats:" for any other Tabment.
int64_t nats(const Types::Tabment& t);

// The number text of an order-numbered tuple (Fehler ":nats:" otherwise).
const std::string& onr_text(const Types::Tabment& t);

// Predecessor references reached through one- and two-operand operations
// turned into plain references to the same path; other kinds of expression
// are neither changed nor searched.
Syntax::ex omit_rec(const Syntax::ex& e);

// The components with `part` inserted before (left) or after the first
// component whose first name is one of the leaf names, else at the end.
// The standard failure "hd" for a component without any name.
std::vector<Types::Tabment> insertnew(const std::vector<std::string>& leaf_names, bool left,
                                      const std::vector<Types::Tabment>& components,
                                      const Types::Tabment& part);

// The statement: t extended by `name` at the places of the at-paths and in
// its order-numbered sets. d is the dtd of t as the runner holds it.
// Normalised.
Types::Tabment reconrext(const Syntax::env& e, const std::string& name, const Syntax::ex& start_ex,
                         const Syntax::ex& rec_ex, const Types::dtd& d,
                         const std::vector<Types::mpath>& at_paths, bool left,
                         const Types::Tabment& t);

}  // namespace Reconrext1
