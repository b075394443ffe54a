// Walk helpers that several files of the operator unit share.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper::seq_detail {

// t without any tag at any depth: collections with elements take the scheme
// of their first untagged element, alternates keep only their Tabment.
Types::Tabment untagall(const Types::Tabment& t);

}  // namespace Tab_oper::seq_detail
