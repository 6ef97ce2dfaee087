// The GUS build's music: card lookup, silence without a card, the doubled
// BIOS timer, and the clocks of both builds in a running show.
#include "music/gus/gus_binding.h"

#include <gtest/gtest.h>

#include "data/embedded.h"
#include "music/kit/sound_kit_binding.h"
#include "music/ultrasnd_port.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"

namespace orvane {
namespace {

// The port is 200h plus 10h times the second character's digit, so "240," gives 0x200 + 0x40 =
// 0x240. The value must have '2', '0' and ',' as its first, third and fourth characters: "220"
// lacks the comma and "2200,1" has it one place late. "290,1" shows that the digit is not limited
// to a range here.
TEST(UltrasndPort, ParsedAsThePlayerDoes) {
  struct Case {
    const char* value;
    uint16_t port;
  };
  for (const Case& c : {Case{"240,1,1,5,7", 0x240}, Case{"220,", 0x220}, Case{"210,3", 0x210},
                        Case{"290,1", 0x290}, Case{"0x220,1,1,5,7", 0}, Case{"220", 0}, Case{"2200,1", 0},
                        Case{"22", 0}, Case{"2", 0}, Case{"", 0}, Case{"320,1", 0}, Case{nullptr, 0}})
    EXPECT_EQ(c.port, ultrasndPort(c.value)) << (c.value ? c.value : "(unset)");
}

TEST(GusBinding, CardPlaysSilentlyPrintsNothing) {
  struct Case {
    const char* value;
    bool sound;
  };
  for (const Case& c : {Case{"240,1,1,5,7", true}, Case{"0x240,1,1", false}, Case{nullptr, false}}) {
    VirtualPlatform platform;
    if (c.value) platform.setEnvironment("ULTRASND", c.value);
    gus::GusBinding binding(platform, embedded::song_mxm());
    binding.initMusic();
    binding.startMusic();
    // The timer is doubled with or without a card; only the audio source depends on one being
    // found.
    EXPECT_TRUE(platform.timerDoubled());
    EXPECT_EQ(c.sound, platform.audioSource() != nullptr) << (c.value ? c.value : "(unset)");
    if (c.sound) {
      EXPECT_EQ(44100, platform.audioFormat().sampleRate);
      EXPECT_EQ(2, platform.audioFormat().channels);
    }
    binding.stopMusic();
    EXPECT_FALSE(platform.timerDoubled());
    EXPECT_EQ(nullptr, platform.audioSource());
    EXPECT_EQ("", platform.console());
  }
}

// The BIOS ticks expected over the ten seconds, about 18.2 a second at the normal rate.
struct BuildCase {
  const char* label;
  Build build;
  uint32_t ticksIn10s;
};

class ShowClockWithMusic : public testing::TestWithParam<BuildCase> {};

// 10 s of show: the GUS player's doubled timer makes the BIOS count run
// twice as fast, and that build's clock takes ticks as they come.
TEST_P(ShowClockWithMusic, TenSecondsOfShow) {
  VirtualPlatform platform(70);
  std::unique_ptr<MusicBinding> music =
      GetParam().build == Build::gus ? makeGusBinding(platform) : makeSoundKitBinding(platform);
  Show show(platform, *music, GetParam().build);
  uint32_t tick0 = 0, time0 = 0, tick10 = 0, time10 = 0;
  bool doubledWhilePlaying = false;
  // Samples are taken at retraces 1 and 701, which are 700 retraces or ten seconds apart at 70 Hz.
  show.onFramePresented = [&] {
    if (platform.retraces() == 1) tick0 = platform.lastTickRead(), time0 = show.clock.showTime;
    if (platform.retraces() == 701) {
      tick10 = platform.lastTickRead(), time10 = show.clock.showTime;
      // This has to be noted while the show runs, because the timer is back to normal by the time
      // startUp has been left.
      doubledWhilePlaying = platform.timerDoubled();
    }
  };
  // Escape arrives one retrace after the last sample, so it ends the show without disturbing the
  // measurement.
  platform.scriptKey(702, escScanCode);
  try {
    show.startUp();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(0, e.code);
  }
  EXPECT_EQ(GetParam().ticksIn10s, tick10 - tick0);
  // Show time advances about 36.4 units a second in both builds. The sound kit's 182 ticks
  // therefore count two units each, the GUS build's 364 ticks one each.
  EXPECT_NEAR(364, static_cast<double>(time10 - time0), 1.0);
  EXPECT_EQ(GetParam().build == Build::gus, doubledWhilePlaying);
  EXPECT_FALSE(platform.timerDoubled()) << "stopMusic gives the timer back";
}

INSTANTIATE_TEST_SUITE_P(Builds, ShowClockWithMusic,
                         testing::Values(BuildCase{"soundKit", Build::soundKit, 182},
                                         BuildCase{"gus", Build::gus, 364}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace orvane
