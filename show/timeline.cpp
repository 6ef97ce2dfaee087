#include "show/show.h"

namespace orvane {

// Until the scenes exist the frame stays as the ring left it; the show still
// ends exactly where the last scene will end.
void Show::runTimeline() {
  if (clock.showTime > showEndTime) endShow();
}

}  // namespace orvane
