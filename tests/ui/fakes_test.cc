/*
 * Checks that the fake clock records how long each wait lasted, not the moment it ended.
 */
#include <gtest/gtest.h>

#include "support/fakes.h"

namespace vondalix::testing {
namespace {

TEST(FakeClockTest, RecordsWaitsInTicks) {
  FakeClock clock;
  clock.WaitUntil(TicksToMicros(18));
  clock.WaitUntil(TicksToMicros(18 + 5));
  EXPECT_EQ(clock.WaitTicks(), (std::vector<double>{18, 5}));
}

}  // namespace
}  // namespace vondalix::testing
