// Util::parallel_for: helpers taking task numbers from one counter.
#include "core/util/parallel.hpp"

#include "core/util/worker_stack.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Util {

// Spreads numbered tasks over short-lived threads, and runs single pieces of work on a thread with
// a chosen stack size. In parallel_for the caller and its helpers draw task numbers from a shared
// atomic counter until it runs out or a task fails; the caller then joins the helpers and raises
// the first failure again. Beside hands its own address to its thread, so the object must outlive
// the work, which join ensures.
unsigned parallel_width() {
  static const unsigned width = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      const int n = CPU_COUNT(&set);
      if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
  }();
  return width;
}

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& task, unsigned width,
                  const std::function<void(const std::function<void()>&)>& around_helper) {
  if (n == 0) return;
  const unsigned most = parallel_width();
  width = width == 0 ? most : std::min(width, most);
  // Never more threads than tasks: 3 tasks at width 8 give 3 threads, the caller and 2 helpers.
  const std::size_t threads = std::min<std::size_t>(n, width);
  if (threads <= 1) {
    for (std::size_t i = 0; i < n; ++i) task(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex m;
  std::exception_ptr first;
  // Keeps the failure being handled, if it is the first; no task begins
  // after it.
  const auto fail = [&] {
    const std::lock_guard<std::mutex> lock(m);
    if (!first) first = std::current_exception();
    failed.store(true, std::memory_order_relaxed);
  };
  const auto work = [&] {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      // Each number is handed out once. Relaxed order is enough, as starting and joining the
      // threads orders the data they share.
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n) return;
      try {
        task(i);
      } catch (...) {
        fail();
      }
    }
  };
  const std::function<void()> share = work;
  const auto helper = [&] {
    if (!around_helper) return work();
    try {
      // An exception that left a thread's function would end the program, so failures of the
      // wrapper itself are kept like those of a task.
      around_helper(share);
    } catch (...) {
      fail();
    }
  };
  std::vector<std::thread> helpers;
  // Reserved before any thread runs, so the vector does not have to grow while it holds running
  // threads.
  helpers.reserve(threads - 1);
  try {
    for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(helper);
  } catch (const std::system_error&) {
    // No more helpers: the ones started and this thread take every task.
  } catch (const std::bad_alloc&) {
    // The same when the run's budget leaves no room for one more helper.
  }
  work();
  // The helpers use this call's local variables by reference, so all must have ended before it
  // returns or throws. After the joins, first can be read without the lock.
  for (std::thread& t : helpers) t.join();
  if (first) std::rethrow_exception(first);
}

Beside::Beside(std::function<void()> work) : work_(std::move(work)) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  // The stack size is why this uses pthreads directly: std::thread offers no way to set it.
  pthread_attr_setstacksize(&attr, worker_stack_bytes);
  const auto run = [](void* p) -> void* {
    auto* const self = static_cast<Beside*>(p);
    self->work_();
    {
      const std::lock_guard<std::mutex> lock(self->m_);
      // Set under the lock, so a waiter cannot miss the notice between testing done_ and going to
      // sleep.
      self->done_ = true;
    }
    self->ended_.notify_all();
    return nullptr;
  };
  started_ = pthread_create(&thread_, &attr, run, this) == 0;
  pthread_attr_destroy(&attr);
}

bool Beside::wait_for(std::chrono::milliseconds most) {
  if (!started_ || joined_) return true;
  std::unique_lock<std::mutex> lock(m_);
  // True only means the work has run; the thread must still be joined.
  return ended_.wait_for(lock, most, [this] { return done_; });
}

void Beside::join() {
  if (!started_ || joined_) return;
  // Makes a second call do nothing, such as the destructor's after an explicit join; a thread may
  // be joined only once.
  joined_ = true;
  pthread_join(thread_, nullptr);
}

}  // namespace Util
