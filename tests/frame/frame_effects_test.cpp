/*
 * Runs the ghost blend, the flash cues and the depth clear on a real frame ring over a virtual
 * platform. The tests set the show time and frame stamps by hand instead of presenting frames,
 * call one effect and read single pixels or the whole depth buffer back. The ghost tests go
 * through drawInto first, because the blend picks its source slot relative to ringSlot but writes
 * through backBuffer.
 */
#include "frame/frame_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "frame/buffers.h"
#include "frame/frame_ring.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show_clock.h"

namespace orvane {
namespace {

class FrameEffectsTest : public ::testing::Test {
 protected:
  FrameEffectsTest() {
    buffers.allocateBuffers();
    ring.resetRing();
  }

  // Slot k filled with a colour of its own whose channels are even, so the
  // 50/50 mix shows exactly which slot was mixed in.
  static Pixel565 slotColour(int k) { return makePixel565(4 * k + 2, 8 * k + 2, 28 - 4 * k); }
  void fillSlots() {
    for (int k = 0; k < ringSlots; ++k) std::fill_n(ring.slot(k), framePixels, slotColour(k));
  }
  // Both must change together: with only one of them moved, the blend would count back from one
  // slot and draw into another.
  void drawInto(uint8_t slot) {
    ring.ringSlot = slot;
    buffers.backBuffer = ring.slot(slot);
  }

