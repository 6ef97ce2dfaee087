// The crt filter's hot rows eight floats at a time with AVX2: the warp and
// the scanline profiles for eight pixels, the mix, the bilinear sum and the
// encoding for two pixels (RGB0 RGB0) an instruction. Float8 has the
// operators of Float4, so crt_arithmetic.h's templates are instantiated for
// it unchanged; every lane is the same IEEE operation in the same order as in
// the four-float loops (no FMA: the target is AVX2 alone), so the pixels are
// the same bits. The encoding table is read one byte at a time: the
// processor's gathers were slower here than scalar loads.
#include "base/picture/crt_rows.h"

#if defined(ORVANE_HAS_AVX2_LOOPS)

// Everything the arithmetic header includes comes first, in the baseline
// target, so that only its own templates, instantiated here for Float8 alone,
// are compiled for AVX2.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/frame_size.h"
#include "base/picture/crt_filter.h"
#include "base/picture/float4.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "base/picture/crt_arithmetic.h"

namespace orvane::crt::avx2 {

namespace {

#define ORVANE_AVX2 __attribute__((target("avx2")))

// Eight floats: one quantity at eight pixels, or two pixels' RGB0.
struct Float8 {
  __m256 v;

  Float8() = default;
  ORVANE_AVX2 Float8(float f) : v(_mm256_set1_ps(f)) {}  // NOLINT: implicit, as a scalar in a formula
  ORVANE_AVX2 explicit Float8(__m256 m) : v(m) {}
  ORVANE_AVX2 static Float8 load(const float* p) { return Float8(_mm256_loadu_ps(p)); }
  // Two pixels from anywhere: `low` into lanes 0-3, `high` into 4-7.
  ORVANE_AVX2 static Float8 load(const float* low, const float* high) {
    return Float8(_mm256_loadu2_m128(high, low));
  }
  ORVANE_AVX2 void store(float* p) const { _mm256_storeu_ps(p, v); }
  // Lane k of each half in all four lanes of that half.
  template <int k>
  ORVANE_AVX2 Float8 lane() const {
    return Float8(_mm256_permute_ps(v, _MM_SHUFFLE(k, k, k, k)));
  }
  // Lanes i and j: i into the low half, j into the high one.
  ORVANE_AVX2 Float8 spread(int i, int j) const {
    return Float8(_mm256_permutevar8x32_ps(v, _mm256_setr_epi32(i, i, i, i, j, j, j, j)));
  }

  ORVANE_AVX2 friend Float8 operator+(Float8 a, Float8 b) { return Float8(_mm256_add_ps(a.v, b.v)); }
  ORVANE_AVX2 friend Float8 operator-(Float8 a, Float8 b) { return Float8(_mm256_sub_ps(a.v, b.v)); }
  ORVANE_AVX2 friend Float8 operator*(Float8 a, Float8 b) { return Float8(_mm256_mul_ps(a.v, b.v)); }
  ORVANE_AVX2 friend Float8 operator/(Float8 a, Float8 b) { return Float8(_mm256_div_ps(a.v, b.v)); }
  ORVANE_AVX2 friend Float8 atLeast(Float8 lo, Float8 a) { return Float8(_mm256_max_ps(a.v, lo.v)); }
  ORVANE_AVX2 friend Float8 clamp(Float8 a, Float8 lo, Float8 hi) {
    return Float8(_mm256_max_ps(_mm256_min_ps(a.v, hi.v), lo.v));
  }
  // As Float4::floorInto, eight lanes.
  ORVANE_AVX2 Float8 floorInto(int32_t out[8]) const {
    const __m256i t = _mm256_cvttps_epi32(v);
    const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_cvtepi32_ps(t), _CMP_LT_OS));
    const __m256i f = _mm256_add_epi32(t, up);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), f);
    return Float8(_mm256_cvtepi32_ps(f));
  }
};

ORVANE_AVX2 Float8 floorInto(Float8 v, int32_t* out) { return v.floorInto(out); }

// Within each half, as _MM_TRANSPOSE4_PS: lane k of a, b, c, d into a..d's k.
ORVANE_AVX2 void transposeHalves(Float8& a, Float8& b, Float8& c, Float8& d) {
  const __m256 ab0 = _mm256_unpacklo_ps(a.v, b.v), cd0 = _mm256_unpacklo_ps(c.v, d.v);
  const __m256 ab1 = _mm256_unpackhi_ps(a.v, b.v), cd1 = _mm256_unpackhi_ps(c.v, d.v);
  a.v = _mm256_shuffle_ps(ab0, cd0, 0x44);
  b.v = _mm256_shuffle_ps(ab0, cd0, 0xEE);
  c.v = _mm256_shuffle_ps(ab1, cd1, 0x44);
  d.v = _mm256_shuffle_ps(ab1, cd1, 0xEE);
}

