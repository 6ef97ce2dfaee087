/*
 * Checks the tunnel tables and the drawing built on them. PlaneSet reads depth, angle and shade
 * from either the 320x200 set or the 960x400 one, and the table tests compare single entries with
 * distances and angles worked out by hand. TunnelRender borrows those tables but owns the frame,
 * the map and the texture, whose first page holds each texel's own index. The drawing tests set
 * the clock or the tunnel's fields first, then draw, and then compare the frame with texels or
 * colours worked out from the tables.
 */
#include "effects/tunnel.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/pixel565.h"
#include "frame/buffers.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show_clock.h"
#include "tests/effects/built_tables.h"

namespace orvane {
namespace {

using test_tables::builtTables;

// Three planes of planeBytes each lie one after the other: depth, angle, shade.
struct PlaneSet {
  const uint8_t* base;
  uint32_t width, planeBytes;
  uint8_t depth(uint32_t x, uint32_t y) const { return base[y * width + x]; }
  uint8_t angle(uint32_t x, uint32_t y) const { return base[planeBytes + y * width + x]; }
  uint8_t shade(uint32_t x, uint32_t y) const { return base[2 * planeBytes + y * width + x]; }
};

PlaneSet smallSet() { return {builtTables().buffers.tunnelPlanes, 320, Tunnel::planeBytes}; }
PlaneSet largeSet() { return {builtTables().buffers.tunnelTable, 960, Tunnel::tableBytes}; }

TEST(TunnelTables, BuildersPrintThreeThenTwoDots) {
  EXPECT_EQ(builtTables().dotsAfterPlanes, "...");
  // The second string holds the dots of both builders, three and then two more.
  EXPECT_EQ(builtTables().dotsAfterTable, ".....");
}

TEST(TunnelTables, AnglePlaneRunsClockwiseFromAbove) {
  // A full turn is 256 steps: 0 above the centre, 64 to its left, 128 below and 192 to its right.
  // The centre itself reads 128, like the column below it.
  struct Case {
    uint32_t x, y;
    uint8_t angle;
  };
  // atan2(+0, negative) is +pi: straight above wraps 256 to 0.
  const Case cases[] = {{160, 0, 0},     {160, 99, 0},    {0, 100, 64},    {159, 100, 64},
                        {160, 199, 128}, {160, 100, 128}, {319, 100, 192}, {161, 100, 192}};
  for (const Case& c : cases) EXPECT_EQ(smallSet().angle(c.x, c.y), c.angle) << c.x << "," << c.y;
  EXPECT_EQ(largeSet().angle(480, 0), 0);
  EXPECT_EQ(largeSet().angle(480, 200), 128);
  EXPECT_EQ(largeSet().angle(481, 200), 192);
}

TEST(TunnelTables, DepthIsTheRoundedReciprocalOfTheDistance) {
  struct Case {
    uint32_t x, y;
    uint8_t depth;
  };
  // The small set divides 4000 by the distance and keeps the low byte: 3 across and 4 down make a
  // distance of 5, and 800 mod 256 = 32. Distance 0 is given depth 0.
  const Case cases[] = {{160, 100, 0},                     // the centre itself
                        {161, 100, 160},                   // 4000 mod 256
                        {160, 101, 160}, {224, 100, 62},   // 62.5 rounds to even
                        {160, 36, 62},   {163, 104, 32}};  // 4000 / 5 = 800
  for (const Case& c : cases) EXPECT_EQ(smallSet().depth(c.x, c.y), c.depth) << c.x << "," << c.y;
  EXPECT_EQ(largeSet().depth(480, 200), 0);
  // The large set divides 4500 instead, so a depth of 62.5 moves out from distance 64 to 72.
  EXPECT_EQ(largeSet().depth(481, 200), 4500 % 256);
  EXPECT_EQ(largeSet().depth(480 + 72, 200), 62);  // 62.5 again
}

TEST(TunnelTables, ShadeStartsBeyondRadius20Point5) {
  // Shade is the radius less 20, rounded, and 0 inside that; the corner's 188.7 gives 169. The
  // large set first divides its radius by 1.4.
  const PlaneSet s = smallSet();
  EXPECT_EQ(s.shade(180, 100), 0);
  EXPECT_EQ(s.shade(160, 100), 0);
  EXPECT_EQ(s.shade(177, 110), 0);  // radius 19.7
  EXPECT_EQ(s.shade(180, 105), 1);  // radius 20.6
  EXPECT_EQ(s.shade(0, 0), 169);    // radius 188.7
  EXPECT_EQ(*std::max_element(s.base + 2 * Tunnel::planeBytes, s.base + 3 * Tunnel::planeBytes), 169);
  const PlaneSet l = largeSet();
  EXPECT_EQ(l.shade(480 + 70, 200), 30);  // 70 / 1.4 = 50
  EXPECT_EQ(l.shade(480 + 28, 200), 0);
}

// A page whose texel is its own index, so a rendered pixel says which row
// and column were fetched.
class TunnelRender : public ::testing::Test {
 protected:
  TunnelRender() {
    const auto& t = builtTables();
    // Only pointers are set, with no allocateBuffers call: the tables are shared with other tests
    // and must not be written, while frame, map and pages belong to the fixture.
    buffers.tunnelPlanes = t.buffers.tunnelPlanes;
    buffers.tunnelTable = t.buffers.tunnelTable;
    buffers.backBuffer = frame.data();
    buffers.tunnelMap = map.data();
    buffers.texturePagesA = pages.data();
    // Fills page A0 alone; A1 stays 0 until a test paints it with fillPage.
    for (uint32_t i = 0; i < texturePagePixels; ++i) pages[i] = static_cast<Pixel565>(i);
  }
  void fillPage(int page, Pixel565 colour) { std::fill_n(buffers.pageA(page), texturePagePixels, colour); }
  static uint16_t texel(uint32_t row, uint32_t column) {
    return static_cast<uint16_t>((row & 255) << 8 | (column & 255));
  }

