// Processor time of the calling thread, for tests that bound how long a step
// may take: other work on a loaded machine does not count against it, as it
// would against wall-clock time.
#pragma once

#include <time.h>

namespace Test_time {

inline double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace Test_time
