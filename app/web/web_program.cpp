#include "app/web/web_program.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "app/cli/options.h"
#include "app/player/player_session.h"
#include "app/player/snapshot_builder.h"
#include "app/player/snapshot_grid.h"
#include "app/player/snapshot_store.h"
#include "platform/web/web_platform.h"

// The worker's side, in snapshot_worker_library.js: the next part the page
// asks for (the frame of its grid point; -1 to end), waited for with the
// WebAssembly suspended, and each snapshot of it as soon as it is made
// (`last` after the part's end).
extern "C" {
double orvane_worker_next_segment();
void orvane_worker_segment_done(const uint8_t* bytes, int size, int last);
// Tells the page its snapshot run has started up: a grid can be handed over.
void orvane_player_snapshots_started();
}

namespace orvane {

namespace {

// The page's snapshots, one a second as in the window: a seek computes at
// most 69 frames after unpacking one (about 2 ms each in WebAssembly), within
// the 0.3 s a seek may take.
constexpr uint64_t webSnapshotFrames = 70;

// The page's snapshot run: its builder fills in the spacing's snapshots
// where the viewer is, going on from the nearest snapshot it has (its own or
// one of the build's coarse grid, which the page hands over after the first
// frame), so a seek soon after the page opens computes at most from the grid
// point before its target.
struct WebSnapshots {
  WebSnapshots(Build build, SoundEnvironment environment)
      : build(build), environment(std::move(environment)) {}

  // The first frame of the spacing at or after `from` that has no snapshot;
  // the show's end when there is none.
  uint64_t firstGap(uint64_t from) const {
    uint64_t frame = from - from % webSnapshotFrames;
    while (frame < endFrame && store.has(frame)) frame += webSnapshotFrames;
    return frame;
  }

  // Some of the builder's work, for about `budgetMs`.
  void work(double budgetMs) {
    if (!builder) return;
    const double start = WebPlatform::nowMs();
    while (WebPlatform::nowMs() - start < budgetMs) {
      uint64_t goal = firstGap(viewerFrame);
      if (goal >= endFrame) goal = firstGap(0);
      if (goal >= endFrame) return;
      // On its way to the gap, it goes on; elsewhere it jumps to the
      // snapshot before the gap.
      const std::shared_ptr<const Snapshot> from = store.atOrBefore(goal);
      const uint64_t at = builder->frame();
      if (from && (builder->finished() || at < from->frame || at > goal)) builder->resumeFrom(*from);
      if (!builder->advance(1)) endFrame = std::min(endFrame, builder->frame());
    }
  }

  // The program's own state at frame 0, which a grid must have been made
  // from; unpacked once (5 ms in WebAssembly), since every snapshot the
  // workers hand over is checked against it.
  const std::vector<uint8_t>* firstState() {
    if (first) return &*first;
    if (!store.has(0) && builder) builder->advance(1);
    const std::shared_ptr<const Snapshot> zero = store.atOrBefore(0);
    if (!zero) return nullptr;
    first = SnapshotStore::unpack(*zero);
    return &*first;
  }

  // The CRC of its start-up's blocks (5 MB), once.
  uint32_t startupDigest() {
    if (!digest) digest = builder->startupDigest();
    return *digest;
  }

  // A worker's part: the snapshots between `from` (a snapshot this store
  // has, a point of the build's grid) and `frames` frames on (the next), made
  // from there, each handed to `made` as a grid file of one as soon as it is
  // made (a seek there need not wait for the part's end); they leave the
  // store again. None if there is no snapshot at `from`.
  template <class Made>
  void segment(uint64_t from, uint64_t frames, const Made& made) {
    const std::shared_ptr<const Snapshot> start = store.atOrBefore(from);
    if (!builder || !start || start->frame != from) return;
    builder->resumeFrom(*start);
    while (builder->frame() < from + frames) {
      const uint64_t at = builder->frame();
      const bool going = builder->advance(1);
      if (at > from && store.has(at)) {
        SnapshotStore one(store.fps());
        one.add(store.atOrBefore(at));
        store.remove(at);
        made(writeSnapshotGrid(one, build, startupDigest()));
      }
      if (!going) break;
    }
  }

