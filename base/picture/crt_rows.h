// The crt filter's hot row loops, in the form each loop form runs: the four
// float ones in crt_filter.cpp and eight float AVX2 twins for processors that
// have it (the filter picks once, when it is made). Both apply the same
// formulas of crt_arithmetic.h in the same order, so the pixels are the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cpu_features.h"

namespace orvane::crt {

// Per output column: the beam's taps into a source row (as float offsets
// into its RGB0 pixels) and weights, the halation's two neighbours.
struct BeamTaps {
  int32_t tap[4];
  float weight[4];
  int32_t bloom0, bloom1;
  float bloomWeight;
};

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

// Source row `source` (beam) and `halation`, RGB0, drawn along `width` output
// columns into `colour` and `glow`.
void beamRow(const BeamTaps* columns, size_t width, const float* source, const float* halation, float* colour,
             float* glow);
// paddedWidth is a multiple of 8.
void flatRow(const FlatLines& lines, size_t paddedWidth, float* out);
void warpRow(const WarpLine& warp, size_t paddedWidth, int32_t* x0, int32_t* y0, float* weights,
             float* shade);
void glassRow(const GlassRow& row, const float* mask, const uint8_t* table, uint32_t* line);
void encodeRow(const float* picture, const float* mask, const uint8_t* table, uint32_t* line, size_t width);

}  // namespace avx2
#endif

}  // namespace orvane::crt
