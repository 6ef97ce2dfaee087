// Per-frame cost of the tunnel renderers and the whole-frame effects, and the
// one-off cost of the start-up tables, on a prepared Show.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/silent_music.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"

namespace orvane {
namespace {

// Times the tunnel renderers, the whole-frame effects and the table builders on one Show that is
// prepared at first use and kept for the whole run. Frame cases go through runFrames, which also
// reports a byte rate; builder cases go through runStartUp, which reports time alone. Since the
// Show is shared, what one case leaves in it, such as tunnelMergeMode, is still there for the
// next.
struct Prepared {
  VirtualPlatform platform;
  SilentMusic music;
  // Must stay below platform and music: members are built in declaration order, and this
  // initialiser passes both.
  Show show{platform, music, Build::soundKit};
  Prepared() {
    show.prepare();
    show.ring.resetRing();
    // About 33.9 s into the show (1234 / 36.41). It is set once by hand, so the iterations of a
    // case all draw the same moment.
    show.clock.showTime = 1234;
    show.tunnel.tunnelShadeLimit = 70;
    show.tunnel.windowCentreX = 480;
    show.tunnel.windowCentreY = 200;
    show.tunnel.tunnelPage = 2;
    show.effects.ghostDelay = 10;
    show.effects.flashLevel = 16;
  }
};

// The static is built on the first call. Callers take the Show before their timing loop, so the
// preparation is not counted.
Prepared& prepared() {
  static const std::unique_ptr<Prepared> p = std::make_unique<Prepared>();
  return *p;
}

template <typename Op>
void runFrames(benchmark::State& state, Op op) {
  Show& show = prepared().show;
  for (auto _ : state) {
    op(show);
    benchmark::DoNotOptimize(show.buffers.backBuffer[12345]);
    benchmark::ClobberMemory();
  }
  // Credits one frame of bytes per iteration, however much the op touches, so that the rates
  // compare with a plain frame copy.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frameBytes);
}

void BM_DrawCentredTunnel(benchmark::State& s) {
  runFrames(s, [](Show& show) { show.tunnel.drawCentredTunnel(); });
}
void BM_DrawMergedTunnelTwoCentres(benchmark::State& s) {
  runFrames(s, [](Show& show) {
    // Set on each pass because the three merge cases share one Show and each needs its own mode.
    show.tunnel.tunnelMergeMode = 0;
    show.tunnel.drawMergedTunnel();
  });
}
void BM_DrawMergedTunnelThreeCentres(benchmark::State& s) {
  runFrames(s, [](Show& show) {
    show.tunnel.tunnelMergeMode = 1;
    show.tunnel.drawMergedTunnel();
  });
}
void BM_DrawMergedTunnelRedraw(benchmark::State& s) {
  runFrames(s, [](Show& show) {
    show.tunnel.tunnelMergeMode = 2;
    show.tunnel.drawMergedTunnel();
  });
}
void BM_DrawTunnelWindow(benchmark::State& s) {
  runFrames(s, [](Show& show) { show.tunnel.drawTunnelWindow(); });
}
void BM_BlendTunnelWindow(benchmark::State& s) {
  runFrames(s, [](Show& show) { show.tunnel.blendTunnelWindow(); });
}
void BM_BlendGhost(benchmark::State& s) {
  runFrames(s, [](Show& show) { show.effects.blendGhost(); });
}
void BM_FlashFrame(benchmark::State& s) {
  runFrames(s, [](Show& show) { show.effects.flashFrame(); });
}
void BM_ClearDepth(benchmark::State& s) {
  runFrames(s, [](Show& show) { show.effects.clearDepth(); });
}

BENCHMARK(BM_DrawCentredTunnel);
BENCHMARK(BM_DrawMergedTunnelTwoCentres);
BENCHMARK(BM_DrawMergedTunnelThreeCentres);
BENCHMARK(BM_DrawMergedTunnelRedraw);
BENCHMARK(BM_DrawTunnelWindow);
BENCHMARK(BM_BlendTunnelWindow);
BENCHMARK(BM_BlendGhost);
BENCHMARK(BM_FlashFrame);
BENCHMARK(BM_ClearDepth);

// Start-up: each builder once, on the prepared buffers.
template <typename Op>
void runStartUp(benchmark::State& state, Op op) {
  Show& show = prepared().show;
  for (auto _ : state) {
    op(show);
    benchmark::ClobberMemory();
  }
}

void BM_BuildTunnelPlanes(benchmark::State& s) {
  runStartUp(s, [](Show& show) { show.tunnel.buildTunnelPlanes(); });
}
void BM_BuildTunnelTable(benchmark::State& s) {
  runStartUp(s, [](Show& show) { show.tunnel.buildTunnelTable(); });
}
void BM_BuildTexturePages(benchmark::State& s) {
  runStartUp(s, [](Show& show) {
    // Puts the state back to its defaults so that each pass builds from the same start, not from
    // where the last one ended.
    show.textures.splatState = {};
    show.textures.buildTexturePages();
  });
}
void BM_BuildShadingMaps(benchmark::State& s) {
  runStartUp(s, [](Show& show) {
    show.textures.buildIntensityMap();
    show.textures.buildBumpMap();
  });
}

BENCHMARK(BM_BuildTunnelPlanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTunnelTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTexturePages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildShadingMaps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane
