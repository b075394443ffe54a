// The run's safe point: it ends a run that went past its limits, on the
// run's own worker only; a worker without a run goes on.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../test_builders.hpp"
#include "core/util/run_limits.hpp"

namespace {

using namespace std::chrono_literals;

TEST(SafePoint, EndsAStoppedRunOnItsOwnWorkerOnly) {
  Run_limits::configure({60s, int64_t{1} << 40});
  bool gone = false;
  const Run_limits::Scope run([&gone] { return gone; });
  Run_limits::safe_point();  // the run goes on
  gone = true;
  // What a stop says of its cause; none when the safe point lets the run on.
  const auto stop_of = [](auto&& f) {
    return test_builders::failure_as<Run_limits::Stopped>(
        f, [](const Run_limits::Stopped& s) { return s.kind(); }, Run_limits::stop_kind::none);
  };
  Run_limits::stop_kind other = Run_limits::stop_kind::client_gone;
  std::thread([&] { other = stop_of([] { Run_limits::safe_point(); }); }).join();
  EXPECT_EQ(other, Run_limits::stop_kind::none);  // a worker without a run is not stopped
  const Run_limits::stop_kind kind = stop_of([] {
    for (;;) Run_limits::safe_point();
  });
  EXPECT_EQ(kind, Run_limits::stop_kind::client_gone);
}

}  // namespace
