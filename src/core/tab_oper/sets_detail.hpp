// What the set operators share inside their unit: building the result
// collection of a list of elements.
#pragma once

#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper::sets_detail {

// Scheme_util::tbtl2tbt (c, s, l), with the tree of a set or bag built in
// place: the same contents, the same tree shape, no copied paths.
Types::Tabment coll_of(Types::collsym c, const Types::scheme& s,
                       const std::vector<Types::Tabment>& l);
// coll_of for elements that are plain rows of s (values, tuples of values,
// values under the tag s names) with values of the same kinds position by
// position, none an order number or a ratio, so that the Tabment order
// among them is one consistent order: an ascending l is built as one run
// (tree_of_two_runs). Any other l goes to coll_of.
Types::Tabment coll_of_ordered(Types::collsym c, const Types::scheme& s,
                               const std::vector<Types::Tabment>& l);
// The counted tree of l by set insertion (set) or bag insertion, for c.
Types::ctree tree_of(const std::vector<Types::Tabment>& l, bool set, Types::collsym c);
// The same tree when l[0 .. m-1] and l[m ..] are each in ascending order
// and the Tabment order among all of l is one consistent order: the two
// runs are merged once and the insertions compare their places in the
// merged order. Runs out of order fall back to tree_of.
Types::ctree tree_of_two_runs(const std::vector<Types::Tabment>& l, std::size_t m, bool set,
                              Types::collsym c);

}  // namespace Tab_oper::sets_detail
