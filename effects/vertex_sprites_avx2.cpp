// One sprite sixteen pixels at a time with AVX2, for processors that have it
// (the build's baseline is SSE2, so the caller checks at run time). As in the
// SSE2 loop the texture columns come from a per-sprite table; here the
// texels are fetched by the processor's gather.
#include "effects/vertex_sprites_loops.h"

#if defined(ORVANE_HAS_AVX2_LOOPS)

#include <immintrin.h>

#include <cstdint>

namespace orvane {

namespace {

__attribute__((target("avx2"))) inline __m256i addPixels565Avx2(__m256i a, __m256i b) {
  const __m256i redMask = _mm256_set1_epi16(static_cast<int16_t>(0xF800));
  const __m256i greenMask = _mm256_set1_epi16(0x07E0), blueMask = _mm256_set1_epi16(0x001F);
  const __m256i red = _mm256_and_si256(
      _mm256_adds_epu16(_mm256_and_si256(a, redMask), _mm256_and_si256(b, redMask)), redMask);
  const __m256i green = _mm256_min_epi16(
      _mm256_add_epi16(_mm256_and_si256(a, greenMask), _mm256_and_si256(b, greenMask)), greenMask);
  const __m256i blue = _mm256_min_epi16(
      _mm256_add_epi16(_mm256_and_si256(a, blueMask), _mm256_and_si256(b, blueMask)), blueMask);
  return _mm256_or_si256(_mm256_or_si256(red, green), blue);
}

// Eight texels of one texture row by their columns, in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i rowTexels(const Pixel565* page, __m256i rowIndex,
                                                         const int32_t* columns) {
  const __m256i at = _mm256_add_epi32(rowIndex, _mm256_load_si256(reinterpret_cast<const __m256i*>(columns)));
  return _mm256_and_si256(avx2::gatherEntries<2>(page, at), _mm256_set1_epi32(0xFFFF));
}

}  // namespace

__attribute__((target("avx2"))) void addSpriteRowsAvx2(const SpriteRows& s) {
  if (s.depth < INT16_MIN || s.depth > INT16_MAX || s.width > 320) {
    addSpriteRows(s);
    return;
  }
  alignas(32) int32_t columns[320];
  uint32_t colAcc = 0;
  for (int32_t k = 0; k < s.width; ++k) {
    columns[k] = static_cast<int32_t>(s.c0 + (colAcc >> 8));
    colAcc += s.du;
  }
  const __m256i depth = _mm256_set1_epi16(static_cast<int16_t>(s.depth));
  const int32_t vectorWidth = s.width & ~15;
  uint16_t rowAcc = s.rowAccumulator;
  for (int32_t y = s.top; y < s.bottom; ++y) {
    const uint32_t rowStart = s.frameRowOffsets[y] / 2 + s.leftColumn;
    Pixel565* pixels = s.frame + rowStart;
    const int16_t* depths = s.depths + rowStart;
    const uint32_t texRowStart = s.textureRowOffsets[rowAcc >> 8] / 2;
    const Pixel565* texRow = s.page + texRowStart;
    const __m256i rowIndex = _mm256_set1_epi32(static_cast<int32_t>(texRowStart));
    int32_t k = 0;
    for (; k < vectorWidth; k += 16) {
      const __m256i shows =
          _mm256_cmpgt_epi16(depth, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depths + k)));
      if (_mm256_testz_si256(shows, shows)) continue;
      const __m256i first = rowTexels(s.page, rowIndex, columns + k);
      const __m256i second = rowTexels(s.page, rowIndex, columns + k + 8);
      // packus works within each 128-bit half; the permute puts the four
      // quarters back in pixel order.
      const __m256i texels = _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), 0xD8);
      auto* out = reinterpret_cast<__m256i*>(pixels + k);
      // A hidden pixel gets texel 0 added, which leaves it as it is.
      _mm256_storeu_si256(out, addPixels565Avx2(_mm256_loadu_si256(out), _mm256_and_si256(shows, texels)));
    }
    for (; k < s.width; ++k) {
      if (depths[k] < s.depth) pixels[k] = addPixels565(pixels[k], texRow[columns[k]]);
    }
    rowAcc = static_cast<uint16_t>(rowAcc + s.dv);
  }
}

}  // namespace orvane

#endif
