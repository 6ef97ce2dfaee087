#include "engine3d/face_setup.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine3d/engine_rig.h"

namespace orvane::testing {
namespace {

constexpr Pixel565 background = 0xFFFF;
Pixel565 addressTexel(int row, int column) { return static_cast<Pixel565>((row << 8) | column); }

// An object whose screen entries the test writes directly.
struct FaceSetupTest : ::testing::Test {
  FaceSetupTest() {
    fillPage(rig.buffers.pageA(0), addressTexel);
    rig.engine.rasteriser.spanTexture = rig.buffers.pageA(0);
    rig.clearFrame(background);
  }
  void useObject(const std::vector<Vector16>& vertices, const std::vector<ObjectFace>& faces) {
    auto* record = reinterpret_cast<ObjectRecord*>(block.data());
    record->vertexCount = static_cast<uint16_t>(vertices.size());
    record->faceCount = static_cast<uint16_t>(faces.size());
    record->loaded = objectLoadedMarker;
    for (size_t i = 0; i < vertices.size(); ++i) record->vertices()[i] = vertices[i];
    for (size_t i = 0; i < faces.size(); ++i) record->faces()[i] = faces[i];
    rig.engine.objects.activateObject(record);
  }
  EngineRig rig;
  std::vector<uint8_t> block = std::vector<uint8_t>(objectRecordBytes, 0);
};

TEST_F(FaceSetupTest, PlanarCoordinatesMixXYWithAQuarterOfZ) {
  useObject({{100, -200, 40}, {-3, -3, -3}, {32767, 32767, 32767}}, {});
  rig.engine.faces.computePlanarCoords();
  EXPECT_EQ(rig.engine.faces.planarCoords[0].first, 60);
  EXPECT_EQ(rig.engine.faces.planarCoords[0].second, -90);
  // Arithmetic shifts round down: -3 >> 1 = -2, -3 >> 2 = -1.
  EXPECT_EQ(rig.engine.faces.planarCoords[1].first, -3);
  // (32767 >> 1) + (32767 >> 2)
  EXPECT_EQ(rig.engine.faces.planarCoords[2].second, 24574);
}

TEST_F(FaceSetupTest, EnvCoordinatesMapNormalComponentsOntoTheByte) {
  struct Case {
    VertexNormal n;
    uint16_t first, second;
  };
  const Case cases[] = {{{0, 0, 16384}, 128, 128},
                        {{-16384, 0, 0}, 128, 0},
                        {{0, 16383, 0}, 255, 128},
                        {{0, 16384, 0}, 0, 128},  // exactly +1 wraps
                        {{-129, -1, 0}, 127, 126}};
  std::vector<Vector16> v(std::size(cases), {0, 0, 0});
  useObject(v, {});
  for (size_t i = 0; i < std::size(cases); ++i) rig.engine.transform.viewNormals[i] = cases[i].n;
  rig.engine.faces.computeEnvCoords();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(rig.engine.faces.envCoords[i].first, cases[i].first) << i;
    EXPECT_EQ(rig.engine.faces.envCoords[i].second, cases[i].second) << i;
  }
}

// One face on screen; its three vertices share a normal, so with env mapping
// every pixel shows the same texel, and with planar coordinates they vary.
TEST_F(FaceSetupTest, ModeFlagsPickTheCoordinatePairs) {
  useObject({{0, 0, 0}, {400, 0, 0}, {0, 400, 0}}, {{0, 1, 2}});
  rig.engine.transform.screenVertices[0] = {10, 10, 5};
  rig.engine.transform.screenVertices[1] = {110, 10, 5};
  rig.engine.transform.screenVertices[2] = {10, 110, 5};
  for (int i = 0; i < 3; ++i) rig.engine.transform.viewNormals[i] = {256, -512, 0};  // env (124, 130)

  rig.engine.modes.envMapMode = 1;
  rig.engine.faces.drawObject();
  EXPECT_EQ(rig.pixel(20, 20), addressTexel(130, 124));
  EXPECT_EQ(rig.pixel(60, 40), addressTexel(130, 124));

  rig.clearFrame(background);
  rig.clearDepth();
  rig.engine.modes.envMapMode = 2;  // only 1 counts: planar
  rig.engine.faces.drawObject();
  EXPECT_NE(rig.pixel(20, 20), rig.pixel(60, 40));
  EXPECT_EQ(rig.pixel(10, 10), addressTexel(0, 0));
}

TEST_F(FaceSetupTest, LaterFaceWinsAtEqualDepth) {
  // Two faces at the same place and depth, textured from different vertices.
  useObject({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {200, 200, 0}, {200, 200, 0}, {200, 200, 0}},
            {{0, 1, 2}, {3, 4, 5}});
  for (int k : {0, 3}) {
    rig.engine.transform.screenVertices[k] = {10, 10, 5};
    rig.engine.transform.screenVertices[k + 1] = {60, 10, 5};
    rig.engine.transform.screenVertices[k + 2] = {10, 60, 5};
  }
  rig.engine.faces.drawObject();
  EXPECT_EQ(rig.pixel(15, 15), addressTexel(100, 100));
}

TEST_F(FaceSetupTest, AdditiveAndBumpGetBothPairsInTheirOrder) {
  // Every vertex has planar (100, 100) and env (124, 130).
  useObject({{200, 200, 0}, {200, 200, 0}, {200, 200, 0}}, {{0, 1, 2}});
  rig.engine.transform.screenVertices[0] = {10, 10, 5};
  rig.engine.transform.screenVertices[1] = {60, 10, 5};
  rig.engine.transform.screenVertices[2] = {10, 60, 5};
  for (int i = 0; i < 3; ++i) rig.engine.transform.viewNormals[i] = {256, -512, 0};
  fillPage(rig.buffers.pageA(1), [](int, int) { return Pixel565{0}; });
  // Additive: pair A is env and addresses addTexture (row 124, column 130);
  // pair B is planar on a black spanTexture.
  rig.engine.rasteriser.addTexture = rig.buffers.pageA(0);
  rig.engine.rasteriser.spanTexture = rig.buffers.pageA(1);
  rig.engine.modes.envMapMode = 1;
  rig.engine.modes.addTextureMode = 1;
  rig.engine.faces.drawObject();
  EXPECT_EQ(rig.pixel(15, 15), addressTexel(124, 130));

  // Bump: pair A is planar and picks the texel and the bump entry; pair B is
  // env and moves the light. Only texel (100, 100) is lit, only light entry
  // (row 130, column 124) is non-zero, so any other pairing shows otherwise.
  rig.clearFrame(background);
  rig.clearDepth();
  fillPage(rig.buffers.pageA(1), [](int row, int column) {
    return row == 100 && column == 100 ? makePixel565(1, 2, 3) : Pixel565{0};
  });
  const std::vector<int8_t> noBump(65536, 0);
  std::vector<uint8_t> light(65536, 0);
  light[130 * 256 + 124] = 5;
  rig.engine.rasteriser.bumpXTable = noBump.data();
  rig.engine.rasteriser.bumpYTable = noBump.data();
  rig.engine.rasteriser.lightTable = light.data();
  rig.engine.modes.addTextureMode = 0;
  rig.engine.modes.bumpMode = 1;
  rig.engine.faces.drawObject();
  EXPECT_EQ(rig.pixel(15, 15), makePixel565(6, 12, 8));
}

}  // namespace
}  // namespace orvane::testing
