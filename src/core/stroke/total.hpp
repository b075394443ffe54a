// Aggregating restructuring: total tables (aggregate rows after the elements
// of every level), their minus variants and the hierarchical totals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Stroke {

// t with one aggregate row per aggregate of the aggregation operand spec
// after the elements of every collection the walk reaches.
Types::Tabment total_t(const Types::Tabment& t, const Types::Tabment& spec);
// The total table with its single-value and flat-row collections cut to
// their last n elements (n the number of leaf names of the aggregation
// scheme).
Types::Tabment totalminus_t(const Types::Tabment& t, const Types::Tabment& spec);
// The cross table with every collection of single values cut to its last n
// elements (n as for totalminus_t).
Types::Tabment crossminus_t(const Types::Tabment& t, const Types::Tabment& spec);
// Totals at every level: t restructured by gibagg into its own scheme
// extended by the aggregation scheme at every collection level.
Types::Tabment totalhierar_t(const Types::Tabment& t, const Types::Tabment& spec);

// The collections of t (through tuples and alternatives) cut to their last
// n elements, as lists.
Types::Tabment letzten(const Types::Tabment& t, int64_t n);
// The last n elements of l; Invalid_argument when l is shorter.
std::vector<Types::Tabment> letzten_n(const std::vector<Types::Tabment>& l, int64_t n);
// The names of the leaves of s that are not aggregate names, each once,
// last met first.
std::vector<std::string> normalnames_n(const Types::scheme& s);
// b starts with a and is longer.
bool eq_beg(const std::string& a, const std::string& b);

}  // namespace Stroke
