// The parts that cross tables and total tables share: the prepared operand
// (untagged, with unique leaf names), the aggregate list of an aggregation
// operand, the aggregate-row pass and the renaming of leaves by position.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Stroke::cross_detail {

// The aggregates of an aggregation operand in the order of their first
// appearance: operator names ("Op1_sum") and labels ("SUM").
struct aggregates {
  std::vector<std::string> ops;
  std::vector<std::string> labels;
};
// Fehler "sagg0*" unless spec is an S1 collection.
aggregates aggregates_of(const Types::Tabment& spec);

// The operand untagged at its top and, when its leaf names repeat, renamed to
// "#1" ... "#n"; `names` holds the former names then.
struct prepared {
  Types::Tabment t;
  std::vector<std::string> names;
  bool renamed = false;
};
prepared prepare(const Types::Tabment& t);
// The result given its former names back when prepare renamed it.
Types::Tabment finish(const prepared& p, const Types::Tabment& r);

// The aggregate-row pass over t; `fail_text` is the failure for an
// alternative ("cross hilf2 **" or "total hilf2 **").
Types::Tabment agg_rows(const Types::Tabment& t, const aggregates& a, const Types::dtd& d,
                        const std::string& fail_text);

// The leaves of t given the names of the list position by position (the
// order of the leaf names of its scheme), normalised; Fehler "rename_ns **"
// for an alternative or a list that does not fit.
Types::Tabment rename_ns(const Types::Tabment& t, const std::vector<std::string>& names);
// The placeholder names "#k" given back as names[k-1]; leaves named by an
// aggregate label keep them; Fehler "rerename_ns **" for any other leaf.
Types::Tabment rerename_ns(const Types::Tabment& t, const std::vector<std::string>& names);

// True when the name is the name of an aggregate kind ("Sum" ... "Linreg")
// other than "Cntstrich".
bool is_agg_name(const std::string& n);

}  // namespace Stroke::cross_detail
