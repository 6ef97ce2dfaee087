// The flash's vector loop against its plain twin.
#include "frame/frame_effects_loops.h"

#include <gtest/gtest.h>

#include <vector>

#if defined(__SSE2__)

namespace orvane {
namespace {

// Every pixel value at every level the vector loop takes (the cues use the
// even levels 0..30).
TEST(FlashPixels, VectorLoopMatchesThePlainOneOnEveryPixelAtEveryLevel) {
  std::vector<Pixel565> every(65536);
  for (uint32_t i = 0; i < every.size(); ++i) every[i] = static_cast<Pixel565>(i);
  for (int level = 0; level <= 31; ++level) {
    std::vector<Pixel565> plain = every, vector = every;
    flashPixels(plain.data(), static_cast<uint32_t>(plain.size()), level);
    flashPixelsSse2(vector.data(), static_cast<uint32_t>(vector.size()), level);
    ASSERT_EQ(plain, vector) << "level " << level;
  }
}

}  // namespace
}  // namespace orvane

#endif
