// The run's safe point, and a fair lock for callers that want their runs
// one at a time (a tool that runs a program). The server takes no such
// lock: runs of different requests execute side by side, each on its own
// worker, and what they share (the .ram registry, the wiki corpus, the
// timing totals, the random generator) guards itself.
// The lock: workers are served in the order they asked (a ticket lock);
// it is not reentrant: asking for it again while holding it, or releasing
// it without holding it, fails with Assert_failure.
#pragma once

#include <chrono>
#include <cstddef>

namespace Velk_lock {

// How long a holder may keep the lock while others wait.
inline constexpr std::chrono::milliseconds default_slice{50};

// Waits for this thread's turn and takes the lock.
void acquire();
// Hands the lock to the next waiting worker.
void release();
// True when the calling thread holds the lock.
bool held_by_me();
// Number of workers queued for the lock (not counting the holder).
std::size_t waiting();

// The run's safe point, called at statement boundaries and in long loops:
// a run past its time limit or budget, or whose client has gone, ends here
// with Run_limits::Stopped. A caller that holds the lock, has held it for
// at least slice and is waited for hands it on and queues again behind the
// waiters; it returns true when it did hand on.
bool maybe_yield(std::chrono::milliseconds slice = default_slice);

// Holds the lock for its lifetime.
class Guard {
 public:
  Guard();
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// Lets go of the lock for its lifetime, around blocking I/O, and queues
// for it again at the end. Does nothing when the thread does not hold it.
class Unlocked {
 public:
  Unlocked();
  ~Unlocked();
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  bool was_held_;
};

}  // namespace Velk_lock
