// The span fillers eight pixels at a time with AVX2, for processors that have
// it (the caller checks at run time). Each quantity runs in eight 32-bit
// lanes that wrap exactly as the scalar sums do, so texel indices come
// straight out of the lanes and go to the processor's gather; the depth test,
// the depth store and the pixel store are done for all eight pixels at once,
// a hidden pixel keeping its old depth and colour. Pixels past the last group
// of eight take the plain loop.
#include "engine3d/span_fill_loops.h"

#if defined(ORVANE_HAS_AVX2_LOOPS)

#include <immintrin.h>

#include "base/pixel565_sse2.h"

namespace orvane {

namespace {

#define ORVANE_AVX2 __attribute__((target("avx2")))

// Values of one quantity at eight consecutive pixels.
struct Lanes {
  __m256i value, step8;
  ORVANE_AVX2 Lanes(int32_t start, int32_t step) {
    value = _mm256_add_epi32(
        _mm256_set1_epi32(start),
        _mm256_mullo_epi32(_mm256_set1_epi32(step), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    step8 = _mm256_slli_epi32(_mm256_set1_epi32(step), 3);
  }
  ORVANE_AVX2 void advance() { value = _mm256_add_epi32(value, step8); }
  ORVANE_AVX2 int32_t first() const { return _mm256_cvtsi256_si32(value); }
};

// The low 16 bits of the eight lanes, in order: each lane holds its own low
// half sign-extended, so the signed pack is exact; the permute gathers the
// two packed quarters.
ORVANE_AVX2 inline __m128i narrow(__m256i v) {
  const __m256i s = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(s, s), 0x08));
}

// span_colour::texel on eight lanes.
ORVANE_AVX2 inline __m256i texelIndices(const Lanes& first, const Lanes& second) {
  return _mm256_or_si256(_mm256_and_si256(second.value, _mm256_set1_epi32(0xFF00)),
                         _mm256_and_si256(_mm256_srli_epi32(first.value, 8), _mm256_set1_epi32(0xFF)));
}

ORVANE_AVX2 inline __m128i gatherTexels(const Pixel565* page, __m256i indices) {
  return narrow(avx2::gatherEntries<2>(page, indices));
}

// Bytes of a 256x256 table, widened to 32-bit lanes.
ORVANE_AVX2 inline __m256i gatherBytes(const void* table, __m256i indices) {
  return _mm256_and_si256(avx2::gatherEntries<1>(table, indices), _mm256_set1_epi32(0xFF));
}

ORVANE_AVX2 inline __m256i integerByte(const Lanes& q) {
  return _mm256_and_si256(_mm256_srli_epi32(q.value, 8), _mm256_set1_epi32(0xFF));
}

enum class Filler { textured, additive, bump };

template <Filler filler>
ORVANE_AVX2 __m128i colours(const SpanTextures& t, const Lanes& af, const Lanes& as, const Lanes& bf,
                            const Lanes& bs) {
  if constexpr (filler == Filler::textured) {
    return gatherTexels(t.spanTexture, texelIndices(af, as));
  } else if constexpr (filler == Filler::additive) {
    // Pair A addresses the added texture with first and second exchanged.
    return sse2::addPixels565(gatherTexels(t.addTexture, texelIndices(as, af)),
                              gatherTexels(t.spanTexture, texelIndices(bf, bs)));
  } else {
    const __m256i i = texelIndices(af, as);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i dx =
        _mm256_and_si256(_mm256_add_epi32(gatherBytes(t.bumpXTable, i), integerByte(bf)), byte);
    const __m256i dy =
        _mm256_and_si256(_mm256_add_epi32(gatherBytes(t.bumpYTable, i), integerByte(bs)), byte);
    const __m128i l = narrow(gatherBytes(t.lightTable, _mm256_or_si256(_mm256_slli_epi32(dy, 8), dx)));
    const __m128i c = gatherTexels(t.spanTexture, i);
    const __m128i red = _mm_min_epi16(_mm_add_epi16(_mm_srli_epi16(c, 11), l), sse2::splat16(31));
    const __m128i green =
        _mm_min_epi16(_mm_add_epi16(_mm_and_si128(_mm_srli_epi16(c, 5), sse2::splat16(63)),
                                    _mm_and_si128(_mm_add_epi16(l, l), sse2::splat16(0xFF))),
                      sse2::splat16(63));
    const __m128i blue =
        _mm_min_epi16(_mm_add_epi16(_mm_and_si128(c, sse2::splat16(31)), l), sse2::splat16(31));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 11), _mm_slli_epi16(green, 5)), blue);
  }
}

template <Filler filler>
void plainRest(const SpanWalk& s, const SpanTextures& t, int32_t from, const SpanEnd& v) {
  if constexpr (filler == Filler::textured) {
    walkSpan(s, from, v, [&t](const SpanEnd& p) { return span_colour::textured(t, p); });
  } else if constexpr (filler == Filler::additive) {
    walkSpan(s, from, v, [&t](const SpanEnd& p) { return span_colour::additive(t, p); });
  } else {
    walkSpan(s, from, v, [&t](const SpanEnd& p) { return span_colour::bump(t, p); });
  }
}

template <Filler filler>
ORVANE_AVX2 void fillAvx2(const SpanWalk& s, const SpanTextures& t) {
  Lanes z(s.value.z, s.step.z), af(s.value.af, s.step.af), as(s.value.as, s.step.as);
  Lanes bf(s.value.bf, s.step.bf), bs(s.value.bs, s.step.bs);
  const int32_t vectorEnd = s.n & ~7;
  for (int32_t k = 0; k < vectorEnd; k += 8) {
    const __m128i depth = narrow(_mm256_srai_epi32(z.value, 8));
    const __m128i stored = sse2::load128(s.depths + k);
    const __m128i hidden = _mm_cmpgt_epi16(stored, depth);
    if (_mm_movemask_epi8(hidden) != 0xFFFF) {
      const __m128i colour = colours<filler>(t, af, as, bf, bs);
      sse2::store128(s.depths + k, sse2::select16(hidden, stored, depth));
      sse2::store128(s.pixels + k, sse2::select16(hidden, sse2::load128(s.pixels + k), colour));
    }
    z.advance(), af.advance(), as.advance(), bf.advance(), bs.advance();
  }
  if (vectorEnd < s.n)
    plainRest<filler>(s, t, vectorEnd, {z.first(), af.first(), as.first(), bf.first(), bs.first()});
}

#undef ORVANE_AVX2

}  // namespace

void fillTexturedPixelsAvx2(const SpanWalk& span, const SpanTextures& t) {
  fillAvx2<Filler::textured>(span, t);
}
void fillAdditivePixelsAvx2(const SpanWalk& span, const SpanTextures& t) {
  fillAvx2<Filler::additive>(span, t);
}
void fillBumpPixelsAvx2(const SpanWalk& span, const SpanTextures& t) { fillAvx2<Filler::bump>(span, t); }

}  // namespace orvane

#endif
