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

// Near the start, the middle and the end of every scene, plus credit-line
// overlaps (564, 994) and flash cues (3490, 5544).
const RecordedFrame recordedFrames[] = {
    {24, 12, 0xE489EECD},      {1087, 564, 0x57F539EA},   {1202, 624, 0xECBB6070},
    {1913, 994, 0x56D4A649},   {2380, 1238, 0x85DC6B09},  {2427, 1262, 0xBF3F89B3},
    {2763, 1436, 0xD24FFD7A},  {3101, 1612, 0x57467B99},  {3147, 1636, 0x4366845F},
    {3480, 1810, 0x584103E7},  {3813, 1982, 0x676E01C4},  {3859, 2006, 0xA3E1B97B},
    {4191, 2180, 0xB3E7F1FA},  {4524, 2352, 0xC39459F9},  {4570, 2376, 0xBED98E77},
    {4906, 2552, 0x283C1B09},  {5245, 2728, 0xEA0783A9},  {5291, 2752, 0xCB986EAC},
    {5806, 3020, 0xD14F555C},  {6321, 3288, 0xF1663D61},  {6367, 3312, 0xF69DEB7E},
    {6710, 3490, 0x3671FA74},  {7065, 3674, 0x61113000},  {7113, 3700, 0x7F064E07},
    {7763, 4038, 0x08DDAFE4},  {7809, 4062, 0x1095AB91},  {8146, 4236, 0x0027CB78},
    {8484, 4412, 0x1A23F86A},  {8530, 4436, 0x6FD9B2EE},  {8863, 4610, 0x60E0F315},
    {9195, 4782, 0xC6B5FAB5},  {9241, 4806, 0xC7FAFFF1},  {9568, 4976, 0xEA008E49},
    {9897, 5148, 0x02C5FDFF},  {9943, 5172, 0x6EB78F5A},  {10276, 5344, 0x174DFE42},
    {10608, 5518, 0x0D48E4A3}, {10660, 5544, 0x93857550}, {11179, 5814, 0xC874BE82},
    {11704, 6088, 0x7DC189F5}};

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
