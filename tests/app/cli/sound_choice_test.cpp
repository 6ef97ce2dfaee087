#include "app/cli/sound_choice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "music/kit/sound_kit_binding.h"
#include "music/ultrasnd_port.h"
#include "platform/virtual/virtual_platform.h"

namespace orvane {
namespace {

// The card the sound kit finds on a machine whose environment is `choice`'s.
std::string deviceLineFor(const SoundChoice& choice) {
  VirtualPlatform platform;
  for (const auto& [name, value] : choice.environment) platform.setEnvironment(name, value);
  return kit::detectDevice(platform).nameText;
}

// Each name is the line of the README's device table it stands for, as the
// sound kit itself reads it; whatever the host had set is gone.
TEST(SoundChoice, EachNameIsTheCardOfItsEnvironmentLine) {
  const std::pair<const char*, const char*> expected[] = {
      {"gus", "GRAVIS UltraSound"},  {"sb16", "Sound Blaster 16"},           {"sbpro", "Sound Blaster Pro"},
      {"sb2", "Sound Blaster v2.0"}, {"sb1", "Sound Blaster v1.0 or clone"}, {"speaker", "Internal Speaker"}};
  const SoundEnvironment host = {
      {"BLASTER", "A220 I5 D1 H5 T6"}, {"ULTRASND", "220,1,1,5,5"}, {"ORVANE_LOOPS", "plain"}};
  for (const auto& [name, line] : expected) {
    const SoundChoice choice = runSoundChoice(name, host, Build::soundKit);
    EXPECT_EQ(deviceLineFor(choice), line) << name;
    EXPECT_TRUE(choice.output) << name;
    EXPECT_EQ(choice.environment.count("ORVANE_LOOPS"), 1u) << "the host's other variables stay";
  }
  EXPECT_EQ(soundDeviceNames(Build::soundKit).size(), std::size(expected) + 1);
}

TEST(SoundChoice, TheGusBuildHasItsCardOrNone) {
  EXPECT_EQ(soundDeviceList(Build::gus), "gus or none");
  EXPECT_FALSE(soundChoiceFor("sb16", Build::gus));
  EXPECT_FALSE(soundChoiceFor("GUS", Build::soundKit));
  EXPECT_FALSE(soundChoiceFor("", Build::soundKit));
  const auto gus = soundChoiceFor("gus", Build::gus);
  ASSERT_TRUE(gus);
  EXPECT_EQ(ultrasndPort(gus->environment.at("ULTRASND").c_str()), 0x240);
  const auto none = soundChoiceFor("none", Build::gus);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->output);
  EXPECT_TRUE(none->environment.empty()) << "a GUS build with ULTRASND would still find its card";
}

// Without --sound the window and the capture keep what the environment says;
// a video export takes the best card when the environment names none, and
// says so; a named card always wins.
TEST(SoundChoice, AVideoWithoutAChoiceGetsTheBestCardAndSaysSo) {
  std::string note;
  const SoundEnvironment blaster = {{"BLASTER", "A220 I5 D1 T4"}};

  EXPECT_EQ(deviceLineFor(videoSoundChoice("", {}, Build::soundKit, note)), "GRAVIS UltraSound");
  EXPECT_NE(note.find("GRAVIS UltraSound"), std::string::npos) << note;
  EXPECT_NE(note.find("--sound"), std::string::npos) << note;

  EXPECT_EQ(deviceLineFor(videoSoundChoice("", blaster, Build::soundKit, note)), "Sound Blaster Pro");
  EXPECT_EQ(note, "");
  EXPECT_EQ(deviceLineFor(videoSoundChoice("speaker", blaster, Build::soundKit, note)), "Internal Speaker");
  EXPECT_EQ(note, "");
  EXPECT_EQ(deviceLineFor(runSoundChoice("", {}, Build::soundKit)), "Internal Speaker");
  EXPECT_EQ(deviceLineFor(runSoundChoice("", blaster, Build::soundKit)), "Sound Blaster Pro");

  const SoundChoice gusBuild = videoSoundChoice("", {}, Build::gus, note);
  EXPECT_EQ(gusBuild.environment.count("ULTRASND"), 0u);
  EXPECT_NE(note.find("--sound gus"), std::string::npos) << note;
}

}  // namespace
}  // namespace orvane
