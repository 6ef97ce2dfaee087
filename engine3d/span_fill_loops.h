// The per-pixel loops of the three span fillers, plain and vector, apart from
// the Rasteriser so that the tests can hold the two against each other. The
// plain loops are the reference; the rasteriser takes the AVX2 ones for spans
// of at least minimumVectorSpan pixels where the processor has AVX2. (An SSE2
// form, without a gather instruction, cost more than it saved on the show's
// short spans.) All take a span the rasteriser has already clipped.
#pragma once

#include <cstdint>

#include "base/cpu_features.h"
#include "base/exact.h"
#include "base/pixel565.h"
#include "engine3d/rasteriser.h"

namespace orvane {

// n visible pixels (n > 0) from pixels / depths on, with the values of the
// first pixel and the per-pixel steps (24.8 fixed point, wrapping).
struct SpanWalk {
  Pixel565* pixels;
  int16_t* depths;
  int32_t n;
  SpanEnd value, step;
};

struct SpanTextures {
  const Pixel565* spanTexture;
  const Pixel565* addTexture;
  const int8_t* bumpXTable;
  const int8_t* bumpYTable;
  const uint8_t* lightTable;
};

namespace span_colour {

// Texel index: the row from bits 8..15 of `second`, the column from bits
// 8..15 of `first`.
inline uint32_t texel(int32_t first, int32_t second) {
  return (static_cast<uint32_t>(second) & 0xFF00u) | ((static_cast<uint32_t>(first) >> 8) & 0xFFu);
}

inline Pixel565 textured(const SpanTextures& t, const SpanEnd& v) { return t.spanTexture[texel(v.af, v.as)]; }

inline Pixel565 additive(const SpanTextures& t, const SpanEnd& v) {
  // Pair A addresses the added texture with first and second exchanged.
  return addPixels565(t.addTexture[texel(v.as, v.af)], t.spanTexture[texel(v.bf, v.bs)]);
}

// The light value of the bump filler for texel i and the env-map pair.
inline int bumpLight(const SpanTextures& t, uint32_t i, int32_t bf, int32_t bs) {
  const uint32_t dx = (static_cast<uint32_t>(t.bumpXTable[i]) + (static_cast<uint32_t>(bf) >> 8)) & 0xFFu;
  const uint32_t dy = (static_cast<uint32_t>(t.bumpYTable[i]) + (static_cast<uint32_t>(bs) >> 8)) & 0xFFu;
  return t.lightTable[(dy << 8) | dx];
}

inline Pixel565 bump(const SpanTextures& t, const SpanEnd& v) {
  const uint32_t i = texel(v.af, v.as);
  const Pixel565 c = t.spanTexture[i];
  const int l = bumpLight(t, i, v.bf, v.bs);
  const int r = redOf(c) + l, g = greenOf(c) + ((2 * l) & 0xFF), b = blueOf(c) + l;
  return makePixel565(r > 31 ? 31 : r, g > 63 ? 63 : g, b > 31 ? 31 : b);
}

}  // namespace span_colour

// Sums of the walkers and spans wrap like the 32-bit registers they were.
inline int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int16_t depthOf(int32_t z) { return wrap16(sar(z, 8)); }

// Every pixel of the span depth-tested; a drawn pixel takes its depth and
// colour(v). v holds the values of pixel `from` on entry.
template <typename Colour>
void walkSpan(const SpanWalk& s, int32_t from, SpanEnd v, Colour colour) {
  for (int32_t k = from; k < s.n; ++k) {
    const int16_t d = depthOf(v.z);
    if (d >= s.depths[k]) {
      s.depths[k] = d;
      s.pixels[k] = colour(v);
    }
    v.z = add32(v.z, s.step.z);
    v.af = add32(v.af, s.step.af);
    v.as = add32(v.as, s.step.as);
    v.bf = add32(v.bf, s.step.bf);
    v.bs = add32(v.bs, s.step.bs);
  }
}

void fillTexturedPixels(const SpanWalk& span, const SpanTextures& textures);
void fillAdditivePixels(const SpanWalk& span, const SpanTextures& textures);
void fillBumpPixels(const SpanWalk& span, const SpanTextures& textures);
#if defined(ORVANE_HAS_AVX2_LOOPS)
// Shorter spans have no group of eight pixels for the vector loop.
constexpr int32_t minimumVectorSpan = 8;
// Eight pixels at a time, only where cpuHasAvx2().
void fillTexturedPixelsAvx2(const SpanWalk& span, const SpanTextures& textures);
void fillAdditivePixelsAvx2(const SpanWalk& span, const SpanTextures& textures);
void fillBumpPixelsAvx2(const SpanWalk& span, const SpanTextures& textures);
#endif

}  // namespace orvane
