/*
 * Compares the texture pages and the maps derived from them with independent recalculations: a
 * two-dimensional splat count, the source images' palettes, channel shifts and neighbour sums.
 * Tests that only read share the tables from builtTables; those that write allocate Buffers of
 * their own, so the shared tables stay as they were built. The splat pages depend on order, since
 * A3 goes on from the state that A2 leaves behind. Checksums over whole pages and maps catch
 * changes that the rules would let through.
 */
#include "effects/textures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "frame/buffers.h"
#include "platform/virtual/virtual_platform.h"
#include "tests/effects/built_tables.h"

namespace orvane {
namespace {

using test_tables::BuiltTables;
using test_tables::builtTables;

// The splat counters as the page describes them in two dimensions: a splat
// running past column 255 goes on in the next row, one past row 255 at the
// top of the page.
std::vector<int> splatCounts(SplatState& s) {
  std::vector<int> counts(texturePagePixels, 0);
  for (int n = 0; n < 45000; ++n) {
    // The two words step like a Fibonacci sequence modulo 65,536; the high byte of the new sum is
    // the splat's row and that of the old a its column. The caller's state moves on, so a second
    // call continues where the first stopped.
    const int next = (s.a + s.b) & 0xFFFF;
    const int originRow = next >> 8, originColumn = s.a >> 8;
    s.b = s.a;
    s.a = static_cast<uint16_t>(next);
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 7; ++c) {
        int column = originColumn + c, row = originRow + r;
        // From row 255, column 253, the fourth column becomes 256 and wraps to column 0 of row
        // 256, which the mask below turns into row 0: the same as adding 3 to texel 65,533 modulo
        // 65,536.
        if (column > 255) column -= 256, row += 1;
        counts[(row & 255) * 256 + column] += 1;
      }
    }
  }
  return counts;
}

TEST(SplatPage, MatchesTheTwoDimensionalSplatCountsOnBothPages) {
  const BuiltTables& t = builtTables();
  SplatState model;
  // The order matters: both counts come from one model state, so page 2 must be counted before
  // page 3.
  for (const auto& [page, tint, highest] : {std::tuple{2, 1, 58}, std::tuple{3, 0, 57}}) {
    const std::vector<int> counts = splatCounts(model);
    EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), highest);
    EXPECT_EQ(*std::min_element(counts.begin(), counts.end()), 14);
    const Pixel565* texels = t.buffers.pageA(page);
    for (uint32_t i = 0; i < texturePagePixels; ++i) {
      const int c = counts[i];
      const Pixel565 expected = tint == 1 ? makePixel565(0, c >> 1, c >> 1) : makePixel565(c >> 2, c >> 1, 0);
      ASSERT_EQ(texels[i], expected) << "page A" << page << " texel " << i;
    }
  }
  // Equal end states show that the built pages left the sequence where the model did, after two
  // runs of 45,000 steps.
  EXPECT_EQ(t.textures.splatState.a, model.a);
  EXPECT_EQ(t.textures.splatState.b, model.b);
}

TEST(SplatPage, CountsStayBetween14And58SoNoTexelIsBlack) {
  const BuiltTables& t = builtTables();
  // Blue ramp: green = blue = count >> 1; olive: red = count >> 2, green = count >> 1.
  auto greens = [&](int page) {
    std::vector<int> g;
    for (uint32_t i = 0; i < texturePagePixels; ++i) g.push_back(greenOf(t.buffers.pageA(page)[i]));
    return std::pair{*std::min_element(g.begin(), g.end()), *std::max_element(g.begin(), g.end())};
  };
  EXPECT_EQ(greens(2), std::pair(7, 29));  // counts 14..58
  EXPECT_EQ(greens(3), std::pair(7, 28));  // counts 14..57
}

TEST(SplatPage, SecondPageContinuesTheFirstPagesSequence) {
  // Made from the initial state, A3 would repeat A2's pattern in olive.
  const BuiltTables& t = builtTables();
  VirtualPlatform platform;
  Buffers buffers(platform);
  buffers.allocateBuffers();
  Textures fresh(buffers);
  std::memset(buffers.pageA(3), 0, texturePagePixels * sizeof(Pixel565));
  fresh.splatPage(buffers.pageA(3), 0);
  EXPECT_NE(std::memcmp(buffers.pageA(3), t.buffers.pageA(3), texturePagePixels * sizeof(Pixel565)), 0);
}

