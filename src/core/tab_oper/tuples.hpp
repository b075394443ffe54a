// Tuples under comma tags as comma text and back; counts as tally bars;
// aggregate functions by name; removal of inner tags, format tags and empty
// elements.
#pragma once

#include <string>
#include <vector>

#include "core/tab_oper/oper_init.hpp"
#include "core/types/types.hpp"

namespace Tab_oper {

// --------------------------------------------------------- comma text

// A tag of at least three bytes whose name begins with "RGB" or ends with
// "TUP".
bool is_comma_tag(const std::string& n);
// Every tuple under an RGB tag, and every tuple of plain values under a TUP
// tag, replaced by the WORT of its values' texts joined by ","; an empty
// component is written "0.". Fehler "tup2csv *" for a component that is no
// value once its tags are gone.
Types::Tabment tup2csv_t(const Types::Tabment& t);
// Every WORT under a comma tag cut at "," into a tuple of typed values; under
// an RGB tag a word without comma is read as a colour name (left as it is
// when there is no such colour).
Types::Tabment csv2tup_t(const Types::Tabment& t);

// ------------------------------------------------------------ tallies

// The count of t (elements, components or characters) as a List of bars;
// Empty_t for Empty_t.
Types::Tabment cntstrich_t(const Types::Tabment& t);
// The integers under the tags named in names turned into Lists of bars.
// Fehler "*l nicht definiert" for other contents there.
Types::Tabment int2bars_t(const Types::Tabment& t, const std::vector<std::string>& names);

// --------------------------------------------------------- aggregates

using agg_fun = Types::Tabment (*)(const Types::Tabment&);
// The aggregate function named "Op1_sum", "Op1_cnt", ...; Fehler "<name> ist
// keine zulaessige Aggregation" for any other name.
agg_fun agg_t(const std::string& name);
// As agg_t, but "Op1_cnt" counts by summing one per number or bar.
agg_fun agg_cnt2_t(const std::string& name);

// ------------------------------------------------------- tag removal

// Only the tags directly above values stay (and a tag above a format tag,
// with all below it); collections take the scheme of their new first
// element, and empty collections of the same former scheme follow.
Types::Tabment omit_inner_tags_t(oper_ctx& ctx, const Types::Tabment& t);
// Every number-format tag removed, what it tagged kept; schemes follow as in
// omit_inner_tags_t.
Types::Tabment omit_format_tags_t(oper_ctx& ctx, const Types::Tabment& t);
// The Empty_t elements of every collection removed.
Types::Tabment elim_empty_t_t(const Types::Tabment& t);

}  // namespace Tab_oper
