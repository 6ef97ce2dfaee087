// The per-pixel loop of the flash, plain and vector, apart from FrameEffects
// so that the tests can hold the two against each other. The plain loop is
// the reference; the build uses the vector one where the target has SSE2.
#pragma once

#include <cstdint>

#include "base/pixel565.h"

namespace orvane {

// addGrey565(p, level) on count pixels.
void flashPixels(Pixel565* pixels, uint32_t count, int level);
#if defined(__SSE2__)
// The same for levels 0..31; count a multiple of 8.
void flashPixelsSse2(Pixel565* pixels, uint32_t count, int level);
#endif

}  // namespace orvane
