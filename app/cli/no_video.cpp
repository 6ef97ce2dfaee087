/*
 * Stands in for the video export: prints a pointer to the other modes on stderr and reports bad
 * input.
 */
#include <cstdio>

#include "app/export/video_mode.h"

namespace orvane {

int writeVideo(const Options&, Build build, const MusicFactory&) {
  const char* name = programName(build);
  std::fprintf(stderr,
               "%s: this build has no video export; use --capture DIR or --dump-assets DIR (see %s --help)\n",
               name, name);
  return badInputExitCode;
}

}  // namespace orvane
