// Work spread over helper threads: every task runs once whatever the
// width, and a task's failure reaches the caller after the others ended.
#include "core/util/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelFor, RunsEveryTaskOnceAtAnyWidth) {
  for (const unsigned width : {0u, 1u, 3u, 64u}) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
      std::vector<std::atomic<int>> runs(n);
      Util::parallel_for(n, [&](std::size_t i) { runs[i].fetch_add(1); }, width);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << width << " " << n << " " << i;
    }
  }
  EXPECT_GE(Util::parallel_width(), 1u);
}

TEST(ParallelFor, WidthOneRunsOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  bool all_here = true;
  Util::parallel_for(10, [&](std::size_t) { all_here = all_here && std::this_thread::get_id() == caller; }, 1);
  EXPECT_TRUE(all_here);
}

TEST(ParallelFor, ATaskFailureReachesTheCaller) {
  std::atomic<int> ended{0};
  EXPECT_THROW(Util::parallel_for(100,
                                  [&](std::size_t i) {
                                    if (i == 5) throw std::runtime_error("task 5");
                                    ended.fetch_add(1);
                                  }),
               std::runtime_error);
  EXPECT_LE(ended.load(), 99);
}

}  // namespace
