// The run's safe point. Runs of different requests execute side by side,
// each on its own worker, and what they share (the .ram registry, the wiki
// corpus, the timing totals, the random generator) guards itself, so the
// safe point only checks the run's own limits.
#pragma once

namespace Velk_lock {

// The run's safe point, called at statement boundaries and in long loops:
// a run past its time limit or budget, or whose client has gone, ends here
// with Run_limits::Stopped. Does nothing on a thread without a run.
void maybe_yield();

}  // namespace Velk_lock
