// The whole show on the virtual clock at 70 fps, frame by frame, against the
// stored capture of it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "tests/support/recording_music.h"

namespace orvane {
namespace {

struct PresentedFrame {
  uint32_t showTime;
  uint32_t crc;
};

// Bytes of each start-up block that its users fill; the rest is slack that
// nothing of the show may write (the ring's spare row, the seventh A page,
// the unused tails). The virtual platform hands out blocks filled with A5h.
constexpr std::array<uint32_t, 10> usedBytes{1024000, 192000, 128000,  192000, 1152000,
                                             131072,  786432, 1048576, 65536,  131072};

void expectSlackUntouched(const Show& show) {
  const Buffers& b = show.buffers;
  const std::array<const void*, 10> blocks{show.ring.ringBase, b.tunnelMap,  b.depthBuffer,   b.tunnelPlanes,
                                           b.tunnelTable,      b.fontGlyphs, b.texturePagesA, b.texturePagesB,
                                           b.intensityMap,     b.bumpMap};
  for (size_t k = 0; k < blocks.size(); ++k) {
    const auto* bytes = static_cast<const uint8_t*>(blocks[k]);
    const auto* written =
        std::find_if(bytes + usedBytes[k], bytes + bufferBlocks[k].size, [](uint8_t v) { return v != 0xA5; });
    EXPECT_EQ(written, bytes + bufferBlocks[k].size)
        << bufferBlocks[k].name << " slack written at byte " << (written - bytes);
  }
}

std::vector<PresentedFrame> playWholeShow() {
  VirtualPlatform platform(70);
  testing::RecordingMusic music;
  auto show = std::make_unique<Show>(platform, music, Build::soundKit);
  std::vector<PresentedFrame> frames;
  frames.reserve(11731);
  show->onFramePresented = [&] {
    const uint32_t crc = static_cast<uint32_t>(crc32(0, platform.videoMemory(), presentedBytes));
    frames.push_back({show->clock.showTime, crc});
  };
  try {
    show->startUp();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  expectSlackUntouched(*show);
  return frames;
}

struct GoldenFrame {
  uint64_t frame, tick;
  uint32_t showTime, crc;
};

// tests/golden/frames-orvane.tsv: the capture of this show at 70 fps.
std::vector<GoldenFrame> readGolden() {
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/tests/golden/frames-orvane.tsv");
  std::string line;
  std::getline(in, line);
  std::vector<GoldenFrame> frames;
  while (std::getline(in, line)) {
    GoldenFrame f{};
    char seconds[32];
    if (std::sscanf(line.c_str(), "%" SCNu64 " %31s %" SCNu64 " %" SCNu32 " %" SCNx32, &f.frame, seconds,
                    &f.tick, &f.showTime, &f.crc) == 5)
      frames.push_back(f);
  }
  return frames;
}

// A recorded CRC changes only when a change is meant to alter the picture
// (README: how to make the golden captures anew). The capture test writes the
// same show through --capture and compares it with the same file, so two runs
// in one process must agree: one that differs from the other has read
// something uninitialised or carried state it should not.
TEST(WholeShow, EveryFrameIsTheGoldenCaptures) {
  const std::vector<GoldenFrame> golden = readGolden();
  const std::vector<PresentedFrame> frames = playWholeShow();
  ASSERT_EQ(golden.size(), 11731u);
  ASSERT_EQ(frames.size(), golden.size());
  for (size_t k = 0; k < frames.size(); ++k) {
    // Frame k reads its clocks at k / 70 s: floor(k x 1,193,182 / (65,536 x 70)) ticks.
    ASSERT_EQ(golden[k].tick, k * 1193182 / 4587520) << "frame " << k;
    ASSERT_EQ(frames[k].showTime, 2 * golden[k].tick) << "frame " << k;
    ASSERT_EQ(frames[k].crc, golden[k].crc) << "frame " << k << " at show time " << frames[k].showTime;
  }
  EXPECT_EQ(frames.back().showTime, 6100u);
}

}  // namespace
}  // namespace orvane
