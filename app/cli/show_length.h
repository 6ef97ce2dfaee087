// Show time in seconds, and how long the show lasts.
//
// Show time counts half BIOS ticks in both builds: the sound-kit build counts
// two units a tick; the GUS build one, but its player runs the timer twice as
// fast from the start of the show. So a unit is 65,536 / (2 x 1,193,182) s.
//
// The show lasts, in virtual seconds from the first frame, until its show time
// first passes showEndTime. A later second holds no frame, so --from and
// --start-at beyond it are refused, and --to beyond it means the whole show.
#pragma once

#include <cstdint>

#include "show/build.h"

namespace orvane {

double showSeconds(uint32_t showTime);

double showLengthSeconds(Build build);

}  // namespace orvane
