// The whole show's sound as each device plays it: it never clips, never falls
// silent while the show runs, and has died away when the show ends; and each
// flash's white peak is heard as a hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "frame/frame_effects.h"
#include "music/song_player.h"
#include "show/timeline.h"
#include "tests/music/song_files.h"

namespace orvane {
namespace {

constexpr double showUnitsPerSecond = 2.0 * 1193182.0 / 65536.0;

struct Device {
  const char* label;
  OutputProfile profile;
};

void PrintTo(const Device& d, std::ostream* os) { *os << d.label; }

class WholeSongAudio : public testing::TestWithParam<Device> {};

TEST_P(WholeSongAudio, NeverClipsNeverFallsSilentAndEndsFaded) {
  const OutputProfile& profile = GetParam().profile;
  std::vector<float> scratch(4096);
  SongPlayer player(profile, scratch);
  ASSERT_TRUE(player.load(test::bytesOf(embedded::song_xm())));
  const double showEnd = sceneTable.back().high / showUnitsPerSecond;
  const size_t frames = static_cast<size_t>(showEnd * profile.sampleRate);
  std::vector<int16_t> out(frames * static_cast<size_t>(profile.channels));
  player.renderAudio(out.data(), frames);

  size_t clipped = 0;
  for (int16_t s : out) clipped += s == 32767 || s == -32768;
  EXPECT_EQ(0u, clipped) << "samples at full scale";

  // Every half second until the last chord fades is heard: its peak is
  // above -40 dBFS.
  const size_t window = static_cast<size_t>(profile.sampleRate / 2) * static_cast<size_t>(profile.channels);
  const size_t heardUntil = static_cast<size_t>((showEnd - 5.0) * profile.sampleRate) * profile.channels;
  for (size_t at = 0; at + window <= heardUntil; at += window) {
    int peak = 0;
    for (size_t i = at; i < at + window; ++i) peak = std::max(peak, std::abs(static_cast<int>(out[i])));
    EXPECT_GT(peak, 328) << "silent from " << static_cast<double>(at) / profile.channels / profile.sampleRate
                         << " s";
  }
  // The last tenth of a second before the show ends: nothing but the
  // device's smallest step.
  const size_t tail = static_cast<size_t>(profile.sampleRate / 10) * static_cast<size_t>(profile.channels);
  int peak = 0;
  for (size_t i = out.size() - tail; i < out.size(); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(out[i])));
  EXPECT_LE(peak, std::max(65536 / profile.levels, 33)) << "the song still sounds when the show ends";
}

INSTANTIATE_TEST_SUITE_P(
    Devices, WholeSongAudio,
    testing::Values(Device{"gus", {44100, 2, 65536, 2}}, Device{"sb16", {44100, 2, 65536, 1}},
                    Device{"sbPro", {22050, 2, 256, 1}}, Device{"sb20", {44100, 1, 256, 1}},
                    Device{"sb10", {22050, 1, 256, 1}}, Device{"speaker", {18939, 1, 64, 1}}),
    [](const auto& info) { return std::string(info.param.label); });

// The band hits on each flash's white peak, the music having held back
// before the flash began to rise: the 150 ms after the peak stand at least
// 6 dB over the 2 s before the rise, as the Sound Blaster 16 plays it.
TEST(SongAudio, EachFlashPeakIsAHit) {
  const OutputProfile profile{44100, 2, 65536, 1};
  std::vector<float> scratch(4096);
  SongPlayer player(profile, scratch);
  ASSERT_TRUE(player.load(test::bytesOf(embedded::song_xm())));
  const size_t frames = static_cast<size_t>(sceneTable.back().high / showUnitsPerSecond * profile.sampleRate);
  std::vector<int16_t> out(frames * 2);
  player.renderAudio(out.data(), frames);
  const auto power = [&](double from, double to) {
    const size_t a = static_cast<size_t>(from * profile.sampleRate) * 2,
                 b = static_cast<size_t>(to * profile.sampleRate) * 2;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += static_cast<double>(out[i]) * out[i];
    return sum / static_cast<double>(b - a);
  };
  for (const uint32_t cue : FrameEffects::flashCueTimes) {
    const double rise = cue / showUnitsPerSecond,
                 peak = (cue + FrameEffects::flashCueLength / 2) / showUnitsPerSecond;
    const double jump = 10 * std::log10(power(peak, peak + 0.15) / power(rise - 2.0, rise));
    EXPECT_GE(jump, 6.0) << "the flash cued at " << cue << " stands " << jump
                         << " dB over the bars before it";
  }
}

}  // namespace
}  // namespace orvane
