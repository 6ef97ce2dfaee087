#include "app/web/web_program.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "app/cli/options.h"
#include "app/player/player_session.h"
#include "app/player/snapshot_builder.h"
#include "app/player/snapshot_store.h"
#include "platform/web/web_platform.h"

namespace orvane {

namespace {

// The page's snapshots, one a second as in the window: a seek computes at
// most 69 frames after unpacking one (about 2 ms each in WebAssembly), within
// the 0.3 s a seek may take.
constexpr uint64_t webSnapshotFrames = 70;

}  // namespace

int runWebShow(int argc, char** argv, Build build, const MusicFactory& makeMusic) {
  WebSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--virtual-clock") {
      settings.virtualClock = true;
    } else if (arg == "--start-at" && i + 1 < argc) {
      // The page's #t=S: a moment that is no number starts at the beginning,
      // one past the end at the last moment.
      if (const auto seconds = parseSeconds(argv[++i])) {
        settings.startAtSeconds = std::min(*seconds, showSeconds(showEndTime));
      }
    }
  }
  WebPlatform platform(settings);
  SnapshotStore snapshots(WebPlatform::virtualFps);
  // The page sets the card's variables in the program's environment; the
  // snapshot run plays with the same card.
  const SoundEnvironment environment = hostSoundEnvironment();
  std::unique_ptr<SnapshotBuilder> builder;
  PlayerHooks hooks;
  hooks.snapshots = &snapshots;
  hooks.afterPrepare = [&] {
    builder = std::make_unique<SnapshotBuilder>(build, makeMusic, environment, snapshots, webSnapshotFrames);
    builder->startUp();
  };
  platform.setIdleWork([&](double budgetMs) {
    if (!builder || builder->finished()) return;
    const double start = WebPlatform::nowMs();
    while (WebPlatform::nowMs() - start < budgetMs && builder->advance(1)) {
    }
    if (snapshots.count() > 0) {
      platform.setSnapshotSeconds(static_cast<double>(snapshots.lastFrame()) / WebPlatform::virtualFps);
    }
  });
  const int code = runPlayerSession(platform, platform, build, makeMusic, settings.startAtSeconds, hooks);
  // The builder's show goes before the page hears of the end.
  builder.reset();
  platform.reportExit(code);
  return code;
}

}  // namespace orvane
