// Forget: the forget statement. Every component that one of the statement's
// paths reaches disappears from the data and from the element schemes
// stored in it, at whatever depth, and so does every tag left holding no
// value. A component forgotten at one place and kept at another cannot be
// dropped from the schemes (they name tags by name only), so it becomes
// optional instead: an empty optional where it was forgotten, an optional
// holding the data where it was kept.
//
// Two phases per call: marking passes over the scheme tree of the dtd
// record in each node's annotation what happens to its data and the new
// element schemes; then one walk over the data along the marked tree
// rebuilds the Tabment. Decisions about tags are made per key: the tag name
// with the name of the innermost tag around it ("TABMENT" at the top).
// Everything belongs to the one call.
#pragma once

#include <vector>

#include "core/types/types.hpp"
#include "syntree/syn_tree.hpp"

namespace Forget {

// The annotation of one scheme-tree node.
struct annot_forget : Syn_tree::annotation {
  bool forget = false;       // the node's data is removed
  bool forget_fake = false;  // removed, but the scheme keeps an empty optional
  bool add_s1 = false;       // the node's data stays, wrapped in an optional
  // Coll_st: the new element scheme; Alternate_st: the alternatives left.
  std::vector<Types::scheme> new_schemes;
};

Syn_tree::annot_ptr dummy_annot_forget();

// The statement: t without what the paths reach; d is t's dtd. A path whose
// last name is TABMENT forgets everything (Empty_t).
Types::Tabment forget_t(const Types::Tabment& t, const std::vector<Types::mpath>& paths,
                        const Types::dtd& d);

// The marked scheme tree of d for the paths (the first phase alone).
Syn_tree::stree build_path_forget(const Types::dtd& d, const std::vector<Types::mpath>& paths);

}  // namespace Forget
