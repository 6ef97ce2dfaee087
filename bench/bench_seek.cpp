// What a seek costs: the snapshots' making (state written and packed), a
// restore (unpacked and read back), the frames computed from a snapshot to
// the target, the song started again; and what the snapshots of the whole
// show weigh at the window's spacing.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "app/player/player_session.h"
#include "app/player/snapshot_builder.h"
#include "app/player/snapshot_grid.h"
#include "app/player/snapshot_grid_file.h"
#include "app/player/snapshot_store.h"
#include "app/player/snapshot_threads.h"
#include "bench/silent_music.h"
#include "music/kit/sound_kit_binding.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "show/show_state.h"
#include "show/timeline.h"

namespace orvane {
namespace {

// A show on the virtual clock, silent, at its first frame.
struct Started {
  VirtualPlatform platform{70};
  SilentMusic music;
  Show show{platform, music, Build::soundKit};
  Started() {
    show.prepare();
    show.openShow();
    show.startFrames();
  }
};

// A show in its frame loop, in scene 7 (90.7 s): a busy frame ring.
struct Running : Started {
  Running() {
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

// The frames a seek computes at a snapshot spacing of N frames, over the
// whole show: each frame timed once, then the worst and the median sum of
// N - 1 frames in a row (the frames from a snapshot to the one before the
// next), and the second the worst begins at. Frames cost unevenly (the
// heaviest scenes three times the lightest), so the worst decides the spacing.
void BM_SeekSpanCost(benchmark::State& state) {
  const auto span = static_cast<size_t>(state.range(0)) - 1;
  std::vector<double> frameMs;
  for (auto _ : state) {
    Started started;
    Show& show = started.show;
    frameMs.clear();
    try {
      for (;;) {
        const auto start = std::chrono::steady_clock::now();
        show.showFrame();
        frameMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
    } catch (const ProgramExit&) {
    }
  }
  std::vector<double> sums;
  double sum = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < frameMs.size(); ++i) {
    sum += frameMs[i];
    if (i >= span) sum -= frameMs[i - span];
    if (i + 1 >= span) {
      if (sums.empty() || sum > *std::max_element(sums.begin(), sums.end())) worstAt = i + 1 - span;
      sums.push_back(sum);
    }
  }
  const double worst = *std::max_element(sums.begin(), sums.end());
  std::sort(sums.begin(), sums.end());
  state.counters["worstMs"] = worst;
  state.counters["medianMs"] = sums[sums.size() / 2];
  state.counters["worstAtS"] = static_cast<double>(worstAt) / 70.0;
  state.counters["framesPerS"] =
      static_cast<double>(frameMs.size()) * 1000.0 / std::accumulate(frameMs.begin(), frameMs.end(), 0.0);
}
BENCHMARK(BM_SeekSpanCost)
    ->Arg(35)
    ->Arg(70)
    ->Arg(105)
    ->Arg(140)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Each scene's cost a frame natively, in microseconds: its mean and its
// heaviest 35 frames' mean (sN.mean, sN.peak), what the grid's cost table
// was derived from.
void BM_SeekSceneCost(benchmark::State& state) {
  std::vector<std::vector<double>> sceneUs(sceneTable.size());
  for (auto _ : state) {
    Started started;
    Show& show = started.show;
    for (auto& frames : sceneUs) frames.clear();
    try {
      for (;;) {
        const auto start = std::chrono::steady_clock::now();
        show.showFrame();
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        if (const SceneRow* row = findSceneRow(show.clock.showTime)) {
          sceneUs[static_cast<size_t>(row - sceneTable.data())].push_back(us);
        }
      }
    } catch (const ProgramExit&) {
    }
  }
  for (size_t i = 0; i < sceneUs.size(); ++i) {
    const std::vector<double>& frames = sceneUs[i];
    if (frames.empty()) continue;
    constexpr size_t window = 35;
    double sum = 0;
    double peak = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
      sum += frames[f];
      if (f >= window) sum -= frames[f - window];
      peak = std::max(peak, sum / static_cast<double>(std::min(f + 1, window)));
    }
    // Formatted rather than concatenated: g++ 12 warns falsely on a short
    // literal prepended to a string (-Wrestrict).
    char name[16];
    std::snprintf(name, sizeof name, "s%zu.mean", i + 1);
    state.counters[name] =
        std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(frames.size());
    std::snprintf(name, sizeof name, "s%zu.peak", i + 1);
    state.counters[name] = peak;
  }
}
BENCHMARK(BM_SeekSceneCost)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// What the window's first builder does before any seek can use the grid:
// the show's start-up (its tables, textures, objects), then the grid beside
// this program read, its CRC checked and frame 0 compared. Counters: ms of
// each and the grid's MB.
void BM_GridLoadAtOpening(benchmark::State& state) {
  double startUpMs = 0;
  double loadMs = 0;
  double mb = 0;
  for (auto _ : state) {
    SnapshotStore store(70);
    const auto start = std::chrono::steady_clock::now();
    SnapshotBuilder builder(Build::soundKit, makeSoundKitBinding, {}, store, 35);
    builder.startUp();
    const std::vector<uint8_t> first = builder.state();
    const auto started = std::chrono::steady_clock::now();
    const SnapshotGridLoad load = loadSnapshotGrid(snapshotGridPlaces(Build::soundKit, programDirectory()),
                                                   Build::soundKit, store, {first, builder.startupDigest()});
    const auto loaded = std::chrono::steady_clock::now();
    if (load.added == 0) state.SkipWithError("no grid beside the program");
    startUpMs = std::chrono::duration<double, std::milli>(started - start).count();
    loadMs = std::chrono::duration<double, std::milli>(loaded - started).count();
    mb = static_cast<double>(store.packedBytes()) / 1e6;
  }
  state.counters["startUpMs"] = startUpMs;
  state.counters["loadMs"] = loadMs;
  state.counters["gridMB"] = mb;
}
BENCHMARK(BM_GridLoadAtOpening)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window's builders as it starts them: the grid beside this program,
// dense snapshots near the viewer, as many threads as the window would take.
// gridRead, when given, says whether the grid was taken.
SnapshotThreadSettings windowFillSettings(SnapshotStore& store, bool* gridRead = nullptr) {
  SnapshotThreadSettings settings;
  settings.build = Build::soundKit;
  settings.makeMusic = makeSoundKitBinding;
  settings.spacing = 35;
  settings.denseSpacing = 35;
  settings.partFrames = windowGridFrames;
  settings.endFrame = 11725;
  settings.threads = snapshotThreadCount(std::thread::hardware_concurrency());
  // Read while the first builder starts up, as the window reads it.
  const std::shared_future<SnapshotGridFile> file =
      std::async(std::launch::async, [] {
        return readSnapshotGridFile(snapshotGridPlaces(Build::soundKit, programDirectory()));
      }).share();
  settings.addGrid = [&store, gridRead, file](const GridIdentity& first) {
    const bool taken = takeSnapshotGrid(file.get(), Build::soundKit, store, first).added > 0;
    if (gridRead) *gridRead = taken;
  };
  return settings;
}

// The window's seeks soon after it opens: its builders (as many as the
// window starts on this machine) fill the show from the build's grid beside
// this program (build/release/orvane-grid.bin; without it, from the start),
// the viewer at the start; range(0) ms after they begin, the store as it
// stands is taken, and a seek to each of 200 targets spread over the show is
// made from it (the latest snapshot at or before the target unpacked and
// restored, the frames to the target computed), while the builders go on.
// Counters: ms of the worst, 90th percentile and median seek, the snapshots the store had and
// their packed MB, and at the end of the fill (range(1) = 1: waited for) the
// whole store's MB and the fill's seconds.
void BM_SeekAfterOpening(benchmark::State& state) {
  const auto delay = std::chrono::milliseconds(state.range(0));
  std::vector<double> ms;
  size_t snapshots = 0;
  double packedMB = 0;
  double fullMB = 0;
  double fillSeconds = 0;
  bool gridRead = false;
  Running& r = running();
  for (auto _ : state) {
    SnapshotStore store(70);
    const auto opened = std::chrono::steady_clock::now();
    SnapshotThreadSettings settings = windowFillSettings(store, &gridRead);
    const uint64_t endFrame = settings.endFrame;
    SnapshotThreads threads(std::move(settings), store);
    std::this_thread::sleep_until(opened + delay);
    SnapshotStore seen(70);
    for (const auto& snapshot : store.all()) seen.add(snapshot);
    snapshots = seen.count();
    packedMB = static_cast<double>(seen.packedBytes()) / 1e6;
    ms.clear();
    for (uint64_t k = 0; k < 200; ++k) {
      const uint64_t target = (k * 7919) % endFrame;
      const auto start = std::chrono::steady_clock::now();
      const std::shared_ptr<const Snapshot> from = seen.atOrBefore(target);
      if (!from) {
        ms.push_back(-1);  // a replay from the start
        continue;
      }
      r.platform.resumeAt(0.0, from->clock);
      restoreShowState(r.show, SnapshotStore::unpack(*from));
      for (uint64_t f = from->frame; f < target; ++f) r.show.showFrame();
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (state.range(1) != 0) {
      threads.wait();
      fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
      fullMB = static_cast<double>(store.packedBytes()) / 1e6;
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["grid"] = gridRead ? 1 : 0;
  state.counters["worstMs"] = ms.back();
  state.counters["medianMs"] = ms[ms.size() / 2];
  state.counters["p90Ms"] = ms[ms.size() * 9 / 10];
  state.counters["replays"] = static_cast<double>(std::count(ms.begin(), ms.end(), -1.0));
  state.counters["snapshots"] = static_cast<double>(snapshots);
  state.counters["packedMB"] = packedMB;
  state.counters["fullMB"] = fullMB;
  state.counters["fillS"] = fillSeconds;
}
BENCHMARK(BM_SeekAfterOpening)
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({3000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The player session as the window runs it, timed by hand: the builders
// start with the grid beside this program, frames are shown at the show's
// pace (70 a second) until range(0) ms, then one seek is made to one of
// eight targets spread over the show and timed from the seek's start to its
// target's frame shown (the song started again included; a seek before the
// grid is in waits for it, as the window's does). A fresh session
// and store for each target. Counters: worst, 90th percentile and median ms.
void BM_PlayerSessionSeekAfterOpening(benchmark::State& state) {
  const auto delayMs = static_cast<uint64_t>(state.range(0));
  std::vector<double> ms;
  for (auto _ : state) {
    for (uint64_t k = 0; k < 8; ++k) {
      const double target = 7.3 + 19.9 * static_cast<double>(k);
      SnapshotStore store(70);
      const auto opened = std::chrono::steady_clock::now();
      SnapshotThreadSettings settings = windowFillSettings(store);
      SnapshotThreads threads(std::move(settings), store);
      VirtualPlatform platform(70);
      const uint64_t seekRefresh = delayMs * 70 / 1000;
      platform.scriptPlayerSeek(seekRefresh, target);
      platform.scriptPlayerKey(seekRefresh + 1000, PlayerKey::pause);  // after the seek's frames
      std::chrono::steady_clock::time_point seekStart;
      bool seeking = false;
      PlayerHooks hooks;
      hooks.snapshots = &store;
      hooks.seeking = [&](uint64_t) {
        seekStart = std::chrono::steady_clock::now();
        seeking = true;
        threads.waitForGrid();  // as the window waits
      };
      hooks.framePresented = [&](const Show&) {
        if (seeking) {
          ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - seekStart)
                           .count());
          seeking = false;
        } else if (platform.refreshes() < seekRefresh) {
          std::this_thread::sleep_until(opened +
                                        std::chrono::microseconds(platform.refreshes() * 1000000 / 70));
        }
      };
      runPlayerSession(platform, platform, Build::soundKit, makeSoundKitBinding, 0.0, hooks);
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["seeks"] = static_cast<double>(ms.size());
  state.counters["worstMs"] = ms.empty() ? -1 : ms.back();
  state.counters["medianMs"] = ms.empty() ? -1 : ms[ms.size() / 2];
  state.counters["p90Ms"] = ms.empty() ? -1 : ms[ms.size() * 9 / 10];
}
BENCHMARK(BM_PlayerSessionSeekAfterOpening)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// What a snapshot holds and how it packs, over the whole show: the states at
// every second (and at every tenth second, a coarse grid) packed whole at
// libdeflate levels 1, 6, 9 and 12, their parts (the frame ring, tunnelMap,
// the depth buffer, the modules' values) at level 1, and each state XORed
// with the one a grid step before (a delta) at level 1 and 12. Counters are
// average bytes per snapshot, and ms per snapshot to pack.
size_t packedSize(libdeflate_compressor* compressor, const uint8_t* data, size_t size,
                  std::vector<uint8_t>& out) {
  out.resize(libdeflate_deflate_compress_bound(compressor, size));
  return libdeflate_deflate_compress(compressor, data, size, out.data(), out.size());
}

void BM_SnapshotPacking(benchmark::State& state) {
  const auto grid = static_cast<uint64_t>(state.range(0));
  std::vector<std::vector<uint8_t>> states;
  size_t ring = 0;
  size_t map = 0;
  size_t depth = 0;
  size_t prefix = 0;  // where the blocks start: after the clock's values and a pointer
  for (auto _ : state) {
    Started started;
    VirtualPlatform& platform = started.platform;
    Show& show = started.show;
    ring = bufferBlocks[0].size;
    map = bufferBlocks[1].size;
    depth = bufferBlocks[2].size;
    try {
      for (;;) {
        if (platform.retraces() % grid == 0) states.push_back(writeShowState(show));
        if (states.size() == 1 && prefix == 0) {
          const auto* ringBytes = reinterpret_cast<const uint8_t*>(show.ring.ringBase);
          while (std::memcmp(states[0].data() + prefix, ringBytes, ring) != 0) ++prefix;
        }
        show.showFrame();
      }
    } catch (const ProgramExit&) {
    }
  }
  std::vector<uint8_t> out;
  const auto n = static_cast<double>(states.size());
  state.counters["snapshots"] = n;
  state.counters["prefix"] = static_cast<double>(prefix);
  state.counters["stateBytes"] = static_cast<double>(states[0].size());
  state.counters["ringBytes"] = static_cast<double>(ring);
  state.counters["moduleBytes"] = static_cast<double>(states[0].size() - ring - map - depth);
  for (const int level : {1, 6, 9, 12}) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& s : states) total += packedSize(c, s.data(), s.size(), out);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["whole" + std::to_string(level)] = static_cast<double>(total) / n;
    state.counters["ms" + std::to_string(level)] = ms / n;
    libdeflate_free_compressor(c);
  }
  libdeflate_compressor* c1 = libdeflate_alloc_compressor(1);
  size_t ringPacked = 0;
  size_t mapPacked = 0;
  size_t depthPacked = 0;
  size_t restPacked = 0;
  for (const auto& s : states) {
    ringPacked += packedSize(c1, s.data() + prefix, ring, out);
    mapPacked += packedSize(c1, s.data() + prefix + ring, map, out);
    depthPacked += packedSize(c1, s.data() + prefix + ring + map, depth, out);
    std::vector<uint8_t> rest(s.begin(), s.begin() + prefix);
    rest.insert(rest.end(), s.begin() + static_cast<std::ptrdiff_t>(prefix + ring + map + depth), s.end());
    restPacked += packedSize(c1, rest.data(), rest.size(), out);
  }
  state.counters["ring1"] = static_cast<double>(ringPacked) / n;
  state.counters["map1"] = static_cast<double>(mapPacked) / n;
  state.counters["depth1"] = static_cast<double>(depthPacked) / n;
  state.counters["modules1"] = static_cast<double>(restPacked) / n;
  libdeflate_compressor* c12 = libdeflate_alloc_compressor(12);
  size_t delta1 = 0;
  size_t delta12 = 0;
  std::vector<uint8_t> delta;
  for (size_t i = 0; i < states.size(); ++i) {
    delta = states[i];
    if (i > 0) {
      for (size_t k = 0; k < delta.size(); ++k) delta[k] ^= states[i - 1][k];
    }
    delta1 += packedSize(c1, delta.data(), delta.size(), out);
    delta12 += packedSize(c12, delta.data(), delta.size(), out);
  }
  state.counters["delta1"] = static_cast<double>(delta1) / n;
  state.counters["delta12"] = static_cast<double>(delta12) / n;
  libdeflate_free_compressor(c1);
  libdeflate_free_compressor(c12);
}
BENCHMARK(BM_SnapshotPacking)->Arg(70)->Arg(700)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace orvane
