// The turns of the readers of things made on first use (lists, sets and
// bags whose elements follow from a compact store): one reader makes a
// thing, the others wait until it is made or its reader gives up. No lock
// is held while a maker runs, so a maker may read another thing made on
// first use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

namespace Types {

class First_use_turns {
 public:
  // This reader's turn to make n; false where `made` says n is made already.
  bool take(const void* n, const std::atomic<bool>& made) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (made.load(std::memory_order_acquire)) return false;
      if (making_.insert(n).second) return true;
      done_.wait(hold);
    }
  }
  // The end of the turn on n, made or not; the caller holds no lock.
  void end(const void* n) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      making_.erase(n);
    }
    done_.notify_all();
  }
  // The same, running under_lock under the lock first (a maker moved out
  // of a node whose readers copy it under the lock).
  template <class F>
  void end_with(const void* n, F&& under_lock) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      under_lock();
      making_.erase(n);
    }
    done_.notify_all();
  }
  // Whether a reader is making n; the caller holds lock().
  bool making(const void* n) const { return making_.contains(n); }
  std::mutex& lock() { return lock_; }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  std::unordered_set<const void*> making_;
};

}  // namespace Types
