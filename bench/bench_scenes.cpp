// One whole frame of each scene at a typical show time (background, object,
// text, ghost trail; no presentation), and the average frame of the whole
// show on the virtual clock including presentation. Compare with the
// 128,000-byte memcpy case of the same run.
#include <benchmark/benchmark.h>

#include <memory>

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

void BM_WholeShowAverageFrame(benchmark::State& state) {
  uint64_t frames = 0;
  for (auto _ : state) {
    VirtualPlatform platform(70);
    SilentMusic music;
    auto show = std::make_unique<Show>(platform, music, Build::soundKit);
    show->onFramePresented = [&] { ++frames; };
    // Start-up tables are not part of a frame.
    state.PauseTiming();
    show->prepare();
    state.ResumeTiming();
    try {
      show->enterShow();
    } catch (const ProgramExit&) {
    }
  }
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeShowAverageFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orvane
