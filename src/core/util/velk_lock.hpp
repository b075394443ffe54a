// The interpreter lock: one process-wide lock that a worker holds while it
// runs program code or touches process-wide state (the in-memory tables,
// timing totals, the random generator, the current directory, ...).
// Hand-off is fair: workers are served in the order they asked (a ticket
// lock). A long run calls maybe_yield at statement boundaries so that it
// hands the lock on once it has held it for a while and someone waits.
// The lock is not reentrant: asking for it again while holding it, or
// releasing it without holding it, fails with Assert_failure.
#pragma once

#include <chrono>
#include <cstddef>

namespace Velk_lock {

// How long a run may keep the lock while others wait.
inline constexpr std::chrono::milliseconds default_slice{50};

// Waits for this thread's turn and takes the lock.
void acquire();
// Hands the lock to the next waiting worker.
void release();
// True when the calling thread holds the lock.
bool held_by_me();
// Number of workers queued for the lock (not counting the holder).
std::size_t waiting();

// Called at statement boundaries by the holder: when it has held the lock
// for at least slice and another worker waits, it hands the lock on and
// queues again behind the waiters. Returns true when it did hand on.
// Does nothing for a thread that does not hold the lock. It is also the
// run's safe point: a run past its time limit or budget, or whose client
// has gone, ends here with Run_limits::Stopped.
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
