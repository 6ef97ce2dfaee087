// The video export's picture path for one frame at 1080 lines, as each of
// its workers runs it: the 320x200 frame into the encoder's YUV 4:2:0,
// sharp and through the crt look (flat and curved).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "app/formats/sharp_scale.h"
#include "base/frame_size.h"

namespace {

void videoScale(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const std::optional<float> curvature =
      state.range(1) < 0 ? std::nullopt : std::optional<float>(static_cast<float>(state.range(1)) / 10.0f);
  std::vector<uint8_t> frame(orvane::frameBytes);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  const orvane::VideoGeometry geometry = orvane::geometryForHeight(height);
  orvane::SharpScaler scaler(geometry, AV_PIX_FMT_YUV420P, curvature);
  AVFrame* out = av_frame_alloc();
  out->format = AV_PIX_FMT_YUV420P;
  out->width = geometry.width;
  out->height = geometry.height;
  if (av_frame_get_buffer(out, 0) < 0) {
    state.SkipWithError("no frame buffer");
    av_frame_free(&out);
    return;
  }
  for (auto _ : state) {
    scaler.scale(frame.data(), out);
    benchmark::ClobberMemory();
  }
  av_frame_free(&out);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * geometry.width * geometry.height);
}
// curvature10 -1: sharp.
BENCHMARK(videoScale)
    ->ArgNames({"height", "curvature10"})
    ->Args({1080, -1})
    ->Args({1080, 0})
    ->Args({1080, 5})
    ->Unit(benchmark::kMillisecond);

}  // namespace
