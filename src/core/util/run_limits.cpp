// Run limits: the counting operator new and delete, the per-thread run
// state they check, and the safe-point check of the runner.
//
// Counting: each thread keeps the bytes it took minus the bytes it gave
// back (a block freed on another thread counts there). The fast path is
// one add and one compare; every MiB of change, for every block of a MiB
// or more, and when the run's budget line is crossed, the slow path adds
// the thread's change and the block to the process-wide count and checks
// the run's budget, the process-wide count and the clock. So the count of
// all runs is behind by less than a MiB per thread.
//
// The clock is also looked at after every few MiB that a thread takes,
// whatever it gives back meanwhile: a loop that takes and frees blocks of
// the same size over and over (a list copied at every step) changes the
// count by nothing, and would never meet the slow path.
#include "core/util/run_limits.hpp"

#include "core/util/heap_setup.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace Run_limits {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t step = int64_t{1} << 20;
constexpr std::chrono::milliseconds poll_every{100};

struct run_state {
  int64_t base = 0;    // the thread's count when the run began
  int64_t limit = 0;   // budget in bytes
  int64_t grace = 0;   // room given after a stop, for the failure's own text
  int64_t peak = 0;
  Clock::time_point deadline;
  Clock::time_point next_poll;
  std::chrono::milliseconds time{0};
  std::function<bool()> gone;
  stop_kind stop = stop_kind::none;
  // Whether the stop has been raised on the run's thread: a stop marked
  // where nothing may throw (a No_throw region) is raised by the first
  // allocation after it that may throw, once.
  bool raised = false;
};

thread_local int64_t t_live = 0;     // bytes taken minus bytes given back
thread_local int64_t t_flushed = 0;  // part of t_live already in g_live
// A thread's first allocation and first free take the slow path, which
// sees to it that the thread's change goes into g_live when it ends.
thread_local int64_t t_hi = 0;       // slow path when t_live reaches this
thread_local int64_t t_lo = 0;       // or falls to this
// Bytes the thread may still take, given back or not, before the clock is
// looked at again (0 when a stop waits to be raised).
constexpr int64_t clock_every = int64_t{4} << 20;
thread_local int64_t t_until_clock = clock_every;
thread_local bool t_flushed_at_exit = false;
thread_local run_state* t_run = nullptr;
thread_local int t_no_throw = 0;
thread_local int64_t t_last_peak = 0;

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_base{-1};  // process count when the first run began
// The resident bytes of the process when the first run began, less g_base
// then: the resident bytes that stand for g_base (and move with it).
std::atomic<int64_t> g_resident_offset{0};

std::atomic<int64_t> g_time_ms{300000};
std::atomic<int64_t> g_memory{0};

// The first run (or memory kept for the process) fixes what the process
// held before runs, in the count and in resident bytes.
void set_base_once() {
  if (g_base.load() >= 0) return;
  const int64_t resident = Heap_setup::resident_bytes();
  const int64_t live = g_live.load();
  int64_t expected = -1;
  if (g_base.compare_exchange_strong(expected, live)) g_resident_offset.store(resident - live);
}

bool may_throw() { return t_no_throw == 0 && std::uncaught_exceptions() == 0; }

// The room a stopped run gets beyond its line for the failure's own text
// (its tables are let go of before it answers): small, so that runs that
// are stopped side by side keep the process within a few percent of the
// budget.
int64_t grace_of(int64_t limit) { return std::max<int64_t>(4 * step, limit / 64); }

void flush_count();

// What a thread took or gave back since its last slow path would be lost
// from the count when the thread ends (helper threads come and go: each
// could leave up to a MiB either way, for good).
struct flush_at_exit {
  ~flush_at_exit() { flush_count(); }
};

void flush_at_thread_exit() {
  if (t_flushed_at_exit) return;
  t_flushed_at_exit = true;
  static thread_local flush_at_exit at_exit;
  (void)at_exit;
}

void flush_count() {
  flush_at_thread_exit();
  g_live.fetch_add(t_live - t_flushed, std::memory_order_relaxed);
  t_flushed = t_live;
  t_hi = t_live + step;
  t_lo = t_live - step;
}

