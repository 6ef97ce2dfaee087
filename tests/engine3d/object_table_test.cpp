#include "engine3d/object_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/little_endian.h"
#include "base/object_header.h"
#include "data/embedded.h"
#include "tests/engine3d/engine_rig.h"

namespace orvane::testing {
namespace {

// An ObjectFile from vertex and face records (little-endian words).
std::vector<uint8_t> makeFile(const std::vector<Vector16>& vertices, const std::vector<ObjectFace>& faces) {
  std::vector<uint8_t> out;
  appendObjectHeader(out, static_cast<uint32_t>(vertices.size()), static_cast<uint32_t>(faces.size()));
  auto word = [&](uint16_t w) { appendLe16(out, w); };
  for (const auto& v : vertices) word(uint16_t(v.x)), word(uint16_t(v.y)), word(uint16_t(v.z));
  for (const auto& f : faces) word(f.a), word(f.b), word(f.c);
  return out;
}

struct ObjectTableTest : ::testing::Test {
  EngineRig rig;
  ObjectRecord* record = nullptr;

  void load(const std::vector<Vector16>& vertices, const std::vector<ObjectFace>& faces) {
    const auto file = makeFile(vertices, faces);
    rig.engine.objects.loadObject(file.data(), record);
    rig.engine.objects.activateObject(record);
  }
  VertexNormal normalsOf(const std::vector<Vector16>& vertices, const std::vector<ObjectFace>& faces,
                         int vertex) {
    load(vertices, faces);
    rig.engine.objects.computeVertexNormals(5, rig.buffers.tunnelMap);
    return rig.engine.objects.currentNormals[vertex];
  }
};

void expectNormal(const VertexNormal& n, int x, int y, int z) {
  EXPECT_EQ(n.x, x);
  EXPECT_EQ(n.y, y);
  EXPECT_EQ(n.z, z);
}

TEST_F(ObjectTableTest, LoaderAddsOneToTheCountsAndNegatesY) {
  rig.engine.objects.loadObject(embedded::object_2_bin().data(), record);
  EXPECT_EQ(record->vertexCount, 7);
  EXPECT_EQ(record->faceCount, 1);
  EXPECT_EQ(record->loaded, objectLoadedMarker);
  expectNormal(record->vertices()[0], 0, -1743, -1074);
  EXPECT_EQ(rig.platform.bytesAllocated(), 5222912u + objectRecordBytes);
}

TEST_F(ObjectTableTest, CountsWrapInSixteenBits) {
  std::vector<uint8_t> file = makeFile({{1, 2, 3}}, {{0, 0, 0}});
  file[27] = 0xFF, file[28] = 0xFF;  // F - 1 = 65535
  rig.engine.objects.loadObject(file.data(), record);
  EXPECT_EQ(record->faceCount, 0);
  EXPECT_EQ(record->vertexCount, 1);
}

// One triangle in the z = 0 plane: each corner's normal is its face vector
// scaled to 16384.
TEST_F(ObjectTableTest, SingleFaceNormalIsTheUnitFaceVector) {
  // File y is negated on load: (0,0) (1000,0) (0,-1000) become y = 0, 0, +1000.
  const auto n = normalsOf({{0, 0, 0}, {1000, 0, 0}, {0, -1000, 0}, {0, 0, 0}}, {{0, 1, 2}}, 1);
  expectNormal(n, 0, 0, 16384);
}

// The face vector's y is negated into the normal frame.
TEST_F(ObjectTableTest, NormalYIsTheNegatedFaceVectorY) {
  const auto n = normalsOf({{0, 0, 0}, {0, 0, 1000}, {1000, 0, 0}}, {{0, 1, 2}}, 0);
  expectNormal(n, 0, 16384, 0);
}

// Vertex 0 lies in three faces: (0, 0, 3), (-7, 0, 0) and one that names it
// twice (face vector 0). Only a count of exactly 3 truncates the mean to
// (-2, 0, 1); counting the repeat twice gives (-1, 0, 0), skipping the
// degenerate face (-3, 0, 1).
TEST_F(ObjectTableTest, MeanCountsAFaceNamingTheVertexTwiceOnce) {
  const std::vector<Vector16> v{{0, 0, 0}, {5, 0, 0}, {0, -15, 0}, {0, -35, 0}, {0, 0, 5}, {9, 9, 9}};
  load(v, {{0, 1, 2}, {0, 3, 4}, {0, 0, 1}});
  rig.engine.objects.computeVertexNormals(5, rig.buffers.tunnelMap);
  expectNormal(rig.engine.objects.currentNormals[0], -16384, 0, 8192);
  // A vertex no face names keeps (0, 0, 0).
  expectNormal(rig.engine.objects.currentNormals[5], 0, 0, 0);
}

TEST_F(ObjectTableTest, DivisorTruncatesTowardZeroBeforeTheProducts) {
  // With the vertices divided by 5 first, x = 4 and y = 4 vanish: the face
  // collapses to a zero vector and the normal stays (0, 0, 0).
  const auto n = normalsOf({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{0, 1, 2}}, 0);
  expectNormal(n, 0, 0, 0);
}

TEST_F(ObjectTableTest, StarRingTipNormalPointsAlongX) {
  rig.engine.objects.loadAllObjects();
  rig.engine.objects.prepareObjectNormals();
  expectNormal(rig.engine.objects.objectSlots[starRingObject]->normals()[0], 16384, 0, 0);
  // Slot 1 was prepared last and stays current.
  EXPECT_EQ(rig.engine.objects.currentVertices, rig.engine.objects.objectSlots[dolphinObject]->vertices());
  EXPECT_EQ(rig.engine.objects.currentVertexCount, 286);
}

TEST_F(ObjectTableTest, ActivatingAnUnloadedRecordEndsWithCodeOne) {
  std::vector<uint8_t> block(objectRecordBytes, 0);
  auto* unloaded = reinterpret_cast<ObjectRecord*>(block.data());
  for (ObjectRecord* r : {unloaded, static_cast<ObjectRecord*>(nullptr)}) {
    try {
      rig.engine.objects.activateObject(r);
      FAIL() << "activateObject returned";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.code, 1);
    }
  }
  EXPECT_EQ(rig.platform.errorConsole(),
            "3d object error: Trying activate (in code) not loaded object!\r\n"
            "3d object error: Trying activate (in code) not loaded object!\r\n");
}

TEST_F(ObjectTableTest, RecordAllocationFailureEndsWithTheMemoryText) {
  rig.platform.setAllocationLimit(rig.platform.bytesAllocated() + 3 * objectRecordBytes);
  try {
    rig.engine.objects.loadAllObjects();
    FAIL() << "loadAllObjects returned";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(rig.platform.errorConsole(), "Allocate memory: Not enough memory! Sorry :(\r\n");
  EXPECT_NE(rig.engine.objects.objectSlots[hexRingObject], nullptr);
  EXPECT_EQ(rig.engine.objects.objectSlots[twinRingObject], nullptr);
}

}  // namespace
}  // namespace orvane::testing
