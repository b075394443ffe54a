// Renaming along a path: the tags and untagged values that a path reaches
// get a new name, and so do the names in the element schemes of the
// collections and in the alternatives that the path leads to.
//
// The walk keeps the names it has entered (tag names, and the base type
// names of values) on a stack, outermost first, and asks the path test of
// each name whether the path leads there. A call owns its stack.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// The rename statement: t with the components that the path p reaches named
// n. The path must end in a name (the failures of get_leaf_from_mpath
// otherwise, before anything is walked); "./" and ".//" steps reached by the
// test fail with Fehler "error in test_mpath_opentags".
Types::Tabment rename_t_def1(const std::string& n, const Types::mpath& p, const Types::Tabment& t);
// The operator rename: names is the pair of bare tags (path text, new
// name). Fehler "rename_t *" for any other names.
Types::Tabment rename_t(const Types::Tabment& t, const Types::Tabment& names);
// Every Inj old of s, at any depth, named n.
Types::scheme rename_s(const std::string& n, const std::string& old, const Types::scheme& s);
// Whether p matches the open names with one of the names on top; every name
// is tried, and the stack is left as it was.
bool test_mpath_opentags2(const Types::mpath& p, std::vector<std::string>& stack,
                          const std::vector<std::string>& names);

}  // namespace Tab_oper
