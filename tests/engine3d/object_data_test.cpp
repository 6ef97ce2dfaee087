// The committed objects are of the exact shape the show's tables were sized
// for (the generator tests check that they are fresh).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "data/embedded.h"
#include "engine3d/obj_export.h"
#include "engine3d/object_table.h"

namespace orvane {
namespace {

// What one file must hold. The counts include the trailing record of each list, last* is the
// trailing vertex as stored, and padding is the number of bytes after the last face.
struct Expected {
  int slot;
  int vertices, faces;
  int16_t lastX, lastY, lastZ;
  size_t padding;
  bool mesh;
};

uint16_t word(const uint8_t* p, size_t at) { return readLe16(p + at); }

TEST(ObjectData, CountsAndTrailingRecords) {
  const Expected table[] = {
      {starfishObject, 361, 659, 0, 0, 0, 0, true},     {dolphinObject, 286, 564, 0, 0, 0, 0, true},
      {hexRingObject, 7, 1, 0, 0, 0, 51, false},        {twinRingObject, 21, 1, 0, 0, 0, 135, false},
      {starRingObject, 129, 257, 0, 0, -3837, 0, true}, {letteringObject, 139, 265, 0, 0, 0, 0, true},
  };
  const std::span<const uint8_t> files[] = {embedded::object_0_bin(), embedded::object_1_bin(),
                                            embedded::object_2_bin(), embedded::object_3_bin(),
                                            embedded::object_4_bin(), embedded::object_5_bin()};
  for (const Expected& e : table) {
    SCOPED_TRACE(e.slot);
    const auto file = files[e.slot];
    const uint8_t* p = file.data();
    EXPECT_EQ(p, embeddedObjectFile(e.slot));
    EXPECT_EQ(std::string(p, p + 25), "Zelkaran's 3d file format");
    // The file stores each count less one: 360 stands for the starfish's 361 vertices. The offsets
    // below are built from the expected counts, so a mismatch ends the test here instead of
    // reading at wrong places.
    ASSERT_EQ(word(p, 25) + 1, e.vertices);
    ASSERT_EQ(word(p, 27) + 1, e.faces);
    EXPECT_EQ(word(p, 29), 1);
    // 31 bytes of header (25 of text and three words), then six per record: the hex ring takes 31
    // + 42 + 6 + 51 = 130.
    EXPECT_EQ(file.size(), 31u + 6 * e.vertices + 6 * e.faces + e.padding);
    const size_t last = 31 + 6 * size_t(e.vertices - 1);
    EXPECT_EQ(int16_t(word(p, last)), e.lastX);
    EXPECT_EQ(int16_t(word(p, last + 2)), e.lastY);
    // The cast restores the sign: -3837 is read as 61699.
    EXPECT_EQ(int16_t(word(p, last + 4)), e.lastZ);
    const size_t faces = 31 + 6 * size_t(e.vertices);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(word(p, faces + 6 * size_t(e.faces - 1) + 2 * k), 0);
    if (!e.mesh) continue;
    // Every face but the last is a real triangle over the shape's vertices,
    // and every vertex but the last belongs to a face.
    std::set<uint16_t> used;
    for (int f = 0; f + 1 < e.faces; ++f) {
      const uint16_t a = word(p, faces + 6 * f), b = word(p, faces + 6 * f + 2),
                     c = word(p, faces + 6 * f + 4);
      EXPECT_TRUE(a != b && b != c && a != c) << "face " << f;
      EXPECT_LT(std::max({a, b, c}), e.vertices - 1) << "face " << f;
      used.insert({a, b, c});
    }
    // The indices were checked to lie below vertices - 1, so a set of that size leaves none out.
    EXPECT_EQ(used.size(), size_t(e.vertices - 1));
  }
}

TEST(ObjectData, ObjExportListsTheShapeWithoutTrailingRecords) {
  const std::string obj = objectFileToObj(embedded::object_4_bin(), "starRing");
  size_t vertices = 0, faces = 0;
  // A line is known by the newline before it. After a final newline, at + 1 equals the size, which
  // compare accepts as an empty rest.
  for (size_t at = 0; (at = obj.find('\n', at)) != std::string::npos; ++at) {
    if (obj.compare(at + 1, 2, "v ") == 0) ++vertices;
    if (obj.compare(at + 1, 2, "f ") == 0) ++faces;
  }
  EXPECT_EQ(vertices, 128u);
  EXPECT_EQ(faces, 256u);
  EXPECT_NE(obj.find("\nv 3000 0 0\n"), std::string::npos);
  const std::string hex = objectFileToObj(embedded::object_2_bin(), "hexRing");
  // The export keeps the file's sign of y, which loadObject negates.
  EXPECT_NE(hex.find("\nv 0 1743 -1074\n"), std::string::npos);
  // The ring's only face is the trailing record, so none is listed.
  EXPECT_EQ(hex.find("\nf "), std::string::npos);
}

}  // namespace
}  // namespace orvane
