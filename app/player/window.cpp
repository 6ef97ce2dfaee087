#include "app/player/window.h"

#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "app/cli/sound_choice.h"
#include "app/cli/stop_signal.h"
#include "app/player/player_session.h"
#include "app/player/screenshot.h"
#include "app/player/snapshot_grid.h"
#include "app/player/snapshot_grid_file.h"
#include "app/player/snapshot_threads.h"
#include "platform/sdl/sdl_platform.h"
#include "show/show.h"
#include "show/timeline.h"

namespace orvane {

namespace {
// The builders' spacing, between the points of the grid (one a second): a
// seek computes at most 34 frames (0.3 to 1.8 ms each) after unpacking the
// snapshot (4 ms) once they have filled the show, about 3 s after opening.
constexpr uint64_t windowSnapshotFrames = 35;
}  // namespace

int playInWindow(const Options& options, Build build, const MusicFactory& makeMusic) {
  // Ctrl+C, a kill and a closed terminal end the show as ESC does, with its
  // end text and exit 0; a closed stdout only ends the console.
  const StopSignals signals;
  SdlSettings settings;
  settings.stopRequested = [&signals] { return signals.received() != 0; };
  settings.programName = programName(build);
  settings.scale = options.scale;
  settings.fullscreen = options.fullscreen;
  settings.squarePixels = options.squarePixels;
  settings.filter = parseScaleFilter(options.filter).value_or(ScaleFilter::sharp);
  settings.integer = options.integer;
  settings.display = options.display;
  settings.startAtSeconds = options.startAt;
  settings.crtCurvature = options.crtCurvature;
  settings.volume = options.volume;
  // The seek bar's notches: where scenes 2 to 12 begin.
  for (size_t i = 1; i < sceneTable.size(); ++i)
    settings.sceneMarks.push_back(showSeconds(sceneTable[i].low));
  if (!options.sound.empty()) {
    // Named on the command line, the card replaces what the environment says.
    const SoundChoice sound = runSoundChoice(options.sound, hostSoundEnvironment(), build);
    settings.environment = sound.environment;
    settings.audioOutput = sound.output;
  }
  settings.saveScreenshot = [name = settings.programName, dir = options.screenshotDir,
                             raw = options.rawScreenshots,
                             curvature = options.crtCurvature](const uint8_t* frame, bool crt) {
    const ScreenshotResult saved =
        saveScreenshot(dir, frame, raw, crt ? std::optional<float>(curvature) : std::nullopt);
    const std::string file = saved.path.filename().string();
    if (saved.error.empty()) {
      std::fprintf(stderr, "%s: saved %s\n", name.c_str(), file.c_str());
    } else {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", name.c_str(), file.c_str(), saved.error.c_str());
    }
    std::fflush(stderr);
  };
  SdlPlatform platform(std::move(settings));
  constexpr uint32_t fps = SdlPlatform::virtualFps;
  SnapshotStore snapshots(fps);
  SnapshotThreadSettings building;
  building.build = build;
  building.makeMusic = makeMusic;
  building.environment = hostSoundEnvironment();
  building.spacing = windowSnapshotFrames;
  building.denseSpacing = windowSnapshotFrames;
  building.partFrames = windowGridFrames;
  building.endFrame = seekEndRetrace(showSeconds(showEndTime), fps);
  building.threads = snapshotThreadCount(std::thread::hardware_concurrency());
  building.viewerFrame = seekEndRetrace(options.startAt, fps);
  // Read while the show and the first builder start up.
  std::future<SnapshotGridFile> gridFile = std::async(std::launch::async, [build] {
    return readSnapshotGridFile(snapshotGridPlaces(build, programDirectory()));
  });
  building.addGrid = [&snapshots, &gridFile, build](const GridIdentity& own) {
    // A program without a grid beside it or installed is normal (a bare
    // binary); one refused is worth a line, since seeks are slower for it.
    const SnapshotGridLoad grid = takeSnapshotGrid(gridFile.get(), build, snapshots, own);
    if (!grid.refused.empty()) {
      std::fprintf(stderr, "%s: %s not used (%s)\n", programName(build), grid.path.string().c_str(),
                   grid.refused.c_str());
    }
  };
  SnapshotThreads builders(std::move(building), snapshots);
  PlayerHooks hooks;
  hooks.snapshots = &snapshots;
  hooks.framePresented = [&builders](const Show& show) {
    builders.viewerAt(seekEndRetrace(shownFrameOf(show).seconds, fps));
  };
  hooks.seeking = [&builders](uint64_t targetFrame) {
    builders.viewerAt(targetFrame);
    builders.waitForGrid();
  };
  return runPlayerSession(platform, platform, build, makeMusic, options.startAt, hooks);
}

}  // namespace orvane
