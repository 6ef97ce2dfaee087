// --video FILE from the command line: the settings checked, then the export.
//
// Built only with FFmpeg (ORVANE_VIDEO); a program built without it has no
// video mode (app/program_modes.h), and the command line never includes
// FFmpeg's headers.
#pragma once

#include "app/cli/options.h"
#include "app/cli/program.h"
#include "show/build.h"

namespace orvane {

int writeVideo(const Options& options, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