// Raises the run's stop where `throw_ok`, once; otherwise the next
// allocation looks again.
void raise_stop(run_state& r, bool throw_ok) {
  if (r.raised) return;
  if (!throw_ok) {
    t_until_clock = 0;
    return;
  }
  r.raised = true;
  throw Stopped(r.stop);
}

// The clock and the client, checked at most every poll_every for the
// client. Marks the stop; throws when `throw_ok` (a stop marked before
// and not raised yet too: a loop whose check fell into a No_throw region
// ends at its next allocation, not only at the next safe point).
void check_time_and_client(run_state& r, bool throw_ok) {
  if (r.stop != stop_kind::none) return raise_stop(r, throw_ok);
  const Clock::time_point now = Clock::now();
  stop_kind k = stop_kind::none;
  if (now >= r.deadline) {
    k = stop_kind::time;
  } else if (r.gone && now >= r.next_poll) {
    r.next_poll = now + poll_every;
    if (r.gone()) k = stop_kind::client_gone;
  }
  if (k == stop_kind::none) return;
  r.stop = k;
  raise_stop(r, throw_ok);
}

// The heap keeps the pages of freed blocks for a while (heap_setup.hpp),
// each thread's in its own arena, where the runs beside it cannot use
// them; the count leaves them out. They must not take the process past the
// line: once its resident bytes have grown by three quarters of the line
// since the first run (less what was kept for the process or set aside
// since), and it holds a step more beyond the count than it did after the
// last give-back, one thread has the heap give its unused pages back to
// the system (eight runs that grow side by side left hundreds of MB of
// them otherwise). What the process still holds beyond the count after a
// give-back (pages of which some blocks are still in use, the thread
// caches, the stack pages of deep walks) counts as held by runs, less a
// step, until less is seen: so the resident bytes keep within a few
// percent of the line.
std::atomic<int64_t> g_excess_floor{0};  // beyond the count after the last give-back
std::atomic<bool> g_giving_back{false};

int64_t excess_step(int64_t line) { return std::max(4 * step, line / 64); }

int64_t held_beyond_count(int64_t line) {
  return std::max<int64_t>(0, g_excess_floor.load(std::memory_order_relaxed) - excess_step(line));
}

// `want` bytes are counted and about to be taken.
void keep_resident_within(int64_t line, int64_t want) {
  const int64_t resident = Heap_setup::resident_bytes();
  if (resident < 0) return;
  const int64_t offset = g_resident_offset.load(std::memory_order_relaxed);
  const auto beyond_count = [&](int64_t r) { return r - offset - (g_live.load(std::memory_order_relaxed) - want); };
  const int64_t excess = beyond_count(resident);
  int64_t floor = g_excess_floor.load(std::memory_order_relaxed);
  while (excess < floor && !g_excess_floor.compare_exchange_weak(floor, excess, std::memory_order_relaxed)) {
  }
  const int64_t grown = resident - offset - g_base.load(std::memory_order_relaxed);
  if (grown + want <= line - line / 4 || excess < std::max<int64_t>(floor, 0) + excess_step(line)) return;
  if (g_giving_back.exchange(true)) return;
  Heap_setup::give_back();
  const int64_t after = Heap_setup::resident_bytes();
  if (after >= 0) g_excess_floor.store(beyond_count(after), std::memory_order_relaxed);
  g_giving_back.store(false);
}

