// The crt filter's row loops that run per output pixel, in two forms: four
// floats at a time (crt_filter.cpp, with SSE2 where the build has it) and,
// on processors with AVX2, eight (crt_rows_avx2.cpp, two pixels' RGB0 in a
// register). Each twin does the same operations in the same order in every
// lane, so both give the same bits; the filter's tests hold them to the
// reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cpu_features.h"

namespace orvane::crt {

// The flat image's row from its two scanlines (profile, beam RGB0) and the
// halation of two source rows `down` apart, RGB0.
struct MixRow {
  const float* profileA;
  const float* profileB;
  const float* lineA;
  const float* lineB;
  const float* glowA;
  const float* glowB;
  float down;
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

#if defined(ORVANE_HAS_AVX2_LOOPS)
void mixRowAvx2(const MixRow& row, float* out, size_t width);
// The grille's gains (RGB0 per pixel) applied and encoded into words R, G, B, 0.
void encodeRowAvx2(const float* picture, const float* mask, const uint8_t* table, uint32_t* line,
                   size_t width);
void glassRowAvx2(const GlassRow& row, const float* mask, const uint8_t* table, uint32_t* line);
#endif

}  // namespace orvane::crt
