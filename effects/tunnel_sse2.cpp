// The tunnel's loops sixteen pixels at a time: row and column bytes by
// byte adds (which wrap modulo 256 by themselves), interleaved into the
// sixteen texel indices; the shade rule as a saturating subtract, which
// gives k = 0, no change, wherever the shade lies above the limit.
#include "effects/tunnel_loops.h"

#if defined(__SSE2__)

#include "base/pixel565_sse2.h"
#include "effects/tunnel.h"

namespace orvane {

namespace {

// Eight shaded texels from eight indices and eight shade bytes (widened).
inline __m128i shadedTexels(const Pixel565* page, __m128i indices, __m128i shade, __m128i limit) {
  const __m128i k = _mm_srli_epi16(_mm_subs_epu16(limit, shade), 1);
  return sse2::subGrey565(sse2::gatherTexels(page, indices), k);
}

template <bool blend>
void renderRowsSse2(const TunnelRows& rows, Pixel565* frame) {
  const __m128i rowShift = _mm_set1_epi8(static_cast<char>(rows.rowShift));
  const __m128i columnShift = _mm_set1_epi8(static_cast<char>(rows.columnShift));
  const __m128i limit = sse2::splat16(static_cast<int>(rows.limit));
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t y = 0; y < Tunnel::planeHeight; ++y) {
    const uint32_t offset = y * rows.stride;
    Pixel565* out = frame + Tunnel::planeWidth * y;
    for (uint32_t x = 0; x < Tunnel::planeWidth; x += 16) {
      const __m128i row = _mm_add_epi8(sse2::load128(rows.rowPlane + offset + x), rowShift);
      const __m128i column = _mm_add_epi8(sse2::load128(rows.columnPlane + offset + x), columnShift);
      const __m128i shade = sse2::load128(rows.shadePlane + offset + x);
      // Column in the low byte, row in the high byte: the texel index.
      __m128i low =
          shadedTexels(rows.page, _mm_unpacklo_epi8(column, row), _mm_unpacklo_epi8(shade, zero), limit);
      __m128i high =
          shadedTexels(rows.page, _mm_unpackhi_epi8(column, row), _mm_unpackhi_epi8(shade, zero), limit);
      if constexpr (blend) {
        low = sse2::averagePixels565(low, sse2::load128(out + x));
        high = sse2::averagePixels565(high, sse2::load128(out + x + 8));
      }
      sse2::store128(out + x, low);
      sse2::store128(out + x + 8, high);
    }
  }
}

template <size_t count>
void mergeSse2(const uint8_t* table, const CentreOffset* centres, uint8_t* map) {
  const uint8_t* depth = table;
  const uint8_t* angle = table + Tunnel::tableBytes;
  const uint8_t* shade = table + 2 * Tunnel::tableBytes;
  uint8_t* mapDepth = map;
  uint8_t* mapAngle = map + Tunnel::planeBytes;
  uint8_t* mapShade = map + 2 * Tunnel::planeBytes;
  for (uint32_t y = 0; y < Tunnel::planeHeight; ++y) {
    uint32_t rowStart[count];
    for (size_t c = 0; c < count; ++c)
      rowStart[c] =
          static_cast<uint32_t>((100 + static_cast<int32_t>(y) + centres[c].y) * 960 + 320 + centres[c].x);
    const uint32_t i = y * Tunnel::planeWidth;
    for (uint32_t x = 0; x < Tunnel::planeWidth; x += 16) {
      __m128i depthSum = sse2::load128(depth + rowStart[0] + x);
      __m128i angleSum = sse2::load128(angle + rowStart[0] + x);
      __m128i nearest = sse2::load128(shade + rowStart[0] + x);
      for (size_t c = 1; c < count; ++c) {
        depthSum = _mm_add_epi8(depthSum, sse2::load128(depth + rowStart[c] + x));
        angleSum = _mm_add_epi8(angleSum, sse2::load128(angle + rowStart[c] + x));
        nearest = _mm_min_epu8(nearest, sse2::load128(shade + rowStart[c] + x));
      }
      sse2::store128(mapDepth + i + x, depthSum);
      sse2::store128(mapAngle + i + x, angleSum);
      sse2::store128(mapShade + i + x, nearest);
    }
  }
}

}  // namespace

void renderTunnelRowsSse2(const TunnelRows& rows, bool blend, Pixel565* frame) {
  if (blend)
    renderRowsSse2<true>(rows, frame);
  else
    renderRowsSse2<false>(rows, frame);
}

void mergeTunnelMapSse2(const uint8_t* table, const CentreOffset* centres, size_t count, uint8_t* map) {
  if (count == 3)
    mergeSse2<3>(table, centres, map);
  else
    mergeSse2<2>(table, centres, map);
}

}  // namespace orvane

#endif
