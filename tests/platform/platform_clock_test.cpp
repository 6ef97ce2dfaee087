// The one clock of the host platforms: virtual while seeking, then the wall
// clock from the count reached; frozen by a pause, one retrace per step; a
// snapshot's clock carried over.
#include "platform/platform_clock.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr uint64_t ms = 1000000;

uint32_t ticksAfter(uint64_t retraces, uint32_t fps) {
  return static_cast<uint32_t>(retraces * 1193182 / (65536ull * fps));
}

TEST(PlatformClock, SeeksVirtuallyThenCarriesOnFromTheCountOnTheWallClock) {
  PlatformClock clock(70, true, 2.0);
  EXPECT_EQ(clock.ticks(5000 * ms), 0u) << "the start-up takes no virtual time";
  for (uint64_t k = 1; k < 141; ++k) {
    ASSERT_FALSE(clock.retrace());
    ASSERT_EQ(clock.ticks(5000 * ms), ticksAfter(k, 70));
  }
  ASSERT_TRUE(clock.retrace());
  clock.leaveSeek(9000 * ms, false);
  EXPECT_EQ(clock.phase(), PlatformClock::Phase::wallTime);
  EXPECT_EQ(clock.ticks(9000 * ms), ticksAfter(141, 70));
  // One second of wall time later: 141/70 s + 1 s.
  EXPECT_EQ(clock.ticks(10000 * ms), static_cast<uint32_t>((141 + 70) * 1193182ull / (65536 * 70)));
}

TEST(PlatformClock, APauseStandsAtTheLastReadingAndAStepMovesOneRetrace) {
  PlatformClock clock(70, true);
  const uint32_t atPause = clock.ticks(1000 * ms);  // 18.2 ticks
  clock.pause();
  EXPECT_EQ(clock.ticks(60000 * ms), atPause);
  for (int i = 0; i < 14; ++i) clock.step();  // 0.2 s: to 21.8 ticks
  EXPECT_EQ(clock.ticks(60000 * ms), 21u);
  clock.resume(60000 * ms);
  EXPECT_EQ(clock.ticks(61000 * ms), 40u);  // 2.2 s of clock time
  // A wall clock that repeats or steps back an instant never takes the count back.
  EXPECT_EQ(clock.ticks(60500 * ms), 40u);
}

TEST(PlatformClock, ASnapshotsClockGoesOnAsItsRunWould) {
  PlatformClock run(35, false);
  for (int k = 0; k < 100; ++k) run.retrace();
  run.setDoubled(true, 0);
  for (int k = 0; k < 50; ++k) run.retrace();
  const ClockState state = run.state();

  PlatformClock host(35, true);
  host.ticks(123456 * ms);
  // The frame of 199/35 s is in video memory after retrace 200.
  host.resumeFrom(state, 199.0 / 35);
  EXPECT_TRUE(host.seeking());
  EXPECT_EQ(host.ticks(0), run.ticks(0));
  for (int k = 0; k < 50; ++k) {
    run.retrace();
    host.retrace();
    ASSERT_EQ(host.ticks(0), run.ticks(0)) << k;
  }
  EXPECT_FALSE(host.seeking());
  // Doubled from retrace 100: 100/35 s at the single rate (52.02 ticks), then
  // 100/35 s at twice it (104.04).
  EXPECT_EQ(host.ticks(0), 52u + 104u);
}

}  // namespace
}  // namespace orvane
