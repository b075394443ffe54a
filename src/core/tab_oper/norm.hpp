// Normal form of Tabments: no empty or one-component tuples, no tuples
// directly inside tuples, no one-alternative alternates, no alternates
// directly inside alternates, and every stored scheme in the scheme normal
// form. Values and tag names never change.
//
// The normalisers return their argument itself when it is already normal,
// and share every subtree that needs no change. Walks give up with
// Stack_overflow beyond Types::max_depth levels.
#pragma once

#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// The normal form. Collection elements are normalised (set, bag and any-set
// contents re-inserted when an element changes, so elements that become
// equal merge); an element that normalises to Empty_t stays. An alternate
// with one alternative gives its Tabment as it is. Never fails on its own.
Types::Tabment norm_t(const Types::Tabment& t);

// As norm_t, but the element scheme of a collection (except an Any
// collection) is recomputed from its first element (list order; the root of
// a tree), taken before that element is normalised. Fehler "norm_t" for
// list contents without elements and tree contents without a node.
Types::Tabment normal2_t(const Types::Tabment& t);

// As norm_t, but Empty_t elements are removed from collections first, and
// elements that are tuples are replaced by their components in list
// contents; an element that only becomes Empty_t by normalising stays.
Types::Tabment normal3_t(const Types::Tabment& t);

// Drops each element that equals (both ways under le_tabment) the element
// kept before it: the first of every run of equal neighbours remains.
std::vector<Types::Tabment> dupl_elim2(const std::vector<Types::Tabment>& l);

// Normal form of a scheme fragment of the hierarchical writers: an optional
// tuple becomes a tuple of optional components, and an optional level
// directly around an optional name is dropped.
Types::scheme norm_frag_s(const Types::scheme& s);

// norm_t, then every tag and alternate reached through tuples and
// collections gives up one level of wrapping.
Types::Tabment values(const Types::Tabment& t);

}  // namespace Tab_oper
