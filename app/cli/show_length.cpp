#include "app/cli/show_length.h"

#include "platform/tick_clock.h"
#include "show/show.h"

namespace orvane {

double showSeconds(uint32_t showTime) {
  return static_cast<double>(showTime) * static_cast<double>(TickClock::countsPerTick) /
         (2.0 * static_cast<double>(TickClock::timerHz));
}

double showLengthSeconds(Build build) {
  // The first show time past the end: the sound kit's count moves in steps of two.
  return showSeconds(showEndTime + (build == Build::soundKit ? 2 : 1));
}

}  // namespace orvane
