// The depth guard: the limit, the stack probe on a small stack, and the
// count after a refused level.
#include "core/util/depth_guard.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "core/util/base/exn.hpp"
#include "../test_builders.hpp"

namespace {

// Recurses, one guarded level per call, until the guard refuses.
int descend(int& depth, int limit) {
  const Depth_guard::Level level(depth, "descend", limit);
  volatile char pad[512];  // frames of a real walk are not tiny
  pad[0] = static_cast<char>(depth);
  if (depth > 10 * Depth_guard::max_depth) return 0;  // never: the guard refuses first
  return descend(depth, limit) + pad[0];
}

TEST(DepthGuard, LimitRefusesAndLeavesTheCountAsItWas) {
  int depth = 0;
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { descend(depth, 50); }), "descend");
  EXPECT_EQ(depth, 0);
  // a walk after a refused one counts from where it started
  EXPECT_NO_THROW(Depth_guard::check(depth + Depth_guard::max_depth, "top"));
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Depth_guard::check(Depth_guard::max_depth + 1, "top"); }), "top");
}

// A thread with a small stack ends a walk by the probe, long before the
// depth limit, instead of running off its stack.
TEST(DepthGuard, ProbeStopsAWalkOnASmallStack) {
  int depth = 0;
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>(
                [&] { test_builders::on_stack(512u << 10, [&] { descend(depth, Depth_guard::max_depth); }); }),
            "descend");
  EXPECT_EQ(depth, 0);
}

TEST(DepthGuard, StackSizedLimitFollowsTheStack) {
  struct Job {
    int limit = 0;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64u << 20);
  pthread_t th;
  const auto run = [](void* p) -> void* {
    static_cast<Job*>(p)->limit = Depth_guard::stack_sized_limit();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&th, &attr, run, &job), 0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.limit, (64 << 20) / 4096);
}

}  // namespace
