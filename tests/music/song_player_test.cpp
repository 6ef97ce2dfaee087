// The player's output: each device's sample width, any buffer size.
#include "music/song_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "music/uslm_song.h"
#include "tests/music/song_files.h"

namespace orvane {
namespace {

struct Profile {
  const char* label;
  OutputProfile output;
  // This is 65536 divided by the device's number of levels: 256 levels give 256, and the speaker's
  // 64 give 1024.
  int step;  // every output sample is a multiple of this
};

class PlayerOutput : public testing::TestWithParam<Profile> {};

TEST_P(PlayerOutput, QuantisedToTheDeviceAndIndependentOfBufferSize) {
  const OutputProfile& out = GetParam().output;
  const auto xm = test::bytesOf(embedded::song_xm());
  // The two players get different scratch sizes as well as different request sizes, and neither
  // may affect the samples.
  std::vector<float> scratchA(1000), scratchB(4096);
  SongPlayer a(out, scratchA), b(out, scratchB);
  ASSERT_TRUE(a.load(xm));
  ASSERT_TRUE(b.load(xm));
  a.seekSeconds(60.0);
  b.seekSeconds(60.0);
  const size_t frames = static_cast<size_t>(out.sampleRate);  // one second
  const size_t ch = static_cast<size_t>(out.channels);
  std::vector<int16_t> whole(frames * ch), pieces(frames * ch);
  a.renderAudio(whole.data(), frames);
  // Odd sizes, one of them larger than the scratch buffer.
  for (size_t done = 0, k = 0; done < frames; ++k) {
    // The sizes run 1, 978, 455, 1432 and so on. Adding 1 keeps a piece from being empty, which
    // would stall the loop, and the minimum makes the last piece end exactly at the full second.
    const size_t n = std::min(frames - done, size_t{1} + (k * 977) % 1500);
    b.renderAudio(pieces.data() + done * ch, n);
    done += n;
  }
  EXPECT_EQ(whole, pieces);
  int peak = 0;
  bool quantised = true;
  for (int16_t s : whole) {
    // Negation happens in int, so -32768 becomes 32768 without overflow and fails the clipping
    // check below.
    peak = std::max(peak, s < 0 ? -s : static_cast<int>(s));
    // The remainder of a negative multiple is also 0, so one test serves both signs.
    quantised &= s % GetParam().step == 0;
  }
  EXPECT_TRUE(quantised);
  EXPECT_GT(peak, 2000) << "a second in the middle of the song is not silent";
  EXPECT_LT(peak, 32767) << "and does not clip";
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PlayerOutput,
    testing::Values(Profile{"gus", {44100, 2, 65536, 2}, 1}, Profile{"sb16", {44100, 2, 65536, 1}, 1},
                    Profile{"sbPro", {22050, 2, 256, 1}, 256}, Profile{"sb20", {44100, 1, 256, 1}, 256},
                    Profile{"sb10", {22050, 1, 256, 1}, 256}, Profile{"speaker", {18939, 1, 64, 1}, 1024}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SongPlayer, SilenceAfterTheEnd) {
  std::vector<float> scratch(4096);
  SongPlayer p({22050, 1, 65536, 1}, scratch);
  ASSERT_TRUE(p.load(test::bytesOf(embedded::song_xm())));
  p.seekSeconds(400.0);  // past the end
  p.seekSeconds(168.2);
  // The buffer starts at 123, so a final 0 must have been written by the player. Only the last
  // sample, about 169.2 s into the song, has to be silent.
  std::vector<int16_t> out(22050, 123);
  p.renderAudio(out.data(), out.size());
  EXPECT_EQ(0, out.back());
}

TEST(SongPlayer, RejectsWhatIsNotAModule) {
  std::vector<float> scratch(64);
  SongPlayer p({22050, 1, 65536, 1}, scratch);
  const std::vector<uint8_t> junk(100, 0x55);
  EXPECT_FALSE(p.load(junk));
  // After a failed load the player must still fill the buffer, replacing the 7s with silence.
  std::vector<int16_t> out(10, 7);
  p.renderAudio(out.data(), out.size());
  EXPECT_EQ(std::vector<int16_t>(10, 0), out);
}

}  // namespace
}  // namespace orvane
