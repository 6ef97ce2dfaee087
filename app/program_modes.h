// The modes the programs of this build have, for their mains to hand to
// runProgram: the window where SDL is (ORVANE_WINDOW), the video export where
// FFmpeg is (ORVANE_VIDEO), capture and asset dump everywhere. Each main
// chooses here what it runs, as it chooses its music binding, so no room
// below calls a room above it and nothing is chosen by what gets linked.
#pragma once

#include "app/cli/program.h"
#include "app/export/asset_dump.h"
#include "app/export/capture.h"
#if ORVANE_VIDEO
#include "app/export/video_mode.h"
#endif
#if ORVANE_WINDOW
#include "app/player/window.h"
#endif

namespace orvane {

inline Modes programModes() {
  Modes modes;
  modes.capture = writeCapture;
  modes.assetDump = writeAssets;
#if ORVANE_VIDEO
  modes.video = writeVideo;
#endif
#if ORVANE_WINDOW
  modes.window = playInWindow;
#endif
  return modes;
}

}  // namespace orvane
