// Two pixels' RGB0 in each AVX2 register.
#include "base/picture/crt_rows.h"

#if defined(ORVANE_HAS_AVX2_LOOPS)

#include <immintrin.h>

#include "base/picture/crt_arithmetic.h"

namespace orvane::crt {

namespace {

#define ORVANE_AVX2 __attribute__((target("avx2")))

// Two floats from p, each in four lanes: [p0 x4 | p1 x4].
ORVANE_AVX2 inline __m256 pairOf(const float* p) {
  const __m128 two = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  return _mm256_permutevar8x32_ps(_mm256_castps128_ps256(two), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
}

// Two pixels' light, masked and encoded into their words. The table is
// read one entry at a time: the processor's gather was slower here.
ORVANE_AVX2 inline void encodeTwo(__m256 light, __m256 mask, const uint8_t* table, uint32_t* words) {
  __m256 v = _mm256_mul_ps(light, mask);
  v = _mm256_max_ps(_mm256_min_ps(v, _mm256_set1_ps(1.0f)), _mm256_setzero_ps());
  v = _mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(encodeSteps))), _mm256_set1_ps(0.5f));
  alignas(32) int32_t step[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(step), _mm256_cvttps_epi32(v));
  for (int p = 0; p < 2; ++p) {
    const int32_t* s = step + 4 * p;
    words[p] = static_cast<uint32_t>(table[s[0]]) | static_cast<uint32_t>(table[s[1]]) << 8 |
               static_cast<uint32_t>(table[s[2]]) << 16;
  }
}

// A lone last pixel: its four floats, zeros above.
ORVANE_AVX2 inline __m256 lowHalf(const float* p) {
  return _mm256_set_m128(_mm_setzero_ps(), _mm_loadu_ps(p));
}

ORVANE_AVX2 inline void storeTwo(const uint32_t words[2], uint32_t* line, size_t x, bool both) {
  line[x] = words[0];
  if (both) line[x + 1] = words[1];
}

// One pixel through the glass, as the Float4 loop does it.
ORVANE_AVX2 inline __m128 glassPixel(const GlassRow& row, size_t x) {
  const int ix = row.warpX[x];
  const int iy = row.warpY[x];
  const float* q = row.weights + 4 * x;
  __m128 sum;
  if (ix >= 0 && ix + 1 < row.width && iy >= 0 && iy + 1 < row.height) {
    const float* top = row.lines[iy - row.low] + 4 * static_cast<size_t>(ix);
    const float* bottom = row.lines[iy + 1 - row.low] + 4 * static_cast<size_t>(ix);
    const __m256 wq = _mm256_castps128_ps256(_mm_loadu_ps(q));
    const __m256 wTop = _mm256_permutevar8x32_ps(wq, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    const __m256 wBottom = _mm256_permutevar8x32_ps(wq, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3));
    const __m256 p = _mm256_mul_ps(wTop, _mm256_loadu_ps(top));
    const __m256 b = _mm256_mul_ps(wBottom, _mm256_loadu_ps(bottom));
    sum = _mm_add_ps(_mm256_castps256_ps128(p), _mm256_extractf128_ps(p, 1));
    sum = _mm_add_ps(sum, _mm256_castps256_ps128(b));
    sum = _mm_add_ps(sum, _mm256_extractf128_ps(b, 1));
  } else {
    sum = _mm_setzero_ps();
    for (int k = 0; k < 4; ++k) {
      const int sx = ix + (k & 1);
      const int sy = iy + (k >> 1);
      if (sx < 0 || sx >= row.width || sy < 0 || sy >= row.height) continue;
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(q[k]),
                                       _mm_loadu_ps(row.lines[sy - row.low] + 4 * static_cast<size_t>(sx))));
    }
  }
  return _mm_mul_ps(sum, _mm_set1_ps(row.shade[x]));
}

}  // namespace

ORVANE_AVX2 void mixRowAvx2(const MixRow& row, float* out, size_t width) {
  const __m256 strength = _mm256_set1_ps(CrtLook::bloomStrength);
  const __m256 down = _mm256_set1_ps(row.down);
  size_t x = 0;
  for (; x + 2 <= width; x += 2) {
    const size_t i = 4 * x;
    const __m256 ha = _mm256_loadu_ps(row.glowA + i);
    const __m256 halo =
        _mm256_add_ps(ha, _mm256_mul_ps(down, _mm256_sub_ps(_mm256_loadu_ps(row.glowB + i), ha)));
    const __m256 v =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(pairOf(row.profileA + x), _mm256_loadu_ps(row.lineA + i)),
                                    _mm256_mul_ps(pairOf(row.profileB + x), _mm256_loadu_ps(row.lineB + i))),
                      _mm256_mul_ps(strength, halo));
    _mm256_storeu_ps(out + i, v);
  }
  for (; x < width; ++x) {
    const size_t i = 4 * x;
    const __m128 ha = _mm_loadu_ps(row.glowA + i);
    const __m128 halo =
        _mm_add_ps(ha, _mm_mul_ps(_mm_set1_ps(row.down), _mm_sub_ps(_mm_loadu_ps(row.glowB + i), ha)));
    const __m128 v =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(row.profileA[x]), _mm_loadu_ps(row.lineA + i)),
                              _mm_mul_ps(_mm_set1_ps(row.profileB[x]), _mm_loadu_ps(row.lineB + i))),
                   _mm_mul_ps(_mm_set1_ps(CrtLook::bloomStrength), halo));
    _mm_storeu_ps(out + i, v);
  }
}

ORVANE_AVX2 void encodeRowAvx2(const float* picture, const float* mask, const uint8_t* table, uint32_t* line,
                               size_t width) {
  for (size_t x = 0; x < width; x += 2) {
    const bool both = x + 2 <= width;
    uint32_t words[2];
    encodeTwo(both ? _mm256_loadu_ps(picture + 4 * x) : lowHalf(picture + 4 * x),
              both ? _mm256_loadu_ps(mask + 4 * x) : lowHalf(mask + 4 * x), table, words);
    storeTwo(words, line, x, both);
  }
}

ORVANE_AVX2 void glassRowAvx2(const GlassRow& row, const float* mask, const uint8_t* table, uint32_t* line) {
  const size_t width = static_cast<size_t>(row.width);
  for (size_t x = 0; x < width; x += 2) {
    const bool both = x + 2 <= width;
    const __m128 first = glassPixel(row, x);
    const __m128 second = both ? glassPixel(row, x + 1) : _mm_setzero_ps();
    const __m256 gains = both ? _mm256_loadu_ps(mask + 4 * x) : lowHalf(mask + 4 * x);
    uint32_t words[2];
    encodeTwo(_mm256_set_m128(second, first), gains, table, words);
    storeTwo(words, line, x, both);
  }
}

}  // namespace orvane::crt

#endif
