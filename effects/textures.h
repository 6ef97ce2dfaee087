// The texture pages and shading maps, built once at start-up from the five
// palette images (effects/images.h) and a seeded splat generator.
//
// A TexturePage is 256x256 Pixel565, 512 bytes a row; texel (u, v) is at
// index v * 256 + u, so 8-bit coordinates wrap and every page repeats.
// Pages: A0 ember (4x4 blocks), A1 rock (8x8), A2 blue splats, A3 olive
// splats, A4 ember tiled 4x4, A5 grain (8x8); B0 flare (4x4), B1..B5 B0 with
// channels shifted down, B6 glow (8x8), B7 B6 without red, green halved.
// intensityMap: (r + g + b) >> 2 of B0, 0..31 per texel. bumpMap: x plane
// then y plane of signed gradients of A5's r + g + b, five texels apart
// along the linear texel index (so rows and the page wrap into each other).
//
// Writes texturePagesA, texturePagesB, intensityMap, bumpMap; only read
// after start-up.
#pragma once

#include <cstdint>

#include "base/pixel565.h"
#include "effects/images.h"

namespace orvane {

struct Buffers;

struct SplatState {
  uint16_t a = 0xA000;
  uint16_t b = 0x0001;
};

struct Textures {
  explicit Textures(Buffers& buffers) : buffers(buffers) {}

  void buildTexturePages();
  void buildIntensityMap();
  void buildBumpMap();

  void magnify64(const IndexedImage& image, Pixel565* page);
  void magnify32(const IndexedImage& image, Pixel565* page);
  void tile64(const IndexedImage& image, Pixel565* page);
  // The page must be all zero on entry: its texels count the splats.
  void splatPage(Pixel565* page, uint8_t splatTint);

  // Shared by both splat pages: A3 continues the sequence A2 left.
  SplatState splatState;

  Buffers& buffers;
};

}  // namespace orvane
