/*
 * Derives showTime and both entry clocks from one tick reading per update, so they agree: 100
 * ticks after the start, showTime is 200 at factor 2.
 */
#include "show/show_clock.h"

#include "platform/platform.h"

namespace orvane {

void ShowClock::startShowClock() { showStartTick = platform.readTickCount(); }

void ShowClock::updateClocks() {
  frameTick = platform.readTickCount();
  const uint32_t factor = (build == Build::soundKit || windowsActive == 1) ? 2u : 1u;
  showTime = (frameTick - showStartTick) * factor;
  entryClockA = (frameTick - entryStampA) * factor;
  entryClockB = (frameTick - entryStampB) * factor;
}

}  // namespace orvane
