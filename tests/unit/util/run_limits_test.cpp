#include "core/util/run_limits.hpp"

#include "../test_builders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each test sets the budget it needs; runs started afterwards get it.
void budget(std::chrono::milliseconds time, int64_t memory) { Run_limits::configure({time, memory}); }

Run_limits::stop_kind stop_of(const std::function<void()>& f) {
  return test_builders::failure_as<Run_limits::Stopped>(
      f, [](const Run_limits::Stopped& s) { return s.kind(); }, Run_limits::stop_kind::none);
}

TEST(RunLimits, AllocationsAreCounted) {
  const int64_t before = Run_limits::live_bytes();
  auto block = std::make_unique<char[]>(8 << 20);
  block[0] = 1;
  EXPECT_GE(Run_limits::live_bytes() - before, 8 << 20);
  block.reset();
  EXPECT_LT(Run_limits::live_bytes() - before, 1 << 20);
}

TEST(RunLimits, RunsThatGrowTogetherStayWithinTheBudgetOfAll) {
  // Eight runs take blocks of 20 MB in the same moment, each working a
  // while on every block before it takes the next, and keep them until
  // every one of them has been stopped: all blocks that were taken fit the
  // budget of all runs together (a block counted only at its run's next
  // step let each run see room for its own).
  constexpr int runs = 8;
  constexpr int64_t block = int64_t{20} << 20;
  constexpr int64_t limit = int64_t{100} << 20;
  budget(60s, limit);
  std::atomic<int> started{0};
  std::atomic<int> stopped{0};
  std::atomic<int64_t> held{0};
  std::atomic<int64_t> most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < runs; ++i) {
    threads.emplace_back([&] {
      std::vector<std::unique_ptr<char[]>> blocks;
      blocks.reserve(16);
      {
        const Run_limits::Scope run;
        ++started;
        while (started.load() < runs) std::this_thread::yield();
        const auto kind = stop_of([&] {
          for (;;) {
            blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
            const int64_t now = held += block;
            int64_t m = most.load();
            while (now > m && !most.compare_exchange_weak(m, now)) {
            }
            std::this_thread::sleep_for(5ms);
          }
        });
        EXPECT_EQ(kind, Run_limits::stop_kind::memory);
      }
      ++stopped;
      while (stopped.load() < runs) std::this_thread::yield();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GT(most.load(), 0);
  EXPECT_LE(most.load(), limit);
}

TEST(RunLimits, MemorySetAsideIsNoRunsAndCountsAgainWhenItEnds) {
  // An answer that waits for its client, made by an earlier run, takes no
  // room from the runs while it is set aside.
  budget(60s, int64_t{256} << 20);
  { const Run_limits::Scope first; }
  const std::string answer(size_t{160} << 20, 'x');
  std::unique_ptr<char[]> block;
  const auto run_of_128_mb = [&block] {
    const Run_limits::Scope run;
    const auto kind = stop_of([&block] { block = std::make_unique_for_overwrite<char[]>(size_t{128} << 20); });
    block.reset();
    return kind;
  };
  EXPECT_EQ(run_of_128_mb(), Run_limits::stop_kind::memory);
  {
    Run_limits::Aside aside(answer);
    EXPECT_EQ(run_of_128_mb(), Run_limits::stop_kind::none);
    const Run_limits::Aside moved = std::move(aside);
    EXPECT_EQ(run_of_128_mb(), Run_limits::stop_kind::none);
  }
  EXPECT_EQ(run_of_128_mb(), Run_limits::stop_kind::memory);
}

TEST(RunLimits, MemoryBudgetStopsTheRunAndStaysStopped) {
  budget(60s, 32 << 20);
  const Run_limits::Scope run;
  std::vector<std::string> kept;
  // Small blocks until the budget is used up, and one block that is too
  // large by itself: both end the run with the budget's own text. (Blocks
  // of a size the heap has a class for: the memory that the process holds
  // beyond the count also counts, and it is nothing here.)
  EXPECT_EQ(stop_of([&] {
              for (;;) kept.emplace_back(4095, 'x');
            }),
            Run_limits::stop_kind::memory);
  kept.clear();
  EXPECT_EQ(Run_limits::stop_text(), std::optional<std::string>("not enough memory"));
  // There is room for the failure's own text; every safe point ends the run.
  const std::string message(1000, 'x');
  EXPECT_EQ(message.size(), 1000u);
  EXPECT_EQ(stop_of(Run_limits::safe_point), Run_limits::stop_kind::memory);
  EXPECT_EQ(run.stopped(), Run_limits::stop_kind::memory);
  EXPECT_GE(run.peak_bytes(), 32 << 20);
}

TEST(RunLimits, OneBlockLargerThanTheBudget) {
  budget(60s, 16 << 20);
  const Run_limits::Scope run;
  EXPECT_EQ(stop_of([] { std::vector<char> v(size_t{1} << 30); }), Run_limits::stop_kind::memory);
}

TEST(RunLimits, NoThrowRegionsAndUnwindingNeverThrow) {
  budget(60s, 8 << 20);
  const Run_limits::Scope run;
  {
    const Run_limits::No_throw quiet;
    std::vector<char> v(32 << 20);  // past the budget, but not thrown here
    v[0] = 1;
  }
  EXPECT_EQ(run.stopped(), Run_limits::stop_kind::memory);
  EXPECT_EQ(stop_of(Run_limits::safe_point), Run_limits::stop_kind::memory);
}

TEST(RunLimits, TimeLimitAndClientGone) {
  budget(50ms, int64_t{1} << 40);
  {
    const Run_limits::Scope run;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(stop_of([] {
                for (;;) Run_limits::safe_point();
              }),
              Run_limits::stop_kind::time);
    // The loop has no end of its own; on a busy machine the stop comes a
    // little late, never this late.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    EXPECT_EQ(*Run_limits::stop_text(), "run stopped: its time limit of 50 ms has passed");
  }
  budget(60s, int64_t{1} << 40);
  {
    bool gone = false;
    const Run_limits::Scope run([&gone] { return gone; });
    Run_limits::safe_point();
    gone = true;
    EXPECT_EQ(stop_of([] {
                for (;;) Run_limits::safe_point();
              }),
              Run_limits::stop_kind::client_gone);
  }
}

// A loop that takes a block and gives it back at every step changes the
// count by nothing; it meets the clock all the same (a list copied whole at
// every step ran on past its limit by seconds).
TEST(RunLimits, TakingAndGivingBackMeetsTheClock) {
  budget(50ms, int64_t{1} << 40);
  const Run_limits::Scope run;
  const auto t0 = std::chrono::steady_clock::now();
  static void* volatile sink = nullptr;
  EXPECT_EQ(stop_of([&] {
              while (std::chrono::steady_clock::now() - t0 < 20s) {
                void* const p = ::operator new(64 << 10);
                sink = p;
                ::operator delete(p);
              }
            }),
            Run_limits::stop_kind::time);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

// A time stop that the clock found inside a No_throw region (freeing the
// old copy of a list) is raised by the first allocation after it, once,
// not only at the next safe point; the safe points raise it again.
TEST(RunLimits, AStopFoundWhereNothingMayThrowIsRaisedByTheNextAllocation) {
  budget(1ms, int64_t{1} << 40);
  const Run_limits::Scope run;
  std::this_thread::sleep_for(5ms);
  {
    const Run_limits::No_throw quiet;
    std::vector<char> v(32 << 20);
    v[0] = 1;
  }
  EXPECT_EQ(run.stopped(), Run_limits::stop_kind::time);
  const auto small_block = [] {
    static void* volatile sink = nullptr;
    sink = ::operator new(16);
    ::operator delete(sink);
  };
  EXPECT_EQ(stop_of(small_block), Run_limits::stop_kind::time);
  EXPECT_EQ(stop_of(small_block), Run_limits::stop_kind::none);
  EXPECT_EQ(stop_of(Run_limits::safe_point), Run_limits::stop_kind::time);
}

TEST(RunLimits, APartOnAnotherThreadRunsUnderWhatIsLeftAndStopsTheRun) {
  budget(60s, 64 << 20);
  EXPECT_FALSE(Run_limits::budget_left().has_value());
  EXPECT_FALSE(Run_limits::room_left().has_value());
  const Run_limits::Scope run;
  const std::optional<Run_limits::budget> left = Run_limits::budget_left();
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->memory, 64 << 20);
  EXPECT_LE(left->time, 60s);
  EXPECT_GT(left->time, 30s);
  ASSERT_TRUE(Run_limits::room_left().has_value());
  EXPECT_LE(*Run_limits::room_left(), 64 << 20);
  // The part's own run is stopped by a block past the budget; the caller's
  // run is stopped for it, and stays stopped.
  Run_limits::stop_kind part = Run_limits::stop_kind::none;
  std::thread([&] {
    const Run_limits::Scope r(*left);
    part = stop_of([] { std::vector<char> v(size_t{1} << 30); });
  }).join();
  EXPECT_EQ(part, Run_limits::stop_kind::memory);
  EXPECT_EQ(run.stopped(), Run_limits::stop_kind::none);
  EXPECT_EQ(stop_of([&] { Run_limits::stop_for(part); }), Run_limits::stop_kind::memory);
  EXPECT_EQ(run.stopped(), Run_limits::stop_kind::memory);
  EXPECT_EQ(stop_of(Run_limits::safe_point), Run_limits::stop_kind::memory);
}

TEST(RunLimits, NothingOutsideARun) {
  budget(1ms, 1 << 20);
  std::this_thread::sleep_for(5ms);
  Run_limits::safe_point();
  std::vector<char> v(16 << 20);
  v[0] = 1;
  EXPECT_EQ(Run_limits::stop_text(), std::nullopt);
}

}  // namespace
