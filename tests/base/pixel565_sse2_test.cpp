// The vector pixel operations against the scalar ones of pixel565.h, over
// every input they can be given.
#include "base/pixel565_sse2.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/pixel565.h"

#if defined(__SSE2__)

namespace orvane {
namespace {

// Every second operand of a pair sweep: all 65,536 where the build is
// optimised; in unoptimised (sanitizer) builds, which run the same sweep some
// fifty times slower, every 61st value, whose low bits still run through
// every channel pattern.
#if defined(__OPTIMIZE__)
constexpr uint32_t pairStride = 1;
#else
constexpr uint32_t pairStride = 61;
#endif

struct PairSlice {
  uint32_t firstA, endA;
};

class EveryPixelPair : public ::testing::TestWithParam<PairSlice> {};

// addPixels565 and averagePixels565 on every pair (a, b): a from the slice,
// b from 0..65535, eight b at a time.
TEST_P(EveryPixelPair, AddAndAverageMatchTheScalarOperations) {
  alignas(16) std::array<uint16_t, 8> b{}, sum{}, mean{};
  uint64_t mismatches = 0;
  for (uint32_t a = GetParam().firstA; a < GetParam().endA; ++a) {
    const __m128i va = sse2::splat16(static_cast<int>(a));
    for (uint32_t b0 = 0; b0 < 65536; b0 += 8 * pairStride) {
      for (uint32_t j = 0; j < 8; ++j) b[j] = static_cast<uint16_t>(b0 + j * pairStride);
      const __m128i vb = sse2::load128(b.data());
      sse2::store128(sum.data(), sse2::addPixels565(va, vb));
      sse2::store128(mean.data(), sse2::averagePixels565(va, vb));
      for (uint32_t j = 0; j < 8; ++j) {
        const auto pa = static_cast<Pixel565>(a);
        if (sum[j] != addPixels565(pa, b[j]) || mean[j] != averagePixels565(pa, b[j])) {
          if (++mismatches < 5)
            ADD_FAILURE() << "a " << a << " b " << b[j] << " sum " << sum[j] << " mean " << mean[j];
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// Sixteen slices so that ctest spreads the 2^32 pairs over the cores.
std::vector<PairSlice> pairSlices() {
  std::vector<PairSlice> slices;
  for (uint32_t s = 0; s < 16; ++s) slices.push_back({s * 4096, (s + 1) * 4096});
  return slices;
}
INSTANTIATE_TEST_SUITE_P(Slices, EveryPixelPair, ::testing::ValuesIn(pairSlices()),
                         [](const auto& info) { return "FirstFrom" + std::to_string(info.param.firstA); });

TEST(Pixel565Sse2, AddGreyMatchesOnEveryPixelAtEveryFlashLevel) {
  alignas(16) std::array<uint16_t, 8> p{}, out{};
  for (int level = 0; level <= 31; ++level) {
    for (uint32_t p0 = 0; p0 < 65536; p0 += 8) {
      for (uint32_t j = 0; j < 8; ++j) p[j] = static_cast<uint16_t>(p0 + j);
      sse2::store128(out.data(), sse2::addGrey565(sse2::load128(p.data()), level));
      for (uint32_t j = 0; j < 8; ++j)
        ASSERT_EQ(out[j], addGrey565(p[j], level)) << p[j] << " level " << level;
    }
  }
}

// Every pixel with every shade amount the tunnels can make (0..127) and the
// rest of the byte range, each lane with its own k; then the amounts whose
// top bit is set, which a signed limit would take for negative.
TEST(Pixel565Sse2, SubGreyMatchesOnEveryPixelForEveryAmount) {
  alignas(16) std::array<uint16_t, 8> p{}, k{}, out{};
  alignas(16) const std::array<uint16_t, 8> large{255, 256, 1000, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
  for (uint32_t k0 = 0; k0 < 256; k0 += 8) {
    for (uint32_t j = 0; j < 8; ++j) k[j] = static_cast<uint16_t>(k0 + j);
    for (uint32_t p0 = 0; p0 < 65536; ++p0) {
      p.fill(static_cast<uint16_t>(p0));
      sse2::store128(out.data(), sse2::subGrey565(sse2::load128(p.data()), sse2::load128(k.data())));
      for (uint32_t j = 0; j < 8; ++j) ASSERT_EQ(out[j], subGrey565(p[j], k[j])) << p[j] << " k " << k[j];
    }
  }
  for (uint32_t p0 = 0; p0 < 65536; ++p0) {
    p.fill(static_cast<uint16_t>(p0));
    sse2::store128(out.data(), sse2::subGrey565(sse2::load128(p.data()), sse2::load128(large.data())));
    for (uint32_t j = 0; j < 8; ++j)
      ASSERT_EQ(out[j], subGrey565(p[j], large[j])) << p[j] << " k " << large[j];
  }
}

TEST(Pixel565Sse2, GatherFetchesEachLaneByItsOwnIndex) {
  std::vector<Pixel565> page(65536);
  for (uint32_t i = 0; i < page.size(); ++i) page[i] = static_cast<Pixel565>(i * 40503u + 7);
  alignas(16) const std::array<uint16_t, 8> at{0, 65535, 1, 256, 255, 0x8000, 0x7FFF, 1};
  alignas(16) std::array<uint16_t, 8> byMemory{}, byLanes{};
  sse2::store128(byMemory.data(), sse2::gatherTexels(page.data(), at.data()));
  sse2::store128(byLanes.data(), sse2::gatherTexels(page.data(), sse2::load128(at.data())));
  for (uint32_t j = 0; j < 8; ++j) {
    EXPECT_EQ(byMemory[j], page[at[j]]) << "lane " << j;
    EXPECT_EQ(byLanes[j], page[at[j]]) << "lane " << j;
  }
}

}  // namespace
}  // namespace orvane

#endif
