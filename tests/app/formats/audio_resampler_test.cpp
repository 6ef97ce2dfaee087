#include "app/formats/audio_resampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

// Input frame j holds j on the left and -j on the right (the left alone in mono).
std::vector<int16_t> ramp(size_t frames, int channels) {
  std::vector<int16_t> v;
  for (size_t j = 0; j < frames; ++j) {
    v.push_back(static_cast<int16_t>(j));
    if (channels == 2) v.push_back(static_cast<int16_t>(-static_cast<int>(j)));
  }
  return v;
}

TEST(AudioResampler, InterpolatesTheDeviceRateTo44100Stereo) {
  struct Case {
    int rate;
    int channels;
    double from;
    size_t outFrame;
    int16_t left;
    int16_t right;
  };
  const Case cases[] = {
      {44100, 2, 0.0, 0, 0, 0},
      {44100, 2, 0.0, 1234, 1234, -1234},
      {44100, 1, 0.0, 77, 77, 77},                // mono is duplicated
      {22050, 1, 0.0, 3, 2, 2},                   // position 1.5 -> 1.5 rounds to even 2
      {22050, 1, 0.0, 5, 2, 2},                   // position 2.5 -> 2.5 rounds to even 2
      {22050, 2, 0.0, 8, 4, -4},                  // position 4 exactly
      {48000, 2, 0.0, 441, 480, -480},            // 10 ms in: exactly frame 480
      {48000, 2, 0.0, 1, 1, -1},                  // position 1.088
      {44100, 2, 0.5, 0, 22050 % 32768, -22050},  // sample 0 is second --from
      {22050, 1, 0.5, 2, 11026, 11026},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.rate << " Hz, " << c.channels << " ch, from " << c.from << ", n " << c.outFrame);
    AudioResampler resampler(c.rate, c.channels, c.from);
    const auto input = ramp(30000, c.channels);
    std::vector<int16_t> out;
    resampler.push(input.data(), 30000, out);
    ASSERT_GT(out.size(), c.outFrame * 2 + 1);
    EXPECT_EQ(out[c.outFrame * 2], c.left);
    EXPECT_EQ(out[c.outFrame * 2 + 1], c.right);
  }
}

// Pulls of arbitrary sizes (one per retrace) must give the same samples as one big pull.
TEST(AudioResampler, ChunkingDoesNotChangeTheOutput) {
  for (const int rate : {22050, 44100, 48000}) {
    SCOPED_TRACE(rate);
    const auto input = ramp(20000, 2);
    std::vector<int16_t> whole;
    AudioResampler one(rate, 2, 0.25);
    one.push(input.data(), 20000, whole);

    std::vector<int16_t> pieces;
    AudioResampler many(rate, 2, 0.25);
    size_t at = 0;
    for (size_t n = 1; at < 20000; n = n * 7 % 1000 + 1) {
      const size_t take = std::min(n, 20000 - at);
      many.push(input.data() + at * 2, take, pieces);
      at += take;
    }
    EXPECT_EQ(pieces, whole);
  }
}

TEST(AudioResampler, StopsBeforeTo) {
  AudioResampler resampler(44100, 2, 1.0, 1.5);
  const auto input = ramp(30000, 2);
  std::vector<int16_t> out;
  for (int i = 0; i < 5; ++i) resampler.push(input.data(), 30000, out);
  EXPECT_EQ(resampler.outputFrames(), 22050u);
  EXPECT_EQ(out.size(), 44100u);
}

}  // namespace
}  // namespace orvane
