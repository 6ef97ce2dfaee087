/*
 * Widens 16-bit 5-6-5 pixels to 8 bits a channel through one table of all 65,536 values, which the
 * row functions and the single-pixel lookup share.
 */
#include "app/formats/pixel_widening.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "base/little_endian.h"

namespace orvane {

namespace {

uint32_t widenByShifts(uint16_t pixel) {
  const uint32_t r = pixel >> 11;
  const uint32_t g = (pixel >> 5) & 63;
  const uint32_t b = pixel & 31;
  // The top bits are repeated below, so the full range is reached: red 31 gives 248 | 7 = 255, and
  // 0 stays 0.
  const uint32_t r8 = r << 3 | r >> 2;
  const uint32_t g8 = g << 2 | g >> 4;
  const uint32_t b8 = b << 3 | b >> 2;
  // Either way the bytes in memory are R, G, B, 0, which is why widenRowRgb can copy the first
  // three.
  if constexpr (std::endian::native == std::endian::little) return r8 | g8 << 8 | b8 << 16;
  return r8 << 24 | g8 << 16 | b8 << 8;
}

using Table = std::array<uint32_t, 65536>;

const Table& table() {
  // Built on first use; the language makes threads that arrive meanwhile wait for it.
  static const std::unique_ptr<const Table> built = [] {
    auto t = std::make_unique<Table>();
    for (uint32_t p = 0; p < 65536; ++p) (*t)[p] = widenByShifts(static_cast<uint16_t>(p));
    return std::unique_ptr<const Table>(std::move(t));
  }();
  return *built;
}

}  // namespace

uint32_t widenedRgb0(uint16_t pixel) { return table()[pixel]; }

void widenRowRgb(const uint8_t* pixels565, size_t count, uint8_t* rgb) {
  const Table& t = table();
  for (size_t x = 0; x < count; ++x) {
    const uint32_t c = t[readLe16(pixels565 + 2 * x)];
    std::memcpy(rgb + 3 * x, &c, 3);
  }
}

void widenRowRgb0(const uint8_t* pixels565, size_t count, int repeat, uint32_t* rgb0) {
  const Table& t = table();
  for (size_t x = 0; x < count; ++x) {
    const uint32_t c = t[readLe16(pixels565 + 2 * x)];
    // Each pixel is written `repeat` times side by side, so rgb0 needs room for count * repeat
    // values.
    for (int i = 0; i < repeat; ++i) *rgb0++ = c;
  }
}

}  // namespace orvane
