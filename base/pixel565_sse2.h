// The pixel operations of pixel565.h on eight Pixel565 at once (SSE2), for
// the renderers' vector loops. Each lane gives exactly what the scalar
// operation gives for the same pixels; the tests compare them exhaustively.
//
// Channels are taken apart by masks, so no lane ever carries into another:
// red is summed in place in the top five bits with an unsigned saturating
// add, whose 0xFFFF on overflow masks back to 31; green and blue are summed
// low in the lane and limited with a signed minimum, their sums being far
// below 32,768.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

#include "base/pixel565.h"

namespace orvane::sse2 {

inline __m128i splat16(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }

// addPixels565 on each lane.
inline __m128i addPixels565(__m128i a, __m128i b) {
  const __m128i redMask = splat16(0xF800), greenMask = splat16(0x07E0), blueMask = splat16(0x001F);
  const __m128i red =
      _mm_and_si128(_mm_adds_epu16(_mm_and_si128(a, redMask), _mm_and_si128(b, redMask)), redMask);
  const __m128i green =
      _mm_min_epi16(_mm_add_epi16(_mm_and_si128(a, greenMask), _mm_and_si128(b, greenMask)), greenMask);
  const __m128i blue =
      _mm_min_epi16(_mm_add_epi16(_mm_and_si128(a, blueMask), _mm_and_si128(b, blueMask)), blueMask);
  return _mm_or_si128(_mm_or_si128(red, green), blue);
}

// addGrey565(p, level) on each lane, for levels 0..31 (the flash uses 0..30);
// red and blue gain level, green twice that.
inline __m128i addGrey565(__m128i p, int level) {
  const __m128i redMask = splat16(0xF800), greenMask = splat16(0x07E0), blueMask = splat16(0x001F);
  const __m128i red = _mm_and_si128(_mm_adds_epu16(_mm_and_si128(p, redMask), splat16(level << 11)), redMask);
  const __m128i green =
      _mm_min_epi16(_mm_add_epi16(_mm_and_si128(p, greenMask), splat16(level << 6)), greenMask);
  const __m128i blue = _mm_min_epi16(_mm_add_epi16(_mm_and_si128(p, blueMask), splat16(level)), blueMask);
  return _mm_or_si128(_mm_or_si128(red, green), blue);
}

// subGrey565(p, k) on each lane, with its own k per lane (k taken as
// unsigned 16-bit). Taking 32 or more from a channel of at most 63 / 2 leaves
// 0 as k = 32 does, so k is first limited to 32 (32 - (32 -sat k)), which
// keeps the green amount (2k) inside the lane once shifted into place.
inline __m128i subGrey565(__m128i p, __m128i k) {
  const __m128i limited = _mm_sub_epi16(splat16(32), _mm_subs_epu16(splat16(32), k));
  const __m128i red = _mm_slli_epi16(_mm_subs_epu16(_mm_srli_epi16(p, 11), limited), 11);
  const __m128i green = _mm_subs_epu16(_mm_and_si128(p, splat16(0x07E0)), _mm_slli_epi16(limited, 6));
  const __m128i blue = _mm_subs_epu16(_mm_and_si128(p, splat16(0x001F)), limited);
  return _mm_or_si128(_mm_or_si128(red, green), blue);
}

// averagePixels565 on each lane.
inline __m128i averagePixels565(__m128i a, __m128i b) {
  const __m128i mask = splat16(0x7BEF);
  return _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(a, 1), mask), _mm_and_si128(_mm_srli_epi16(b, 1), mask));
}

// Lanes of `yes` where mask is all ones, of `no` elsewhere.
inline __m128i select16(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Eight texels of a page by eight 16-bit indices in memory. SSE2 has no
// gather: four texels at a time are put together in a 64-bit register, which
// keeps the work on the scalar ports instead of queueing eight inserts on the
// one shuffle port.
inline __m128i gatherTexels(const Pixel565* page, const uint16_t* at) {
  const uint64_t low =
      page[at[0]] | uint64_t{page[at[1]]} << 16 | uint64_t{page[at[2]]} << 32 | uint64_t{page[at[3]]} << 48;
  const uint64_t high =
      page[at[4]] | uint64_t{page[at[5]]} << 16 | uint64_t{page[at[6]]} << 32 | uint64_t{page[at[7]]} << 48;
  return _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low));
}

// The same by the eight 16-bit lanes of indices.
inline __m128i gatherTexels(const Pixel565* page, __m128i indices) {
  alignas(16) uint16_t at[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), indices);
  return gatherTexels(page, at);
}

inline __m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

}  // namespace orvane::sse2

#endif
