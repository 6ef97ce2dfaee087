// The span fillers eight pixels at a time. Each quantity runs in two vectors
// of four 32-bit lanes (pixels k..k+3 and k+4..k+7), which wrap exactly as the
// scalar sums do; the depth test, the depth store and the pixel store are
// done for all eight lanes at once, a hidden lane keeping its old depth and
// pixel. Pixels past the last group of eight take the plain loop.
#include "engine3d/span_fill_loops.h"

#if defined(__SSE2__)

#include "frame/pixel565_sse2.h"

namespace orvane {

namespace {

// Values of one quantity at pixels k..k+3 and k+4..k+7.
struct Lanes {
  __m128i low, high, step8;
  Lanes(int32_t value, int32_t step) {
    auto at = [&](uint32_t j) { return static_cast<int32_t>(static_cast<uint32_t>(value) + j * static_cast<uint32_t>(step)); };
    low = _mm_setr_epi32(at(0), at(1), at(2), at(3));
    high = _mm_setr_epi32(at(4), at(5), at(6), at(7));
    step8 = _mm_set1_epi32(static_cast<int32_t>(8 * static_cast<uint32_t>(step)));
  }
  void advance() {
    low = _mm_add_epi32(low, step8);
    high = _mm_add_epi32(high, step8);
  }
};

// The low 16 bits of eight 32-bit lanes, in order (the signed pack is exact
// once each lane holds its own low half sign-extended).
inline __m128i low16(__m128i low, __m128i high) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16), _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
}

// span_colour::texel on eight lanes.
inline __m128i texelIndices(const Lanes& first, const Lanes& second) {
  const __m128i rowMask = _mm_set1_epi32(0xFF00), columnMask = _mm_set1_epi32(0xFF);
  const __m128i low = _mm_or_si128(_mm_and_si128(second.low, rowMask), _mm_and_si128(_mm_srli_epi32(first.low, 8), columnMask));
  const __m128i high =
      _mm_or_si128(_mm_and_si128(second.high, rowMask), _mm_and_si128(_mm_srli_epi32(first.high, 8), columnMask));
  return low16(low, high);
}

// Bits 8..15 of eight lanes.
inline __m128i integerBytes(const Lanes& q) {
  const __m128i mask = _mm_set1_epi32(0xFF);
  return low16(_mm_and_si128(_mm_srli_epi32(q.low, 8), mask), _mm_and_si128(_mm_srli_epi32(q.high, 8), mask));
}

enum class Filler { textured, additive, bump };

template <Filler filler>
void plainTail(const SpanWalk& s, const SpanTextures& t, int32_t from, const SpanEnd& v) {
  if constexpr (filler == Filler::textured) {
    walkSpan(s, from, v, [&t](const SpanEnd& p) { return span_colour::textured(t, p); });
  } else if constexpr (filler == Filler::additive) {
    walkSpan(s, from, v, [&t](const SpanEnd& p) { return span_colour::additive(t, p); });
  } else {
    walkSpan(s, from, v, [&t](const SpanEnd& p) { return span_colour::bump(t, p); });
  }
}

template <Filler filler>
void fillSse2(const SpanWalk& s, const SpanTextures& t) {
  Lanes z(s.value.z, s.step.z), af(s.value.af, s.step.af), as(s.value.as, s.step.as);
  Lanes bf(s.value.bf, s.step.bf), bs(s.value.bs, s.step.bs);
  const int32_t vectorEnd = s.n & ~7;
  for (int32_t k = 0; k < vectorEnd; k += 8) {
    const __m128i depth = low16(_mm_srai_epi32(z.low, 8), _mm_srai_epi32(z.high, 8));
    const __m128i stored = sse2::load128(s.depths + k);
    const __m128i hidden = _mm_cmpgt_epi16(stored, depth);
    if (_mm_movemask_epi8(hidden) != 0xFFFF) {
      __m128i colour;
      if constexpr (filler == Filler::textured) {
        colour = sse2::gatherTexels(t.spanTexture, texelIndices(af, as));
      } else if constexpr (filler == Filler::additive) {
        colour = sse2::addPixels565(sse2::gatherTexels(t.addTexture, texelIndices(as, af)),
                                    sse2::gatherTexels(t.spanTexture, texelIndices(bf, bs)));
      } else {
        alignas(16) uint16_t at[8], bfByte[8], bsByte[8], light[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), texelIndices(af, as));
        _mm_store_si128(reinterpret_cast<__m128i*>(bfByte), integerBytes(bf));
        _mm_store_si128(reinterpret_cast<__m128i*>(bsByte), integerBytes(bs));
        for (int j = 0; j < 8; ++j) {
          // bumpLight reads bits 8..15 of its pair arguments only.
          light[j] = static_cast<uint16_t>(span_colour::bumpLight(t, at[j], bfByte[j] << 8, bsByte[j] << 8));
        }
        const __m128i c = sse2::gatherTexels(t.spanTexture, at);
        const __m128i l = sse2::load128(light);
        const __m128i red = _mm_min_epi16(_mm_add_epi16(_mm_srli_epi16(c, 11), l), sse2::splat16(31));
        const __m128i green = _mm_min_epi16(
            _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(c, 5), sse2::splat16(63)),
                          _mm_and_si128(_mm_add_epi16(l, l), sse2::splat16(0xFF))),
            sse2::splat16(63));
        const __m128i blue = _mm_min_epi16(_mm_add_epi16(_mm_and_si128(c, sse2::splat16(31)), l), sse2::splat16(31));
        colour = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 11), _mm_slli_epi16(green, 5)), blue);
      }
      sse2::store128(s.depths + k, sse2::select16(hidden, stored, depth));
      sse2::store128(s.pixels + k, sse2::select16(hidden, sse2::load128(s.pixels + k), colour));
    }
    z.advance(), af.advance(), as.advance(), bf.advance(), bs.advance();
  }
  if (vectorEnd == s.n) return;
  const auto at = [](const Lanes& q) { return _mm_cvtsi128_si32(q.low); };
  plainTail<filler>(s, t, vectorEnd, SpanEnd{at(z), at(af), at(as), at(bf), at(bs)});
}

}  // namespace

void fillTexturedPixelsSse2(const SpanWalk& span, const SpanTextures& t) { fillSse2<Filler::textured>(span, t); }
void fillAdditivePixelsSse2(const SpanWalk& span, const SpanTextures& t) { fillSse2<Filler::additive>(span, t); }
void fillBumpPixelsSse2(const SpanWalk& span, const SpanTextures& t) { fillSse2<Filler::bump>(span, t); }

}  // namespace orvane

#endif
