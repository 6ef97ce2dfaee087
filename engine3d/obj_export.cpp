#include "engine3d/obj_export.h"

#include <cstdio>

namespace orvane {

std::string objectFileToObj(std::span<const uint8_t> file, const std::string& name) {
  auto word = [&](size_t offset) { return static_cast<uint16_t>(file[offset] | (file[offset + 1] << 8)); };
  const size_t vertexCount = static_cast<uint16_t>(word(25) + 1);
  const size_t faceCount = static_cast<uint16_t>(word(27) + 1);
  const size_t faceStart = 31 + 6 * vertexCount;
  std::string out = "# " + name + "\no " + name + "\n";
  char line[64];
  for (size_t i = 0; i + 1 < vertexCount; ++i) {
    const size_t at = 31 + 6 * i;
    std::snprintf(line, sizeof line, "v %d %d %d\n", int16_t(word(at)), int16_t(word(at + 2)),
                  int16_t(word(at + 4)));
    out += line;
  }
  for (size_t f = 0; f < faceCount; ++f) {
    const size_t at = faceStart + 6 * f;
    const unsigned a = word(at), b = word(at + 2), c = word(at + 4);
    if (f + 1 == faceCount && a == 0 && b == 0 && c == 0) break;
    std::snprintf(line, sizeof line, "f %u %u %u\n", a + 1, b + 1, c + 1);
    out += line;
  }
  return out;
}

}  // namespace orvane
