// The show clock and the two entry clocks.
//
// Everything on screen is a function of showTime, in half BIOS ticks since
// startShowClock (about 36.41 units a second), so the picture keeps step with
// the music whatever the frame rate. All arithmetic is unsigned 32-bit, modulo
// 2^32: a tick count that goes backwards makes showTime huge and ends the show.
//
// The GUS build doubles the timer while its player runs, so its ticks already
// come 36.4 times a second and its factor is 2 only under Windows (where the
// doubling does not reach the BIOS count).
#pragma once

#include <cstdint>

#include "base/show_time.h"
#include "show/build.h"

namespace orvane {

class Platform;

struct ShowClock : ShowTime {
  ShowClock(Platform& platform, Build build) : platform(platform), build(build) {}

  void startShowClock();
  void updateClocks();
  // Both take the tick of the current frame, not a fresh reading, so a clock
  // restarted during a frame reads one frame interval on the next frame.
  void restartEntryClockA() { entryStampA = frameTick; }
  void restartEntryClockB() { entryStampB = frameTick; }

  uint32_t showStartTick = 0;
  uint32_t frameTick = 0;
  uint32_t entryStampA = 0;
  uint32_t entryStampB = 0;
  uint32_t entryClockA = 0;
  uint32_t entryClockB = 0;
  uint8_t windowsActive = 0;

  Platform& platform;
  Build build;
};

}  // namespace orvane