  VirtualPlatform platform;
  Buffers buffers{platform};
  ShowClock clock{platform, Build::soundKit};
  Tunnel tunnel{buffers, clock, platform};
  std::vector<Pixel565> frame = std::vector<Pixel565>(framePixels, 0);
  std::vector<uint8_t> map = std::vector<uint8_t>(3 * Tunnel::planeBytes, 0);
  std::vector<Pixel565> pages = std::vector<Pixel565>(2 * texturePagePixels, 0);
};

TEST_F(TunnelRender, CentredTunnelStreamsAlongAndTurnsAround) {
  const PlaneSet s = smallSet();
  // The last time makes depth + t overflow 32 bits; as only the low bytes count, it acts as a
  // shift of -1 on both the row and the column.
  for (const uint32_t t : {0u, 1u, 77u, 6100u, 0xFFFFFFFFu}) {
    clock.showTime = t;
    tunnel.drawCentredTunnel();
    for (uint32_t y = 0; y < 200; y += 7) {
      for (uint32_t x = 0; x < 320; ++x) {
        ASSERT_EQ(frame[y * 320 + x], texel(s.angle(x, y) + (t >> 1), s.depth(x, y) + t))
            << "t " << t << " at " << x << "," << y;
      }
    }
  }
}

struct ShadeCase {
  uint32_t limit;
  uint32_t x, y;  // shade of the small set at this pixel in `shade`
  uint8_t shade;
  Pixel565 expected;
};

// Where the shade is below the limit, k is half the difference, rounded down; red and blue lose k
// and green 2k, held at 0. Limit 70 with shade 68 gives k 1 and turns 20, 40, 20 into 19, 38, 19,
// while shade 0 gives k 35 and black. Since shade grows with the radius, the dark lies round the
// centre.
TEST_F(TunnelRender, ShadeLimitDarkensOnlyUpToTheLimit) {
  const Pixel565 colour = makePixel565(20, 40, 20);
  fillPage(1, colour);
  tunnel.centredTunnelPage = 1;
  const ShadeCase cases[] = {
      {0, 160, 100, 0, colour},                         // shade 0, k 0: unchanged
      {0, 0, 0, 169, colour},                           //
      {70, 160, 100, 0, makePixel565(0, 0, 0)},         // k 35
      {70, 186, 100, 6, makePixel565(0, 0, 0)},         // radius 26, k 32
      {70, 187, 100, 7, makePixel565(0, 0, 0)},         // k 31, green 40 - 62
      {70, 250, 100, 70, colour},                       // shade equal to the limit
      {70, 249, 100, 69, colour},                       // k 0
      {70, 248, 100, 68, makePixel565(19, 38, 19)},     // k 1
      {30, 160, 100, 0, makePixel565(5, 10, 5)},        // k 15
      {0x146, 248, 100, 68, makePixel565(19, 38, 19)},  // only the low byte (70) counts
  };
  for (const ShadeCase& c : cases) {
    ASSERT_EQ(smallSet().shade(c.x, c.y), c.shade) << c.x;
    tunnel.tunnelShadeLimit = c.limit;
    tunnel.drawCentredTunnel();
    EXPECT_EQ(frame[c.y * 320 + c.x], c.expected) << "limit " << c.limit << " shade " << int(c.shade);
  }
}

// The merged map as the vanishing points describe it: each centre's table
// window is placed so that the table centre (480, 200) falls on its point.
void expectMapFromVanishingPoints(const std::vector<uint8_t>& map,
                                  std::initializer_list<std::pair<int, int>> points) {
  const PlaneSet l = largeSet();
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      uint32_t depth = 0, angle = 0;
      uint8_t shade = 255;
      for (auto [px, py] : points) {
        // For point 52, 154 the window covers table columns 428 to 747 and rows 46 to 245, and x
        // 52, y 154 reads the table centre.
        const uint32_t tx = 480 + x - px, ty = 200 + y - py;
        depth += l.depth(tx, ty);
        angle += l.angle(tx, ty);
        // Depths and angles add up modulo 256, but the smallest shade wins, so the shade is low
        // round each vanishing point.
        shade = std::min(shade, l.shade(tx, ty));
      }
      const uint32_t i = y * 320 + x;
      ASSERT_EQ(map[i], depth & 255) << x << "," << y;
      ASSERT_EQ(map[64000 + i], angle & 255) << x << "," << y;
      ASSERT_EQ(map[128000 + i], shade) << x << "," << y;
    }
  }
}

