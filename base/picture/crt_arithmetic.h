// The crt look's formulas, each written once: the filter (crt_filter.cpp)
// arranges them for speed, the reference (crt_reference.cpp) applies them
// one output pixel at a time. Both must give the same bits, so every sum
// here keeps its order wherever it is used.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/frame_size.h"
#include "base/picture/crt_filter.h"
#include "base/picture/float4.h"

namespace orvane::crt {

constexpr int srcW = static_cast<int>(frameWidth);
constexpr int srcH = static_cast<int>(frameHeight);
constexpr int scanlines = 2 * srcH;
constexpr int encodeSteps = 16383;

// The linear light of each 8-bit sRGB level.
const std::array<float, 256>& linearLevels();
// Linear light to 8 bits in encodeSteps + 1 steps.
const std::array<uint8_t, encodeSteps + 1>& encodeTable();

inline float atLeast(float lo, float a) { return std::max(lo, a); }

// The formulas below are written for float (the reference) and Float4 (the
// filter: three channels of a pixel, or four pixels) alike.

template <class F>
F luminance(F r, F g, F b) {
  return F(0.2126f) * r + F(0.7152f) * g + F(0.0722f) * b;
}

// The linear light of one Pixel565's channels, each widened to 8 bits by
// bit replication first, as the screen's DAC showed them.
inline void decode565(unsigned p, float rgb[3]) {
  const auto& levels = linearLevels();
  const unsigned r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
  rgb[0] = levels[(r5 << 3) | (r5 >> 2)];
  rgb[1] = levels[(g6 << 2) | (g6 >> 4)];
  rgb[2] = levels[(b5 << 3) | (b5 >> 2)];
}

// How much of a source pixel feeds the halation: 0 up to the threshold.
inline float brightShare(float lum) {
  return std::max(0.0f, lum - CrtLook::bloomThreshold) / (1.0f - CrtLook::bloomThreshold);
}

// A scanline's radius, in scanline spacings, for a line of luminance `lum`.
template <class F>
F lineRadius(F lum) {
  return F(CrtLook::lineRadiusDark) + F(CrtLook::lineRadiusBright - CrtLook::lineRadiusDark) * lum;
}

// The scanline's bump at `distance` from its centre for a line of that
// radius: (1 - (d/R)^2)^2 inside the radius, 0 outside.
template <class F>
F lineProfile(F distance, F radius) {
  const F s = distance / radius;
  const F inside = atLeast(F(0.0f), F(1.0f) - s * s);
  return inside * inside;
}

// The beam along a scanline: four source pixels weighted (the weights as
// floats, or as vectors of them where the lanes are different columns).
template <class F, class W>
F beamSum(const W weight[4], F a, F b, F c, F d) {
  return F(weight[0]) * a + F(weight[1]) * b + F(weight[2]) * c + F(weight[3]) * d;
}

template <class F>
F lerp(F a, F b, F t) {
  return a + t * (b - a);
}

// The flat image: two scanlines, each its beam times its profile, and the
// halation between two source rows.
template <class F>
F flatMix(F profileA, F lineA, F profileB, F lineB, F haloA, F haloB, F down) {
  return profileA * lineA + profileB * lineB + F(CrtLook::bloomStrength) * lerp(haloA, haloB, down);
}

// floor without a call into libm (no SSE4.1 rounding in the baseline).
inline int floorToInt(float v) {
  const int i = static_cast<int>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}
// The floor of v into *out, and as a float.
inline float floorInto(float v, int32_t* out) {
  *out = floorToInt(v);
  return static_cast<float>(*out);
}
inline Float4 floorInto(Float4 v, int32_t* out) { return v.floorInto(out); }

// -1..1 across the picture, at pixel centres.
inline float pictureCoordinate(int i, int n) {
  return (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * 2.0f - 1.0f;
}

inline int16_t clampIndex(int i, int n) { return static_cast<int16_t>(std::clamp(i, 0, n - 1)); }

// Normalised taps of a Gaussian, 3 sigma either side.
std::vector<float> gaussian(float sigma);
// The halation's two passes: across (rows) and down (columns).
inline std::vector<float> halationKernelAcross() { return gaussian(CrtLook::bloomSigma); }
inline std::vector<float> halationKernelDown() { return gaussian(CrtLook::bloomSigma * 5.0f / 6.0f); }

// What output column x of `width` takes from each source row: the beam's
// four taps and weights, and the halation's two neighbours.
struct BeamColumn {
  int16_t tap[4];
  float weight[4];
  int16_t bloom0, bloom1;
  float bloomWeight;
};
BeamColumn beamColumn(int x, int width);

// What output row y of `height` takes: its two nearest scanlines (source
// rows, whether they lie inside the picture, distances) and the halation's
// two neighbouring source rows.
struct BeamRow {
  int16_t line[2];
  float lineOn[2];  // 0 where the scanline is past the picture's edge
  float distance[2];
  int16_t bloom0, bloom1;
  float bloomWeight;
};
BeamRow beamRow(int y, int height);

// The glass at a given curvature.
struct Glass {
  float barrel;    // 0: flat
  float vignette;  // darkening at the corners
};
inline Glass glassFor(float curvature) {
  return {CrtLook::curvatureScale * curvature, CrtLook::vignetteScale * curvature};
}

// Where the output pixel at picture coordinates px, py samples the flat
// image (in its pixels) and how much the glass darkens it there.
template <class F>
struct Warp {
  F x, y, shade;
};
template <class F>
Warp<F> warpAt(const Glass& glass, F px, F py, int width, int height) {
  const F r2 = px * px + py * py;
  const F q = (F(1.0f) + F(glass.barrel) * r2) / F(1.0f + glass.barrel);
  return {(px * q + F(1.0f)) * F(0.5f) * F(static_cast<float>(width)) - F(0.5f),
          (py * q + F(1.0f)) * F(0.5f) * F(static_cast<float>(height)) - F(0.5f),
          F(1.0f) - F(glass.vignette) * r2};
}

// The weights of the four flat pixels around a sampled point, `ax` and `ay`
// past the top left one: top left, top right, bottom left, bottom right.
template <class F>
void bilinearWeights(F ax, F ay, F weight[4]) {
  weight[0] = (F(1.0f) - ax) * (F(1.0f) - ay);
  weight[1] = ax * (F(1.0f) - ay);
  weight[2] = (F(1.0f) - ax) * ay;
  weight[3] = ax * ay;
}

// The aperture grille's gain for colour `channel` in output column x: its
// own colour whole, the two others dimmed, the triad's mean kept at 1.
inline float maskGain(int x, int channel) {
  const float gain = 3.0f / (1.0f + 2.0f * CrtLook::maskDim);
  return (x % 3 == channel ? 1.0f : CrtLook::maskDim) * gain;
}

// The step of the encoding table for a linear value (clamped to 0..1).
inline uint32_t encodeStep(float v) {
  return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * encodeSteps + 0.5f);
}

}  // namespace orvane::crt
