// First_paths: the paths of the tags that make up the elements of a
// Tabment's outermost collections. From the root of the dtd down through
// tuples, alternates, optionals and tags to the first collection level that
// is not an optional; inside each such collection's element, on every
// branch, the first tag met, named by its path from the root.
//
// The selection statement uses them for a condition that names no
// selection level. The walk stops at recursion ends, so a dtd whose
// recursion runs outside every collection still gives the paths found
// outside the cycle. Nothing is kept between calls.
#pragma once

#include <string>
#include <vector>

#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "syntree/syn_tree.hpp"

namespace First_paths {

// The first paths of d. The paths the expression reads only steer how far
// recursive rules are unfolded.
std::vector<Types::mpath> get_first_paths_from_dtd(const Types::dtd& d, const Syntax::ex& e);

}  // namespace First_paths
