/*
 * Each call runs the one scene whose table row holds the show time.
 */
#include "show/timeline.h"

#include "show/show.h"

namespace orvane {

static_assert(sceneTable.back().high == showEndTime);

void Show::runTimeline() {
  const SceneRow* row = findSceneRow(clock.showTime);
  if (!row) endShow();
  (scenes.*(row->scene))();
}

}  // namespace orvane
