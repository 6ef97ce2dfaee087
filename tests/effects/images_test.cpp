/*
 * Checks the pictures built into the program, first byte for byte against the committed
 * data/images.bin and then by their contents. One test goes over every slot for usable palette
 * indices and six-bit colours; the others pick single images and look up pixels through colourAt,
 * which turns a position into red, green and blue. The tests only read the images, so they can run
 * in any order.
 */
#include "effects/images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/embedded.h"
#include "tests/support/source_dir.h"

namespace orvane {
namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program carries data/images.bin as committed (tools/ makes it; the
// generator tests check that it is fresh).
TEST(Images, TheEmbeddedFileIsTheCommittedOne) {
  const std::vector<uint8_t> committed = readFile(testing_support::sourceDir() / "data/images.bin");
  // A file that cannot be opened reads as an empty vector, so the size is asserted first and a
  // missing file stops the test here.
  ASSERT_EQ(committed.size(), imagesFileBytes);
  const auto embedded = embedded::images_bin();
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), committed.begin(), committed.end()));
}

struct Rgb {
  int r, g, b;
};
// The index picks three successive palette bytes: index 10 reads bytes 30 to 32. Neither x nor y
// is checked against the image size, so callers must stay inside it.
Rgb colourAt(const IndexedImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.palette + 3 * image.indices[y * image.size + x];
  return {p[0], p[1], p[2]};
}

TEST(Images, EveryImageUsesOnlyPaletteEntriesOfSixBitColours) {
  for (const ImageSlot& slot : imageSlots) {
    // A slot's place in the table serves as its ImageId, so the table and the ids must keep the
    // same order.
    const IndexedImage image = embeddedImage(static_cast<ImageId>(&slot - imageSlots.data()));
    ASSERT_EQ(image.size, slot.size);
    for (uint32_t i = 0; i < image.size * image.size; ++i) {
      ASSERT_NE(image.indices[i], 255) << slot.name << " pixel " << i;
      for (int c = 0; c < 3; ++c) ASSERT_LE(image.palette[3 * image.indices[i] + c], 63) << slot.name;
    }
  }
}

// The tunnels and page A4 repeat the ember image: a seam would show as a
// grid of lines. Across the wrap the colours must change no more than
// between any two neighbouring columns or rows inside the image.
TEST(Images, EmberContinuesAcrossItsEdges) {
  const IndexedImage ember = emberImage();
  auto step = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    const Rgb a = colourAt(ember, x0, y0), b = colourAt(ember, x1, y1);
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  };
  // Both sums hold 128 steps, 64 across columns and 64 across rows, so they compare directly
  // without averaging.
  int seam = 0, worstInside = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    seam += step(63, i, 0, i) + step(i, 63, i, 0);
  }
  for (uint32_t k = 0; k < 63; ++k) {
    int line = 0;
    for (uint32_t i = 0; i < 64; ++i) line += step(k, i, k + 1, i) + step(i, k, i, k + 1);
    worstInside = std::max(worstInside, line);
  }
  EXPECT_LE(seam, worstInside);
}

TEST(Images, ColourRangesMatchTheirLooks) {
  const IndexedImage flare = flareImage();
  const Rgb corner = colourAt(flare, 0, 0);
  EXPECT_EQ(corner.r + corner.g + corner.b, 0) << "sprites treat black texels as transparent";
  const Rgb centre = colourAt(flare, 32, 32);
  EXPECT_GE(std::min({centre.r, centre.g, centre.b}), 60) << "white-hot centre";
  const Rgb vertical = colourAt(flare, 31, 12);
  EXPECT_GT(vertical.b, vertical.g) << "the vertical ray is blue-violet";

  const IndexedImage glow = glowImage();
  for (uint32_t i = 0; i < 32 * 32; ++i) {
    const Rgb c = colourAt(glow, i % 32, i / 32);
    ASSERT_TRUE(c.r == c.g && c.g == c.b) << "glow pixel " << i << " is not grey";
  }
  EXPECT_EQ(colourAt(glow, 0, 31).r, 0);
  EXPECT_GT(colourAt(glow, 16, 16).r, 40);

  const IndexedImage grain = grainImage();
  const IndexedImage rock = rockImage();
  for (uint32_t i = 0; i < 32 * 32; ++i) {
    const Rgb g = colourAt(grain, i % 32, i / 32);
    // The floor of 4 in each channel means that no grain texel is black.
    ASSERT_GE(std::min({g.r, g.g, g.b}), 4);
    ASSERT_LE(std::max({g.r, g.g, g.b}), 41);
    ASSERT_LE(g.r, g.b) << "grain is grey-blue";
    const Rgb r = colourAt(rock, i % 32, i / 32);
    ASSERT_LE(std::max({r.r, r.g, r.b}), 42);
    ASSERT_TRUE(r.r >= r.g && r.g >= r.b) << "rock is brown";
  }
}

}  // namespace
}  // namespace orvane
