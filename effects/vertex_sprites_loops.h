// The per-pixel loop of one sprite, plain and vector, apart from
// VertexSprites so that the tests can hold the two against each other. The
// plain loop is the reference; the build uses the vector one where the target
// has SSE2.
#pragma once

#include <cstdint>

#include "base/cpu_features.h"
#include "base/pixel565.h"

namespace orvane {

// The visible part of one square, as drawSprite has clipped it: rows top..
// bottom-1 and width columns from leftColumn; texture columns c0 + (k du >> 8)
// and texture rows from the high byte of rowAccumulator, which grows by dv.
struct SpriteRows {
  Pixel565* frame;
  const int16_t* depths;
  const Pixel565* page;
  const uint32_t* frameRowOffsets;    // bytes, 200 entries
  const uint32_t* textureRowOffsets;  // bytes, 256 entries
  int32_t top, bottom, leftColumn, width;
  uint32_t c0, du;
  uint16_t rowAccumulator, dv;
  int32_t depth;
};

void addSpriteRows(const SpriteRows& sprite);
#if defined(__SSE2__)
void addSpriteRowsSse2(const SpriteRows& sprite);
#endif
#if defined(ORVANE_HAS_AVX2_LOOPS)
// Sixteen pixels at a time, only where cpuHasAvx2().
void addSpriteRowsAvx2(const SpriteRows& sprite);
#endif

}  // namespace orvane
