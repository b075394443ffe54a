// What the set operators share inside their unit: building the result
// collection of a list of elements.
#pragma once

#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper::sets_detail {

// Types_util::tbtl2tbt (c, s, l), with the tree of a set or bag built in
// place: the same contents, the same tree shape, no copied paths.
Types::Tabment coll_of(Types::collsym c, const Types::scheme& s,
                       const std::vector<Types::Tabment>& l);
// The counted tree of l by set insertion (set) or bag insertion, for c.
Types::ctree tree_of(const std::vector<Types::Tabment>& l, bool set, Types::collsym c);

}  // namespace Tab_oper::sets_detail
