/*
 * Brightens pixels in place, eight per step, so a count of 12 would touch 16 pixels.
 */
#include "frame/frame_effects_loops.h"

#if defined(__SSE2__)

#include "base/pixel565_sse2.h"

namespace orvane {

void flashPixelsSse2(Pixel565* pixels, uint32_t count, int level) {
  for (uint32_t p = 0; p < count; p += 8) {
    sse2::store128(pixels + p, sse2::addGrey565(sse2::load128(pixels + p), level));
  }
}

}  // namespace orvane

#endif