// `want` bytes are about to be taken. They are counted in the process-wide
// count before they are taken, together with the thread's change so far,
// and the budget is checked against the count that this adds up to: runs
// that grow side by side each see the blocks of the others at once, and
// of two that cross the line together, the second one to add is stopped.
// (Counting a block only at the thread's next slow path let eight runs,
// each taking a block of many MB in the same moment, pass the budget
// together, by up to three quarters.) A run that is stopped here gives its reservation back.
void slow_path(int64_t want) {
  flush_at_thread_exit();
  const int64_t change = t_live + want - t_flushed;
  const int64_t counted = g_live.fetch_add(change, std::memory_order_relaxed) + change;
  t_flushed = t_live + want;
  t_hi = t_flushed + step;
  t_lo = t_flushed - step;
  run_state* const r = t_run;
  if (r == nullptr) return;
  const int64_t mine = t_live - r->base + want;
  r->peak = std::max(r->peak, mine);
  const int64_t runs = counted - g_base.load(std::memory_order_relaxed);
  const int64_t line = r->limit + r->grace;
  const int64_t all = runs + held_beyond_count(line);
  if (mine > line || all > line) {
    if (r->stop == stop_kind::none || r->stop == stop_kind::memory) {
      r->stop = stop_kind::memory;
      if (may_throw()) {
        g_live.fetch_sub(want, std::memory_order_relaxed);
        t_flushed -= want;
        t_hi = t_flushed + step;
        t_lo = t_flushed - step;
        r->grace = grace_of(r->limit);
        r->raised = true;
        throw Stopped(stop_kind::memory);
      }
    }
  } else {
    // Come back exactly when this run crosses its line.
    t_hi = std::min(t_hi, t_flushed + (line - std::max(mine, all)) + 1);
    keep_resident_within(line, want);
  }
  check_time_and_client(*r, may_throw());
}

// A block costs its size and the allocator's own bytes for it (about 16 on
// average: its size class's rounding and its share of the metadata); the
// sized forms of delete give back what new
// counted, the unsized ones what the block holds plus the same 16, never
// less than new counted, so the count never creeps upwards over a long
// life of the server. (What the heap holds beyond the count shows in the
// resident bytes: keep_resident_within.)
constexpr int64_t block_overhead = 16;

int64_t cost_of(std::size_t n) { return static_cast<int64_t>(n) + block_overhead; }

// The clock and the client of the thread's run, after clock_every bytes
// taken.
void clock_path() {
  t_until_clock = clock_every;
  if (run_state* const r = t_run) check_time_and_client(*r, may_throw());
}

void* take(std::size_t n) {
  const int64_t cost = cost_of(n);
  if (t_live + cost >= t_hi) [[unlikely]] slow_path(cost);
  if ((t_until_clock -= cost) < 0) [[unlikely]] clock_path();
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) [[unlikely]] throw std::bad_alloc();
  t_live += cost;
  return p;
}

// Every MiB that a thread gives back goes into the count; the pages of the
// blocks stay with the heap, so a run's thread looks at the resident bytes
// as when it takes a MiB.
void given_back_a_step() {
  flush_count();
  const run_state* const r = t_run;
  if (r == nullptr) return;
  keep_resident_within(r->limit + r->grace, 0);
}

inline void after_give() {
  if (t_live <= t_lo) [[unlikely]] given_back_a_step();
}

void give(void* p) {
  if (p == nullptr) return;
  t_live -= static_cast<int64_t>(malloc_usable_size(p)) + block_overhead;
  after_give();
  std::free(p);
}

void give_sized(void* p, std::size_t n) {
  if (p == nullptr) return;
  t_live -= cost_of(n);
  after_give();
  std::free(p);
}

}  // namespace

// One setting: a whole number above 0, or the value as it was when the
// variable is not set.
bool number_setting(const char* name, int64_t& out, std::string& error) {
  const char* v = std::getenv(name);
  if (v == nullptr) return true;
  const std::string t = v;
  bool digits = !t.empty() && t.size() <= 18;
  for (const char ch : t) digits = digits && ch >= '0' && ch <= '9';
  if (!digits || std::stoll(t) <= 0) {
    error = std::string("the setting ") + name + " must be a whole number above 0, not \"" + t + "\"";
    return false;
  }
  out = std::stoll(t);
  return true;
}

std::optional<std::string> read_settings(budget& b) {
  int64_t time_ms = b.time.count();
  int64_t memory_mb = 0;
  std::string error;
  if (!number_setting("VELK_RUN_TIME_MS", time_ms, error) || !number_setting("VELK_RUN_MEMORY_MB", memory_mb, error))
    return error;
  b.time = std::chrono::milliseconds(time_ms);
  if (memory_mb > 0) b.memory = memory_mb * (int64_t{1} << 20);
  return std::nullopt;
}

