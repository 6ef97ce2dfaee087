// The show in a window, on the SDL platform: the one mode of the program that
// needs a display. The programs built without SDL (the WebAssembly ones under
// node) have no window mode at all (app/program_modes.h).
#pragma once

#include "app/cli/options.h"
#include "app/cli/program.h"
#include "show/build.h"

namespace orvane {

int playInWindow(const Options& options, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
