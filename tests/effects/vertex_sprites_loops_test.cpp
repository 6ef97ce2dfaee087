// One sprite's vector loops against their plain twin, on whole frames.
#include "effects/vertex_sprites_loops.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "frame/buffers.h"
#include "tests/support/guarded_block.h"
#include "tests/support/random_fill.h"

#if defined(__SSE2__)

namespace orvane {
namespace {

using testing_support::fillRandom;
using testing_support::GuardedBlock;

struct SpriteCase {
  int32_t x0, y0, x1, y1, depth;
};

// The visible part as drawSprite clips it.
SpriteRows clipped(const SpriteCase& c, Pixel565* frame, const int16_t* depths, const Pixel565* page,
                   const uint32_t* frameRows, const uint32_t* textureRows) {
  const uint32_t du = static_cast<uint16_t>(65536 / (c.x1 - c.x0));
  const uint32_t dv = static_cast<uint16_t>(65536 / (c.y1 - c.y0));
  const int32_t left = std::max(c.x0, 0), right = std::min(c.x1, 320);
  return {frame,
          depths,
          page,
          frameRows,
          textureRows,
          std::max(c.y0, 0),
          std::min(c.y1, 200),
          left,
          right - left,
          static_cast<uint32_t>(du * uint64_t(std::max(0, -c.x0)) >> 8),
          du,
          static_cast<uint16_t>(dv * uint64_t(std::max(0, -c.y0))),
          static_cast<uint16_t>(dv),
          c.depth};
}

TEST(SpriteLoops, VectorLoopAddsThePlainPixels) {
  std::array<uint32_t, 200> frameRows{};
  std::array<uint32_t, 256> textureRows{};
  for (uint32_t y = 0; y < 200; ++y) frameRows[y] = 640 * y;
  for (uint32_t v = 0; v < 256; ++v) textureRows[v] = 512 * v;
  // Flare-like page: a quarter of the texels black (transparent). It ends
  // where readable memory ends, so a read past its last texel faults.
  const GuardedBlock pageBlock(2 * texturePagePixels);
  Pixel565* page = pageBlock.as<Pixel565>();
  fillRandom(page, texturePagePixels, 11);
  for (uint32_t i = 0; i < texturePagePixels; i += 4) page[i] = 0;
  // Depths from the whole 16-bit range, with runs of equal values so that
  // ties with the sprite depth occur.
  std::vector<int16_t> depths(framePixels);
  fillRandom(depths.data(), depths.size(), 12);
  for (uint32_t i = 0; i < depths.size(); i += 3) depths[i] = static_cast<int16_t>((i / 3) % 7 * 1000 - 3000);

  // Widths around multiples of 8 (tails of 0..7 pixels), every edge clipped,
  // a square larger than the screen, the smallest squares, and depths at and
  // beyond the ends of the 16-bit range; first, a square of 256 whose lowest
  // visible row and rightmost column show the page's last texel.
  const SpriteCase cases[] = {
      {0, -56, 256, 200, 100},     {102, 42, 218, 158, 2000},    {0, 0, 8, 8, 0},
      {5, 7, 14, 16, -1000},       {-20, -20, 100, 100, -3000},  {250, 150, 390, 290, 3000},
      {-1, 10, 1, 12, 32767},      {0, 0, 2, 2, -32768},         {318, 198, 320, 200, 1},
      {-300, -300, 700, 500, 500}, {-57, 60, 23, 140, 32767},    {40, -9, 47, 120, -2000},
      {100, 100, 300, 300, 32768}, {100, 100, 200, 180, -32769}, {10, 190, 331, 250, 1000},
  };
  for (const SpriteCase& c : cases) {
    std::vector<Pixel565> plain(framePixels);
    fillRandom(plain.data(), plain.size(), 13);
    std::vector<Pixel565> sse2 = plain, avx2 = plain;
    addSpriteRows(clipped(c, plain.data(), depths.data(), page, frameRows.data(), textureRows.data()));
    addSpriteRowsSse2(clipped(c, sse2.data(), depths.data(), page, frameRows.data(), textureRows.data()));
    ASSERT_EQ(plain, sse2) << "SSE2, square " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1
                           << " depth " << c.depth;
#if defined(ORVANE_HAS_AVX2_LOOPS)
    if (!cpuHasAvx2()) continue;
    addSpriteRowsAvx2(clipped(c, avx2.data(), depths.data(), page, frameRows.data(), textureRows.data()));
    ASSERT_EQ(plain, avx2) << "AVX2, square " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1
                           << " depth " << c.depth;
#endif
  }
}

}  // namespace
}  // namespace orvane

#endif
