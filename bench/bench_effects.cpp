// Per-frame cost of the tunnel renderers and the whole-frame effects, and the
// one-off cost of the start-up tables, on a prepared Show.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/silent_music.h"
#include "effects/vertex_sprites_loops.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"

namespace orvane {
namespace {

struct Prepared {
  VirtualPlatform platform;
  SilentMusic music;
  Show show{platform, music, Build::soundKit};
  Prepared() {
    show.prepare();
    show.ring.resetRing();
    show.clock.showTime = 1234;
    show.tunnel.tunnelShadeLimit = 70;
    show.tunnel.windowCentreX = 480;
    show.tunnel.windowCentreY = 200;
    show.tunnel.tunnelPage = 2;
    show.effects.ghostDelay = 10;
    show.effects.flashLevel = 16;
  }
};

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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frameBytes);
}

void BM_DrawCentredTunnel(benchmark::State& s) {
  runFrames(s, [](Show& show) { show.tunnel.drawCentredTunnel(); });
}
void BM_DrawMergedTunnelTwoCentres(benchmark::State& s) {
  runFrames(s, [](Show& show) {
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

namespace orvane {
namespace {

// One sprite's loop alone, each form the build has, on a 116x116 square (the
// half size 58 of a vertex at the origin) in front of a cleared depth buffer.
template <void (*rows)(const SpriteRows&)>
void BM_SpriteRows(benchmark::State& state) {
  Show& show = prepared().show;
  show.effects.clearDepth();
  const int32_t x0 = 102, y0 = 42, x1 = 218, y1 = 158;
  const uint32_t du = 65536 / (x1 - x0), dv = 65536 / (y1 - y0);
  const SpriteRows sprite{show.buffers.backBuffer,
                          show.buffers.depthBuffer,
                          show.buffers.pageB(2),
                          show.ring.frameRowOffsets.data(),
                          show.ring.textureRowOffsets.data(),
                          y0,
                          y1,
                          x0,
                          x1 - x0,
                          0,
                          du,
                          0,
                          static_cast<uint16_t>(dv),
                          100};
  for (auto _ : state) {
    rows(sprite);
    benchmark::ClobberMemory();
  }
}
BENCHMARK_TEMPLATE(BM_SpriteRows, addSpriteRows);
#if defined(__SSE2__)
BENCHMARK_TEMPLATE(BM_SpriteRows, addSpriteRowsSse2);
#endif
#if defined(ORVANE_HAS_AVX2_LOOPS)
void BM_SpriteRowsAvx2(benchmark::State& state) {
  if (!cpuHasAvx2()) return state.SkipWithError("no AVX2 on this processor");
  BM_SpriteRows<addSpriteRowsAvx2>(state);
}
BENCHMARK(BM_SpriteRowsAvx2);
#endif

}  // namespace
}  // namespace orvane
