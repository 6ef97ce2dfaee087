// The whole show on the virtual clock at 70 fps, frame by frame, against the
// stored capture of it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "tests/support/recording_music.h"

namespace orvane {
namespace {

struct PresentedFrame {
  uint32_t showTime;
  uint32_t crc;
};

std::vector<PresentedFrame> playWholeShow() {
  VirtualPlatform platform(70);
  testing::RecordingMusic music;
  auto show = std::make_unique<Show>(platform, music, Build::soundKit);
  std::vector<PresentedFrame> frames;
  frames.reserve(11731);
  show->onFramePresented = [&] {
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, platform.videoMemory(), VirtualPlatform::presentedBytes));
    frames.push_back({show->clock.showTime, crc});
  };
  try {
    show->startUp();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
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
