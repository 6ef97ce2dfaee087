/*
 * Stands in for the window player: names the modes that need no window on stderr and reports bad
 * input.
 */
#include <cstdio>

#include "app/player/window.h"

namespace orvane {

int playInWindow(const Options&, Build build, const MusicFactory&) {
  const char* name = programName(build);
  std::fprintf(stderr,
               "%s: this build has no window; use --capture DIR or --dump-assets DIR (see %s --help)\n", name,
               name);
  return badInputExitCode;
}

}  // namespace orvane
