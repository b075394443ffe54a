// Work spread over helper threads: every task runs once whatever the
// width, and a task's failure reaches the caller after the others ended.
#include "core/util/parallel.hpp"

#include <pthread.h>

#include "core/util/worker_stack.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelFor, RunsEveryTaskOnceAtAnyWidth) {
  for (const unsigned width : {0u, 1u, 3u, 64u}) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
      // One counter per task, atomic because tasks may run on different threads; a task that was
      // skipped shows as 0 and one handed out twice as 2.
      std::vector<std::atomic<int>> runs(n);
      // The counts are read right after the call, so this also relies on parallel_for returning
      // only once its tasks have ended. Width 64 with 1 or 7 tasks covers more threads than work.
      Util::parallel_for(n, [&](std::size_t i) { runs[i].fetch_add(1); }, width);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << width << " " << n << " " << i;
    }
  }
  EXPECT_GE(Util::parallel_width(), 1u);
}

TEST(ParallelFor, WidthOneRunsOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  bool all_here = true;
  // A plain bool is enough for all_here, since at width 1 no second thread should touch it.
  Util::parallel_for(10, [&](std::size_t) { all_here = all_here && std::this_thread::get_id() == caller; }, 1);
  EXPECT_TRUE(all_here);
}

TEST(ParallelFor, HelpersRunTheirShareInsideWhatTheyAreGiven) {
  // Every task runs once; those on helpers inside the wrapper, those on
  // the calling thread outside it.
  thread_local bool inside = false;
  std::vector<std::atomic<int>> runs(200);
  std::atomic<int> wrapped{0}, outside_on_helper{0};
  const std::thread::id caller = std::this_thread::get_id();
  Util::parallel_for(
      runs.size(),
      [&](std::size_t i) {
        runs[i].fetch_add(1);
        // The flag inside is per thread, so a task that finds it false away from the caller ran on
        // a helper that bypassed the wrapper.
        if (!inside && std::this_thread::get_id() != caller) outside_on_helper.fetch_add(1);
      },
      4,
      [&](const std::function<void()>& share) {
        wrapped.fetch_add(1);
        inside = true;
        share();
        inside = false;
      });
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  EXPECT_EQ(outside_on_helper.load(), 0);
  // Width 4 counts the calling thread, which leaves at most three helpers to wrap.
  EXPECT_LE(wrapped.load(), 3);
}

TEST(ParallelFor, ATaskFailureReachesTheCaller) {
  std::atomic<int> ended{0};
  EXPECT_THROW(Util::parallel_for(100,
                                  [&](std::size_t i) {
                                    // Task 5 throws before it counts itself, so ended can reach 99
                                    // at most. The test leaves open how many other tasks still
                                    // run.
                                    if (i == 5) throw std::runtime_error("task 5");
                                    ended.fetch_add(1);
                                  }),
               std::runtime_error);
  EXPECT_LE(ended.load(), 99);
}

}  // namespace

namespace {

TEST(Beside, RunsTheWorkOnAThreadWithAWorkersStack) {
  std::thread::id where;
  std::size_t stack = 0;
  {
    // The work writes where and stack on its own thread; they are read only after join.
    Util::Beside b([&] {
      where = std::this_thread::get_id();
      pthread_attr_t attr;
      // Asks for the stack the running thread really has. If the query fails, stack stays 0 and
      // the last check fails.
      if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
      }
    });
    ASSERT_TRUE(b.started());
    b.join();
    EXPECT_TRUE(b.started());
  }
  EXPECT_NE(where, std::this_thread::get_id());
  EXPECT_GE(stack, Util::worker_stack_bytes);
}

TEST(Beside, WaitForTellsWhetherTheWorkHasRun) {
  std::atomic<bool> go{false};
  Util::Beside b([&] {
    while (!go.load()) std::this_thread::yield();
  });
  ASSERT_TRUE(b.started());
  // The work spins until go is set, so it cannot have finished within these 20 ms.
  EXPECT_FALSE(b.wait_for(std::chrono::milliseconds(20)));
  go = true;
  // Sixty seconds is a ceiling for a busy machine, not a delay.
  EXPECT_TRUE(b.wait_for(std::chrono::seconds(60)));
  b.join();
  // After join even a wait of zero length reports the work as done.
  EXPECT_TRUE(b.wait_for(std::chrono::milliseconds(0)));
}

}  // namespace
