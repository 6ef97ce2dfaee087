#include "engine3d/transform.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine3d/engine_rig.h"

namespace orvane::testing {
namespace {

// A record holding the given vertices (and normals), made current.
struct TransformTest : ::testing::Test {
  EngineRig rig;
  std::vector<uint8_t> block = std::vector<uint8_t>(objectRecordBytes, 0);

  void useVertices(const std::vector<Vector16>& vertices, const std::vector<Vector16>& normals = {}) {
    auto* record = reinterpret_cast<ObjectRecord*>(block.data());
    record->vertexCount = static_cast<uint16_t>(vertices.size());
    record->faceCount = 0;
    record->loaded = objectLoadedMarker;
    for (size_t i = 0; i < vertices.size(); ++i) record->vertices()[i] = vertices[i];
    for (size_t i = 0; i < normals.size(); ++i) record->normals()[i] = normals[i];
    rig.engine.objects.activateObject(record);
  }
  Transform& t() { return rig.engine.transform; }
};

void expectVector(const Vector16& v, int x, int y, int z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}
void expectScreen(const ScreenVertex& v, int x, int y, int depth) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.depth, depth);
}

TEST_F(TransformTest, IdentitySlotsCopyTheVertices) {
  useVertices({{100, -200, 300}, {-32768, 32767, 7}});
  t().transformObject();
  expectVector(t().viewVertices[0], 100, -200, 300);
  expectVector(t().viewVertices[1], -32768, 32767, 7);
}

TEST_F(TransformTest, QuarterTurnsFollowTheRowVectorConvention) {
  // Z slot (sin 1, cos 0): x1 = x c3 - y s3 = -y, y1 = x s3 + y c3 = x.
  useVertices({{10, 20, 30}});
  t().rotZSin = 1.0f, t().rotZCos = 0.0f;
  t().transformObject();
  expectVector(t().viewVertices[0], -20, 10, 30);
  // X slot: y3 = y c1 - z s1, z3 = y s1 + z c1.
  t().rotZSin = 0.0f, t().rotZCos = 1.0f, t().rotXSin = 1.0f, t().rotXCos = 0.0f;
  t().transformObject();
  expectVector(t().viewVertices[0], 10, -30, 20);
}

TEST_F(TransformTest, ResultsRoundTiesToEvenAndOverflowToMinus32768) {
  useVertices({{5, 3, 0}, {30000, 0, 0}});
  t().objectScale = 1.5f;  // 7.5 -> 8, 4.5 -> 4, 45000 -> -32768
  t().transformObject();
  expectVector(t().viewVertices[0], 8, 4, 0);
  expectVector(t().viewVertices[1], -32768, 0, 0);
}

struct LookAtCase {
  Vector16 in;
  Vector16 out;
};

TEST_F(TransformTest, LookAtFromTheStartCamera) {
  // The zero components of the camera vector count as 1, hence the ones.
  const std::vector<LookAtCase> cases{
      {{0, 0, 0}, {1, 1, -6000}}, {{1000, 0, 0}, {-999, 1, -6000}}, {{0, 0, 1000}, {1, 1, -7000}}};
  std::vector<Vector16> in;
  for (const auto& c : cases) in.push_back(c.in);
  useVertices(in, in);
  t().cameraZ = -6000;
  t().transformLookAt();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    expectVector(t().viewVertices[i], cases[i].out.x, cases[i].out.y, cases[i].out.z);
  }
  EXPECT_FLOAT_EQ(t().rotZSin, 0.0f);
  EXPECT_LT(t().rotYSin, 0.0f);  // negated for the normal pass
}

// objectScale reaches the look-at passes only while the last object transform
// ended without a normals pass.
TEST_F(TransformTest, NormalsPassDecidesWhetherLookAtScales) {
  useVertices({{0, 0, 1000}}, {{0, 0, 0}});
  t().cameraZ = -6000;
  t().objectScale = 2.0f;
  t().transformLookAt();  // normalsPass 0 at start: scaled
  EXPECT_EQ(t().viewVertices[0].z, -14000);

  rig.engine.modes.envMapMode = 1;
  t().rotXSin = 0.25f, t().rotYSin = 0.5f, t().rotZSin = 0.75f;
  t().transformObject();
  EXPECT_EQ(t().normalsPass, 1);
  EXPECT_FLOAT_EQ(t().rotYSin, -0.5f);
  EXPECT_FLOAT_EQ(t().rotZSin, -0.75f);
  EXPECT_FLOAT_EQ(t().rotXSin, 0.25f);

  t().transformLookAt();  // after a normals pass: not scaled
  EXPECT_EQ(t().viewVertices[0].z, -7000);
}

