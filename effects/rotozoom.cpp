#include "effects/rotozoom.h"

#include <cmath>

#include "base/exact.h"

namespace orvane {

namespace {

// 256 angle units make a turn; the divisor is the single-precision value.
constexpr float angleUnitsPerRadian = 40.74359893798828f;

template <bool additive>
void mapRows(Pixel565* target, const Pixel565* page, uint16_t uStart, uint16_t vStart, uint16_t du,
             uint16_t dv, uint16_t eu, uint16_t ev, uint8_t shift) {
  uint16_t rowU = uStart, rowV = vStart;
  for (int y = 0; y < 200; ++y) {
    uint16_t u = rowU, v = rowV;
    Pixel565* out = target + 320 * y;
    for (int x = 0; x < 320; ++x) {
      u = static_cast<uint16_t>(u + du);
      v = static_cast<uint16_t>(v + dv);
      const uint8_t column = static_cast<uint8_t>((u >> 8) + shift);
      const Pixel565 t = page[(v & 0xFF00u) | column];
      if constexpr (additive) {
        // Adding texel 0 leaves the pixel as it is, which is the transparency
        // the layer needs; no branch on it.
        out[x] = addPixels565(out[x], t);
      } else {
        out[x] = t;
      }
    }
    rowU = static_cast<uint16_t>(rowU + eu);
    rowV = static_cast<uint16_t>(rowV + ev);
  }
}

}  // namespace

void Rotozoom::drawRotozoom() {
  const double theta = double(rotozoomAngle) / double(angleUnitsPerRadian);
  const double z = rotozoomZoom;
  const int16_t du = roundToInt16(std::cos(theta) * z);
  const int16_t dv = roundToInt16(std::sin(theta) * z);
  const int16_t eu = roundToInt16(-std::sin(theta) * z);
  const int16_t ev = roundToInt16(std::cos(theta) * z);
  const uint16_t uStart = wrapU16(-(int32_t{du} * 160 + int32_t{eu} * 100));
  const uint16_t vStart = wrapU16(-(int32_t{dv} * 160 + int32_t{ev} * 100));
  const auto u16 = [](int16_t s) { return static_cast<uint16_t>(s); };
  if (rotozoomAdditive == 1)
    mapRows<true>(rotozoomTarget, rotozoomPage, uStart, vStart, u16(du), u16(dv), u16(eu), u16(ev),
                  rotozoomColumnShift);
  else
    mapRows<false>(rotozoomTarget, rotozoomPage, uStart, vStart, u16(du), u16(dv), u16(eu), u16(ev),
                   rotozoomColumnShift);
}

}  // namespace orvane
