// Work spread over the machine's cores within one run: a step that splits
// into independent pieces (the subtrees of a large set, the rows of blocks
// of a picture) runs them on short-lived helper threads beside the calling
// one. Only steps of some size should use it: starting a helper costs tens
// of microseconds.
//
// The helpers have no run of their own: what they allocate counts in the
// process's total, which a run's memory check also compares with its
// budget, but a helper is never stopped by the run's limits; the caller
// meets the run's next safe point as usual.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace Util {

// How many threads a step may use at once: the processors the process may
// run on (1 when that cannot be told).
unsigned parallel_width();

// Runs task (0) .. task (n-1), each once, on up to `width` threads (the
// calling thread among them; at most parallel_width ()), and returns when
// all have run. Tasks must not depend on each other's order. The first
// failure a task raises is raised again here once the others have ended;
// tasks not yet begun by then are left out. When no helper can be started
// the caller runs every task itself. `around_helper`, when given, runs each
// helper thread's share of the tasks (the function it is handed) inside
// what the helper needs around it, such as a run of its own.
void parallel_for(std::size_t n, const std::function<void(std::size_t)>& task, unsigned width = 0,
                  const std::function<void(const std::function<void()>&)>& around_helper = {});

// One piece of work on a thread of its own, with the stack a server worker
// has (worker_stack.hpp), beside the caller's: from construction until
// join () (the destructor joins too). When no thread can be started,
// started () is false and the work has not run. The work must not throw.
class Beside {
 public:
  explicit Beside(std::function<void()> work);
  ~Beside() { join(); }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
  bool started() const { return started_; }
  // Waits until the work has run (at once when it never started).
  void join();
  // Waits until the work has run, at most for `most`: whether it has (a
  // caller that must look at its own run now and then meanwhile).
  bool wait_for(std::chrono::milliseconds most);

 private:
  std::function<void()> work_;
  pthread_t thread_{};
  bool started_ = false;
  bool joined_ = false;
  std::mutex m_;
  std::condition_variable ended_;
  bool done_ = false;
};

}  // namespace Util
