/*
 * Checks that a 320x200 frame of two-byte pixels is enlarged to 1600x1200 exactly, and that saving
 * one picks a free file name, writes the right size and reports failures. The tests share one
 * synthetic frame, and saved files are judged by their name and header size, not by their pixels.
 * Each saving test works in its own temporary folder.
 */
#include "app/player/screenshot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using testing_support::TempDir;

// Every pixel differs from its neighbours, so a block off by one row or column shows.
std::vector<uint8_t> numberedFrame() {
  std::vector<uint8_t> frame(2 * 320 * 200);
  for (size_t i = 0; i < frame.size() / 2; ++i) {
    // 40503 is odd, so its multiples modulo 65536 repeat only after 65536 steps: the 64000 pixels
    // all get different values.
    const auto pixel = static_cast<uint16_t>(i * 40503u);
    frame[2 * i] = static_cast<uint8_t>(pixel);
    frame[2 * i + 1] = static_cast<uint8_t>(pixel >> 8);
  }
  return frame;
}

// Width and height from the PNG's IHDR chunk.
std::pair<uint32_t, uint32_t> pngSize(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  // The size fields end at byte 24; a missing or shorter file gives 0 by 0, which fails the
  // comparison instead of reading past the end.
  if (bytes.size() < 24) return {0, 0};
  const auto be = [&](size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
  };
  return {be(16), be(20)};
}

TEST(Screenshot, AspectCorrectPictureIsEachPixelAsAFiveBySixBlock) {
  const std::vector<uint8_t> frame = numberedFrame();
  const std::vector<uint8_t> picture = aspectCorrectPicture(frame.data());
  // Fatal on a mismatch, since the loops below index the picture by this size.
  ASSERT_EQ(picture.size(), 2u * 1600 * 1200);
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) {
      const size_t out = 2 * (static_cast<size_t>(y) * 1600 + x);
      // Picture pixel (7, 13) comes from column 1, row 2, so from byte 2 * (2 * 320 + 1) = 1282.
      const size_t in = 2 * (static_cast<size_t>(y / 6) * 320 + x / 5);
      ASSERT_EQ(picture[out], frame[in]) << x << "," << y;
      ASSERT_EQ(picture[out + 1], frame[in + 1]) << x << "," << y;
    }
  }
}

TEST(Screenshot, SavesTheNextFreeNumberAtTheChosenSize) {
  TempDir dir;
  const std::vector<uint8_t> frame = numberedFrame();
  // The temporary stream closes at the end of the statement, so the file exists before the first
  // save.
  std::ofstream(dir.path() / "orvane-0001.png") << "taken";

  const ScreenshotResult picture = saveScreenshot(dir.path(), frame.data(), false);
  EXPECT_EQ(picture.error, "");
  EXPECT_EQ(picture.path.filename(), "orvane-0002.png");
  EXPECT_EQ(pngSize(picture.path), std::make_pair(1600u, 1200u));

  // Relies on the save above having taken number 2.
  const ScreenshotResult raw = saveScreenshot(dir.path(), frame.data(), true);
  EXPECT_EQ(raw.error, "");
  EXPECT_EQ(raw.path.filename(), "orvane-0003.png");
  EXPECT_EQ(pngSize(raw.path), std::make_pair(320u, 200u));
}

TEST(Screenshot, AFailureNamesTheFileAndTheReason) {
  TempDir dir;
  const std::filesystem::path notADir = dir.path() / "file";
  std::ofstream(notADir) << "x";
  const std::vector<uint8_t> frame = numberedFrame();
  const ScreenshotResult result = saveScreenshot(notADir, frame.data(), false);
  // The path is filled in even though nothing could be written there.
  EXPECT_EQ(result.path.filename(), "orvane-0001.png");
  EXPECT_EQ(result.error, "Not a directory");
}

}  // namespace
}  // namespace orvane