// The block is the side of the square that one image pixel covers: 4 for a 64-pixel image and 8
// for a 32-pixel one, both filling 256 texels.
struct Magnified {
  const char* page;
  bool inA;
  int index;
  IndexedImage (*image)();
  int block;  // 0: tiled 4 x 4
};

TEST(TexturePages, ImagePagesShowTheirImages) {
  const BuiltTables& t = builtTables();
  const Magnified pages[] = {{"A0", true, 0, emberImage, 4},  {"A1", true, 1, rockImage, 8},
                             {"A4", true, 4, emberImage, 0},  {"A5", true, 5, grainImage, 8},
                             {"B0", false, 0, flareImage, 4}, {"B6", false, 6, glowImage, 8}};
  for (const Magnified& m : pages) {
    const IndexedImage image = m.image();
    const Pixel565* page = m.inA ? t.buffers.pageA(m.index) : t.buffers.pageB(m.index);
    for (uint32_t v = 0; v < 256; ++v) {
      for (uint32_t u = 0; u < 256; ++u) {
        const uint32_t x = m.block ? u / m.block : u % 64, y = m.block ? v / m.block : v % 64;
        const uint8_t* rgb = image.palette + 3 * image.indices[y * image.size + x];
        // Red and blue have five bits and give up their lowest palette bit; green has six and is
        // taken whole.
        ASSERT_EQ(page[v * 256 + u], makePixel565(rgb[0] >> 1, rgb[1], rgb[2] >> 1))
            << m.page << " u " << u << " v " << v;
      }
    }
  }
}

TEST(TexturePages, ChannelReductionsShiftTheRightChannels) {
  const BuiltTables& t = builtTables();
  struct Reduction {
    int target, source, red, green, blue;
  };
  // A red shift of 5 always gives 0, as 31 >> 5 is 0; that is what empties B7 of red below.
  const Reduction reductions[] = {{1, 0, 0, 0, 1}, {2, 0, 1, 0, 0}, {3, 0, 0, 1, 1},
                                  {4, 0, 1, 1, 0}, {5, 0, 1, 0, 3}, {7, 6, 5, 1, 0}};
  for (const Reduction& r : reductions) {
    const Pixel565* source = t.buffers.pageB(r.source);
    const Pixel565* target = t.buffers.pageB(r.target);
    for (uint32_t i = 0; i < texturePagePixels; ++i) {
      const Pixel565 p = source[i];
      ASSERT_EQ(target[i], makePixel565(redOf(p) >> r.red, greenOf(p) >> r.green, blueOf(p) >> r.blue))
          << "B" << r.target << " texel " << i;
    }
  }
  const Pixel565* b7 = t.buffers.pageB(7);
  EXPECT_TRUE(std::none_of(b7, b7 + texturePagePixels, [](Pixel565 p) { return redOf(p) != 0; }));
  EXPECT_TRUE(std::any_of(b7, b7 + texturePagePixels, [](Pixel565 p) { return blueOf(p) > 20; }));
}

TEST(TexturePages, WritingOnePageLeavesItsNeighboursAlone) {
  VirtualPlatform platform;
  Buffers buffers(platform);
  buffers.allocateBuffers();
  Textures textures(buffers);
  // Marks A0 to A2, so that a write one texel before or after A1 is seen, and one that stops short
  // leaves the mark in A1's last texel.
  std::fill_n(buffers.texturePagesA, 3 * texturePagePixels, Pixel565{0x5A5A});
  textures.magnify64(emberImage(), buffers.pageA(1));
  EXPECT_EQ(buffers.pageA(0)[texturePagePixels - 1], 0x5A5A);
  EXPECT_EQ(buffers.pageA(2)[0], 0x5A5A);
  EXPECT_NE(buffers.pageA(1)[texturePagePixels - 1], 0x5A5A);
}

