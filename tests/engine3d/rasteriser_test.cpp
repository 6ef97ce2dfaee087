#include "engine3d/rasteriser.h"

#include <gtest/gtest.h>

#include "tests/engine3d/engine_rig.h"

namespace orvane::testing {
namespace {

constexpr Pixel565 background = 0xFFFF;

// Each texel holds its own address, row in the high byte: a drawn pixel says
// which texel it took.
Pixel565 addressTexel(int row, int column) { return static_cast<Pixel565>((row << 8) | column); }

struct RasteriserTest : ::testing::Test {
  RasteriserTest() {
    fillPage(rig.buffers.pageA(0), addressTexel);
    rig.engine.rasteriser.spanTexture = rig.buffers.pageA(0);
    rig.clearFrame(background);
  }
  int drawnPixels() const {
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) n += rig.pixel(x, y) != background;
    return n;
  }
  Rasteriser& r() { return rig.engine.rasteriser; }
  EngineRig rig;
};

TriangleCorner at(int x, int y, int z = 0, int af = 0, int as = 0) { return {x, y, z, af, as, 0, 0}; }

TEST_F(RasteriserTest, TriviallyRejectedOrFlatTrianglesDrawNothing) {
  struct Case {
    TriangleCorner a, b, c;
  };
  const Case cases[] = {
      {at(-10, 20), at(400, 100), at(400, 180)},  // all corners outside in X, across the screen
      {at(10, -5), at(300, 250), at(150, 210)},   // all outside in Y
      {at(10, 50), at(100, 50), at(300, 50)},     // one row
      {at(40, 40), at(40, 40), at(40, 40)},       // the trailing all-zero face of a mesh
  };
  for (const Case& c : cases) r().drawTriangle(c.a, c.b, c.c);
  EXPECT_EQ(drawnPixels(), 0);
}

// Rows Y1 .. Y3-1 are drawn, and in each span the end column is left out.
TEST_F(RasteriserTest, RightTriangleCoversExactlyItsHalfOpenSpans) {
  // The short side (towards (20, 20), texture column 100) runs on the right,
  // so each span is exchanged and its values go with its ends.
  r().drawTriangle(at(10, 10), at(10, 20), at(20, 20, 0, 100, 0));
  EXPECT_EQ(drawnPixels(), 45);
  EXPECT_EQ(rig.pixel(10, 15), addressTexel(0, 0));
  EXPECT_EQ(rig.pixel(14, 15), addressTexel(0, 40));
  for (int y = 11; y < 20; ++y) {
    EXPECT_NE(rig.pixel(10, y), background) << y;
    EXPECT_NE(rig.pixel(y - 1, y), background) << y;
    EXPECT_EQ(rig.pixel(y, y), background) << y;
  }
}

TEST_F(RasteriserTest, ClippedSpanSpreadsTheWholeRangeOverTheVisiblePixels) {
  // Depth 1000 at column -50 to 1100 at column 50; texture column 0 to 100.
  const SpanEnd start{1000 << 8, 0, 3 << 8, 0, 0}, end{1100 << 8, 100 << 8, 3 << 8, 0, 0};
  EXPECT_FALSE(r().fillSpanTextured(7, -50, 50, start, end));
  for (int x = 0; x < 50; ++x) {
    EXPECT_EQ(rig.pixel(x, 7), addressTexel(3, 2 * x)) << x;
    EXPECT_EQ(rig.depth(x, 7), 1000 + 2 * x) << x;
  }
  EXPECT_EQ(rig.pixel(50, 7), background);
}

TEST_F(RasteriserTest, SpanRowsOutsideTheScreen) {
  const SpanEnd v{0, 0, 0, 0, 0};
  EXPECT_TRUE(r().fillSpanTextured(200, 0, 10, v, v));
  EXPECT_FALSE(r().fillSpanTextured(-1, 0, 10, v, v));
  EXPECT_FALSE(r().fillSpanTextured(5, 320, 400, v, v));
  EXPECT_FALSE(r().fillSpanTextured(5, -20, -1, v, v));
  EXPECT_EQ(drawnPixels(), 0);
  // Right beyond the screen is cut at column 320.
  EXPECT_FALSE(r().fillSpanTextured(5, 300, 999, v, v));
  EXPECT_EQ(drawnPixels(), 20);
}

TEST_F(RasteriserTest, TriangleReachingBelowTheScreenEndsAtRow199) {
  r().drawTriangle(at(100, 190), at(100, 260), at(200, 260));
  for (int y = 191; y < 200; ++y) EXPECT_NE(rig.pixel(100, y), background) << y;
  EXPECT_EQ(rig.pixel(100, 190), background);  // zero-width first row
}

// Without the 8-bit row counter this triangle would fill rows 0..169; with it
// the upper half stops after 270 mod 256 = 14 rows, all above the screen.
TEST_F(RasteriserTest, HalfTallerThan256RowsDrawsItsHeightMod256) {
  r().drawTriangle(at(160, -100), at(0, 170), at(319, 170));
  EXPECT_EQ(drawnPixels(), 0);
  r().drawTriangle(at(160, -90), at(0, 170), at(319, 170));  // 260 rows: 4 drawn, all above
  EXPECT_EQ(drawnPixels(), 0);
  r().drawTriangle(at(160, -10), at(0, 170), at(319, 170));  // 180 rows
  EXPECT_NE(rig.pixel(160, 100), background);
}

TEST_F(RasteriserTest, DepthTestDrawsOnEqualAndHidesBehind) {
  const SpanEnd nearFirst{50 << 8, 1 << 8, 1 << 8, 0, 0};
  const SpanEnd sameDepth{50 << 8, 2 << 8, 2 << 8, 0, 0};
  const SpanEnd farther{49 << 8, 3 << 8, 3 << 8, 0, 0};
  r().fillSpanTextured(3, 0, 1, nearFirst, nearFirst);
  r().fillSpanTextured(3, 0, 1, sameDepth, sameDepth);
  EXPECT_EQ(rig.pixel(0, 3), addressTexel(2, 2));
  r().fillSpanTextured(3, 0, 1, farther, farther);
  EXPECT_EQ(rig.pixel(0, 3), addressTexel(2, 2));
  EXPECT_EQ(rig.depth(0, 3), 50);
  // Against a cleared buffer even the farthest depth shows.
  const SpanEnd farthest{-32768 * 256, 4 << 8, 4 << 8, 0, 0};
  r().fillSpanTextured(4, 0, 1, farthest, farthest);
  EXPECT_EQ(rig.pixel(0, 4), addressTexel(4, 4));
}

TEST_F(RasteriserTest, TextureCoordinates256ApartAddressTheSameTexels) {
  auto draw = [&](int shift) {
    rig.clearFrame(background);
    rig.clearDepth();
    r().drawTriangle(at(20, 20, 0, 5 + shift, 7 - shift), at(120, 40, 0, 90 + shift, 30 - shift),
                     at(60, 150, 0, 40 + shift, 200 - shift));
    return rig.frameCrc();
  };
  const uint32_t plain = draw(0);
  EXPECT_EQ(draw(256), plain);
  EXPECT_EQ(draw(-512), plain);
  EXPECT_NE(draw(1), plain);
}

TEST_F(RasteriserTest, AdditiveFillerSaturatesAndExchangesPairA) {
  fillPage(rig.buffers.pageA(1), addressTexel);
  fillPage(rig.buffers.pageA(2), [](int, int) { return makePixel565(20, 40, 3); });
  const FaceModes additiveMode{0, 1, 0};
  Rasteriser additive(rig.buffers, rig.ring, additiveMode);
  additive.addTexture = rig.buffers.pageA(1);
  additive.spanTexture = rig.buffers.pageA(2);
  // Pair A (3, 5) addresses the added page at row 3, column 5.
  const SpanEnd a{0, 3 << 8, 5 << 8, 0, 0};
  additive.fillSpanAdditive(0, 0, 1, a, a);
  EXPECT_EQ(rig.pixel(0, 0), addPixels565(addressTexel(3, 5), makePixel565(20, 40, 3)));
  additive.addTexture = rig.buffers.pageA(2);
  additive.fillSpanAdditive(1, 0, 1, a, a);
  EXPECT_EQ(rig.pixel(0, 1), makePixel565(31, 63, 6));
}

TEST_F(RasteriserTest, BumpFillerAddsTheDisplacedLight) {
  std::vector<int8_t> bumpX(65536, -2), bumpY(65536, 0);
  std::vector<uint8_t> light(65536, 0);
  light[7 * 256 + 255] = 31;  // dx = (-2 + 1) mod 256, dy = 0 + 7
  fillPage(rig.buffers.pageA(3), [](int, int) { return Pixel565{0}; });
  const FaceModes bumpMode{0, 0, 1};
  Rasteriser bump(rig.buffers, rig.ring, bumpMode);
  bump.spanTexture = rig.buffers.pageA(3);
  bump.bumpXTable = bumpX.data();
  bump.bumpYTable = bumpY.data();
  bump.lightTable = light.data();
  const SpanEnd lit{0, 0, 0, 1 << 8, 7 << 8}, dark{0, 0, 0, 2 << 8, 7 << 8};
  bump.fillSpanBump(0, 0, 1, lit, lit);
  bump.fillSpanBump(0, 1, 2, dark, dark);
  EXPECT_EQ(rig.pixel(0, 0), makePixel565(31, 62, 31));
  EXPECT_EQ(rig.pixel(1, 0), 0);
  // A light of 31 on a bright texel stops at the channel limits.
  fillPage(rig.buffers.pageA(3), [](int, int) { return makePixel565(10, 10, 10); });
  bump.fillSpanBump(1, 0, 1, lit, lit);
  EXPECT_EQ(rig.pixel(0, 1), makePixel565(31, 63, 31));
}

}  // namespace
}  // namespace orvane::testing
