// What a seek costs: the snapshots' making (state written and packed), a
// restore (unpacked and read back), the frames computed from a snapshot to
// the target, the song started again; and what the snapshots of the whole
// show weigh at the window's spacing.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/player/snapshot_builder.h"
#include "app/player/snapshot_store.h"
#include "bench/silent_music.h"
#include "music/kit/sound_kit_binding.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "show/show_state.h"

namespace orvane {
namespace {

// A show in its frame loop, in scene 7 (90.7 s): a busy frame ring.
struct Running {
  VirtualPlatform platform{70};
  SilentMusic music;
  Show show{platform, music, Build::soundKit};
  Running() {
    show.prepare();
    show.openShow();
    show.startFrames();
    while (platform.retraces() < 6400) show.showFrame();
  }
};

Running& running() {
  static const std::unique_ptr<Running> r = std::make_unique<Running>();
  return *r;
}

void BM_SnapshotWriteAndPack(benchmark::State& state) {
  Running& r = running();
  SnapshotStore store(70);
  for (auto _ : state) store.add(0, r.platform.clockState(), writeShowState(r.show));
  state.counters["stateBytes"] = static_cast<double>(store.stateBytes());
  state.counters["packedBytes"] = static_cast<double>(store.packedBytes());
}
BENCHMARK(BM_SnapshotWriteAndPack)->Unit(benchmark::kMillisecond);

void BM_SnapshotUnpackAndRestore(benchmark::State& state) {
  Running& r = running();
  SnapshotStore store(70);
  store.add(0, r.platform.clockState(), writeShowState(r.show));
  const std::shared_ptr<const Snapshot> snapshot = store.atOrBefore(0);
  for (auto _ : state) restoreShowState(r.show, SnapshotStore::unpack(*snapshot));
}
BENCHMARK(BM_SnapshotUnpackAndRestore)->Unit(benchmark::kMillisecond);

// The longest seek of a snapshot spacing of N frames: restore, then N - 1
// frames computed to reach the frame before the next snapshot.
void BM_SeekFromSnapshot(benchmark::State& state) {
  Running& r = running();
  SnapshotStore store(70);
  store.add(r.platform.retraces(), r.platform.clockState(), writeShowState(r.show));
  const std::shared_ptr<const Snapshot> snapshot = store.atOrBefore(r.platform.retraces());
  const auto frames = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    r.platform.resumeAt(0.0, snapshot->clock);
    restoreShowState(r.show, SnapshotStore::unpack(*snapshot));
    for (uint64_t k = 1; k < frames; ++k) r.show.showFrame();
  }
}
BENCHMARK(BM_SeekFromSnapshot)->Arg(70)->Arg(140)->Unit(benchmark::kMillisecond);

// The sound kit's song started again at a seek's second.
void BM_SongRestart(benchmark::State& state) {
  VirtualPlatform platform(70);
  const std::unique_ptr<MusicBinding> music = makeSoundKitBinding(platform);
  music->initMusic();
  music->startMusic();
  double at = 10.0;
  for (auto _ : state) {
    music->stopMusic();
    music->startOffsetSeconds = at;
    music->startMusic();
    at = at > 150.0 ? 10.0 : at + 37.0;
  }
}
BENCHMARK(BM_SongRestart)->Unit(benchmark::kMillisecond);

// The snapshot run of the whole show on one thread, at the given spacing.
void BM_WholeShowSnapshots(benchmark::State& state) {
  const auto grid = static_cast<uint64_t>(state.range(0));
  SnapshotStore* last = nullptr;
  std::unique_ptr<SnapshotStore> store;
  for (auto _ : state) {
    store = std::make_unique<SnapshotStore>(70);
    SnapshotBuilder builder(Build::soundKit, makeSoundKitBinding, {}, *store, grid);
    while (builder.advance(1000)) {
    }
    last = store.get();
  }
  state.counters["snapshots"] = static_cast<double>(last->count());
  state.counters["packedMB"] = static_cast<double>(last->packedBytes()) / 1e6;
  state.counters["stateMB"] = static_cast<double>(last->stateBytes()) / 1e6;
}
BENCHMARK(BM_WholeShowSnapshots)->Arg(70)->Arg(140)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orvane
