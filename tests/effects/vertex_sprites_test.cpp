#include "effects/vertex_sprites.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine3d/engine_rig.h"

namespace orvane::testing {
namespace {

// Texels hold their own address (row high byte), so on a black frame a drawn
// pixel names its texel; texel (0, 0) is 0 and therefore transparent.
Pixel565 addressTexel(int row, int column) { return static_cast<Pixel565>((row << 8) | column); }

struct VertexSpritesTest : ::testing::Test {
  VertexSpritesTest() {
    for (int k = 0; k < 6; ++k) fillPage(rig.buffers.pageB(k), addressTexel);
    page = rig.buffers.pageB(0);
  }
  int drawnPixels() const {
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) n += rig.pixel(x, y) != 0;
    return n;
  }
  void useVertexCount(uint16_t count) {
    auto* record = reinterpret_cast<ObjectRecord*>(block.data());
    record->vertexCount = count;
    record->faceCount = 1;
    record->loaded = objectLoadedMarker;
    rig.engine.objects.activateObject(record);
  }
  EngineRig rig;
  const Pixel565* page = nullptr;
  std::vector<uint8_t> block = std::vector<uint8_t>(objectRecordBytes, 0);
};

TEST_F(VertexSpritesTest, CentredSpriteCoversItsSquareAtTheUnclippedSteps) {
  useVertexCount(2);
  rig.engine.transform.screenVertices[0] = {160, 100, 0};
  rig.sprites.spriteSizeBias = 15000;  // h = 58, du = dv = 65536 / 116 = 564
  rig.sprites.drawVertexSprites();
  EXPECT_EQ(rig.pixel(103, 43), addressTexel(2, 2));
  EXPECT_EQ(rig.pixel(217, 157), addressTexel(253, 253));
  EXPECT_EQ(rig.pixel(217, 42), addressTexel(0, 253));
  for (auto [x, y] : {std::pair{101, 100}, {218, 100}, {160, 41}, {160, 158}}) EXPECT_EQ(rig.pixel(x, y), 0);
  EXPECT_EQ(drawnPixels(), 116 * 116 - 1);  // less the transparent texel (0, 0)
}

TEST_F(VertexSpritesTest, EdgeClippingKeepsTheUnclippedMapping) {
  // x1 = 2: the square's last two columns land on screen columns 0 and 1.
  rig.sprites.drawSprite(-8, 50, 2, 60, 0, page);  // du = 6553, c0 = 204
  EXPECT_EQ(rig.pixel(0, 50), addressTexel(0, 204));
  EXPECT_EQ(rig.pixel(1, 50), addressTexel(0, 229));
  EXPECT_EQ(rig.pixel(2, 50), 0);
  const int afterX1Two = drawnPixels();
  EXPECT_EQ(afterX1Two, 20);
  rig.sprites.drawSprite(-9, 50, 1, 60, 0, page);  // x1 = 1
  rig.sprites.drawSprite(50, -9, 60, 1, 0, page);  // y1 = 1
  rig.sprites.drawSprite(320, 50, 330, 60, 0, page);
  rig.sprites.drawSprite(50, 200, 60, 210, 0, page);
  EXPECT_EQ(drawnPixels(), afterX1Two);
  // Past the top: y0 = -20 with dv = 564 starts at texture row 44.
  rig.sprites.drawSprite(100, -20, 216, 96, 0, page);
  EXPECT_EQ(rig.pixel(101, 0), addressTexel(44, 2));
}

TEST_F(VertexSpritesTest, SpriteLargerThanTheScreenCoversItAll) {
  // du = 65536 / 600 = 109, dv = 65536 / 500 = 131.
  rig.sprites.drawSprite(-100, -100, 500, 400, 0, page);
  EXPECT_EQ(rig.pixel(0, 0), addressTexel(51, 42));
  EXPECT_EQ(rig.pixel(319, 199), addressTexel(153, 177));
  EXPECT_EQ(drawnPixels(), 64000);
}

TEST_F(VertexSpritesTest, DepthHidesAndSpritesAddUp) {
  rig.buffers.depthBuffer[320 * 50 + 50] = 100;  // as near as the sprite: hidden
  rig.buffers.depthBuffer[320 * 50 + 51] = 99;   // farther: shows
  const std::vector<Pixel565> white(65536, 0xFFFF);
  std::vector<Pixel565> grey(65536, makePixel565(20, 40, 20));
  rig.sprites.drawSprite(40, 40, 60, 60, 100, grey.data());
  EXPECT_EQ(rig.pixel(50, 50), 0);
  EXPECT_EQ(rig.pixel(51, 50), makePixel565(20, 40, 20));
  rig.sprites.drawSprite(40, 40, 60, 60, 100, grey.data());
  EXPECT_EQ(rig.pixel(51, 50), makePixel565(31, 63, 31));
  EXPECT_EQ(rig.buffers.depthBuffer[320 * 50 + 51], 99);  // read only
  // A sprite at depth -32768 never beats the cleared buffer.
  rig.sprites.drawSprite(100, 100, 120, 120, -32768, white.data());
  EXPECT_EQ(rig.pixel(110, 110), 0);
}

TEST_F(VertexSpritesTest, PagesCountDownFromVertexToVertex) {
  for (int k = 0; k < 6; ++k) fillPage(rig.buffers.pageB(k), [k](int, int) { return Pixel565(k + 1); });
  useVertexCount(7);
  for (int i = 0; i < 7; ++i) rig.engine.transform.screenVertices[i] = {int16_t(20 + 45 * i), 100, 0};
  rig.sprites.spriteSizeBias = 2560;  // h = 10
  rig.sprites.drawVertexSprites();
  const int expectedPage[] = {0, 5, 4, 3, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rig.pixel(20 + 45 * i, 100), expectedPage[i] + 1) << i;
  EXPECT_EQ(rig.pixel(20 + 45 * 6, 100), 0);  // the filler record is not drawn
}

// Not reached by the show: a square under two pixels (it would divide by
// zero) and an object with fewer than two records draw nothing.
TEST_F(VertexSpritesTest, DegenerateInputsDrawNothing) {
  rig.sprites.drawSprite(50, 50, 50, 60, 0, page);
  rig.sprites.drawSprite(50, 50, 51, 60, 0, page);
  rig.sprites.drawSprite(50, 50, 60, 51, 0, page);
  for (uint16_t count : {0, 1}) {
    useVertexCount(count);
    rig.engine.transform.screenVertices[0] = {160, 100, 0};
    rig.sprites.spriteSizeBias = 15000;
    rig.sprites.drawVertexSprites();
  }
  EXPECT_EQ(drawnPixels(), 0);
}

}  // namespace
}  // namespace orvane::testing
