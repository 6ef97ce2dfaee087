/*
 * Works out what the crt look needs before pixels are mixed: the sRGB curve as tables, each built
 * on its first call, normalised Gaussian taps, and the source pixels and scanlines that feed each
 * output column or row. Source indices are clamped to the picture, so its edge pixels repeat
 * outwards.
 */
#include "base/picture/crt_arithmetic.h"

#include <cmath>

namespace orvane {

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float linearToSrgb(float v) {
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

namespace crt {

const std::array<float, 256>& linearLevels() {
  static const std::array<float, 256> levels = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = srgbToLinear(static_cast<float>(i) / 255.0f);
    return t;
  }();
  return levels;
}

// 16,384 steps keep the table within a fifth of a level of the exact curve
// even where it is steepest, near black.
const std::array<uint8_t, encodeSteps + 1>& encodeTable() {
  static const std::array<uint8_t, encodeSteps + 1> table = [] {
    std::array<uint8_t, encodeSteps + 1> t{};
    for (int i = 0; i <= encodeSteps; ++i) {
      const float v = linearToSrgb(static_cast<float>(i) / encodeSteps);
      t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(v * 255.0f));
    }
    return t;
  }();
  return table;
}

std::vector<float> gaussian(float sigma) {
  // A sigma of 2 gives radius 6 and 13 taps. Sigma must be above 0, or the centre tap becomes 0/0.
  const int radius = static_cast<int>(std::ceil(3.0f * sigma));
  std::vector<float> k(static_cast<size_t>(2 * radius + 1));
  float sum = 0.0f;
  for (int i = -radius; i <= radius; ++i) {
    const float w = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
    k[static_cast<size_t>(i + radius)] = w;
    sum += w;
  }
  for (float& w : k) w /= sum;
  return k;
}

BeamColumn beamColumn(int x, int width) {
  BeamColumn c{};
  // Pixel centres are matched, hence the halves: at width 640, column 0 gives s = -0.25 and i0 =
  // -1, so taps -2, -1, 0, 1 clamp to 0, 0, 0, 1.
  const float s = (static_cast<float>(x) + 0.5f) * srcW / static_cast<float>(width) - 0.5f;
  const int i0 = static_cast<int>(std::floor(s));
  float sum = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float d = s - static_cast<float>(i0 - 1 + k);
    c.tap[k] = clampIndex(i0 - 1 + k, srcW);
    c.weight[k] = std::exp(-d * d / (2.0f * CrtLook::beamSigma * CrtLook::beamSigma));
    sum += c.weight[k];
  }
  for (float& w : c.weight) w /= sum;
  c.bloom0 = clampIndex(i0, srcW);
  c.bloom1 = clampIndex(i0 + 1, srcW);
  c.bloomWeight = s - static_cast<float>(i0);
  return c;
}

BeamRow beamRow(int y, int height) {
  BeamRow r{};
  const float t = (static_cast<float>(y) + 0.5f) * scanlines / static_cast<float>(height) - 0.5f;
  const int k0 = static_cast<int>(std::floor(t));
  const float f = t - static_cast<float>(k0);
  for (int k = 0; k < 2; ++k) {
    const int line = k0 + k;
    r.lineOn[k] = line >= 0 && line < scanlines ? 1.0f : 0.0f;
    r.line[k] = clampIndex(line / 2, srcH);
    r.distance[k] = k == 0 ? f : 1.0f - f;
  }
  const float sy = (static_cast<float>(y) + 0.5f) * srcH / static_cast<float>(height) - 0.5f;
  const int j0 = static_cast<int>(std::floor(sy));
  r.bloom0 = clampIndex(j0, srcH);
  r.bloom1 = clampIndex(j0 + 1, srcH);
  r.bloomWeight = sy - static_cast<float>(j0);
  return r;
}

}  // namespace crt
}  // namespace orvane
