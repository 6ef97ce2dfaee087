// The parts of the SDL platform that need no display: console, clock,
// seeking, the volume and how the show is asked to stop.
#include "platform/sdl/sdl_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace orvane {
namespace {

TEST(SdlPlatform, ConsoleTextsGoOutAsUtf8UpToTheTerminator) {
  SdlPlatform platform{SdlSettings{}};
  testing::internal::CaptureStdout();
  platform.print("    \xFE Wait.$ignored");
  platform.print(std::string("a\0b\r\n$", 6).c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "    \xE2\x96\xA0 Wait." + std::string("a\0b\r\n", 5));

  testing::internal::CaptureStderr();
  try {
    platform.messageAndExit("Not enough memory! \xFE\r\n$");
    ADD_FAILURE() << "messageAndExit returned";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not enough memory! \xE2\x96\xA0\r\n");
}

TEST(SdlPlatform, SeekingRunsOnTheVirtualClockThenContinuesOnTheWallClock) {
  SdlSettings settings;
  settings.startAtSeconds = 2.0;
  SdlPlatform platform(settings);
  EXPECT_EQ(platform.readTickCount(), 0u);  // start-up takes no virtual time
  for (uint64_t k = 1; k <= 140; ++k) {
    platform.waitForRetrace();
    ASSERT_EQ(platform.readTickCount(), k * 1193182 / (65536 * 70)) << k;
  }
  // The frame of virtual second 2 is computed at retrace 140 and copied to the
  // screen after retrace 141: from there on the wall clock, carrying on from
  // 36 ticks rather than from the second or so really spent.
  platform.waitForRetrace();
  uint32_t previous = platform.readTickCount();
  EXPECT_GE(previous, 36u);
  for (int k = 0; k < 3; ++k) {
    platform.waitForRetrace();
    const uint32_t now = platform.readTickCount();
    EXPECT_GE(now, previous);
    previous = now;
  }
}

TEST(SdlPlatform, DoubledTimerDuringTheSeekCountsTwiceFromTheSwitch) {
  SdlSettings settings;
  settings.startAtSeconds = 10.0;
  SdlPlatform platform(settings);
  for (int k = 0; k < 70; ++k) platform.waitForRetrace();
  platform.setTimerDoubled(true);
  for (int k = 0; k < 70; ++k) platform.waitForRetrace();
  EXPECT_EQ(platform.readTickCount(), 18u + 36u);
}

// A seek from the start throws away the run's PC and prints its start-up
// again silently; one from a snapshot keeps the PC and carries on from the
// snapshot's clock. Both stay unseen until the target's frame is there.
TEST(SdlPlatform, ASeekRestartsOrResumesTheRunUnseenUntilItsTarget) {
  PlatformClock snapshotClock(SdlPlatform::virtualFps, false);
  for (int k = 0; k < 70; ++k) snapshotClock.retrace();
  for (const bool fromSnapshot : {false, true}) {
    SCOPED_TRACE(fromSnapshot ? "resumeAt" : "restartAt");
    SdlPlatform platform{SdlSettings{}};
    platform.setWindowPosition(0, 1);
    for (int k = 0; k < 5; ++k) platform.waitForRetrace();
    if (fromSnapshot) {
      platform.resumeAt(2.0, snapshotClock.state());
    } else {
      platform.restartAt(2.0);
    }
    EXPECT_FALSE(platform.presenting());
    EXPECT_EQ(platform.transport().seekTarget(), 2.0);
    // A fresh PC has its bank window at 0 again.
    const uint8_t* window = platform.videoWindow();
    platform.setWindowPosition(0, 1);
    EXPECT_EQ(platform.videoWindow() - window, fromSnapshot ? 0 : 65536);
    EXPECT_EQ(platform.readTickCount(), fromSnapshot ? 18u : 0u);
    testing::internal::CaptureStdout();
    platform.print("Wait.$");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), fromSnapshot ? "Wait." : "");
    // The frame of second 2 is in video memory after retrace 141.
    const int retraces = fromSnapshot ? 141 - 70 : 141;
    for (int k = 1; k < retraces; ++k) platform.waitForRetrace();
    EXPECT_FALSE(platform.presenting());
    platform.waitForRetrace();
    EXPECT_TRUE(platform.presenting());
    EXPECT_FALSE(platform.transport().seekTarget().has_value());
    EXPECT_GE(platform.readTickCount(), 36u);
  }
}

