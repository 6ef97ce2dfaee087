// The copy of a frame to the screen against a plain 128,000-byte memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/buffers.h"
#include "frame/frame_ring.h"
#include "platform/virtual/virtual_platform.h"
#include "show/build.h"
#include "show/show_clock.h"

namespace {

// Times a bare memcpy of one frame and FrameRing's presentFrame on the virtual platform. Both
// count 128,000 bytes per iteration, so the ratio of their rates shows what presenting costs
// beyond the copy.
void memcpyFrame(benchmark::State& state) {
  std::vector<uint8_t> from(128000, 0x5A);
  // Both vectors are filled on construction, so their memory is already touched before timing
  // starts.
  std::vector<uint8_t> to(128000);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 128000);
}
BENCHMARK(memcpyFrame);

void presentFrame(benchmark::State& state) {
  orvane::VirtualPlatform platform;
  orvane::ShowClock clock(platform, orvane::Build::soundKit);
  orvane::Buffers buffers(platform);
  buffers.allocateBuffers();
  orvane::FrameRing ring(buffers, clock, platform);
  // Buffers, row tables and the ring reset all come before the first present and stay outside the
  // timing.
  ring.buildRowTables();
  ring.resetRing();
  for (auto _ : state) {
    ring.presentFrame();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 128000);
}
BENCHMARK(presentFrame);

}  // namespace
