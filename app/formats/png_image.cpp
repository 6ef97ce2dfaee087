#include "app/formats/png_image.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <new>

#include "app/formats/output_file.h"
#include "app/formats/pixel_widening.h"

namespace orvane {

std::array<uint8_t, 3> widenPixel565(uint16_t pixel) {
  const unsigned r = pixel >> 11;
  const unsigned g = (pixel >> 5) & 63;
  const unsigned b = pixel & 31;
  return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
          static_cast<uint8_t>(b << 3 | b >> 2)};
}

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void flushNothing(png_structp) {}

// libpng reports errors by longjmp; nothing with a destructor may live
// between setjmp and the calls that can jump, so the rows are made first.
// Into memory the only failure is running out of it.
bool encode(std::vector<uint8_t>& out, const std::vector<uint8_t>& rgb, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  // Captures write thousands of frames: fast compression matters more than
  // size. On the show's frames the "up" filter with run-length matching takes
  // half the time of level 1 with libpng's adaptive filter choice and makes
  // files a sixth smaller; the pixels are the same whatever the filter.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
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

std::vector<uint8_t> encodePng565(const uint8_t* pixels, int width, int height, int pitchBytes) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    widenRowRgb(pixels + static_cast<size_t>(y) * pitchBytes, static_cast<size_t>(width),
                rgb.data() + static_cast<size_t>(y) * width * 3);
  }
  std::vector<uint8_t> file;
  file.reserve(rgb.size() / 2);
  if (!encode(file, rgb, width, height)) throw std::bad_alloc();
  return file;
}

namespace {

bool writeFile(const std::string& path, const std::vector<uint8_t>& png, std::string* error) {
  OutputFile file;
  const bool written = file.create(path) && file.write(png) && file.commit();
  if (error) *error = file.error();
  if (!written) {
    file.discard();
    errno = file.errorNumber();
  }
  return written;
}

}  // namespace

bool writePng565(const std::string& path, const uint8_t* pixels, int width, int height, int pitchBytes,
                 std::string* error) {
  return writeFile(path, encodePng565(pixels, width, height, pitchBytes), error);
}

std::vector<uint8_t> encodePngRgb0(const uint32_t* pixels, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    for (int c = 0; c < 3; ++c)
      rgb[3 * i + static_cast<size_t>(c)] = static_cast<uint8_t>(pixels[i] >> (8 * c));
  }
  std::vector<uint8_t> file;
  if (!encode(file, rgb, width, height)) throw std::bad_alloc();
  return file;
}

bool writePngRgb0(const std::string& path, const uint32_t* pixels, int width, int height,
                  std::string* error) {
  return writeFile(path, encodePngRgb0(pixels, width, height), error);
}

}  // namespace orvane
