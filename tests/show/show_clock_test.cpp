#include "show/show_clock.h"

#include <gtest/gtest.h>

#include "platform/virtual/virtual_platform.h"

namespace orvane {
namespace {

struct ClockCase {
  Build build;
  uint8_t windowsActive;
  uint32_t factor;
};

class ClockFactor : public ::testing::TestWithParam<ClockCase> {};

// The GUS build's player already runs the timer twice as fast, so doubling
// its ticks again under plain DOS would play the show at twice its speed.
TEST_P(ClockFactor, ShowTimeIsTicksSinceStartTimesTheBuildFactor) {
  const ClockCase c = GetParam();
  VirtualPlatform platform;
  uint32_t ticks = 1000;
  platform.overrideTicks([&](uint64_t) { return ticks; });
  ShowClock clock(platform, c.build);
  clock.windowsActive = c.windowsActive;
  clock.startShowClock();
  ticks = 1007;
  clock.updateClocks();
  EXPECT_EQ(clock.showTime, 7 * c.factor);
  EXPECT_EQ(clock.entryClockA, 1007 * c.factor);
}

INSTANTIATE_TEST_SUITE_P(Builds, ClockFactor,
                         ::testing::Values(ClockCase{Build::soundKit, 0, 2}, ClockCase{Build::soundKit, 1, 2},
                                           ClockCase{Build::gus, 0, 1}, ClockCase{Build::gus, 1, 2}));

TEST(ShowClock, TicksGoingBackwardsWrapToAHugeShowTime) {
  VirtualPlatform platform;
  uint32_t ticks = 1573000;  // just before midnight
  platform.overrideTicks([&](uint64_t) { return ticks; });
  ShowClock clock(platform, Build::soundKit);
  clock.startShowClock();
  ticks = 5;
  clock.updateClocks();
  EXPECT_GT(clock.showTime, 6100u);
  EXPECT_EQ(clock.showTime, (5u - 1573000u) * 2u);
}

TEST(ShowClock, EntryClockRestartedMidFrameReadsOneFrameIntervalNextFrame) {
  VirtualPlatform platform;
  uint32_t ticks = 50;
  platform.overrideTicks([&](uint64_t) { return ticks; });
  ShowClock clock(platform, Build::soundKit);
  clock.startShowClock();
  ticks = 60;
  clock.updateClocks();
  ticks = 61;  // a fresh reading during the frame must not be what the restart takes
  clock.restartEntryClockB();
  EXPECT_EQ(clock.entryStampB, 60u);
  ticks = 63;
  clock.updateClocks();
  EXPECT_EQ(clock.entryClockB, 6u);
  EXPECT_EQ(clock.showTime, 26u);
}

}  // namespace
}  // namespace orvane
