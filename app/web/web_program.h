// The show in a browser page, on the web platform.
//
// The page starts the program with its arguments: "--virtual-clock" plays on
// the virtual clock (each retrace 1/70 s, frame k the stored capture's frame
// k) for the page tests. The sound card comes from the environment the page
// sets (BLASTER, ULTRASND), as on DOS.
#pragma once

#include "app/cli/program.h"
#include "show/build.h"

namespace orvane {

int runWebShow(int argc, char** argv, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
