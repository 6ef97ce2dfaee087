// The span fillers' vector loops against their plain twins: many spans into
// one frame and depth buffer, compared whole.
#include "engine3d/span_fill_loops.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame/buffers.h"
#include "tests/support/guarded_block.h"
#include "tests/support/random_fill.h"

#if defined(ORVANE_HAS_AVX2_LOOPS)

namespace orvane {
namespace {

using testing_support::fillRandom;
using testing_support::GuardedBlock;

struct Target {
  std::vector<Pixel565> pixels = std::vector<Pixel565>(framePixels);
  std::vector<int16_t> depths = std::vector<int16_t>(framePixels);
};

using Fill = void (*)(const SpanWalk&, const SpanTextures&);

struct FillerPair {
  const char* name;
  Fill plain, vector;
};

class SpanFillLoops : public ::testing::TestWithParam<FillerPair> {};

// Spans of every length 1..320 and a random mix, at every start column they
// fit; values and steps from the whole 32-bit range (depths and texture
// coordinates wrap inside a span) and from the small range of real objects,
// whose depths tie with the stored ones now and then. The first spans read
// the last entry of every page and table, each of which ends where readable
// memory ends: a gather reading past it faults.
TEST_P(SpanFillLoops, VectorLoopDrawsThePlainPixelsAndDepths) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  const GuardedBlock spanPage(2 * texturePagePixels), addPage(2 * texturePagePixels);
  const GuardedBlock bumpX(texturePagePixels), bumpY(texturePagePixels), light(texturePagePixels);
  fillRandom(spanPage.as<Pixel565>(), texturePagePixels, 31);
  fillRandom(addPage.as<Pixel565>(), texturePagePixels, 32);
  fillRandom(bumpX.as<int8_t>(), texturePagePixels, 33);
  fillRandom(bumpY.as<int8_t>(), texturePagePixels, 34);
  // Light at (255, 255) only where both bump tables point there from the last texel.
  fillRandom(light.as<uint8_t>(), texturePagePixels, 35);
  bumpX.as<int8_t>()[texturePagePixels - 1] = 0;
  bumpY.as<int8_t>()[texturePagePixels - 1] = 0;
  const SpanTextures textures{spanPage.as<Pixel565>(), addPage.as<Pixel565>(), bumpX.as<int8_t>(),
                              bumpY.as<int8_t>(), light.as<uint8_t>()};

  Target plain, vector;
  fillRandom(plain.pixels.data(), plain.pixels.size(), 36);
  std::mt19937 random(37);
  for (auto& d : plain.depths) d = static_cast<int16_t>(std::uniform_int_distribution<int>(-40, 40)(random));
  vector = plain;

  const auto fill = [&](int32_t row, int32_t left, int32_t n, const SpanEnd& value, const SpanEnd& step) {
    const uint32_t at = static_cast<uint32_t>(row * 320 + left);
    GetParam().plain({plain.pixels.data() + at, plain.depths.data() + at, n, value, step}, textures);
    GetParam().vector({vector.pixels.data() + at, vector.depths.data() + at, n, value, step}, textures);
  };
  constexpr int32_t lastTexel = 0xFF80;  // bits 8..15 all set
  for (const int32_t n : {8, 9, 16, 33, 100, 320})
    fill(n % 200, 320 - n, n, {0, lastTexel, lastTexel, lastTexel, lastTexel}, {0, 0, 0, 0, 0});
  const auto any = [&] { return static_cast<int32_t>(random()); };
  const auto small = [&](int range) { return std::uniform_int_distribution<int32_t>(-range, range)(random); };
  for (int i = 0; i < 4000; ++i) {
    const int32_t n = i < 320 ? i + 1 : std::uniform_int_distribution<int32_t>(1, 320)(random);
    const int32_t row = static_cast<int32_t>(random() % 200);
    const int32_t left = static_cast<int32_t>(random() % (321 - n));
    const bool wide = i % 2 == 0;
    const SpanEnd value =
        wide ? SpanEnd{any(), any(), any(), any(), any()}
             : SpanEnd{small(40 << 8), small(1 << 20), small(1 << 20), small(1 << 20), small(1 << 20)};
    const SpanEnd step = wide ? SpanEnd{any(), any(), any(), any(), any()}
                              : SpanEnd{small(256), small(2048), small(2048), small(2048), small(2048)};
    fill(row, left, n, value, step);
  }
  ASSERT_EQ(plain.depths, vector.depths);
  ASSERT_EQ(plain.pixels, vector.pixels);
}

INSTANTIATE_TEST_SUITE_P(Fillers, SpanFillLoops,
                         ::testing::Values(FillerPair{"textured", fillTexturedPixels, fillTexturedPixelsAvx2},
                                           FillerPair{"additive", fillAdditivePixels, fillAdditivePixelsAvx2},
                                           FillerPair{"bump", fillBumpPixels, fillBumpPixelsAvx2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane

#endif
