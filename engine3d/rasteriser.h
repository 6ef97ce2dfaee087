// The scan-line triangle rasteriser and its three span fillers.
//
// Corners come in as screen column, row, depth and one or two texture
// coordinate pairs (texels; only the low 8 bits of the integer part address a
// page, so textures repeat every 256 texels). Everything is interpolated
// linearly in 24.8 fixed point; a texel is bits 8..15 of a coordinate, a
// depth is bits 8..23 taken as signed 16-bit. A pixel is drawn when its depth
// is >= the depthBuffer entry, which then takes it (larger = nearer).
// Writes backBuffer and depthBuffer, rows through frameRowOffsets; reads
// spanTexture, addTexture and the bump tables (256x256 pages and planes).
#pragma once

#include <cstdint>

#include "base/loop_form.h"
#include "base/pixel565.h"
#include "engine3d/face_modes.h"

namespace orvane {

struct Buffers;
struct FrameRing;

struct TriangleCorner {
  int32_t x, y, z;
  int32_t af, as;  // pair A: first (column), second (row)
  int32_t bf, bs;  // pair B, read by the additive and bump fillers only
};

// The interpolated quantities at one end of a span, 24.8 fixed point.
struct SpanEnd {
  int32_t z, af, as, bf, bs;
};

struct Rasteriser {
  Rasteriser(Buffers& buffers, const FrameRing& ring, const FaceModes& modes)
      : buffers(buffers), ring(ring), modes(modes) {}

  void drawTriangle(const TriangleCorner& c1, const TriangleCorner& c2, const TriangleCorner& c3);

  // Each draws columns left .. right-1 of row; returns true (stop) when the
  // row is at or below the bottom of the screen.
  bool fillSpanTextured(int32_t row, int32_t left, int32_t right, const SpanEnd& start, const SpanEnd& end);
  bool fillSpanAdditive(int32_t row, int32_t left, int32_t right, const SpanEnd& start, const SpanEnd& end);
  bool fillSpanBump(int32_t row, int32_t left, int32_t right, const SpanEnd& start, const SpanEnd& end);

  const Pixel565* spanTexture = nullptr;
  const Pixel565* addTexture = nullptr;
  const int8_t* bumpXTable = nullptr;
  const int8_t* bumpYTable = nullptr;
  const uint8_t* lightTable = nullptr;

  // Which twin of the per-pixel loops runs; the same pixels either way.
  LoopForm loops = bestLoopForm();

  Buffers& buffers;
  const FrameRing& ring;
  const FaceModes& modes;  // addTextureMode and bumpMode pick the filler
};

}  // namespace orvane
