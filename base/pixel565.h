// Pixel565 and the saturating pixel operations every renderer shares.
//
// A Pixel565 is red in bits 15..11, green 10..5, blue 4..0, stored
// little-endian: byte for byte the screen layout of VESA mode 010Eh.
// Every channel operation stops at its limit (31, 63, 31 or 0), never wraps.
#pragma once

#include <cstdint>

namespace orvane {

using Pixel565 = uint16_t;

constexpr int redOf(Pixel565 p) { return p >> 11; }
constexpr int greenOf(Pixel565 p) { return (p >> 5) & 63; }
constexpr int blueOf(Pixel565 p) { return p & 31; }
constexpr Pixel565 makePixel565(int r, int g, int b) {
  return static_cast<Pixel565>((r << 11) | (g << 5) | b);
}

namespace detail {
constexpr int clampTop(int v, int top) { return v > top ? top : v; }
constexpr int clampZero(int v) { return v < 0 ? 0 : v; }
}  // namespace detail

// red + i, green + 2i, blue + i, limited to 31, 63, 31.
constexpr Pixel565 addGrey565(Pixel565 p, int i) {
  return makePixel565(detail::clampTop(redOf(p) + i, 31), detail::clampTop(greenOf(p) + 2 * i, 63),
                      detail::clampTop(blueOf(p) + i, 31));
}

// red - k, green - 2k, blue - k, limited to 0.
constexpr Pixel565 subGrey565(Pixel565 p, int k) {
  return makePixel565(detail::clampZero(redOf(p) - k), detail::clampZero(greenOf(p) - 2 * k),
                      detail::clampZero(blueOf(p) - k));
}

// Channel-wise sum limited to 31, 63, 31.
constexpr Pixel565 addPixels565(Pixel565 a, Pixel565 b) {
  return makePixel565(detail::clampTop(redOf(a) + redOf(b), 31),
                      detail::clampTop(greenOf(a) + greenOf(b), 63),
                      detail::clampTop(blueOf(a) + blueOf(b), 31));
}

// Equal mix with each channel's lowest bit dropped.
constexpr Pixel565 averagePixels565(Pixel565 a, Pixel565 b) {
  return static_cast<Pixel565>(((a >> 1) & 0x7BEF) + ((b >> 1) & 0x7BEF));
}

// The same mix on two pixels packed in one 32-bit word: the mask also clears
// the bit that the shift moves from the upper pixel into the lower one, and no
// channel sum can carry, so one 32-bit add does both pixels.
constexpr uint32_t averagePixelPair565(uint32_t a, uint32_t b) {
  return ((a >> 1) & 0x7BEF7BEFu) + ((b >> 1) & 0x7BEF7BEFu);
}

}  // namespace orvane
