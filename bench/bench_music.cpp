// Cost of one second of audio for each device the sound kit can pick, next
// to the 128,000-byte frame copy every frame of the show makes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/embedded.h"
#include "music/mxm_song.h"
#include "music/song_player.h"
#include "music/uslm_song.h"

namespace {

void renderOneSecond(benchmark::State& state, orvane::OutputProfile profile) {
  std::vector<float> scratch(4096);
  orvane::SongPlayer player(profile, scratch);
  const auto song = orvane::embedded::song_xm();
  player.load({song.data(), song.size()});
  std::vector<int16_t> out(static_cast<size_t>(profile.sampleRate * profile.channels));
  double at = 30.0;
  for (auto _ : state) {
    state.PauseTiming();
    player.seekSeconds(at);
    at = at > 150.0 ? 30.0 : at + 1.0;
    state.ResumeTiming();
    player.renderAudio(out.data(), static_cast<size_t>(profile.sampleRate));
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK_CAPTURE(renderOneSecond, gus, orvane::OutputProfile{44100, 2, 65536, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOneSecond, sb16, orvane::OutputProfile{44100, 2, 65536, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOneSecond, sbPro, orvane::OutputProfile{22050, 2, 256, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOneSecond, sb20, orvane::OutputProfile{44100, 1, 256, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOneSecond, sb10, orvane::OutputProfile{22050, 1, 256, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOneSecond, speaker, orvane::OutputProfile{18939, 1, 64, 1})
    ->Unit(benchmark::kMillisecond);

namespace {

// Start-up: the sound kit's container copied, prepared and turned back into
// the XM image, then libopenmpt's load of that image; apart, to see which
// one the start-up waits for.
void BM_PrepareSongContainer(benchmark::State& state) {
  for (auto _ : state) {
    orvane::UslmSong song(orvane::embedded::song_uslm());
    song.prepareSong();
    const std::vector<uint8_t> xm = song.rebuildXm();
    benchmark::DoNotOptimize(xm.data());
  }
}
BENCHMARK(BM_PrepareSongContainer)->Unit(benchmark::kMillisecond);

void BM_LoadSongModule(benchmark::State& state) {
  std::vector<float> scratch(4096);
  const auto song = orvane::embedded::song_xm();
  for (auto _ : state) {
    orvane::SongPlayer player(orvane::OutputProfile{44100, 2, 65536, 1}, scratch);
    benchmark::DoNotOptimize(player.load({song.data(), song.size()}));
  }
}
BENCHMARK(BM_LoadSongModule)->Unit(benchmark::kMillisecond);

}  // namespace
