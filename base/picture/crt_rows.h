// The crt filter's hot row loops, in the form each loop form runs: the four
// float ones in crt_filter.cpp and eight float AVX2 twins for processors that
// have it (the filter picks once, when it is made). Both apply the same
// formulas of crt_arithmetic.h in the same order, so the pixels are the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cpu_features.h"

namespace orvane::crt {

// An output row through the glass: per pixel the flat image's four pixels
// around the warped point (the left and top one, `warpX`, `warpY`), their
// weights (four per pixel) and the shade; `lines[r - low]` is flat row r.
struct GlassRow {
  const int32_t* warpX;
  const int32_t* warpY;
  const float* weights;
  const float* shade;
  const float* const* lines;
  int low;
  int width;
  int height;
};

// What one row of the flat image mixes: its two scanlines' beams and radii,
// the halation of its two source rows, RGB0 per pixel.
struct FlatLines {
  const float* lineA;
  const float* lineB;
  const float* glowA;
  const float* glowB;
  const float* radiusA;
  const float* radiusB;
  float gainA, gainB;
  float distanceA, distanceB;
  float down;
};

// Where the pixels of one output row sample the flat image through the glass.
struct WarpLine {
  float barrel, vignette;
  const float* columnCoordinate;  // -1..1 across, padded
  float py;                       // -1..1 down
  int width, height;
};

#if defined(ORVANE_HAS_AVX2_LOOPS)
namespace avx2 {

// paddedWidth is a multiple of 8.
void flatRow(const FlatLines& lines, size_t paddedWidth, float* out);
void warpRow(const WarpLine& warp, size_t paddedWidth, int32_t* x0, int32_t* y0, float* weights,
             float* shade);
void glassRow(const GlassRow& row, const float* mask, const uint8_t* table, uint32_t* line);
void encodeRow(const float* picture, const float* mask, const uint8_t* table, uint32_t* line, size_t width);

}  // namespace avx2
#endif

}  // namespace orvane::crt
