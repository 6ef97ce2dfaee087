// How long the show lasts, in virtual seconds from the first frame: the moment
// its show time first passes showEndTime. A later second holds no frame, so
// --from and --start-at beyond it are refused, and --to beyond it means the
// whole show.
//
// The sound-kit build counts two show-time units a BIOS tick; the GUS build
// one, but its player runs the timer twice as fast from the start of the show.
#pragma once

#include "show/build.h"

namespace orvane {

double showLengthSeconds(Build build);

}  // namespace orvane