  // Members are constructed in this order and each is built from ones above it, so the order must
  // stay.
  VirtualPlatform platform;
  Buffers buffers{platform};
  ShowClock clock{platform, Build::soundKit};
  FrameRing ring{buffers, clock, platform};
  FrameEffects effects{buffers, ring, clock};
};

struct GhostCase {
  const char* what;
  uint8_t ringSlot;
  uint32_t showTime;
  // Indexed by slot, not by age; the age order runs backwards from ringSlot and wraps from 0 to 7.
  std::array<uint32_t, 8> stamps;
  int expectedSlot;
};

class GhostSlotTest : public FrameEffectsTest, public ::testing::WithParamInterface<GhostCase> {};

TEST_P(GhostSlotTest, MixesTheChosenSlotIntoTheFrame) {
  const GhostCase& c = GetParam();
  fillSlots();
  drawInto(c.ringSlot);
  ring.frameStamps = c.stamps;
  clock.showTime = c.showTime;
  effects.ghostDelay = 10;
  effects.blendGhost();
  const Pixel565 expected = averagePixels565(slotColour(c.expectedSlot), slotColour(c.ringSlot));
  EXPECT_EQ(buffers.backBuffer[0], expected) << c.what;
  EXPECT_EQ(buffers.backBuffer[framePixels - 1], expected) << c.what;
}

// With time 100 and delay 10 a stamp must be below 90. From slot 1 the search passes slot 0 (95)
// and slot 7 (99) and stops at slot 6 (85). The drawn slot's own stamp is no candidate: in the two
// fast machine cases it is 0, yet the oldest other slot is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, GhostSlotTest,
    ::testing::Values(
        // Below ghostDelay the target wraps to ~4e9: the previous slot always wins.
        GhostCase{"time below delay", 3, 4, {0, 0, 0, 0, 0, 0, 0, 0}, 2},
        GhostCase{"time below delay, slot 0 looks back to 7", 0, 9, {0, 0, 0, 0, 0, 0, 0, 0}, 7},
        GhostCase{"slow frame: previous is old enough", 5, 100, {0, 0, 0, 0, 80, 0, 0, 0}, 4},
        // Target 90: stamp 90 does not qualify, 89 two slots back does.
        GhostCase{"equal stamp is not older", 5, 100, {0, 0, 0, 89, 90, 0, 95, 94}, 3},
        GhostCase{"search wraps below slot 0", 1, 100, {95, 0, 0, 0, 0, 0, 85, 99}, 6},
        // Seven frames within ten units: none qualifies, the oldest (slot + 1) is used.
        GhostCase{"fast machine takes the oldest", 6, 100, {94, 95, 96, 97, 98, 99, 0, 93}, 7},
        GhostCase{"fast machine from slot 7 takes slot 0", 7, 100, {91, 92, 93, 94, 95, 96, 97, 0}, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(FrameEffectsTest, GhostTouchesExactlyOneFrameAlsoFromSlotSeven) {
  // Slot 0 draws over slot 7's picture: both the source and the fault-prone
  // last slot of the ring sit right before the 640 spare bytes.
  for (const uint8_t drawing : {uint8_t{7}, uint8_t{0}}) {
    // Refilled on each pass, since the blend before it changed the slot it drew into.
    fillSlots();
    auto* spare = reinterpret_cast<uint8_t*>(ring.slot(ringSlots));
    std::memset(spare, 0x5A, 640);
    drawInto(drawing);
    ring.frameStamps = {};
    clock.showTime = 50;
    effects.ghostDelay = 10;
    effects.blendGhost();
    // The target is 50 - 10 = 40 and all stamps are 0, so the previous slot qualifies at once: 6
    // for slot 7, and 7 for slot 0.
    const int source = (drawing + 7) & 7;
    const Pixel565 mixed = averagePixels565(slotColour(source), slotColour(drawing));
    EXPECT_EQ(buffers.backBuffer[0], mixed);
    EXPECT_EQ(buffers.backBuffer[framePixels - 1], mixed);
    EXPECT_TRUE(std::all_of(spare, spare + 640, [](uint8_t b) { return b == 0x5A; }));
    for (int k = 0; k < ringSlots; ++k) {
      if (k == drawing) continue;
      EXPECT_EQ(ring.slot(k)[0], slotColour(k));
      EXPECT_EQ(ring.slot(k)[framePixels - 1], slotColour(k));
    }
  }
}

// The reset ring is black and time 0 lies below the delay, so white is mixed with the black of
// slot 7. Halves round down: 31 gives 15 and 63 gives 31.
TEST_F(FrameEffectsTest, FirstFrameOverTheFreshRingIsHalfBright) {
  drawInto(0);
  std::fill_n(buffers.backBuffer, framePixels, makePixel565(31, 63, 31));
  clock.showTime = 0;
  effects.ghostDelay = 10;
  effects.blendGhost();
  EXPECT_EQ(buffers.backBuffer[31999], makePixel565(15, 31, 15));
}

struct FlashCase {
  uint32_t showTime;
  bool flashes;
  uint32_t level;
};

TEST_F(FrameEffectsTest, FlashLevelRisesAndFallsOverEachCue) {
  const Pixel565 grey = makePixel565(10, 20, 10);
  for (const uint32_t cue : FrameEffects::flashCueTimes) {
    // The level is 2n for n = 0..15 units after the cue, then 2(30 - n) up to n = 30, both ends
    // included.
    const FlashCase cases[] = {{cue - 1, false, 0},  {cue, true, 0},       {cue + 1, true, 2},
                               {cue + 15, true, 30}, {cue + 16, true, 28}, {cue + 30, true, 0},
                               {cue + 31, false, 0}};
    for (const FlashCase& c : cases) {
      std::fill_n(buffers.backBuffer, framePixels, grey);
      // No cue yields 99, so it shows whether a flash ran. At the first and last unit the level is
      // 0 and the pixels alone could not tell.
      effects.flashLevel = 99;
      clock.showTime = c.showTime;
      effects.applyFlashCues();
      SCOPED_TRACE(testing::Message() << "cue " << cue << " time " << c.showTime);
      EXPECT_EQ(effects.flashLevel, c.flashes ? c.level : 99u);
      EXPECT_EQ(buffers.backBuffer[framePixels - 1], c.flashes ? addGrey565(grey, c.level) : grey);
    }
  }
}

// Level 30 adds 30 to red and blue but 60 to green, which has one bit more. Green 2 ends at 62,
// just under its limit, while 3 reaches 63 exactly; a full red must not spill into its neighbours.
TEST_F(FrameEffectsTest, FlashSaturatesEachChannel) {
  struct Case {
    Pixel565 in;
    Pixel565 out;
  };
  // At the peak level 30.
  const Case cases[] = {{makePixel565(31, 63, 31), makePixel565(31, 63, 31)},
                        {makePixel565(0, 0, 0), makePixel565(30, 60, 30)},
                        {makePixel565(1, 2, 0), makePixel565(31, 62, 30)},
                        {makePixel565(1, 3, 1), makePixel565(31, 63, 31)},
                        {makePixel565(31, 0, 5), makePixel565(31, 60, 31)}};
  for (size_t i = 0; i < std::size(cases); ++i) buffers.backBuffer[i * 9000] = cases[i].in;
  effects.flashLevel = 30;
  effects.flashFrame();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(buffers.backBuffer[i * 9000], cases[i].out) << i;
}

TEST_F(FrameEffectsTest, ClearDepthSetsEveryEntryFarthest) {
  // Larger depths are nearer, so any leftover 1234 would hide what is drawn behind it.
  std::fill_n(buffers.depthBuffer, framePixels, int16_t{1234});
  effects.clearDepth();
  EXPECT_TRUE(std::all_of(buffers.depthBuffer, buffers.depthBuffer + framePixels,
                          [](int16_t d) { return d == -32768; }));
}

}  // namespace
}  // namespace orvane
