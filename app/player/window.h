// The show in a window: the one mode of the program that needs a display.
//
// Each program links one definition: window.cpp (SDL) for the native builds,
// no_window.cpp for builds that have no window to open (the WebAssembly
// command-line program under node), which says so and exits with the
// bad-input code.
#pragma once

#include "app/cli/options.h"
#include "app/cli/program.h"
#include "show/build.h"

namespace orvane {

int playInWindow(const Options& options, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