ORVANE_AVX2 uint32_t encodedWord(const uint8_t* table, const int32_t* step) {
  return static_cast<uint32_t>(table[step[0]]) | static_cast<uint32_t>(table[step[1]]) << 8 |
         static_cast<uint32_t>(table[step[2]]) << 16;
}

// Two pixels' grille gains applied and their light encoded, as encodePixel.
ORVANE_AVX2 void encodeTwo(Float8 light, Float8 mask, const uint8_t* table, uint32_t* out) {
  const Float8 v = clamp(light * mask, Float8(0.0f), Float8(1.0f)) * Float8(static_cast<float>(encodeSteps)) +
                   Float8(0.5f);
  alignas(32) int32_t step[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(step), _mm256_cvttps_epi32(v.v));
  out[0] = encodedWord(table, step);
  out[1] = encodedWord(table, step + 4);
}

// One pixel, as encodePixel, for an odd width's last one.
ORVANE_AVX2 void encodeOne(Float4 light, Float4 mask, const uint8_t* table, uint32_t* out) {
  const Float4 v = clamp(light * mask, Float4(0.0f), Float4(1.0f)) * Float4(static_cast<float>(encodeSteps)) +
                   Float4(0.5f);
  int32_t step[4];
  v.truncate(step);
  *out = encodedWord(table, step);
}

// A pixel at the glass's edge: only the flat pixels that exist give light.
ORVANE_AVX2 Float4 edgeSample(const GlassRow& row, size_t x) {
  const int ix = row.warpX[x];
  const int iy = row.warpY[x];
  Float4 sum = Float4(0.0f);
  for (int k = 0; k < 4; ++k) {
    const int sx = ix + (k & 1);
    const int sy = iy + (k >> 1);
    if (sx < 0 || sx >= row.width || sy < 0 || sy >= row.height) continue;
    sum = sum + Float4(row.weights[4 * x + static_cast<size_t>(k)]) *
                    Float4::load(row.lines[sy - row.low] + 4 * static_cast<size_t>(sx));
  }
  return sum * Float4(row.shade[x]);
}

}  // namespace

ORVANE_AVX2 void beamRow(const BeamTaps* columns, size_t width, const float* s, const float* h, float* colour,
                         float* glow) {
  size_t x = 0;
  for (; x + 2 <= width; x += 2) {
    const BeamTaps& c0 = columns[x];
    const BeamTaps& c1 = columns[x + 1];
    const Float8 w = Float8::load(c0.weight, c1.weight);
    const Float8 weight[4] = {w.lane<0>(), w.lane<1>(), w.lane<2>(), w.lane<3>()};
    beamSum(weight, Float8::load(s + c0.tap[0], s + c1.tap[0]), Float8::load(s + c0.tap[1], s + c1.tap[1]),
            Float8::load(s + c0.tap[2], s + c1.tap[2]), Float8::load(s + c0.tap[3], s + c1.tap[3]))
        .store(colour + 4 * x);
    const Float8 down(_mm256_setr_m128(_mm_set1_ps(c0.bloomWeight), _mm_set1_ps(c1.bloomWeight)));
    lerp(Float8::load(h + c0.bloom0, h + c1.bloom0), Float8::load(h + c0.bloom1, h + c1.bloom1), down)
        .store(glow + 4 * x);
  }
  if (x < width) {
    // The last of an odd width, four floats.
    const BeamTaps& c = columns[x];
    beamSum(c.weight, Float4::load(s + c.tap[0]), Float4::load(s + c.tap[1]), Float4::load(s + c.tap[2]),
            Float4::load(s + c.tap[3]))
        .store(colour + 4 * x);
    lerp(Float4::load(h + c.bloom0), Float4::load(h + c.bloom1), Float4(c.bloomWeight)).store(glow + 4 * x);
  }
}

ORVANE_AVX2 void flatRow(const FlatLines& f, size_t paddedWidth, float* out) {
  const Float8 gainA(f.gainA), gainB(f.gainB);
  const Float8 distanceA(f.distanceA), distanceB(f.distanceB);
  const Float8 down(f.down);
  for (size_t x = 0; x < paddedWidth; x += 8) {
    const Float8 pa = gainA * lineProfile(distanceA, Float8::load(f.radiusA + x));
    const Float8 pb = gainB * lineProfile(distanceB, Float8::load(f.radiusB + x));
    for (int k = 0; k < 8; k += 2) {
      const size_t i = 4 * (x + static_cast<size_t>(k));
      flatMix(pa.spread(k, k + 1), Float8::load(f.lineA + i), pb.spread(k, k + 1), Float8::load(f.lineB + i),
              Float8::load(f.glowA + i), Float8::load(f.glowB + i), down)
          .store(out + i);
    }
  }
}