  Build build;
  SoundEnvironment environment;
  SnapshotStore store{WebPlatform::virtualFps};
  std::unique_ptr<SnapshotBuilder> builder;
  std::optional<std::vector<uint8_t>> first;
  std::optional<uint32_t> digest;
  uint64_t viewerFrame = 0;
  uint64_t endFrame = seekEndRetrace(showSeconds(showEndTime), WebPlatform::virtualFps);
};

// The run of this page, for the page's calls into the program (the exports
// below have only their arguments, and one page runs one program).
WebSnapshots* activeSnapshots = nullptr;

// A page's worker (--snapshot-worker): no screen and no sound, only a
// snapshot run that makes the parts between the grid's points the page asks
// for, at full speed beside the show, and hands each back.
int runSnapshotWorker(Build build, const MusicFactory& makeMusic) {
  WebSnapshots worker(build, hostSoundEnvironment());
  worker.builder = std::make_unique<SnapshotBuilder>(build, makeMusic, worker.environment, worker.store,
                                                     webSnapshotFrames);
  worker.builder->startUp();
  activeSnapshots = &worker;
  for (;;) {
    const double from = orvane_worker_next_segment();
    if (from < 0) break;
    worker.segment(static_cast<uint64_t>(from), pageGridFrames, [](const std::vector<uint8_t>& bytes) {
      orvane_worker_segment_done(bytes.data(), static_cast<int>(bytes.size()), 0);
    });
    orvane_worker_segment_done(nullptr, 0, 1);
  }
  activeSnapshots = nullptr;
  return 0;
}

}  // namespace

int runWebShow(int argc, char** argv, Build build, const MusicFactory& makeMusic) {
  if (argc == 2 && std::string_view(argv[1]) == "--snapshot-worker")
    return runSnapshotWorker(build, makeMusic);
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
  // The page sets the card's variables in the program's environment; the
  // snapshot run plays with the same card.
  WebSnapshots snapshots(build, hostSoundEnvironment());
  activeSnapshots = &snapshots;
  PlayerHooks hooks;
  hooks.snapshots = &snapshots.store;
  hooks.afterPrepare = [&] {
    snapshots.builder = std::make_unique<SnapshotBuilder>(build, makeMusic, snapshots.environment,
                                                          snapshots.store, webSnapshotFrames);
    snapshots.builder->startUp();
    orvane_player_snapshots_started();
  };
  hooks.framePresented = [&](const Show& show) {
    snapshots.viewerFrame = static_cast<uint64_t>(shownFrameOf(show).seconds * WebPlatform::virtualFps);
  };
  platform.setIdleWork([&](double budgetMs) {
    snapshots.work(budgetMs);
    // How far seeks are instant from the start on, as a video player shows
    // what it has buffered.
    const uint64_t reach = snapshots.firstGap(0);
    if (reach > 0) {
      platform.setSnapshotSeconds(static_cast<double>(reach - webSnapshotFrames) / WebPlatform::virtualFps);
    }
  });
  const int code = runPlayerSession(platform, platform, build, makeMusic, settings.startAtSeconds, hooks);
  activeSnapshots = nullptr;
  // The builder's show goes before the page hears of the end.
  snapshots.builder.reset();
  platform.reportExit(code);
  return code;
}

}  // namespace orvane

// What the program's snapshots take, packed, in bytes (the page's figures).
extern "C" double orvane_player_snapshot_bytes() {
  return orvane::activeSnapshots ? static_cast<double>(orvane::activeSnapshots->store.packedBytes()) : 0.0;
}

// Whether the program can take a grid now: its snapshot run has started up
// (the page hands over a grid fetched with the program once it can).
extern "C" int orvane_player_snapshots_ready() {
  return orvane::activeSnapshots && orvane::activeSnapshots->builder ? 1 : 0;
}

// The page hands over the build's snapshot grid (orvane-grid.bin) or a
// worker's part of it (`fromWorker`: its CRC not checked again), copied into the
// program's memory; the program keeps what it needs of it. Returns
// how many snapshots it added, or -1 (with the reason on the console) for a
// grid it cannot use: then seeks compute from the program's own snapshots.
extern "C" int orvane_player_add_snapshot_grid(const uint8_t* bytes, int size, int fromWorker) {
  orvane::WebSnapshots* snapshots = orvane::activeSnapshots;
  if (!snapshots || !bytes || size < 0) return -1;
  try {
    const std::vector<uint8_t>* first = snapshots->firstState();
    if (!first) throw std::invalid_argument("the show has not started");
    const orvane::GridIdentity own{*first, snapshots->startupDigest()};
    return static_cast<int>(orvane::readSnapshotGrid(std::span(bytes, static_cast<size_t>(size)),
                                                     snapshots->build, snapshots->store, own,
                                                     fromWorker == 0));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "snapshot grid not used: %s\n", error.what());
    return -1;
  }
}