TEST_F(TunnelRender, MergedCentresStartAtTheirVanishingPoints) {
  clock.showTime = 0;
  // Mode 0 merges two centres and mode 1 three; at time 0 the first lies at the middle of the top
  // row.
  tunnel.tunnelMergeMode = 0;
  tunnel.drawMergedTunnel();
  // (160 + round(-128 sin 1), 100 + round(100 cos 1)) = (52, 154)
  expectMapFromVanishingPoints(map, {{160, 0}, {52, 154}});
  tunnel.tunnelMergeMode = 1;
  tunnel.drawMergedTunnel();
  // third: (160 + round(-128 sin 0.5), 100 + round(100 cos 0.5)) = (99, 188)
  expectMapFromVanishingPoints(map, {{160, 0}, {52, 154}, {99, 188}});
}

TEST_F(TunnelRender, MergedTunnelReadsTheMapWithTimeShifts) {
  clock.showTime = 300;
  tunnel.tunnelMergeMode = 0;
  tunnel.drawMergedTunnel();
  EXPECT_EQ(tunnel.tunnelRowShift, 600 % 256);
  EXPECT_EQ(tunnel.tunnelColumnShift, 300 % 256);
  for (uint32_t i = 0; i < framePixels; i += 13) {
    // Row and column trade places against the centred tunnel: here the depth picks the texture
    // row, moving at twice the time, and the angle picks the column.
    ASSERT_EQ(frame[i], texel(map[i] + 600, map[64000 + i] + 300)) << i;
  }
}

TEST_F(TunnelRender, MergeModeTwoRedrawsTheOldMapWithNewShifts) {
  clock.showTime = 100;
  tunnel.tunnelMergeMode = 0;
  tunnel.drawMergedTunnel();
  const std::vector<uint8_t> old = map;
  clock.showTime = 200;
  // Mode 2 leaves the map as it is and refreshes just the shifts, so it relies on a map from an
  // earlier draw in mode 0 or 1.
  tunnel.tunnelMergeMode = 2;
  tunnel.drawMergedTunnel();
  EXPECT_TRUE(map == old);
  EXPECT_EQ(tunnel.tunnelRowShift, 400 % 256);
  EXPECT_EQ(frame[64000 - 1], texel(old[63999] + 400, old[127999] + 200));
  tunnel.tunnelMergeMode = 0;
  tunnel.drawMergedTunnel();
  EXPECT_FALSE(map == old) << "mode 0 at a new time moves the centres";
}

