// Walk helpers that several files of the operator unit share.
#pragma once

#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper::seq_detail {

// t without any tag at any depth: collections with elements take the scheme
// of their first untagged element, alternates keep only their Tabment.
Types::Tabment untagall(const Types::Tabment& t);
// t without the tags around it, however many there are.
Types::Tabment untag_around(Types::Tabment t);
// Contents by the element count: none Empty_c, one One_c, more a counted
// List_c in the given order.
Types::tabc list_contents(std::vector<Types::Tabment> l);

}  // namespace Tab_oper::seq_detail