TEST(IntensityMap, IsTheChannelSumOfB0Quartered) {
  const BuiltTables& t = builtTables();
  const Pixel565* b0 = t.buffers.pageB(0);
  bool sawWhite = false;
  for (uint32_t i = 0; i < texturePagePixels; ++i) {
    const Pixel565 p = b0[i];
    // The channel sum is at most 31 + 63 + 31 = 125, so the quartered value never passes 31.
    ASSERT_EQ(t.buffers.intensityMap[i], (redOf(p) + greenOf(p) + blueOf(p)) >> 2) << i;
    if (p == makePixel565(31, 63, 31)) {
      sawWhite = true;
      EXPECT_EQ(t.buffers.intensityMap[i], 31);
    }
  }
  EXPECT_TRUE(sawWhite) << "the flare's centre should be white";
  EXPECT_EQ(t.buffers.intensityMap[0], 0);  // black corner
}

// Each entry is the channel sum of one neighbour less that of the opposite one: 5 texels right
// minus 5 left for x, 1280 below minus 1280 above for y, with indices taken modulo 65,536. The
// left neighbour of 0 is thus 65,531 and the right one of 65,535 is 4. As a sum is at most 125,
// each difference fits a signed byte.
TEST(BumpMap, NeighboursWrapAlongTheLinearTexelIndex) {
  VirtualPlatform platform;
  Buffers buffers(platform);
  buffers.allocateBuffers();
  Textures textures(buffers);
  Pixel565* a5 = buffers.pageA(5);
  std::fill_n(a5, texturePagePixels, Pixel565{0});
  a5[65531] = makePixel565(31, 63, 31);  // sum 125: left neighbour of index 0
  a5[64256] = makePixel565(10, 0, 0);    // upper neighbour of index 0
  a5[4] = makePixel565(0, 20, 0);        // right neighbour of index 65,535
  a5[1280] = makePixel565(0, 0, 3);      // lower neighbour of index 0
  textures.buildBumpMap();
  const int8_t* x = buffers.bumpMap;
  // The y differences follow the x ones as a second plane.
  const int8_t* y = buffers.bumpMap + texturePagePixels;
  EXPECT_EQ(x[0], -125);
  EXPECT_EQ(x[65526], 125);  // the same texel as right neighbour
  EXPECT_EQ(y[0], 3 - 10);
  EXPECT_EQ(x[65535], 20);
  EXPECT_EQ(y[2560], -3);  // 1280 as upper neighbour
  EXPECT_EQ(x[1], 0);
}

uint32_t crcOf(const void* p, size_t n) {
  return static_cast<uint32_t>(crc32(0, static_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

// Regression guard: a change of any generator or of data/images.bin shows
// up here; update the values only when the pictures are meant to change.
TEST(TexturePages, WholePagesAndMapsKeepTheirChecksums) {
  const BuiltTables& t = builtTables();
  // Texels are checksummed as stored, two bytes each, so the page values also depend on the byte
  // order of the machine.
  const size_t pageBytes = texturePagePixels * sizeof(Pixel565);
  const std::array<uint32_t, 6> pagesA{0xF997E0A3, 0xE9651C11, 0x15770827,
                                       0x2A45D518, 0xB36D7CF6, 0xB8AD68C8};
  const std::array<uint32_t, 8> pagesB{0x5F2A3496, 0xD2C16262, 0xC25EFABA, 0xE91A2428,
                                       0xF985BCF0, 0x412BEB67, 0x1285A210, 0x40A18B2A};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(crcOf(t.buffers.pageA(k), pageBytes), pagesA[k]) << "A" << k;
  for (int k = 0; k < 8; ++k) EXPECT_EQ(crcOf(t.buffers.pageB(k), pageBytes), pagesB[k]) << "B" << k;
  EXPECT_EQ(crcOf(t.buffers.intensityMap, 65536), 0x1882A722u) << "intensity map";
  EXPECT_EQ(crcOf(t.buffers.bumpMap, 131072), 0xFEC787E0u) << "bump map";
}

}  // namespace
}  // namespace orvane
