// The file formats the host writes: WAV header, PNG pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <vector>

#include "app/formats/png_image.h"
#include "app/formats/wav_file.h"
#include "base/little_endian.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

TEST(WavFile, HeaderDescribes44100HzStereo16Bit) {
  const auto h = wavHeader(4000);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  // The RIFF size counts everything after its own 8 bytes of tag and size: the other 36 bytes of
  // the 44-byte header plus 4000 of data.
  EXPECT_EQ(readLe32(&h[4]), 4036u);
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(readLe32(&h[16]), 16u);
  EXPECT_EQ(readLe16(&h[20]), 1);  // PCM
  EXPECT_EQ(readLe16(&h[22]), 2);
  EXPECT_EQ(readLe32(&h[24]), 44100u);
  // Bytes per second: 44100 frames of 4 bytes, each frame being 2 channels of 2 bytes.
  EXPECT_EQ(readLe32(&h[28]), 176400u);
  EXPECT_EQ(readLe16(&h[32]), 4);
  EXPECT_EQ(readLe16(&h[34]), 16);
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  EXPECT_EQ(readLe32(&h[40]), 4000u);
}

TEST(WavFile, FinishWritesTheSizesOfWhatWasAppended) {
  testing_support::TempDir dir;
  const std::string path = dir.str() + "/a.wav";
  {
    WavFile wav;
    ASSERT_TRUE(wav.open(path));
    // Six samples make three stereo frames. append() counts frames, so the 3 passed below stands
    // for 12 bytes of data.
    const int16_t frames[] = {1, -1, 0x1234, -32768, 32767, 7};
    ASSERT_TRUE(wav.append(frames, 3));
    ASSERT_TRUE(wav.finish());
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The buffer is larger than the 56 bytes expected, so surplus bytes in the file would show in
  // the size after the resize.
  std::vector<uint8_t> bytes(100);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(readLe32(&bytes[4]), 36u + 12u);
  EXPECT_EQ(readLe32(&bytes[40]), 12u);
  EXPECT_EQ(static_cast<int16_t>(readLe16(&bytes[44 + 2])), -1);
  EXPECT_EQ(readLe16(&bytes[44 + 4]), 0x1234);
  EXPECT_EQ(static_cast<int16_t>(readLe16(&bytes[44 + 6])), -32768);
}

TEST(PngImage, ChannelsWidenByBitReplication) {
  struct Case {
    uint16_t pixel;
    std::array<uint8_t, 3> rgb;
  };
  // Five bits widen as v << 3 | v >> 2, six as v << 2 | v >> 4: 16 gives 128 + 4 = 132, and 32
  // gives 128 + 2 = 130.
  const Case cases[] = {
      {0x0000, {0, 0, 0}},   {0xFFFF, {255, 255, 255}}, {0xF800, {255, 0, 0}}, {0x07E0, {0, 255, 0}},
      {0x001F, {0, 0, 255}}, {0x8410, {132, 130, 132}},  // r 16, g 32, b 16: the top bits repeat below
      {0x0821, {8, 4, 8}},                               // the lowest step of each channel
  };
  for (const auto& c : cases) EXPECT_EQ(widenPixel565(c.pixel), c.rgb) << std::hex << c.pixel;
}

// Reads back a written frame: size, colour type and a pixel on each side of
// the 64 KB bank split in row 102.
TEST(PngImage, WritesA320x200RgbFrame) {
  std::vector<uint8_t> frame(128000, 0);
  const auto put = [&](int x, int y, uint16_t p) {
    frame[640 * y + 2 * x] = static_cast<uint8_t>(p);
    frame[640 * y + 2 * x + 1] = static_cast<uint8_t>(p >> 8);
  };
  // Row 102 starts at byte 102 * 640 = 65280, so x 127 takes bytes 65534 and 65535, and x 128
  // starts at 65536, the first byte of the next bank.
  put(127, 102, 0xF800);
  put(128, 102, 0x001F);
  put(319, 199, 0x07E0);
  testing_support::TempDir dir;
  const std::string path = dir.str() + "/f.png";
  ASSERT_TRUE(writePng565(path, frame.data(), 320, 200, 640));

  // libpng wants the struct zeroed and its version set before the read begins.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  // The format must be chosen before PNG_IMAGE_SIZE, which works out the buffer from it: 320 * 200
  // * 3 bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  const auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 320 + x) * 3;
    return std::array<uint8_t, 3>{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  EXPECT_EQ(at(127, 102), (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(at(128, 102), (std::array<uint8_t, 3>{0, 0, 255}));
  EXPECT_EQ(at(319, 199), (std::array<uint8_t, 3>{0, 255, 0}));
  EXPECT_EQ(at(0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
}

// The error line names the file and the system's reason (F12 in an
// unwritable folder prints it).
TEST(PngImage, UnwritablePathFailsWithTheReason) {
  // The page holds a full 256 rows of 512 bytes, so the path alone can make the write fail.
  std::vector<uint8_t> page(131072, 0);
  std::string error;
  EXPECT_FALSE(writePng565("/proc/orvane-no/page.png", page.data(), 256, 256, 512, &error));
  EXPECT_EQ(error, "cannot write /proc/orvane-no/page.png: No such file or directory");
}

}  // namespace
}  // namespace orvane
