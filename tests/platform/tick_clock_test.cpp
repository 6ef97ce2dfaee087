#include "platform/tick_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvane {
namespace {

uint32_t singleRate(uint64_t units, uint64_t perSecond) {
  return static_cast<uint32_t>(static_cast<TickProduct>(units) * 1193182 /
                               (65536 * static_cast<TickProduct>(perSecond)));
}

TEST(TickClock, CountsTimerTicksOfElapsedTime) {
  struct Case {
    uint64_t perSecond;
    uint64_t units;
    uint32_t ticks;
  };
  const Case cases[] = {
      {70, 0, 0},
      {70, 3, 0},                                 // 0.78 ticks
      {70, 4, 1},                                 // 1.04 ticks
      {70, 70, 18},                               // one second
      {70, 11730, 3050},                          // the show's last frame at 70 fps
      {70, 11731, 3051},                          // show time 6,102: the show ends
      {1000000000, 1000000000ull * 3600, 65543},  // an hour in nanoseconds
  };
  for (const auto& c : cases) {
    TickClock clock(c.perSecond);
    EXPECT_EQ(clock.ticksAt(c.units), c.ticks) << c.units;
    EXPECT_EQ(singleRate(c.units, c.perSecond), c.ticks);
  }
}

TEST(TickClock, DoublingRunsTwiceAsFastFromTheSwitchAndNeverGoesBack) {
  TickClock clock(70);
  clock.setDoubled(true, 100);  // 26.01 ticks reached
  EXPECT_TRUE(clock.doubled());
  EXPECT_EQ(clock.ticksAt(100), 26u);
  // 70 retraces later: 26 + 2 x 18.2 counts from the switch, not 2 x everything.
  EXPECT_EQ(clock.ticksAt(170), 26u + singleRate(70 * 2, 70));
  clock.setDoubled(false, 170);
  EXPECT_FALSE(clock.doubled());
  EXPECT_EQ(clock.ticksAt(170), 26u + 36u);
  EXPECT_EQ(clock.ticksAt(240), 26u + 36u + 18u);

  // Many switches at arbitrary moments: the count never decreases.
  TickClock flipping(70);
  uint32_t previous = 0;
  for (uint64_t units = 0; units < 5000; ++units) {
    if (units % 37 == 0) flipping.setDoubled(!flipping.doubled(), units);
    const uint32_t now = flipping.ticksAt(units);
    ASSERT_GE(now, previous) << units;
    previous = now;
  }
}

// Setting the rate it already has must not restart the segment (which would
// drop the fraction of a tick reached so far).
TEST(TickClock, SettingTheSameRateKeepsTheFraction) {
  TickClock clock(70);
  for (uint64_t units = 1; units <= 70; ++units) clock.setDoubled(false, units);
  EXPECT_EQ(clock.ticksAt(70), 18u);
}

}  // namespace
}  // namespace orvane