ORVANE_AVX2 void warpRow(const WarpLine& warp, size_t paddedWidth, int32_t* x0, int32_t* y0, float* weights,
                         float* shade) {
  const Glass glass{warp.barrel, warp.vignette};
  const Float8 py(warp.py);
  for (size_t x = 0; x < paddedWidth; x += 8) {
    const Warp<Float8> p =
        warpAt(glass, Float8::load(warp.columnCoordinate + x), py, warp.width, warp.height);
    const Float8 ax = p.x - floorInto(p.x, x0 + x);
    const Float8 ay = p.y - floorInto(p.y, y0 + x);
    Float8 w[4];
    bilinearWeights(ax, ay, w);
    transposeHalves(w[0], w[1], w[2], w[3]);
    for (size_t k = 0; k < 4; ++k) {
      _mm_storeu_ps(weights + 4 * (x + k), _mm256_castps256_ps128(w[k].v));
      _mm_storeu_ps(weights + 4 * (x + 4 + k), _mm256_extractf128_ps(w[k].v, 1));
    }
    p.shade.store(shade + x);
  }
}

ORVANE_AVX2 void glassRow(const GlassRow& row, const float* mask, const uint8_t* table, uint32_t* line) {
  const size_t width = static_cast<size_t>(row.width);
  const unsigned lastX = static_cast<unsigned>(row.width - 1);
  const unsigned lastY = static_cast<unsigned>(row.height - 1);
  const int low = row.low;
  const float* const* lines = row.lines;
  const float* weights = row.weights;
  const int32_t* wx = row.warpX;
  const int32_t* wy = row.warpY;
  const float* shade = row.shade;
  size_t x = 0;
  for (; x + 2 <= width; x += 2) {
    const int ix0 = wx[x], iy0 = wy[x], ix1 = wx[x + 1], iy1 = wy[x + 1];
    Float8 light;
    // Both tests of each coordinate in one: a negative one wraps to a large unsigned.
    if (static_cast<unsigned>(ix0) < lastX && static_cast<unsigned>(iy0) < lastY &&
        static_cast<unsigned>(ix1) < lastX && static_cast<unsigned>(iy1) < lastY) {
      const float* top0 = lines[iy0 - low] + 4 * static_cast<size_t>(ix0);
      const float* bottom0 = lines[iy0 + 1 - low] + 4 * static_cast<size_t>(ix0);
      const float* top1 = lines[iy1 - low] + 4 * static_cast<size_t>(ix1);
      const float* bottom1 = lines[iy1 + 1 - low] + 4 * static_cast<size_t>(ix1);
      const Float8 q = Float8::load(weights + 4 * x);
      const Float8 sum =
          q.lane<0>() * Float8::load(top0, top1) + q.lane<1>() * Float8::load(top0 + 4, top1 + 4) +
          q.lane<2>() * Float8::load(bottom0, bottom1) + q.lane<3>() * Float8::load(bottom0 + 4, bottom1 + 4);
      const __m128 s = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(shade + x)));
      light = sum * Float8(_mm256_permutevar8x32_ps(_mm256_castps128_ps256(s),
                                                    _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)));
    } else {
      alignas(32) float both[8];
      edgeSample(row, x).store(both);
      edgeSample(row, x + 1).store(both + 4);
      light = Float8::load(both);
    }
    encodeTwo(light, Float8::load(mask + 4 * x), table, line + x);
  }
  if (x < width) {
    // The last of an odd width: the same sum, four floats.
    const int ix = wx[x], iy = wy[x];
    Float4 light;
    if (static_cast<unsigned>(ix) < lastX && static_cast<unsigned>(iy) < lastY) {
      const float* top = lines[iy - low] + 4 * static_cast<size_t>(ix);
      const float* bottom = lines[iy + 1 - low] + 4 * static_cast<size_t>(ix);
      const Float4 q = Float4::load(weights + 4 * x);
      light = (q.lane<0>() * Float4::load(top) + q.lane<1>() * Float4::load(top + 4) +
               q.lane<2>() * Float4::load(bottom) + q.lane<3>() * Float4::load(bottom + 4)) *
              Float4(shade[x]);
    } else {
      light = edgeSample(row, x);
    }
    encodeOne(light, Float4::load(mask + 4 * x), table, line + x);
  }
}

ORVANE_AVX2 void encodeRow(const float* picture, const float* mask, const uint8_t* table, uint32_t* line,
                           size_t width) {
  size_t x = 0;
  for (; x + 2 <= width; x += 2)
    encodeTwo(Float8::load(picture + 4 * x), Float8::load(mask + 4 * x), table, line + x);
  if (x < width) encodeOne(Float4::load(picture + 4 * x), Float4::load(mask + 4 * x), table, line + x);
}

}  // namespace orvane::crt::avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
