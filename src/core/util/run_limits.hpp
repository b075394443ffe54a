// Run limits: every program run gets a time limit and a memory budget, and
// ends early when its client has gone. The memory that a thread takes from
// operator new is counted where it is allocated (this unit replaces the
// global operator new and delete), so a run is stopped before it takes the
// process past its budget, even inside one operator.
//
// How a run ends: the first allocation past the budget, or the first
// allocation check or safe point past the deadline, throws Stopped (a
// std::bad_alloc, the one failure every allocation may raise). The stop is
// sticky: every later safe point (statement boundaries) throws it again, so
// a failure that some code caught and turned into another one still ends
// the run, and the runner reports the stop's text ("not enough memory" for
// the budget). An allocation never throws while the thread unwinds or runs
// a No_throw region (freeing deep data); the stop then shows at the first
// allocation after it that may throw, or at the next safe point. Besides
// the safe points, a run's clock is looked at after every few MiB that its
// thread takes, whether it gives them back or not.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>

namespace Run_limits {

// What one run may take.
struct budget {
  std::chrono::milliseconds time{300000};
  int64_t memory = 0;  // bytes
};

// Half of the machine's physical memory: the default budget of a run.
int64_t default_memory();
// The budget that every run started from now on gets.
void configure(const budget& b);
budget configured();

enum class stop_kind { none, memory, time, client_gone };

// The failure that ends a stopped run. Its text is the message the runner
// shows: "not enough memory" for the budget.
class Stopped : public std::bad_alloc {
 public:
  explicit Stopped(stop_kind k);
  const char* what() const noexcept override { return text_; }
  stop_kind kind() const noexcept { return kind_; }

 private:
  stop_kind kind_;
  char text_[96];
};

// One run on the calling thread, from construction to destruction, under
// the configured budget. `client_gone` is asked now and then (at most every
// 100 ms) whether the client has closed its connection; it must not
// allocate. Runs do not nest: an inner Scope is a no-op.
class Scope {
 public:
  explicit Scope(std::function<bool()> client_gone = {});
  // The same under the given budget instead of the configured one (work
  // that is no program run, such as the wiki corpus's load).
  explicit Scope(const budget& b, std::function<bool()> client_gone = {});
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  // Why the run was stopped; none while it goes on or when it ended well.
  stop_kind stopped() const;
  // The most memory the run held at once (counted in steps of about 1 MiB).
  int64_t peak_bytes() const;
  // The bytes this thread holds now beyond what it held when the run began
  // (blocks freed on another thread count there).
  int64_t held_bytes() const;

 private:
  bool active_ = false;
};

// Why the calling thread's run was stopped; none while it goes on or on a
// thread without a run.
stop_kind current_stop();

// What is left to the calling thread's run: its memory budget (which every
// run checks against the whole process's count) and the time until its
// deadline; none on a thread without a run. A part of the run done on a
// thread of its own runs under a Scope of this budget.
std::optional<budget> budget_left();
// The bytes the calling thread's run may still take before it is stopped
// (its budget less what all runs hold now); none on a thread without a run.
std::optional<int64_t> room_left();
// A part of the calling thread's run done on another thread was stopped
// for k: the run is stopped for it as well (sticky, as its own stops are)
// and Stopped is thrown.
[[noreturn]] void stop_for(stop_kind k);

// The budget that the environment sets, over the one given: VELK_RUN_TIME_MS
// (the time limit of a run) and VELK_RUN_MEMORY_MB (its memory budget), each
// a whole number above 0 when set. The failure text for a setting of
// another shape ("the setting VELK_RUN_TIME_MS must be a whole number above
// 0, not \"x\""), or nothing.
std::optional<std::string> read_settings(budget& b);
// One such setting: a whole number above 0 into out, or out unchanged when
// the variable is not set; false with the failure text in error for a value
// of another shape.
bool number_setting(const char* name, int64_t& out, std::string& error);

// Memory that a library which cannot unwind takes from the heap (the big
// numbers' library): counted like the blocks of operator new, but these
// never throw for the run's limits. A run that passes its budget or its
// time limit in there is marked as stopped and ends at its next safe point;
// callers check the room before a large step (check_room). Only a heap that
// has nothing left raises std::bad_alloc.
void* take_quietly(std::size_t n);
void* retake_quietly(void* p, std::size_t old_n, std::size_t n);
void give_quietly(void* p, std::size_t n);

// Throws Stopped when the calling thread's run has been stopped, or when it
// cannot take `bytes` more within its budget. Does nothing on a thread
// without a run.
void check_room(int64_t bytes);

// Memory that stays for the life of the process (a corpus loaded in the
// background): counted like what the process held before its first run,
// so that no later run's budget is charged for it.
void keep_for_process(int64_t bytes);

// Memory that runs have made and handed on, no longer theirs (an answer
// waiting for its client): from construction until it ends (destruction,
// or end()), its bytes are left out of the count of all runs, so that
// answers that clients are slow to take never stop other runs. Movable;
// the memory itself is freed by its owner, and is counted again by the
// time this ends.
class Aside {
 public:
  Aside() = default;
  explicit Aside(int64_t bytes);
  // The bytes of a text's block, as the count has them.
  explicit Aside(const std::string& text);
  ~Aside() { end(); }
  Aside(Aside&& o) noexcept : bytes_(o.bytes_) { o.bytes_ = 0; }
  Aside& operator=(Aside&& o) noexcept;
  Aside(const Aside&) = delete;
  Aside& operator=(const Aside&) = delete;
  void end();

 private:
  int64_t bytes_ = 0;
};

// A safe point of the running run: throws Stopped when the run must end.
// Does nothing on a thread without a run.
void safe_point();
// The message of the current run's stop, if it was stopped.
std::optional<std::string> stop_text();

// Allocations inside never throw (destructors that free deep data).
class No_throw {
 public:
  No_throw();
  ~No_throw();
  No_throw(const No_throw&) = delete;
  No_throw& operator=(const No_throw&) = delete;
};

// The peak of the last run that ended on this thread (0 after asking).
int64_t last_run_peak();

// Bytes the process holds from operator new, as counted (within about
// 1 MiB per thread).
int64_t live_bytes();
// The part of them that runs hold: beyond what the process held before its
// first run, what it keeps for itself and what is set aside (Aside).
int64_t runs_bytes();
// Hands memory that the allocator keeps but no longer uses back to the
// system; called after a large run once its answer is out, and by readers
// between their steps.
void give_back_memory();
// The same for what the calling thread's runs freed only (its own arena of
// the heap); called on a worker after a run of some size.
void give_back_thread_memory();
// The same as give_back_memory on a helper thread, soon, for a caller that must not wait (the
// server's intake when it drops or finishes a large answer); the requests
// that come while it works are served by its next pass.
void give_back_memory_soon();

}  // namespace Run_limits
