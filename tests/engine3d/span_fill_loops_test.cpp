// The span fillers' vector loops against their plain twins: many spans into
// one frame and depth buffer, compared whole.
#include "engine3d/span_fill_loops.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame/buffers.h"
#include "tests/support/random_fill.h"

#if defined(ORVANE_HAS_AVX2_LOOPS)

namespace orvane {
namespace {

using testing_support::fillRandom;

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
// whose depths tie with the stored ones now and then.
TEST_P(SpanFillLoops, VectorLoopDrawsThePlainPixelsAndDepths) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  // Slack behind each page and table, as their blocks have, for the gathers'
  // 32-bit reads.
  std::vector<Pixel565> spanPage(texturePagePixels + 1), addPage(texturePagePixels + 1);
  std::vector<int8_t> bumpX(texturePagePixels + 3), bumpY(texturePagePixels + 3);
  std::vector<uint8_t> light(texturePagePixels + 3);
  fillRandom(spanPage.data(), spanPage.size(), 31);
  fillRandom(addPage.data(), addPage.size(), 32);
  fillRandom(bumpX.data(), bumpX.size(), 33);
  fillRandom(bumpY.data(), bumpY.size(), 34);
  fillRandom(light.data(), light.size(), 35);
  const SpanTextures textures{spanPage.data(), addPage.data(), bumpX.data(), bumpY.data(), light.data()};

  Target plain, vector;
  fillRandom(plain.pixels.data(), plain.pixels.size(), 36);
  std::mt19937 random(37);
  for (auto& d : plain.depths) d = static_cast<int16_t>(std::uniform_int_distribution<int>(-40, 40)(random));
  vector = plain;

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
    const uint32_t at = static_cast<uint32_t>(row * 320 + left);
    GetParam().plain({plain.pixels.data() + at, plain.depths.data() + at, n, value, step}, textures);
    GetParam().vector({vector.pixels.data() + at, vector.depths.data() + at, n, value, step}, textures);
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
