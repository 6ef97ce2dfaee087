/*
 * Plays the show in an SDL window: the platform is made first, then the music on it, then the show
 * on both, and as locals they are destroyed in reverse order. A ProgramExit thrown from the show's
 * start-up becomes the return value.
 */
#include "app/window.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/png_image.h"
#include "platform/sdl/sdl_platform.h"
#include "show/show.h"

namespace orvane {

namespace {

// The next free orvane-NNNN.png of the current folder.
void saveScreenshot(const uint8_t* frame) {
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "orvane-%04d.png", n);
    std::error_code ec;
    // A name whose check fails counts as taken, so a doubtful answer never leads to overwriting a
    // picture.
    if (std::filesystem::exists(name, ec) || ec) continue;
    if (!writePng565(name, frame, 320, 200, 640)) std::fprintf(stderr, "orvane: cannot write %s\n", name);
    return;
  }
}

}  // namespace

int playInWindow(const Options& options, Build build, const MusicFactory& makeMusic) {
  SdlSettings settings;
  settings.programName = programName(build);
  settings.scale = options.scale;
  settings.fullscreen = options.fullscreen;
  settings.squarePixels = options.squarePixels;
  settings.startAtSeconds = options.startAt;
  settings.saveScreenshot = saveScreenshot;
  SdlPlatform platform(std::move(settings));
  auto music = makeMusic(platform);
  music->startOffsetSeconds = options.startAt;
  Show show(platform, *music, build);
  try {
    show.startUp();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace orvane