TEST_F(TransformTest, NormalsPassLeavesTheScaleOutAndAllFlagsZeroLeaveNormalsAlone) {
  useVertices({{100, 0, 0}}, {{16384, 0, 0}});
  t().objectScale = 0.5f;
  t().viewNormals[0] = {1, 2, 3};
  t().transformObject();  // envMapMode 0: viewNormals untouched
  expectVector(t().viewNormals[0], 1, 2, 3);
  expectVector(t().viewVertices[0], 50, 0, 0);
  rig.engine.modes.envMapMode = 1;
  t().transformObject();
  expectVector(t().viewNormals[0], 16384, 0, 0);
}

TEST_F(TransformTest, WobbleShearsByTheMagnitudeOfXOverSixteen) {
  struct Case {
    int16_t x;
    int16_t y;  // y after the wobble
  };
  // showTime 16: w = round(128 sin 1.6) = 128; y += (128 b) >> 6 = 2 b.
  const std::vector<Case> cases{{-1, 2}, {-16, 2}, {-17, 4}, {15, 0}, {16, 2}, {320, 40}};
  std::vector<Vector16> in;
  for (const auto& c : cases) in.push_back({c.x, 0, 0});
  useVertices(in);
  rig.clock.showTime = 16;
  t().wobbleEnabled = 1;
  t().transformObject();
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(t().viewVertices[i].y, cases[i].y) << cases[i].x;
  rig.clock.showTime = 0;  // sin 0: no wobble at all
  t().transformObject();
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(t().viewVertices[i].y, 0);
}

// The wobble works on viewVertices whatever the pass writes: the normals pass
// shears the already transformed vertices a second time and leaves the
// normals as they are.
TEST_F(TransformTest, NormalsPassWobblesTheViewVerticesAgain) {
  useVertices({{320, 0, 0}}, {{320, 0, 0}});  // b = 20; at w = 128 each shear adds 40
  rig.clock.showTime = 16;
  t().wobbleEnabled = 1;
  rig.engine.modes.envMapMode = 1;
  t().transformObject();
  expectVector(t().viewVertices[0], 320, 80, 0);
  expectVector(t().viewNormals[0], 320, 0, 0);
}

TEST_F(TransformTest, ProjectionKeepsEntriesBehindTheCameraAndOffScreenDepths) {
  useVertices({{100, 50, -1000}, {0, 0, 0}, {-4160, 0, -1000}, {2, 3, -100}});
  t().transformObject();  // identity: viewVertices = the vertices
  for (auto& s : t().screenVertices) s = {7, 8, 9};
  t().depthOffset = -280;
  t().projectVertices();
  // (100, 50, -1000): d = -1280, sx = 25600 / -1280 = -20 -> 140, sy = -10 -> 90.
  expectScreen(t().screenVertices[0], 140, 90, -1000);
  // z + depthOffset = -280 is in front; 0, on the camera plane, keeps the entry.
  expectScreen(t().screenVertices[1], 160, 100, 0);
  t().screenVertices[1] = {7, 8, 9};
  t().depthOffset = 0;
  t().projectVertices();
  expectScreen(t().screenVertices[1], 7, 8, 9);
  // sx = -4160 * 256 / -1000 = 1064 + 160 off screen: x, y stored, depth kept.
  EXPECT_EQ(t().screenVertices[2].x, 1224);
  EXPECT_EQ(t().screenVertices[2].y, 100);
  EXPECT_EQ(t().screenVertices[2].depth, 9);
  // Divisions truncate toward zero: 512 / -100 = -5.12 -> -5.
  EXPECT_EQ(t().screenVertices[3].x, 155);
  EXPECT_EQ(t().screenVertices[3].y, 93);
}

TEST_F(TransformTest, ProjectionAtColumn320StoresPositionButNotDepth) {
  // -625 * 256 / -1000 = 160, so sx = 320: one column past the screen.
  useVertices({{-625, 0, -1000}});
  t().transformObject();
  t().screenVertices[0] = {1, 2, 3};
  t().projectVertices();
  EXPECT_EQ(t().screenVertices[0].x, 320);
  EXPECT_EQ(t().screenVertices[0].y, 100);
  EXPECT_EQ(t().screenVertices[0].depth, 3);
}

}  // namespace
}  // namespace orvane::testing
