// --video FILE from the command line: the settings checked, then the export.
//
// Each program links one definition: video_mode.cpp (FFmpeg) for the native
// builds, no_video.cpp for the WebAssembly command-line program under node,
// which has no FFmpeg and says so with the bad-input code. So program.cpp
// never includes FFmpeg's headers.
#pragma once

#include "app/cli/options.h"
#include "app/cli/program.h"
#include "show/build.h"

namespace orvane {

int writeVideo(const Options& options, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
