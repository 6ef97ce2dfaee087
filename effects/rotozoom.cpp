/*
 * Turns angle and zoom into 8.8 fixed-point steps once per call, then walks the page by 16-bit
 * additions that wrap on their own. drawRotozoom packs the steps and hands the same set to
 * whichever loop runs. Copy or add is a template parameter, so the pixel loop holds no test for
 * it.
 */
#include "effects/rotozoom.h"

#include <cmath>

#include "base/exact.h"
#include "effects/rotozoom_loops.h"

namespace orvane {

namespace {

// 256 angle units make a turn; the divisor is the single-precision value.
constexpr float angleUnitsPerRadian = 40.74359893798828f;

template <bool additive>
void mapRows(Pixel565* target, const Pixel565* page, const RotozoomSteps& steps) {
  const uint16_t du = steps.du, dv = steps.dv, eu = steps.eu, ev = steps.ev;
  const uint8_t shift = steps.columnShift;
  uint16_t rowU = steps.uStart, rowV = steps.vStart;
  for (int y = 0; y < 200; ++y) {
    uint16_t u = rowU, v = rowV;
    Pixel565* out = target + 320 * y;
    for (int x = 0; x < 320; ++x) {
      // The step comes before the read, so pixel x samples x + 1 steps from the row start; the
      // centring in drawRotozoom counts on this.
      u = static_cast<uint16_t>(u + du);
      v = static_cast<uint16_t>(v + dv);
      // Cut to eight bits so the sum stays in its row: 0xFE with a shift of 3 gives column 1.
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
  // Puts page corner (0, 0) at pixel (159, 100), before the column shift: 160 column steps and 100
  // row steps bring the sum back to zero.
  const uint16_t uStart = wrapU16(-(int32_t{du} * 160 + int32_t{eu} * 100));
  const uint16_t vStart = wrapU16(-(int32_t{dv} * 160 + int32_t{ev} * 100));
  const auto u16 = [](int16_t s) { return static_cast<uint16_t>(s); };
  const RotozoomSteps steps{uStart, vStart, u16(du), u16(dv), u16(eu), u16(ev), rotozoomColumnShift};
#if defined(__SSE2__)
  // No AVX2 rotozoom: the AVX2 form runs the SSE2 one.
  if (loops != LoopForm::plain) {
    mapRotozoomRowsSse2(rotozoomTarget, rotozoomPage, steps, rotozoomAdditive == 1);
    return;
  }
#endif
  mapRotozoomRows(rotozoomTarget, rotozoomPage, steps, rotozoomAdditive == 1);
}

void mapRotozoomRows(Pixel565* target, const Pixel565* page, const RotozoomSteps& steps, bool additive) {
  if (additive)
    mapRows<true>(target, page, steps);
  else
    mapRows<false>(target, page, steps);
}

}  // namespace orvane
