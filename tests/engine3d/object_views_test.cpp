// Whole renders of the embedded meshes through the engine, pinned by CRC.
// Set ORVANE_VIEW_DIR to also get each render as a PNG for looking at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/engine3d/engine_rig.h"

namespace orvane::testing {
namespace {

// A lit-sphere page: bright where the env coordinates face the light, a grid
// so that the texture's run across faces shows too.
Pixel565 shadeTexel(int row, int column) {
  const int dr = row - 100, dc = column - 110;
  // 31 at texel (100, 110), one less for each 520 of squared distance. Without the floor of 3 the
  // corner (255, 255) would get 31 - 86 = -55, which no colour field can hold.
  int light = 31 - (dr * dr + dc * dc) / 520;
  if (light < 3) light = 3;
  if (row % 32 == 0 || column % 32 == 0) light = light * 3 / 4;
  return makePixel565(light, light * 2 - 1 > 0 ? light * 2 - 1 : 0, light * 3 / 4);
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores; it also names the PNG.
struct View {
  const char* name;
  int slot;
  int16_t cameraX, cameraY, cameraZ;
  uint32_t crc;
};

// GoogleTest finds this through the argument's namespace; without it, the struct would be printed
// as raw bytes.
void PrintTo(const View& view, std::ostream* os) { *os << view.name; }

class ObjectViews : public ::testing::TestWithParam<View> {};

TEST_P(ObjectViews, RenderKeepsItsCrc) {
  const View& view = GetParam();
  EngineRig rig;
  rig.engine.objects.loadAllObjects();
  rig.engine.objects.prepareObjectNormals();
  fillPage(rig.buffers.pageB(6), shadeTexel);
  rig.engine.rasteriser.spanTexture = rig.buffers.pageB(6);
  rig.engine.modes.envMapMode = 1;
  // No texel of the page has this colour, since red 2 comes with blue 1 there, so the mesh's
  // outline counts in the CRC.
  rig.clearFrame(makePixel565(2, 6, 8));
  // prepareObjectNormals leaves the dolphin active, so the view's own object has to be activated
  // after it.
  rig.engine.objects.activateObject(rig.engine.objects.objectSlots[view.slot]);
  rig.engine.transform.cameraX = view.cameraX;
  rig.engine.transform.cameraY = view.cameraY;
  rig.engine.transform.cameraZ = view.cameraZ;
  // The camera must be set before this transform, and the projection must fill the screen entries
  // before drawObject uses them.
  rig.engine.transform.transformLookAt();
  rig.engine.transform.depthOffset = 100;
  rig.engine.transform.projectVertices();
  rig.engine.faces.drawObject();
  if (const char* dir = std::getenv("ORVANE_VIEW_DIR"))
    rig.writePng(std::string(dir) + "/" + view.name + ".png");
  EXPECT_EQ(rig.frameCrc(), view.crc) << std::hex << rig.frameCrc();
}

INSTANTIATE_TEST_SUITE_P(Meshes, ObjectViews,
                         ::testing::Values(View{"starfish_front", 0, 0, 0, -6000, 0xf0adcfc5u},
                                           View{"starfish_above", 0, 0, -5500, -2500, 0x820e3b87u},
                                           View{"dolphin_side", 1, 1, 0, -6000, 0xbf6ff63au},
                                           View{"dolphin_above", 1, 0, -5000, -3000, 0x13ea9a2cu},
                                           View{"dolphin_front", 1, 6000, -800, 1, 0xb66922e1u},
                                           View{"starring_front", 4, 0, 0, -8000, 0xab26cdcu},
                                           View{"starring_edge", 4, 1, -3000, -7000, 0x5dab3abbu},
                                           View{"lettering_front", 5, 0, 0, -6000, 0xb933611au},
                                           View{"lettering_angle", 5, -3000, -2000, -5000, 0x624558eu}),
                         [](const auto& info) { return std::string(info.param.name); });

// The point rings as the sprite scenes show them: spin angles of t = 1700,
// flares on pages B0..B5.
struct RingView {
  const char* name;
  int slot;
  // Goes to spriteSizeBias; at screen depth 0, a bias of 15000 gives squares 116 pixels wide.
  int32_t bias;
  uint32_t crc;
};

void PrintTo(const RingView& view, std::ostream* os) { *os << view.name; }

class RingViews : public ::testing::TestWithParam<RingView> {};

TEST_P(RingViews, SpriteRenderKeepsItsCrc) {
  const RingView& view = GetParam();
  EngineRig rig;
  rig.engine.objects.loadAllObjects();
  for (int k = 0; k < 6; ++k)
    fillPage(rig.buffers.pageB(k), [k](int row, int column) {
      const int dr = row - 128, dc = column - 128;
      // Reaches 0 at a squared distance of 16000, so the page's border is black and therefore
      // transparent: at row 128, column 0, 20 - 16384 / 800 = 0.
      const int glow = 20 - (dr * dr + dc * dc) / 800;
      // Green is on every page, red on pages 0 and 3, blue on the odd ones, so most changes of
      // page alter the CRC.
      return glow <= 0 ? Pixel565{0} : makePixel565(glow * (k % 3 == 0), glow, glow * (k % 2));
    });
  const double a = 1700.0 / 50;
  const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  // The Sin fields take the cosine of 34 radians and the Cos fields its sine, which are the sine
  // and cosine of pi / 2 - 34. The CRCs are pinned for this pairing.
  rig.engine.transform.rotXSin = c, rig.engine.transform.rotXCos = s;
  rig.engine.transform.rotYSin = c, rig.engine.transform.rotYCos = s;
  rig.engine.transform.rotZSin = c, rig.engine.transform.rotZCos = s;
  rig.sprites.spriteSizeBias = view.bias;
  rig.engine.objects.activateObject(rig.engine.objects.objectSlots[view.slot]);
  rig.engine.transform.transformObject();
  rig.engine.transform.depthOffset = -6000;
  rig.engine.transform.projectVertices();
  // The trailing record gets no sprite: the hex ring's seven records give six, on pages 0, 5, 4,
  // 3, 2, 1.
  rig.sprites.drawVertexSprites();
  if (const char* dir = std::getenv("ORVANE_VIEW_DIR"))
    rig.writePng(std::string(dir) + "/" + view.name + ".png");
  EXPECT_EQ(rig.frameCrc(), view.crc) << std::hex << rig.frameCrc();
}

INSTANTIATE_TEST_SUITE_P(PointRings, RingViews,
                         ::testing::Values(RingView{"hexring_sprites", 2, 15000, 0x5c8486f1u},
                                           RingView{"twinring_sprites", 3, 13000, 0xb2c082a2u}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::testing
