// The byte order of every file the show reads or writes, and the object-file
// header on top of it. Written against literal bytes: a reader and a writer
// that agreed on the wrong order would still round-trip.
#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "base/object_header.h"

namespace orvane {
namespace {

TEST(LittleEndian, FieldsAreLowByteFirstAtAnyAlignment) {
  // One byte in front, so the fields sit at odd addresses.
  const std::array<uint8_t, 7> bytes{0xEE, 0x34, 0x12, 0x78, 0x56, 0xFF, 0x80};
  EXPECT_EQ(readLe16(bytes.data() + 1), 0x1234);
  EXPECT_EQ(readLe32(bytes.data() + 1), 0x56781234u);
  EXPECT_EQ(readLe16(bytes.data() + 5), 0x80FF) << "the high byte keeps its top bit";
  EXPECT_EQ(readLe32(bytes.data() + 3), 0x80FF5678u);

  std::array<uint8_t, 7> written{};
  writeLe16(written.data() + 1, 0x1234);
  writeLe32(written.data() + 3, 0x80FF5678u);
  EXPECT_EQ(written, (std::array<uint8_t, 7>{0x00, 0x34, 0x12, 0x78, 0x56, 0xFF, 0x80}));

  std::vector<uint8_t> appended{0xEE};
  appendLe16(appended, 0xBEEF);
  appendLe32(appended, 0x01020304u);
  EXPECT_EQ(appended, (std::vector<uint8_t>{0xEE, 0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01}));
}

TEST(ObjectHeader, CountsAreTheFieldsPlusOneWithSixteenBitWrap) {
  struct Case {
    uint8_t vertexLow, vertexHigh, faceLow, faceHigh;
    uint16_t vertices, faces;
  };
  const Case cases[] = {
      {0x68, 0x01, 0x92, 0x02, 361, 659},  // the starfish
      {0x00, 0x00, 0x00, 0x00, 1, 1},
      {0xFF, 0xFF, 0xFE, 0xFF, 0, 65535},  // FFFFh + 1 wraps to no records at all
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file(objectSignature.begin(), objectSignature.end());
    file.insert(file.end(), {c.vertexLow, c.vertexHigh, c.faceLow, c.faceHigh, 0x01, 0x00});
    ASSERT_EQ(file.size(), objectHeaderBytes);
    const ObjectHeader h = readObjectHeader(file.data());
    EXPECT_EQ(h.vertexCount, c.vertices);
    EXPECT_EQ(h.faceCount, c.faces);
    EXPECT_EQ(h.vertexRecordsAt(), 31u);
    EXPECT_EQ(h.faceRecordsAt(), 31u + 6u * c.vertices);
    EXPECT_EQ(h.fileBytes(), 31u + 6u * c.vertices + 6u * c.faces);
  }
}

TEST(ObjectHeader, WrittenHeaderIsTheSignatureTheCountsMinusOneAndTheReservedWord) {
  std::vector<uint8_t> out{0xAA};  // a header appends; it does not start a file
  appendObjectHeader(out, 361, 659);
  ASSERT_EQ(out.size(), 1 + objectHeaderBytes);
  EXPECT_EQ(std::memcmp(out.data() + 1, "Zelkaran's 3d file format", 25), 0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 26, out.end()),
            (std::vector<uint8_t>{0x68, 0x01, 0x92, 0x02, 0x01, 0x00}));
}

}  // namespace
}  // namespace orvane
