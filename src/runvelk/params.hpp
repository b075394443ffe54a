// The computed columns of the gib statement: the columns that some
// aggregates need before the restructuring, added to the table.
#pragma once

#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "runvelk/runvelk.hpp"

namespace Runvelk {

// t with the computed columns of the items (the dtd of t known or not):
// the columns over rows of single values are computed in one pass over the
// rows where the expressions allow it (the fast way row_columns);
// otherwise, and for every other table, each column is added by the
// extension in turn. Both ways give the same table and the same failures.
// took_one_pass, when given, tells whether the one pass made the table.
Types::Tabment computed_columns(const Syntax::env& e, const Types::Tabment& t, const known_dtd& known,
                                const std::vector<Syntax::par>& items, bool* took_one_pass = nullptr);

}  // namespace Runvelk
