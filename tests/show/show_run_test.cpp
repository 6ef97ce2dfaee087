// The show driver end to end on the virtual platform: start-up failures,
// the two ways a show ends, and what the console shows for each.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "frame/buffers.h"
#include "platform/virtual/virtual_platform.h"
#include "show/console_texts.h"
#include "show/show.h"
#include "tests/support/recording_music.h"

namespace orvane {
namespace {

struct ShowOutcome {
  int exitCode = -1;
  std::vector<uint32_t> presentedShowTimes;
};

ShowOutcome runShow(VirtualPlatform& platform, testing::RecordingMusic& music, Build build) {
  Show show(platform, music, build);
  ShowOutcome run;
  show.onFramePresented = [&] { run.presentedShowTimes.push_back(show.clock.showTime); };
  try {
    show.startUp();
  } catch (const ProgramExit& exit) {
    run.exitCode = exit.code;
  }
  return run;
}

const std::string endText =
    std::string("\r\nOrvane 64k INTRO by Zelkaran / Kettrin (code), Morvik / Braxil ^ Tund (msx)\r\n") +
    "Contact for Kettrin: kettrin@example.org\r\n" +
    "Kettrin Home Page (polish version): http://kettrin.example.org/\r\n" + "Pyrrane '98 Party, Vellin\r\n";

uint64_t bytesOfFirstBlocks(size_t count) {
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) total += bufferBlocks[i].size;
  return total;
}

class AllocationFailure : public ::testing::TestWithParam<size_t> {};

TEST_P(AllocationFailure, EndsWithTheMemoryTextBeforeAnythingElse) {
  VirtualPlatform platform;
  platform.setAllocationLimit(bytesOfFirstBlocks(GetParam()));
  testing::RecordingMusic music;
  const ShowOutcome run = runShow(platform, music, Build::soundKit);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(platform.errorConsole(), "Allocate memory: Not enough memory! Sorry :(\r\n");
  EXPECT_EQ(platform.console(), "");
  EXPECT_EQ(music.calls, "");
  EXPECT_FALSE(platform.inGraphicsMode());
  EXPECT_TRUE(run.presentedShowTimes.empty());
}

INSTANTIATE_TEST_SUITE_P(FirstAndTenthBlock, AllocationFailure, ::testing::Values(0, 9));

TEST(ShowRun, FailedModeSetPrintsItsLineAfterTheWaitLineAndExitsWithOne) {
  VirtualPlatform platform;
  platform.setModeSupported(false);
  testing::RecordingMusic music;
  const ShowOutcome run = runShow(platform, music, Build::soundKit);
  EXPECT_EQ(run.exitCode, 1);
  // The wait line and its five dots, then the failure on a line of its own.
  EXPECT_EQ(platform.console(),
            "    \xFE Wait."
            "....."
            "\r\n    \xFE Blad inicjalizacji trybu Hi Color 320x200x16bit. Uzyj UNIVBE.\n\r");
  // Nothing is undone on this path: the music never started, so never stops.
  EXPECT_EQ(music.calls, "init ");
}

// 6,101 is reachable only with factor 1; the frame that reads it is neither
// finished nor presented.
TEST(ShowRun, LastPresentedFrameIsShowTime6100) {
  VirtualPlatform platform;
  platform.overrideTicks(
      [](uint64_t retraces) { return retraces == 0 ? 0u : static_cast<uint32_t>(6099 + retraces); });
  testing::RecordingMusic music;
  const ShowOutcome run = runShow(platform, music, Build::gus);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.presentedShowTimes, (std::vector<uint32_t>{0, 6100}));
  EXPECT_EQ(music.calls, "init start stop ");
  EXPECT_FALSE(platform.inGraphicsMode());
  const std::string console = platform.console();
  ASSERT_GE(console.size(), endText.size());
  EXPECT_EQ(console.substr(console.size() - endText.size()), endText);
}

TEST(ShowRun, GusBuildAnnouncesItsPlayerBeforeTheWaitLine) {
  VirtualPlatform platform;
  platform.scriptKey(1, escScanCode);
  testing::RecordingMusic music;
  runShow(platform, music, Build::gus);
  const std::string expected = "    \xFE Cubic tiny gus xm player.\r\n    \xFE Wait.";
  EXPECT_EQ(platform.console().substr(0, expected.size()), expected);
}

struct WindowsCase {
  Build build;
  uint8_t systemType;
  uint32_t secondShowTime;  // ten ticks after the start
};

class WindowsCheck : public ::testing::TestWithParam<WindowsCase> {};

// System type 3 or more means Windows; only the GUS build's clock cares, and
// doubles its ticks there because its faster timer does not reach them.
TEST_P(WindowsCheck, DecidesTheGusBuildsClockFactor) {
  const WindowsCase c = GetParam();
  VirtualPlatform platform;
  platform.setSystemType(c.systemType);
  platform.overrideTicks([](uint64_t retraces) { return retraces == 0 ? 0u : 10u; });
  platform.scriptKey(2, escScanCode);
  testing::RecordingMusic music;
  const ShowOutcome run = runShow(platform, music, c.build);
  EXPECT_EQ(run.presentedShowTimes, (std::vector<uint32_t>{0, c.secondShowTime}));
}

INSTANTIATE_TEST_SUITE_P(SystemTypes, WindowsCheck,
                         ::testing::Values(WindowsCase{Build::soundKit, 0, 20},
                                           WindowsCase{Build::gus, 0, 10}, WindowsCase{Build::gus, 2, 10},
                                           WindowsCase{Build::gus, 3, 20}, WindowsCase{Build::gus, 4, 20}));

// However long start-up took, the entry clocks count from the first frame.
TEST(ShowRun, EntryClocksStartWithTheFirstFrame) {
  VirtualPlatform platform;
  platform.overrideTicks([](uint64_t retraces) { return static_cast<uint32_t>(500 + 3 * retraces); });
  platform.scriptKey(2, escScanCode);
  testing::RecordingMusic music;
  Show show(platform, music, Build::soundKit);
  std::vector<uint32_t> clocks;
  show.onFramePresented = [&] {
    clocks.push_back(show.clock.entryClockA);
    clocks.push_back(show.clock.entryClockB);
  };
  try {
    show.startUp();
  } catch (const ProgramExit&) {
  }
  EXPECT_EQ(clocks, (std::vector<uint32_t>{0, 0, 6, 6}));
}

struct KeyCase {
  const char* name;
  std::vector<std::pair<uint64_t, uint8_t>> keys;  // retrace, scan code
  size_t presented;                                // frames until the show ends
};

class KeyboardPort : public ::testing::TestWithParam<KeyCase> {};

// The port is read once per frame, right after the frame is presented
// (frame k reads it after k + 1 retraces).
TEST_P(KeyboardPort, EndsOnlyWhenEscIsHeldAtTheRead) {
  VirtualPlatform platform(1000);
  for (auto [retrace, code] : GetParam().keys) platform.scriptKey(retrace, code);
  // Stop long runs by a fixed ESC much later.
  platform.scriptKey(40, escScanCode);
  testing::RecordingMusic music;
  const ShowOutcome run = runShow(platform, music, Build::soundKit);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.presentedShowTimes.size(), GetParam().presented);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardPort,
                         ::testing::Values(KeyCase{"EscHeld", {{3, 0x01}}, 3},
                                           KeyCase{"EscReleasedBeforeTheRead", {{3, 0x81}}, 40},
                                           KeyCase{"OtherKeyAfterEscReleased", {{3, 0x81}, {4, 0x1E}}, 40},
                                           KeyCase{"EscPressedLater", {{10, 0x1E}, {20, 0x01}}, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
