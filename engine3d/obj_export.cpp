/*
 * Turns an object file held in memory into text, one line per vertex and per face, taking the
 * counts and record positions from its header.
 */
#include "engine3d/obj_export.h"

#include <cstdio>

#include "base/little_endian.h"
#include "base/object_header.h"

namespace orvane {

std::string objectFileToObj(std::span<const uint8_t> file, const std::string& name) {
  const ObjectHeader header = readObjectHeader(file.data());
  const size_t vertexCount = header.vertexCount, faceCount = header.faceCount;
  auto word = [&](size_t offset) { return readLe16(file.data() + offset); };
  std::string out = "# " + name + "\no " + name + "\n";
  char line[64];
  // Comparing i + 1 instead of subtracting 1 from the count keeps vertexCount 0 from wrapping
  // size_t; the loop then ends at once.
  for (size_t i = 0; i + 1 < vertexCount; ++i) {
    const size_t at = header.vertexRecordsAt() + objectFileRecordBytes * i;
    std::snprintf(line, sizeof line, "v %d %d %d\n", int16_t(word(at)), int16_t(word(at + 2)),
                  int16_t(word(at + 4)));
    out += line;
  }
  for (size_t f = 0; f < faceCount; ++f) {
    const size_t at = header.faceRecordsAt() + objectFileRecordBytes * f;
    const unsigned a = word(at), b = word(at + 2), c = word(at + 4);
    // Only the final face is tested, so an earlier all-zero face is still written, as "f 1 1 1".
    if (f + 1 == faceCount && a == 0 && b == 0 && c == 0) break;
    std::snprintf(line, sizeof line, "f %u %u %u\n", a + 1, b + 1, c + 1);
    out += line;
  }
  return out;
}

}  // namespace orvane
