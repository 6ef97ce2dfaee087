/*
 * Turns the frame a test has drawn into a CRC of its raw bytes, to compare with a stored value,
 * and into a PNG for looking at.
 */
#include "tests/engine3d/engine_rig.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

namespace orvane::testing {

uint32_t EngineRig::frameCrc() const {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(buffers.backBuffer), static_cast<uInt>(frameBytes)));
}

void EngineRig::writePng(const std::string& path) const {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A file that can't be opened, for instance because its directory doesn't exist, is skipped
  // silently and the calling test goes on.
  if (!file) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(320 * 3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Pixel565 p = pixel(x, y);
      const int r = redOf(p), g = greenOf(p), b = blueOf(p);
      // The top bits refill the low ones: red 31 gives 248 | 7 = 255, where a plain shift would
      // stop at 248.
      row[3 * x] = static_cast<uint8_t>((r << 3) | (r >> 2));
      row[3 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
      row[3 * x + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

}  // namespace orvane::testing
