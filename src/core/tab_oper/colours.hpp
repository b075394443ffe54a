// Colours and points of drawings: colour words replaced by their RGB
// triples, the contents of RGB tags freed of inner tags, and a Tabment
// reduced to its numbers.
//
// An RGB tag is a tag whose name is at least three bytes long and begins
// with "RGB". None of these functions changes its argument.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// The operator rgb: every word (not text) that names a colour (any letter
// case) becomes the tuple of its red, green and blue as decimal numbers;
// element schemes stay as they were. Never fails.
Types::Tabment rgb_t(const Types::Tabment& t);
// The contents of every RGB tag with all their tags removed; other tags
// stay. Never fails.
Types::Tabment clean_rgb_t(const Types::Tabment& t);

// The scheme describes numbers only: every name it reaches is a tag whose
// rule in d is ZAHL, PZAHL or RATIO, or an RGB name. Fehler
// "only_numbers_s *" for MIXE and MIX.
bool only_numbers_s(const Types::scheme& s, const Types::dtd& d);
// s without the names that are not numeric, normalised.
Types::scheme omit_wort_s(const Types::scheme& s, const Types::dtd& d);
// t without its values that are not numbers (ZAHL, PZAHL, RATIO), and
// without the tags over such values; alternates give way to their Tabment.
// Normalised.
Types::Tabment only_points(const Types::Tabment& t);

}  // namespace Tab_oper
