// The five palette images every texture page is made from, embedded from
// data/images.bin (made by tools/make_images.cpp):
//   emberImage 64x64  glowing embers on a purple-black ground, tiles seamlessly
//   rockImage  32x32  dark brown mottled stone
//   flareImage 64x64  white-hot star with eight rays on black (black = index of (0,0,0))
//   glowImage  32x32  soft grey disc, black corners
//   grainImage 32x32  independent grey-blue cells
// Palette components are 6-bit (0..63); see effects/image_layout.h.
#pragma once

#include <cstdint>

#include "effects/image_layout.h"

namespace orvane {

struct IndexedImage {
  uint32_t size;           // n: the image is n x n
  const uint8_t* indices;  // n x n bytes, row-major
  const uint8_t* palette;  // 255 x (red, green, blue)
};

IndexedImage embeddedImage(ImageId id);

inline IndexedImage emberImage() { return embeddedImage(ImageId::ember); }
inline IndexedImage rockImage() { return embeddedImage(ImageId::rock); }
inline IndexedImage flareImage() { return embeddedImage(ImageId::flare); }
inline IndexedImage glowImage() { return embeddedImage(ImageId::glow); }
inline IndexedImage grainImage() { return embeddedImage(ImageId::grain); }

}  // namespace orvane
