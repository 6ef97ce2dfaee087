// One sprite eight pixels at a time. The texture column of the k-th visible
// column is the same in every row, so it is worked out once per sprite into
// a table; a row then costs a depth compare, a gather through the table and
// one saturating add per eight pixels, and eight pixels that all lie behind a
// surface cost no texel reads at all.
#include "effects/vertex_sprites_loops.h"

#if defined(__SSE2__)

#include <cstdint>

#include "base/pixel565_sse2.h"

namespace orvane {

void addSpriteRowsSse2(const SpriteRows& s) {
  // A depth outside 16 bits compares with every entry the same way; the
  // vector compare is 16-bit, so leave such a sprite to the plain loop.
  if (s.depth < INT16_MIN || s.depth > INT16_MAX || s.width > 320) {
    addSpriteRows(s);
    return;
  }
  alignas(16) uint16_t columns[320];
  uint32_t colAcc = 0;
  for (int32_t k = 0; k < s.width; ++k) {
    columns[k] = static_cast<uint16_t>(s.c0 + (colAcc >> 8));
    colAcc += s.du;
  }
  const __m128i depth = sse2::splat16(s.depth);
  const int32_t vectorWidth = s.width & ~7;
  uint16_t rowAcc = s.rowAccumulator;
  for (int32_t y = s.top; y < s.bottom; ++y) {
    const uint32_t rowStart = s.frameRowOffsets[y] / 2 + s.leftColumn;
    Pixel565* pixels = s.frame + rowStart;
    const int16_t* depths = s.depths + rowStart;
    const Pixel565* texRow = s.page + s.textureRowOffsets[rowAcc >> 8] / 2;
    int32_t k = 0;
    for (; k < vectorWidth; k += 8) {
      const __m128i shows = _mm_cmpgt_epi16(depth, sse2::load128(depths + k));
      if (_mm_movemask_epi8(shows) == 0) continue;
      // A hidden pixel gets texel 0 added, which leaves it as it is.
      const __m128i texels = _mm_and_si128(shows, sse2::gatherTexels(texRow, columns + k));
      sse2::store128(pixels + k, sse2::addPixels565(sse2::load128(pixels + k), texels));
    }
    for (; k < s.width; ++k) {
      if (depths[k] < s.depth) pixels[k] = addPixels565(pixels[k], texRow[columns[k]]);
    }
    rowAcc = static_cast<uint16_t>(rowAcc + s.dv);
  }
}

}  // namespace orvane

#endif
