// The whole show on the virtual clock at 70 fps, frame by frame: a few
// recorded frames of every scene, and two runs that must agree on every
// frame. A recorded CRC changes only when a change is meant to alter the
// picture; a run that differs from itself has read something uninitialised
// or carried state it should not.
#include <gtest/gtest.h>
#include <zlib.h>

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

class WholeShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { firstRun = new std::vector<PresentedFrame>(playWholeShow()); }
  static void TearDownTestSuite() {
    delete firstRun;
    firstRun = nullptr;
  }
  static std::vector<PresentedFrame>* firstRun;
};

std::vector<PresentedFrame>* WholeShow::firstRun = nullptr;

struct RecordedFrame {
  size_t frame;
  uint32_t showTime;
  uint32_t crc;
};

// RECORDED_FRAMES

TEST_F(WholeShow, RecordedFramesOfEveryScene) {
  ASSERT_EQ(firstRun->size(), 11731u);
  for (const RecordedFrame& r : recordedFrames) {
    const PresentedFrame& got = (*firstRun)[r.frame];
    EXPECT_EQ(got.showTime, r.showTime) << "frame " << r.frame;
    EXPECT_EQ(got.crc, r.crc) << "frame " << r.frame << " at show time " << got.showTime;
  }
}

TEST_F(WholeShow, SecondRunPresentsTheSameFrames) {
  const std::vector<PresentedFrame> second = playWholeShow();
  ASSERT_EQ(second.size(), firstRun->size());
  for (size_t k = 0; k < second.size(); ++k) {
    ASSERT_EQ(second[k].showTime, (*firstRun)[k].showTime) << "frame " << k;
    ASSERT_EQ(second[k].crc, (*firstRun)[k].crc) << "frame " << k << " at show time " << second[k].showTime;
  }
}

}  // namespace
}  // namespace orvane
