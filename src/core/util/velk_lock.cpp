// The run's safe point and the fair lock: a ticket lock over a mutex and a
// condition variable, the holder's thread, and the hand-on of a holder.
//
// Invariants: tickets are served in the order they were drawn; only the
// holding thread may release; asking again while holding fails with
// Assert_failure.
#include "core/util/velk_lock.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/util/base/exn.hpp"
#include "core/util/run_limits.hpp"

namespace Velk_lock {

namespace {

using Clock = std::chrono::steady_clock;

// A ticket lock: each worker draws the next ticket and waits until it is
// served; release serves the following ticket, so workers get the lock in
// the order they asked for it.
struct State {
  std::mutex mutex;
  std::condition_variable turn;
  uint64_t next_ticket = 0;
  uint64_t now_serving = 0;
  std::thread::id owner;
  Clock::time_point held_since;
};

State& state() {
  static State s;
  return s;
}

// Whether this thread holds the lock: the safe point of every run asks it
// at every statement, so it is answered without the lock's mutex.
thread_local bool t_holds = false;

void wait_for_turn(State& s, std::unique_lock<std::mutex>& lk) {
  const uint64_t ticket = s.next_ticket++;
  s.turn.wait(lk, [&] { return s.now_serving == ticket; });
  s.owner = std::this_thread::get_id();
  s.held_since = Clock::now();
  t_holds = true;
}

void hand_on(State& s) {
  s.owner = std::thread::id();
  ++s.now_serving;
  s.turn.notify_all();
  t_holds = false;
}

}  // namespace

void acquire() {
  State& s = state();
  std::unique_lock lk(s.mutex);
  if (t_holds) {
    throw Velk::Assert_failure("Velk_lock.acquire: the lock is already held by this worker");
  }
  wait_for_turn(s, lk);
}

void release() {
  State& s = state();
  const std::lock_guard lk(s.mutex);
  if (!t_holds) {
    throw Velk::Assert_failure("Velk_lock.release: the lock is not held by this worker");
  }
  hand_on(s);
}

bool held_by_me() { return t_holds; }

std::size_t waiting() {
  State& s = state();
  const std::lock_guard lk(s.mutex);
  const uint64_t queued = s.next_ticket - s.now_serving;
  const bool held = s.owner != std::thread::id();
  return static_cast<std::size_t>(held ? queued - 1 : queued);
}

bool maybe_yield(std::chrono::milliseconds slice) {
  // Every yield point is a safe point of the run: its limits are checked here.
  Run_limits::safe_point();
  if (!t_holds) return false;
  State& s = state();
  std::unique_lock lk(s.mutex);
  const bool others_wait = s.next_ticket - s.now_serving > 1;
  if (!others_wait || Clock::now() - s.held_since < slice) return false;
  // Handing on and queueing again happen under one hold of the mutex, so no
  // worker can slip in between and the waiters are served first.
  hand_on(s);
  wait_for_turn(s, lk);
  return true;
}

Guard::Guard() { acquire(); }

Guard::~Guard() {
  if (!t_holds) return;
  State& s = state();
  const std::lock_guard lk(s.mutex);
  hand_on(s);
}

Unlocked::Unlocked() : was_held_(held_by_me()) {
  if (was_held_) release();
}

Unlocked::~Unlocked() {
  if (was_held_) acquire();
}

}  // namespace Velk_lock

