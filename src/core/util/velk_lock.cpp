// The run's safe point: the statement loops and long walks call it; it
// hands over to the run limits.
#include "core/util/velk_lock.hpp"

#include "core/util/run_limits.hpp"

namespace Velk_lock {

void maybe_yield() { Run_limits::safe_point(); }

}  // namespace Velk_lock
