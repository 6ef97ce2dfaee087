// The per-pixel loop of the rotozoom, plain and vector, apart from Rotozoom
// so that the tests can hold the two against each other. The plain loop is
// the reference; the build uses the vector one where the target has SSE2.
#pragma once

#include <cstdint>

#include "base/pixel565.h"

namespace orvane {

// Row 0 starts at (uStart, vStart); a pixel steps by (du, dv), a row by
// (eu, ev), all 8.8 texels modulo 65,536; columnShift is added to every
// texture column.
struct RotozoomSteps {
  uint16_t uStart, vStart, du, dv, eu, ev;
  uint8_t columnShift;
};

// 320x200 pixels of target: copied texels, or added ones when additive.
void mapRotozoomRows(Pixel565* target, const Pixel565* page, const RotozoomSteps& steps, bool additive);
#if defined(__SSE2__)
void mapRotozoomRowsSse2(Pixel565* target, const Pixel565* page, const RotozoomSteps& steps, bool additive);
#endif

}  // namespace orvane