TEST(SdlPlatform, VideoMemoryIsTwoBanksBehindTheWindow) {
  SdlPlatform platform{SdlSettings{}};
  uint8_t* bank0 = platform.videoWindow();
  platform.setWindowPosition(0, 1);
  EXPECT_EQ(platform.videoWindow(), bank0 + 65536);
  platform.setWindowPosition(0, 2);  // beyond the 128 KB: the window stays where it was
  EXPECT_EQ(platform.videoWindow(), bank0 + 65536);
  platform.setWindowPosition(0, 0);
  EXPECT_EQ(platform.videoWindow(), bank0);
}

// + and - move the volume in steps within 0..100, from where --volume put it.
TEST(SdlPlatform, TheVolumeMovesWithinItsRange) {
  SdlSettings settings;
  settings.volume = 35;
  SdlPlatform platform(settings);
  EXPECT_EQ(platform.volumePercent(), 35);
  const struct {
    int step;
    int presses;
    int volume;
  } steps[] = {{-volumeStepPercent, 1, 25},
               {-volumeStepPercent, 5, 0},
               {volumeStepPercent, 3, 30},
               {volumeStepPercent, 12, 100}};
  for (const auto& step : steps) {
    for (int i = 0; i < step.presses; ++i) platform.changeVolume(step.step);
    EXPECT_EQ(platform.volumePercent(), step.volume);
  }
  settings.volume = 250;
  EXPECT_EQ(SdlPlatform(settings).volumePercent(), 100);
}

TEST(SdlPlatform, VolumeScalesTowardZero) {
  int16_t samples[] = {32767, -32768, 101, -101, 0};
  scaleVolume(samples, 5, 50);
  EXPECT_EQ(samples[0], 16383);
  EXPECT_EQ(samples[1], -16384);
  EXPECT_EQ(samples[2], 50);
  EXPECT_EQ(samples[3], -50);
  scaleVolume(samples, 5, 0);
  for (const int16_t s : samples) EXPECT_EQ(s, 0);
}

// A stop asked for from outside (a signal) is ESC at the show's next look at
// the keyboard, so it ends through its end text.
TEST(SdlPlatform, AStopRequestIsEscAtTheNextRetrace) {
  bool stop = false;
  SdlSettings settings;
  settings.stopRequested = [&stop] { return stop; };
  SdlPlatform platform(settings);
  platform.waitForRetrace();
  EXPECT_NE(platform.readKeyboardPort(), escScanCode);
  stop = true;
  platform.waitForRetrace();
  EXPECT_EQ(platform.readKeyboardPort(), escScanCode);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

struct SilentSource : AudioSource {
  void renderAudio(int16_t* interleaved, size_t frames) override { std::fill_n(interleaved, frames * 2, 0); }
};

// A card named on the command line replaces the process's variables: set
// ones are hidden, unset ones appear; and a card that plays on no output
// opens none, without the line about a missing one.
TEST(SdlPlatform, ANamedSoundCardReplacesTheEnvironment) {
  setenv("BLASTER", "A220 I5 D1 H5 T6", 1);
  SdlSettings settings;
  settings.environment = std::map<std::string, std::string>{{"ULTRASND", "240,1,1,5,5"}};
  settings.audioOutput = false;
  SdlPlatform platform(settings);
  EXPECT_EQ(platform.environment("BLASTER"), nullptr);
  ASSERT_NE(platform.environment("ULTRASND"), nullptr);
  EXPECT_STREQ(platform.environment("ULTRASND"), "240,1,1,5,5");
  SilentSource source;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(platform.startAudio({44100, 2}, source));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  SdlPlatform plain{SdlSettings{}};
  ASSERT_NE(plain.environment("BLASTER"), nullptr);
  EXPECT_STREQ(plain.environment("BLASTER"), "A220 I5 D1 H5 T6");
  unsetenv("BLASTER");
}

}  // namespace
}  // namespace orvane
