/*
 * Writes a picture of little-endian 16-bit 5-6-5 pixels as an 8-bit RGB PNG. writePng565 first
 * widens the whole picture into one packed buffer, then opens the file and passes both to encode,
 * which drives libpng. False means that opening, encoding or closing failed, and a file already
 * begun is left where it is.
 */
#include "app/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "base/little_endian.h"

namespace orvane {

// Repeats each channel's top bits in its empty low bits, so that full scale stays full: red 31
// gives 248 | 7 = 255, green 63 gives 252 | 3 = 255, and 0 stays 0.
std::array<uint8_t, 3> widenPixel565(uint16_t pixel) {
  const unsigned r = pixel >> 11;
  const unsigned g = (pixel >> 5) & 63;
  const unsigned b = pixel & 31;
  return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
          static_cast<uint8_t>(b << 3 | b >> 2)};
}

namespace {

// libpng reports errors by longjmp; nothing with a destructor may live
// between setjmp and the calls that can jump, so the rows are made first.
bool encode(std::FILE* file, const std::vector<uint8_t>& rgb, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Any libpng error in the calls below comes back here with a nonzero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Captures write thousands of frames: fast compression matters more than size.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng565(const std::string& path, const uint8_t* pixels, int width, int height, int pitchBytes) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // Rows start pitchBytes apart, which may be more than the 2 * width bytes read from each.
    const uint8_t* row = pixels + static_cast<size_t>(y) * pitchBytes;
    for (int x = 0; x < width; ++x) {
      const uint16_t p = readLe16(row + 2 * x);
      const auto c = widenPixel565(p);
      const size_t at = (static_cast<size_t>(y) * width + x) * 3;
      rgb[at] = c[0];
      rgb[at + 1] = c[1];
      rgb[at + 2] = c[2];
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool encoded = encode(file, rgb, width, height);
  // Closed whether or not encoding worked; fclose writes out the last buffered bytes, so its
  // failure also means a damaged file.
  const bool closed = std::fclose(file) == 0;
  return encoded && closed;
}

}  // namespace orvane
