// What the runs on the virtual clock that write files (capture, video export)
// set up alike around the show: the sound card of the run's environment, the
// show's console echoed to ours without tearing the writer's progress line,
// and ESC held from the retrace after the last frame within --to, so the show
// ends through its own end text right after that frame.
#pragma once

#include <cstdint>

#include "app/cli/program.h"
#include "app/export/console_echo.h"
#include "app/export/progress_line.h"
#include "platform/virtual/virtual_platform.h"

namespace orvane {

// The last frame index k with k / fps <= to (k >= 0).
uint64_t lastFrameWithin(double to, int fps);

class VirtualRun {
 public:
  // `to` may be infinite: the show then runs to its own end.
  VirtualRun(VirtualPlatform& platform, const SoundEnvironment& environment, double to, int fps);
  VirtualRun(const VirtualRun&) = delete;
  VirtualRun& operator=(const VirtualRun&) = delete;

  // The writer's progress line while it is on the terminal, else nullptr:
  // console text clears it first, and what reaches stdout moves it down.
  ProgressLine* progress = nullptr;

 private:
  ConsoleEcho out_{stdout};
  ConsoleEcho err_{stderr};
};

}  // namespace orvane
