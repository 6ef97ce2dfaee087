// The rotozoom's vector loop against its plain twin, on whole frames.
#include "effects/rotozoom_loops.h"

#include <gtest/gtest.h>

#include <vector>

#include "effects/rotozoom.h"
#include "frame/buffers.h"
#include "tests/support/random_fill.h"

#if defined(__SSE2__)

namespace orvane {
namespace {

using testing_support::fillRandom;

// Random start points and steps of up to the zooms the scenes use and the
// largest one, so the 16-bit coordinates wrap within a row; both modes, many
// column shifts.
TEST(RotozoomLoops, VectorLoopMapsThePlainFrame) {
  std::vector<Pixel565> page(texturePagePixels);
  fillRandom(page.data(), page.size(), 21);
  for (uint32_t i = 0; i < page.size(); i += 3) page[i] = 0;
  std::vector<Pixel565> background(framePixels);
  fillRandom(background.data(), background.size(), 22);
  uint32_t seed = 23;
  for (const uint16_t zoom : {uint16_t{44}, uint16_t{256}, uint16_t{756}, uint16_t{32767}}) {
    for (int n = 0; n < 52; ++n) {
      std::mt19937 random(seed++);
      const RotozoomSteps steps{static_cast<uint16_t>(random()),
                                static_cast<uint16_t>(random()),
                                static_cast<uint16_t>(random() % (2 * zoom + 1) - zoom),
                                static_cast<uint16_t>(random() % (2 * zoom + 1) - zoom),
                                static_cast<uint16_t>(random() % (2 * zoom + 1) - zoom),
                                static_cast<uint16_t>(random() % (2 * zoom + 1) - zoom),
                                static_cast<uint8_t>(n * 5)};
      for (const bool additive : {false, true}) {
        std::vector<Pixel565> plain = background, vector = background;
        mapRotozoomRows(plain.data(), page.data(), steps, additive);
        mapRotozoomRowsSse2(vector.data(), page.data(), steps, additive);
        ASSERT_EQ(plain, vector) << "zoom " << zoom << " case " << n << (additive ? " additive" : " copy");
      }
    }
  }
}

}  // namespace
}  // namespace orvane

#endif