TEST_F(TunnelRender, WindowShowsTheVanishingPointWhereTheCentreSays) {
  struct Case {
    int32_t centreX, centreY;
  };
  const PlaneSet l = largeSet();
  tunnel.tunnelRowShift = 5;
  tunnel.tunnelColumnShift = 250;
  for (const Case c : {Case{480, 200}, Case{630, 280}, Case{160, 100}, Case{800, 300}, Case{330, 110}}) {
    tunnel.windowCentreX = c.centreX;
    tunnel.windowCentreY = c.centreY;
    tunnel.drawTunnelWindow();
    // Centre 630, 280 puts the vanishing point at 10, 20. Centre 800 would put it at x -160, which
    // wraps to a huge unsigned number and so skips the check.
    const uint32_t vx = 640 - c.centreX, vy = 300 - c.centreY;
    if (vx < 320 && vy < 200) {
      // The table's centre entry has angle 128 and depth 0.
      EXPECT_EQ(frame[vy * 320 + vx], texel(128 + 5, 0 + 250));
    }
    // Screen (x, y) reads table (centreX - 160 + x, centreY - 100 + y).
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{319u, 199u}, std::pair{17u, 150u}}) {
      const uint32_t tx = c.centreX - 160 + x, ty = c.centreY - 100 + y;
      EXPECT_EQ(frame[y * 320 + x], texel(l.angle(tx, ty) + 5, l.depth(tx, ty) + 250)) << c.centreX;
    }
  }
}

TEST_F(TunnelRender, WindowCentresOutsideTheTableAreHeldAtItsEdge) {
  // Unclamped, these would read up to megabytes outside tunnelTable.
  struct Case {
    int32_t x, y, heldX, heldY;
  };
  // The window reaches 160 columns and 100 rows back from its centre, so a 960x400 table allows
  // centres from 160 to 800 and from 100 to 300.
  const Case cases[] = {{100000, 250, 800, 250},
                        {-5, 250, 160, 250},
                        {480, 1000, 480, 300},
                        {480, -400, 480, 100},
                        {INT32_MIN, INT32_MAX, 160, 300}};
  for (const Case& c : cases) {
    tunnel.windowCentreX = c.heldX;
    tunnel.windowCentreY = c.heldY;
    tunnel.drawTunnelWindow();
    const std::vector<Pixel565> held = frame;
    tunnel.windowCentreX = c.x;
    tunnel.windowCentreY = c.y;
    tunnel.drawTunnelWindow();
    EXPECT_TRUE(frame == held) << c.x << "," << c.y;
    EXPECT_EQ(tunnel.windowCentreX, c.x) << "the scene's value is left as it set it";
  }
}

TEST_F(TunnelRender, BlendedWindowIsAnEqualMixWithTheFrame) {
  struct Case {
    Pixel565 tunnelColour, frameColour, expected;
  };
  // Each side is halved and rounded down on its own before the sum, so white on white gives 30,
  // 62, 30 and 1 with 1 gives 0.
  const Case cases[] = {{makePixel565(21, 43, 17), 0, makePixel565(10, 21, 8)},
                        {0, makePixel565(31, 63, 31), makePixel565(15, 31, 15)},
                        {makePixel565(31, 63, 31), makePixel565(31, 63, 31), makePixel565(30, 62, 30)},
                        {makePixel565(1, 1, 1), makePixel565(1, 1, 1), 0}};
  tunnel.tunnelPage = 1;
  tunnel.windowCentreX = 480;
  tunnel.windowCentreY = 200;
  for (const Case& c : cases) {
    fillPage(1, c.tunnelColour);
    // Blending writes into the frame, so it is filled anew for each case.
    std::fill(frame.begin(), frame.end(), c.frameColour);
    tunnel.blendTunnelWindow();
    EXPECT_EQ(frame[0], c.expected);
    EXPECT_EQ(frame[framePixels - 1], c.expected);
  }
}

uint32_t crcOf(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}

// Regression guard over every rounded value of both table sets; a change
// here means the tunnels look different everywhere.
TEST(TunnelTables, WholeTablesKeepTheirChecksums) {
  EXPECT_EQ(crcOf(builtTables().buffers.tunnelPlanes, 3 * Tunnel::planeBytes), 0xA0307E15u);
  EXPECT_EQ(crcOf(builtTables().buffers.tunnelTable, 3 * Tunnel::tableBytes), 0x36923CAEu);
}

}  // namespace
}  // namespace orvane
