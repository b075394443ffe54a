// Aggregating restructuring: the aggregate columns of an aggregation scheme
// and the cross tables built with them (rows with their aggregate columns,
// levels with their aggregate rows and corner values).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Stroke {

// ------------------------------------------------ aggregate columns

// The aggregate names among the leaves of s, each once, last met first.
std::vector<std::string> aggs_n(const Types::scheme& s);
// The number of leaves of s whose rule in d is ZAHL, PZAHL, RATIO or BAR.
int64_t anznum(const Types::scheme& s, const Types::dtd& d);
// A flat table level with at least two numeric columns.
bool new_aggcols_s(const Types::scheme& s, const Types::dtd& d);
// A level (label, list, list, ...) whose lists hold flat rows.
bool new_aggcolsl_s(const Types::scheme& s, const Types::dtd& d);
// Innermost levels: leaves, collections of leaves (S1 only for totals),
// the empty scheme and tuples of these.
bool deepest_totals1_s(const Types::scheme& s);
bool deepest_total_s(const Types::scheme& s);
bool deepest_cross_s(const Types::scheme& s);
// s with the optional aggregate column of every label appended to its
// innermost rows.
Types::scheme scheme_plusaggcols_s(const Types::scheme& s, const std::vector<std::string>& labels);
// One aggregate cell Tag0 (name, v) of column name over t: the aggregate word
// for a textual column, otherwise the aggregate of the column's values.
Types::Tabment agg1(const std::string& op, const Types::Tabment& t, const Types::scheme& s,
                    const Types::dtd& d, const std::string& name);
// The rows of the corner values: row i holds x_i in cell i, the others empty.
std::vector<Types::Tabment> totalaggdiagonale_l(const std::vector<Types::Tabment>& l);
// 1, 2, ..., n.
std::vector<int64_t> first_n(int64_t n);
// "_n" down to "_1".
std::vector<std::string> numbers_s(int64_t n);

bool is_deepest_cross_s(const Types::scheme& s, const Types::dtd& d);
bool is_deepest_cross_ohneaggs_s(const Types::scheme& s, const Types::dtd& d);
bool is_cross_s(const Types::scheme& s, const Types::dtd& d);
std::vector<std::string> firsts(const Types::scheme& s);
// The last n elements of l.
std::vector<std::string> omit_last(const std::vector<std::string>& l, int64_t n);
// The components of a tuple named "_n" down to "_1".
Types::Tabment tagi_tup(const Types::Tabment& t);
// A tuple scheme of n components as the lists of "_n" down to "_1".
Types::scheme tagi_ss(const Types::scheme& s);

// ------------------------------------------------------ cross tables

// The cross table of t under the aggregation operand spec (an S1 collection
// whose element scheme is the aggregation scheme).
Types::Tabment cross_t(const Types::Tabment& t, const Types::Tabment& spec);

}  // namespace Stroke