void* take_quietly(std::size_t n) {
  const int64_t cost = cost_of(n);
  if (t_live + cost >= t_hi) [[unlikely]] {
    const No_throw quiet;
    slow_path(cost);
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) [[unlikely]] throw std::bad_alloc();
  t_live += cost;
  return p;
}

void* retake_quietly(void* p, std::size_t old_n, std::size_t n) {
  const int64_t grow = static_cast<int64_t>(n) - static_cast<int64_t>(old_n);
  if (grow > 0 && t_live + grow >= t_hi) [[unlikely]] {
    const No_throw quiet;
    slow_path(grow);
  }
  void* q = std::realloc(p, n == 0 ? 1 : n);
  if (q == nullptr) [[unlikely]] throw std::bad_alloc();
  t_live += grow;
  after_give();
  return q;
}

void give_quietly(void* p, std::size_t n) { give_sized(p, n); }

void check_room(int64_t bytes) {
  run_state* const r = t_run;
  if (r == nullptr || !may_throw()) return;
  if (r->stop != stop_kind::none) {
    r->raised = true;
    throw Stopped(r->stop);
  }
  flush_count();
  const int64_t mine = t_live - r->base + bytes;
  const int64_t line = r->limit + r->grace;
  const int64_t all =
      g_live.load(std::memory_order_relaxed) + bytes - g_base.load(std::memory_order_relaxed) + held_beyond_count(line);
  if (mine > line || all > line) {
    r->stop = stop_kind::memory;
    r->grace = grace_of(r->limit);
    r->raised = true;
    throw Stopped(stop_kind::memory);
  }
}

int64_t default_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return int64_t{4} << 30;
  return static_cast<int64_t>(pages) * size / 2;
}

void configure(const budget& b) {
  g_time_ms.store(b.time.count());
  g_memory.store(b.memory > 0 ? b.memory : default_memory());
}

budget configured() {
  budget b;
  b.time = std::chrono::milliseconds(g_time_ms.load());
  const int64_t m = g_memory.load();
  b.memory = m > 0 ? m : default_memory();
  return b;
}

Stopped::Stopped(stop_kind k) : kind_(k) {
  switch (k) {
    case stop_kind::memory: std::snprintf(text_, sizeof text_, "not enough memory"); break;
    case stop_kind::time:
    {
      const long long ms = static_cast<long long>(g_time_ms.load());
      if (ms % 1000 == 0)
        std::snprintf(text_, sizeof text_, "run stopped: its time limit of %lld s has passed", ms / 1000);
      else
        std::snprintf(text_, sizeof text_, "run stopped: its time limit of %lld ms has passed", ms);
      break;
    }
    case stop_kind::client_gone:
      std::snprintf(text_, sizeof text_, "run stopped: the client has closed the connection");
      break;
    case stop_kind::none: std::snprintf(text_, sizeof text_, "run stopped"); break;
  }
}

Scope::Scope(std::function<bool()> client_gone) : Scope(configured(), std::move(client_gone)) {}

Scope::Scope(const budget& b, std::function<bool()> client_gone) {
  if (t_run != nullptr) return;
  flush_count();
  set_base_once();
  auto* r = new run_state;
  r->base = t_live;
  r->limit = b.memory;
  r->time = b.time;
  const Clock::time_point now = Clock::now();
  r->deadline = now + b.time;
  r->next_poll = now + poll_every;
  r->gone = std::move(client_gone);
  t_run = r;
  active_ = true;
  t_hi = std::min(t_hi, r->base + r->limit + 1);
}

Scope::~Scope() {
  if (!active_) return;
  run_state* const r = t_run;
  t_run = nullptr;
  t_last_peak = r->peak;
  delete r;
  flush_count();
}

stop_kind Scope::stopped() const { return active_ && t_run != nullptr ? t_run->stop : stop_kind::none; }

int64_t Scope::peak_bytes() const { return active_ && t_run != nullptr ? t_run->peak : 0; }

int64_t Scope::held_bytes() const { return active_ && t_run != nullptr ? t_live - t_run->base : 0; }

stop_kind current_stop() { return t_run != nullptr ? t_run->stop : stop_kind::none; }

std::optional<budget> budget_left() {
  const run_state* const r = t_run;
  if (r == nullptr) return std::nullopt;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(r->deadline - Clock::now());
  return budget{std::max(left, std::chrono::milliseconds{1}), r->limit};
}

