// Aggregating restructuring: gibagg (a restructuring whose target names
// aggregates in place of columns), the naming of its aggregate columns, and
// the gib variants gibtup, tocollsymbol and giball.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Stroke {

// ------------------------------------------------------------ gibagg

// The numeric columns of d (number types and MIXE), optional ones last.
std::vector<std::string> numnames_n(const Types::dtd& d);
// One count carrier per collection level of s other than S1.
std::vector<std::string> plusplus1names_s(const Types::scheme& s, const Types::dtd& d);
// The aggregation scheme s with every aggregate leaf replaced by its
// columns: numeric column + suffix, or the count columns for "Cnt".
Types::scheme double_s(const Types::scheme& s, const std::vector<std::string>& numeric,
                       const std::vector<std::string>& cntcols);
// t with a copy of every numeric column per requested aggregate and a count
// column holding 1 after every count carrier.
Types::Tabment doublecols_t(const Types::Tabment& t, const Types::scheme& s,
                            const std::vector<std::string>& numeric,
                            const std::vector<std::string>& carriers);
// t restructured into the aggregation scheme of spec, aggregating.
Types::Tabment gibagg_t(const Types::Tabment& t, const Types::Tabment& spec);

// ------------------------------------------------------ gib variants

// One restructuring of t per column named in the second scheme of op, into
// the first scheme with the leaf X replaced by the column name.
Types::Tabment gibtup_t(const Types::Tabment& t, const Types::Tabment& op);
// s with every leaf "X" replaced by n.
Types::scheme replace_x(const std::string& n, const Types::scheme& s);
// Every collection of t other than S1 given the collection symbol of op.
Types::Tabment tocollsymbol_t(const Types::Tabment& t, const Types::Tabment& op);
Types::scheme tocollsymbol_s(const Types::scheme& s, Types::collsym c);
// Every component of t named like the leaf of the scheme op carries.
Types::Tabment giball_t(const Types::Tabment& t, const Types::Tabment& op);
// s with the aggregation scheme x inserted at every collection level.
Types::scheme extagg_s(const Types::scheme& s, const Types::scheme& x, const Types::dtd& d);

}  // namespace Stroke
