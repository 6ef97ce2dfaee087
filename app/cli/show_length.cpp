#include "app/cli/show_length.h"

#include "platform/tick_clock.h"
#include "show/show.h"

namespace orvane {

double showLengthSeconds(Build build) {
  // The first timer tick at which showTime exceeds showEndTime.
  const double ticks = build == Build::soundKit ? showEndTime / 2 + 1 : showEndTime + 1;
  const double ticksPerSecond =
      static_cast<double>(TickClock::timerHz) * (build == Build::soundKit ? 1 : 2) / TickClock::countsPerTick;
  return ticks / ticksPerSecond;
}

}  // namespace orvane
