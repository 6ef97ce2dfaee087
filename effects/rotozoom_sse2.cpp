// The rotozoom eight pixels at a time: lane j of a row starts j + 1 steps
// from the row start, and all eight lanes advance by eight steps, in 16-bit
// lanes that wrap exactly as the scalar coordinates do.
#include "effects/rotozoom_loops.h"

#if defined(__SSE2__)

#include "base/pixel565_sse2.h"

namespace orvane {

namespace {

template <bool additive>
void mapRowsSse2(Pixel565* target, const Pixel565* page, const RotozoomSteps& steps) {
  const __m128i lane = _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8);
  const __m128i du = sse2::splat16(steps.du), dv = sse2::splat16(steps.dv);
  const __m128i du8 = _mm_slli_epi16(du, 3), dv8 = _mm_slli_epi16(dv, 3);
  const __m128i uOffsets = _mm_mullo_epi16(lane, du), vOffsets = _mm_mullo_epi16(lane, dv);
  const __m128i shift = sse2::splat16(steps.columnShift);
  const __m128i byteMask = sse2::splat16(0x00FF), rowMask = sse2::splat16(0xFF00);
  uint16_t rowU = steps.uStart, rowV = steps.vStart;
  for (int y = 0; y < 200; ++y) {
    __m128i u = _mm_add_epi16(sse2::splat16(rowU), uOffsets);
    __m128i v = _mm_add_epi16(sse2::splat16(rowV), vOffsets);
    Pixel565* out = target + 320 * y;
    for (int x = 0; x < 320; x += 8) {
      const __m128i column = _mm_and_si128(_mm_add_epi16(_mm_srli_epi16(u, 8), shift), byteMask);
      const __m128i texels = sse2::gatherTexels(page, _mm_or_si128(_mm_and_si128(v, rowMask), column));
      if constexpr (additive) {
        sse2::store128(out + x, sse2::addPixels565(sse2::load128(out + x), texels));
      } else {
        sse2::store128(out + x, texels);
      }
      u = _mm_add_epi16(u, du8);
      v = _mm_add_epi16(v, dv8);
    }
    rowU = static_cast<uint16_t>(rowU + steps.eu);
    rowV = static_cast<uint16_t>(rowV + steps.ev);
  }
}

}  // namespace

void mapRotozoomRowsSse2(Pixel565* target, const Pixel565* page, const RotozoomSteps& steps, bool additive) {
  if (additive)
    mapRowsSse2<true>(target, page, steps);
  else
    mapRowsSse2<false>(target, page, steps);
}

}  // namespace orvane

#endif
