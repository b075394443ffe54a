#include "core/util/run_limits.hpp"

#include "../test_builders.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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

TEST(RunLimits, MemoryBudgetStopsTheRunAndStaysStopped) {
  budget(60s, 32 << 20);
  const Run_limits::Scope run;
  std::vector<std::string> kept;
  // Small blocks until the budget is used up, and one block that is too
  // large by itself: both end the run with the budget's own text.
  EXPECT_EQ(stop_of([&] {
              for (;;) kept.emplace_back(4096, 'x');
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

TEST(RunLimits, NothingOutsideARun) {
  budget(1ms, 1 << 20);
  std::this_thread::sleep_for(5ms);
  Run_limits::safe_point();
  std::vector<char> v(16 << 20);
  v[0] = 1;
  EXPECT_EQ(Run_limits::stop_text(), std::nullopt);
}

}  // namespace
