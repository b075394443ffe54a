// The start-up that the tests of the runner share: the units a run needs,
// set up once per suite as the program sets them up at start.
#pragma once

#include <gtest/gtest.h>

#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"

namespace runvelk_test {

class Wired_suite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Util::init();
    Velk_int::init();
    Runvelk::init();
    Startup::wire();
  }
};

}  // namespace runvelk_test
