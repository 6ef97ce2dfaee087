// The PC that both platforms emulate: what the show can rely on whichever
// platform it runs on.
#include "platform/emulated_pc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "data/embedded.h"

namespace orvane {
namespace {

TEST(EmulatedPc, RomSelectorMapsOnlyTheBiosSegmentAndOnlyUntilFreed) {
  EmulatedPc pc;
  EXPECT_EQ(pc.romSegment(EmulatedPc::romSelector), nullptr) << "before any descriptor";

  // A refused base returns 0 instead of a selector, and the ROM selector stays unmapped.
  EXPECT_EQ(pc.createRomDescriptor(0xA0000, 0x0F), 0) << "video memory is not ROM";
  EXPECT_EQ(pc.romSegment(EmulatedPc::romSelector), nullptr);

  const uint16_t selector = pc.createRomDescriptor(romSegmentBase, 0x0F);
  ASSERT_EQ(selector, EmulatedPc::romSelector);
  const uint8_t* rom = pc.romSegment(selector);
  ASSERT_NE(rom, nullptr);
  // Selectors of neighbouring descriptors are 8 apart, because the low three bits hold the
  // privilege level and table flag.
  EXPECT_EQ(pc.romSegment(selector + 8), nullptr) << "another selector";
  const auto font = embedded::font_8x8_bin();
  ASSERT_EQ(font.size(), romFontBytes);
  EXPECT_EQ(std::memcmp(rom + romFontOffset, font.data(), romFontBytes), 0);
  // The bytes just before and just after the font catch a copy that is shifted or too long.
  EXPECT_EQ(rom[romFontOffset - 1], 0xFF) << "unprogrammed ROM around the font";
  EXPECT_EQ(rom[romFontOffset + romFontBytes], 0xFF);

  pc.freeDescriptor(selector + 8);
  EXPECT_NE(pc.romSegment(selector), nullptr) << "freeing another selector keeps this one";
  pc.freeDescriptor(selector);
  EXPECT_EQ(pc.romSegment(selector), nullptr);
}

TEST(EmulatedPc, AllocatorGrantsUpToItsLimitExactlyAndFillsAPattern) {
  EmulatedPc pc;
  pc.setAllocationLimit(1000);
  uint8_t* first = pc.allocate(600);
  ASSERT_NE(first, nullptr);
  // New blocks hold A5h rather than zeros, so callers must initialise what they read.
  EXPECT_TRUE(std::all_of(first, first + 600, [](uint8_t b) { return b == 0xA5; }));
  // 600 + 401 = 1001 exceeds the limit of 1000, whereas the 400 requested below fits exactly.
  EXPECT_EQ(pc.allocate(401), nullptr) << "one byte over the limit";
  EXPECT_EQ(pc.bytesAllocated(), 600u) << "a refused block costs nothing";
  uint8_t* second = pc.allocate(400);
  ASSERT_NE(second, nullptr) << "exactly up to the limit";
  EXPECT_NE(first, second);
  EXPECT_EQ(pc.allocate(1), nullptr);
  EXPECT_EQ(pc.bytesAllocated(), 1000u);
  // Blocks stay valid for the whole run: writing both must not disturb either.
  std::memset(first, 1, 600);
  std::memset(second, 2, 400);
  EXPECT_EQ(first[599], 1);
  EXPECT_EQ(second[0], 2);

  pc.setAllocationLimit(500);  // a limit lowered below what was granted
  // With 1000 bytes granted and a limit of 500, computing the room left as limit minus granted
  // would wrap around in unsigned arithmetic and let almost any size through. Even an empty block
  // is refused in this state.
  EXPECT_EQ(pc.allocate(0), nullptr);
  EXPECT_EQ(pc.allocate(1), nullptr);
}

TEST(EmulatedPc, VideoMemoryIsTwoBanksBehindTheWindow) {
  EmulatedPc pc;
  uint8_t* bank0 = pc.videoWindow();
  EXPECT_EQ(bank0, pc.videoMemory());
  struct Move {
    uint16_t window;
    uint16_t position;
    uint16_t expected;
  };
  const Move moves[] = {
      {0, 1, 1}, {0, 2, 1},  // beyond the 128 KB: the window stays where it was
      {1, 0, 1},             // window B is not the show's: nothing moves
      {0, 0, 0}, {0, 0xFFFF, 0},
  };
  // The moves run in order on one machine, so a refused move is expected to show the position left
  // by the row before it. Position 2 after position 1 therefore still reads 1.
  for (const Move& m : moves) {
    pc.setWindowPosition(m.window, m.position);
    EXPECT_EQ(pc.windowPosition(), m.expected) << m.window << "," << m.position;
    EXPECT_EQ(pc.videoWindow(), bank0 + videoWindowBytes * m.expected);
  }
  EXPECT_GE(EmulatedPc::videoMemoryBytes, presentedBytes);
}

TEST(EmulatedPc, OnlyMode010EhSetsAndItsSetClearsVideoMemory) {
  EmulatedPc pc;
  // Filling the second bank puts 77h in the very last byte of video memory. The failed sets must
  // leave that byte alone, and the successful one must clear both banks, not just the one at the
  // window's start position.
  pc.setWindowPosition(0, 1);
  std::memset(pc.videoWindow(), 0x77, videoWindowBytes);
  EXPECT_EQ(pc.setVesaMode(0x0111), vesaStatusFailed);
  EXPECT_EQ(pc.setVesaMode(0x0003), vesaStatusFailed);
  EXPECT_EQ(pc.videoMemory()[EmulatedPc::videoMemoryBytes - 1], 0x77) << "a failed set changes nothing";

  EXPECT_EQ(pc.setVesaMode(vesaModeHiColor320x200), vesaStatusSuccess);
  const uint8_t* memory = pc.videoMemory();
  EXPECT_TRUE(std::all_of(memory, memory + EmulatedPc::videoMemoryBytes, [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace orvane
