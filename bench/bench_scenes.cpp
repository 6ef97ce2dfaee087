// One whole frame of each scene at a typical show time (background, object,
// text, ghost trail; no presentation), and the average frame of the whole
// show on the virtual clock including presentation. Compare with the
// 128,000-byte memcpy case of the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/silent_music.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "show/timeline.h"

namespace orvane {
namespace {

struct PreparedShow {
  PreparedShow() {
    show.prepare();
    show.ring.resetRing();
  }
  VirtualPlatform platform;
  SilentMusic music;
  Show show{platform, music, Build::soundKit};
};

PreparedShow& preparedShow() {
  static PreparedShow rig;
  return rig;
}

// Middle of the scene's range; scenes 6 and 7 also get an entry clock that
// counts from their own start.
void BM_Scene(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const SceneRow& row = sceneTable[index - 1];
  Show& show = preparedShow().show;
  const uint32_t t = (row.low + row.high) / 2;
  show.clock.showTime = t;
  show.clock.entryClockA = t - row.low;
  show.clock.entryClockB = t - row.low;
  for (auto _ : state) {
    (show.scenes.*(row.scene))();
    benchmark::DoNotOptimize(show.buffers.backBuffer[0]);
    benchmark::ClobberMemory();
  }
  state.SetLabel("scene " + std::to_string(index) + " at t=" + std::to_string(t));
}
BENCHMARK(BM_Scene)->DenseRange(1, 12)->Unit(benchmark::kMicrosecond);

// The whole show, and each scene's frames as the show reaches them (with the
// state earlier frames left, the ghost trail, the flashes and the copy to the
// screen): the time from one presented frame to the next, counted for the
// scene of the frame just presented.
void BM_WholeShowAverageFrame(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  uint64_t frames = 0;
  std::array<double, sceneTable.size()> sceneSeconds{};
  std::array<uint64_t, sceneTable.size()> sceneFrames{};
  for (auto _ : state) {
    VirtualPlatform platform(70);
    // ORVANE_LOOPS=plain|sse2 measures the other forms beside the best one.
    if (const char* loops = std::getenv("ORVANE_LOOPS")) platform.setEnvironment("ORVANE_LOOPS", loops);
    SilentMusic music;
    auto show = std::make_unique<Show>(platform, music, Build::soundKit);
    Clock::time_point last;
    show->onFramePresented = [&] {
      ++frames;
      const Clock::time_point now = Clock::now();
      if (const SceneRow* row = findSceneRow(show->clock.showTime)) {
        const auto k = static_cast<size_t>(row - sceneTable.data());
        sceneSeconds[k] += std::chrono::duration<double>(now - last).count();
        ++sceneFrames[k];
      }
      last = Clock::now();
    };
    // Start-up tables are not part of a frame.
    state.PauseTiming();
    show->prepare();
    state.ResumeTiming();
    last = Clock::now();
    try {
      show->enterShow();
    } catch (const ProgramExit&) {
    }
  }
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (size_t k = 0; k < sceneTable.size(); ++k) {
    if (sceneFrames[k] == 0) continue;
    state.counters["scene" + std::to_string(k + 1) + "_us"] =
        1e6 * sceneSeconds[k] / static_cast<double>(sceneFrames[k]);
  }
}
BENCHMARK(BM_WholeShowAverageFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orvane
