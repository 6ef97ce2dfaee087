/*
 * Checks the eight-slot frame ring: its row tables, its reset, and the copy of a finished frame to
 * banked video memory. Presenting stamps the current slot with the show time, then moves ringSlot
 * and backBuffer on to the next one, so the tests follow both through a full round.
 */
#include "frame/frame_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/buffers.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show_clock.h"

namespace orvane {
namespace {

struct RingFixture : ::testing::Test {
  RingFixture() {
    buffers.allocateBuffers();
    ring.buildRowTables();
    ring.resetRing();
  }
  VirtualPlatform platform;
  Buffers buffers{platform};
  ShowClock clock{platform, Build::soundKit};
  FrameRing ring{buffers, clock, platform};
};

// A screen row is 320 pixels of two bytes, so row 199 starts at 199 * 640; a texture row is 512
// bytes.
TEST_F(RingFixture, RowTablesHoldByteOffsets) {
  EXPECT_EQ(ring.frameRowOffsets[0], 0u);
  EXPECT_EQ(ring.frameRowOffsets[199], 127360u);
  EXPECT_EQ(ring.textureRowOffsets[255], 130560u);
}

TEST_F(RingFixture, SlotsComeRoundAfterEightFramesWithTheirStamps) {
  for (uint32_t frame = 0; frame < 8; ++frame) {
    EXPECT_EQ(buffers.backBuffer, ring.ringBase + 64000 * ring.ringSlot);
    clock.showTime = 100 + frame;
    ring.presentFrame();
    if (frame == 0) {
      EXPECT_EQ(ring.frameStamps[0], 100u);
      for (int k = 1; k < 8; ++k) EXPECT_EQ(ring.frameStamps[k], 0u) << k;
    }
  }
  EXPECT_EQ(ring.ringSlot, 0);
  EXPECT_EQ(buffers.backBuffer, ring.ringBase);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(ring.frameStamps[k], 100u + k);
}

TEST_F(RingFixture, ResetBlackensEverySlotButNotTheSpareRow) {
  // After the fixture's reset backBuffer is slot 0, so this pointer spans all eight slots and the
  // 640 bytes behind them.
  auto* bytes = reinterpret_cast<uint8_t*>(buffers.backBuffer);
  std::memset(bytes, 0x3C, 1024640);
  ring.resetRing();
  for (size_t i = 0; i < 1024000; ++i) ASSERT_EQ(bytes[i], 0) << i;
  for (size_t i = 1024000; i < 1024640; ++i) ASSERT_EQ(bytes[i], 0x3C) << i;
}

// The bank switch falls after pixel 128 of row 102: a wrong split shows a
// torn row on screen.
TEST_F(RingFixture, PresentedFrameArrivesWholeAcrossTheBankSwitch) {
  // As 7 is odd, the 64000 values all differ modulo 65536, and a shifted or repeated piece cannot
  // match.
  for (uint32_t i = 0; i < 64000; ++i) buffers.backBuffer[i] = static_cast<Pixel565>(i * 7 + 3);
  // Copied beforehand, because presentFrame moves backBuffer to another slot.
  std::vector<Pixel565> drawn(buffers.backBuffer, buffers.backBuffer + 64000);
  ring.presentFrame();
  EXPECT_EQ(std::memcmp(platform.videoMemory(), drawn.data(), 128000), 0);
  EXPECT_EQ(platform.windowPosition(), 1);
  const uint32_t split = 65536 / 2;
  EXPECT_EQ(split / 320, 102u);
  EXPECT_EQ(split % 320, 128u);
}

}  // namespace
}  // namespace orvane
