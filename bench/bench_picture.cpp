// The crt look on one frame at the export's and the window's sizes: flat and
// curved, on one thread (as each export worker runs it), on four (as the
// window may) and on every core; in the loop form ORVANE_LOOPS names (sse2 or
// avx2), the best one when it is unset.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "base/frame_size.h"
#include "base/picture/crt_filter.h"

namespace {

void crtFilter(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int width = height * 4 / 3;
  const float curvature = static_cast<float>(state.range(1)) / 10.0f;
  const int threads = state.range(2) > 0
                          ? static_cast<int>(state.range(2))
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<uint8_t> frame(orvane::frameBytes);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  orvane::CrtFilter crt(width, height, curvature, orvane::loopFormFromSetting(std::getenv("ORVANE_LOOPS")));
  for (auto _ : state) {
    crt.render(frame.data(), out.data(), static_cast<size_t>(width), threads);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}
// threads 0: every core.
BENCHMARK(crtFilter)
    ->ArgNames({"height", "curvature10", "threads"})
    ->ArgsProduct({{1080}, {0, 5}, {1}})
    ->ArgsProduct({{1080}, {5}, {4, 0}})
    ->ArgsProduct({{2160}, {5}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
