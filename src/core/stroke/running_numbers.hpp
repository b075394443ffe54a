// The running value of a statistics column of a gib (median, spread,
// variance, regression): the numbers of every row merged so far, the newest
// first.
//
// Rows arrive one at a time, and a flat tuple of all numbers so far would be
// copied whole at every row, so a group of n rows would cost n*n. The
// running value is kept instead as a short tuple of chunks, each a balanced
// tree of the rows' own numbers under tags of the chunk's height (a binary
// counter): a row costs the chunk list's length, about log n. Read in order
// (tags and tuples walked through) the chunks give exactly the numbers of
// the flat tuple, in the same order; the finishing statistics read them so,
// and numbers_flat gives the flat tuple itself where it is needed.
#pragma once

#include "core/types/types.hpp"

namespace Stroke {

// x1 merged so far (a row's value or a running value), x2 arriving: the
// running value whose numbers in order are those of x2, then those of x1.
// Fails as the flat merge does on a value that holds no numbers as a tuple
// ("ohntup nicht definiert").
Types::Tabment numbers_merged(const Types::Tabment& x1, const Types::Tabment& x2);

// numbers_merged(run, x2) made in run's own node, where run is a running
// value of chunks held by run alone (the caller's own slot) and the new
// chunk's carry leaves the count of chunks as it was: true. False, and
// nothing changed, otherwise.
bool numbers_merge_in_place(Types::Tabment& run, const Types::Tabment& x2);

// True when v is a running value of chunks.
bool is_numbers_run(const Types::Tabment& v);

// The flat tuple of the numbers of a running value, in order; any other
// value as it is.
Types::Tabment numbers_flat(const Types::Tabment& v);

}  // namespace Stroke
