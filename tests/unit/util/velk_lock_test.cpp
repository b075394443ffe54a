// The run's safe point: it ends a run that went past its limits, on the
// run's own worker only; a worker without a run goes on.
#include "core/util/velk_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/util/run_limits.hpp"

namespace {

using namespace std::chrono_literals;

TEST(SafePoint, EndsAStoppedRunOnItsOwnWorkerOnly) {
  Run_limits::configure({60s, int64_t{1} << 40});
  bool gone = false;
  const Run_limits::Scope run([&gone] { return gone; });
  Velk_lock::maybe_yield();  // the run goes on
  gone = true;
  bool other_stopped = false;
  std::thread([&] {
    try {
      Velk_lock::maybe_yield();  // a worker without a run is not stopped
    } catch (const Run_limits::Stopped&) {
      other_stopped = true;
    }
  }).join();
  EXPECT_FALSE(other_stopped);
  Run_limits::stop_kind kind = Run_limits::stop_kind::none;
  try {
    for (;;) Velk_lock::maybe_yield();
  } catch (const Run_limits::Stopped& s) {
    kind = s.kind();
  }
  EXPECT_EQ(kind, Run_limits::stop_kind::client_gone);
}

}  // namespace