std::optional<int64_t> room_left() {
  const run_state* const r = t_run;
  if (r == nullptr) return std::nullopt;
  flush_count();
  const int64_t mine = t_live - r->base;
  const int64_t all =
      g_live.load(std::memory_order_relaxed) - g_base.load(std::memory_order_relaxed) + held_beyond_count(r->limit);
  return r->limit - std::max(mine, all);
}

void stop_for(stop_kind k) {
  if (run_state* const r = t_run; r != nullptr) {
    if (r->stop == stop_kind::none) {
      r->stop = k;
      if (k == stop_kind::memory) r->grace = grace_of(r->limit);
    }
    r->raised = true;
  }
  throw Stopped(k);
}

void keep_for_process(int64_t bytes) {
  set_base_once();
  g_base.fetch_add(bytes);
}

Aside::Aside(int64_t bytes) : bytes_(std::max<int64_t>(bytes, 0)) {
  if (bytes_ == 0) return;
  set_base_once();
  g_base.fetch_add(bytes_);
}

Aside::Aside(const std::string& text)
    : Aside(text.capacity() <= std::string().capacity() ? 0 : cost_of(text.capacity() + 1)) {}

Aside& Aside::operator=(Aside&& o) noexcept {
  if (this != &o) {
    end();
    bytes_ = o.bytes_;
    o.bytes_ = 0;
  }
  return *this;
}

void Aside::end() {
  if (bytes_ == 0) return;
  g_base.fetch_sub(bytes_);
  bytes_ = 0;
}

void safe_point() {
  run_state* const r = t_run;
  if (r == nullptr) return;
  if (r->stop != stop_kind::none) {
    r->raised = true;
    throw Stopped(r->stop);
  }
  check_time_and_client(*r, true);
}

std::optional<std::string> stop_text() {
  const run_state* const r = t_run;
  if (r == nullptr || r->stop == stop_kind::none) return std::nullopt;
  return std::string(Stopped(r->stop).what());
}

No_throw::No_throw() { ++t_no_throw; }
No_throw::~No_throw() { --t_no_throw; }

int64_t last_run_peak() {
  const int64_t p = t_last_peak;
  t_last_peak = 0;
  return p;
}

int64_t live_bytes() {
  flush_count();
  return g_live.load();
}

int64_t runs_bytes() {
  const int64_t base = g_base.load();
  return base < 0 ? 0 : std::max<int64_t>(0, live_bytes() - base);
}

// The heap keeps freed pages for a while (heap_setup.hpp); after a large
// run they go back to the system at once.
void give_back_memory() { Heap_setup::give_back(); }

void give_back_thread_memory() { Heap_setup::give_back_own(); }

void give_back_memory_soon() {
  struct helper {
    std::mutex m;
    std::condition_variable wanted;
    bool pending = false;
  };
  static helper* const h = [] {
    auto* made = new helper;
    std::thread([made] {
      std::unique_lock lock(made->m);
      for (;;) {
        made->wanted.wait(lock, [made] { return made->pending; });
        made->pending = false;
        lock.unlock();
        give_back_memory();
        lock.lock();
      }
    }).detach();
    return made;
  }();
  {
    const std::lock_guard lock(h->m);
    h->pending = true;
  }
  h->wanted.notify_one();
}

}  // namespace Run_limits

// The replaceable global allocation functions. Every form that hands out
// or takes back plain (not over-aligned) memory is replaced, so no block
// is allocated by one allocator and freed by another (a sanitizer's
// runtime supplies the forms a program leaves out).
void* operator new(std::size_t n) { return Run_limits::take(n); }
void* operator new[](std::size_t n) { return Run_limits::take(n); }
void operator delete(void* p) noexcept { Run_limits::give(p); }
void operator delete[](void* p) noexcept { Run_limits::give(p); }
void operator delete(void* p, std::size_t n) noexcept { Run_limits::give_sized(p, n); }
void operator delete[](void* p, std::size_t n) noexcept { Run_limits::give_sized(p, n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Run_limits::take(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Run_limits::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Run_limits::give(p); }
