#include "core/util/velk_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/util/base/exn.hpp"
#include "../test_builders.hpp"

namespace {

using namespace std::chrono_literals;

// Spins until k workers are queued for the lock.
void wait_until_queued(std::size_t k) {
  while (Velk_lock::waiting() < k) std::this_thread::yield();
}

// Records the order in which workers got the lock; the recording itself is
// done while holding it.
struct Order {
  std::mutex m;
  std::vector<int> seen;
  void add(int who) {
    const std::lock_guard lk(m);
    seen.push_back(who);
  }
};

TEST(VelkLock, AcquireReleaseAndMisuse) {
  EXPECT_FALSE(Velk_lock::held_by_me());
  EXPECT_EQ(test_builders::assert_source([&] { Velk_lock::release(); }), "Velk_lock.release: the lock is not held by this worker");
  Velk_lock::acquire();
  EXPECT_TRUE(Velk_lock::held_by_me());
  EXPECT_EQ(test_builders::assert_source([&] { Velk_lock::acquire(); }), "Velk_lock.acquire: the lock is already held by this worker");  // would wait for itself
  bool other_sees_it = true;
  std::thread([&] { other_sees_it = Velk_lock::held_by_me(); }).join();
  EXPECT_FALSE(other_sees_it);
  Velk_lock::release();
  EXPECT_FALSE(Velk_lock::held_by_me());
  EXPECT_EQ(Velk_lock::waiting(), 0u);
}

TEST(VelkLock, GuardExcludesOthersAndReleasesOnFailure) {
  constexpr int workers = 4, rounds = 1000;
  long counter = 0;  // plain: only the lock protects it
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (int r = 0; r < rounds; ++r) {
        const Velk_lock::Guard guard;
        if (inside.fetch_add(1) != 0) overlap = true;
        ++counter;
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{workers} * rounds);
  EXPECT_FALSE(overlap);

  EXPECT_EQ(test_builders::text_of_failure<std::runtime_error>([] {
              const Velk_lock::Guard guard;
              throw std::runtime_error("run failed");
            }),
            "run failed");
  EXPECT_FALSE(Velk_lock::held_by_me());
  const Velk_lock::Guard again;  // not left held by the failed run
  EXPECT_TRUE(Velk_lock::held_by_me());
}

TEST(VelkLock, WorkersAreServedInTheOrderTheyAsked) {
  constexpr int workers = 5;
  Order order;
  std::vector<std::thread> threads;
  Velk_lock::acquire();
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&order, w] {
      const Velk_lock::Guard guard;
      order.add(w);
    });
    wait_until_queued(static_cast<std::size_t>(w) + 1);
  }
  Velk_lock::release();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order.seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(VelkLock, MaybeYieldHandsOnOnlyAfterTheSliceAndWhenOthersWait) {
  EXPECT_FALSE(Velk_lock::maybe_yield(0ms));  // not held: nothing to hand on

  Velk_lock::acquire();
  EXPECT_FALSE(Velk_lock::maybe_yield(0ms));  // nobody waits

  Order order;
  std::vector<std::thread> threads;
  for (int w = 1; w <= 2; ++w) {
    threads.emplace_back([&order, w] {
      const Velk_lock::Guard guard;
      order.add(w);
    });
    wait_until_queued(static_cast<std::size_t>(w));
  }
  EXPECT_FALSE(Velk_lock::maybe_yield(1h));  // held too briefly
  EXPECT_TRUE(order.seen.empty());

  // Handing on queues the yielding run behind everyone already waiting.
  EXPECT_TRUE(Velk_lock::maybe_yield(0ms));
  order.add(0);
  EXPECT_TRUE(Velk_lock::held_by_me());
  Velk_lock::release();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order.seen, (std::vector<int>{1, 2, 0}));
}

TEST(VelkLock, UnlockedLetsOthersRunAroundBlockingWork) {
  Order order;
  Velk_lock::acquire();
  std::thread waiter([&order] {
    const Velk_lock::Guard guard;
    order.add(1);
  });
  wait_until_queued(1);
  {
    const Velk_lock::Unlocked io;
    EXPECT_FALSE(Velk_lock::held_by_me());
    waiter.join();  // the waiter can finish while this worker does its I/O
    order.add(0);
  }
  EXPECT_TRUE(Velk_lock::held_by_me());
  Velk_lock::release();
  EXPECT_EQ(order.seen, (std::vector<int>{1, 0}));

  {
    const Velk_lock::Unlocked io;  // not held: nothing to give back
  }
  EXPECT_FALSE(Velk_lock::held_by_me());
}

}  // namespace
