// The sound-kit build's music lines, device choice and failure exits.
#include "music/kit/sound_kit_binding.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/virtual/virtual_platform.h"
#include "tests/music/song_files.h"

namespace orvane {
namespace {

using namespace std::string_literals;

// The blank after \xFE also ends the hex escape, which takes in as many hex digits as follow it.
const std::string banner = "    \xFE Useless Player v1.0 By Brannok/Useless\r\n    \xFE Device: "s;

// One row of the table: the variables to set, then the device name and output profile expected
// from them. The label becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
struct DeviceCase {
  const char* label;
  std::map<std::string, std::string> environment;
  const char* name;
  OutputProfile output;
};

class DeviceLine : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceLine, NamesTheDetectedDeviceAndItsOutput) {
  VirtualPlatform platform;
  for (const auto& [k, v] : GetParam().environment) platform.setEnvironment(k, v);
  kit::SoundKitBinding binding(platform, embedded::song_uslm());
  binding.initMusic();
  // The s suffix keeps the NUL that follows the device name on the console; as a plain literal,
  // "\0\r\n" would count as empty. The comparison covers the whole console, so any extra output
  // from initMusic fails here too.
  EXPECT_EQ(banner + GetParam().name + "\0\r\n"s, platform.console());

  binding.startMusic();
  const OutputProfile& want = GetParam().output;
  EXPECT_EQ(want.sampleRate, platform.audioFormat().sampleRate);
  EXPECT_EQ(want.channels, platform.audioFormat().channels);
  ASSERT_NE(nullptr, binding.player());
  EXPECT_EQ(want.levels, binding.player()->profile().levels);
  EXPECT_EQ(want.interpolation, binding.player()->profile().interpolation);
  // The platform gets the binding's own player as its source, compared by address. That is why
  // stopMusic has to unregister it, as checked below: a pointer left behind could outlive the
  // player.
  EXPECT_EQ(binding.player(), platform.audioSource());
  binding.stopMusic();
  EXPECT_EQ(nullptr, platform.audioSource());
}

// ULTRASND wins over BLASTER when both are set, and a port written as 0x220 is not accepted.
// Without a T entry the H entry decides: "A220 I5 D1 H7" gives a Sound Blaster 16, while "A220 I5
// D1" falls back to v1.0. A BLASTER that is set but empty still counts as a card, unlike one that
// is absent, which leaves the speaker.
INSTANTIATE_TEST_SUITE_P(
    Environments, DeviceLine,
    testing::Values(
        DeviceCase{"nothing", {}, "Internal Speaker", {18939, 1, 64, 1}},
        DeviceCase{"gus220", {{"ULTRASND", "220,1,1,5,7"}}, "GRAVIS UltraSound", {44100, 2, 65536, 2}},
        DeviceCase{"gus250", {{"ULTRASND", "250,1,1,5,7"}}, "GRAVIS UltraSound", {44100, 2, 65536, 2}},
        // Only 210h..250h answer; the player's parse gives 260h here.
        DeviceCase{"gus260", {{"ULTRASND", "260,1,1,5,7"}}, "Internal Speaker", {18939, 1, 64, 1}},
        DeviceCase{"gusHex", {{"ULTRASND", "0x220,1,1"}}, "Internal Speaker", {18939, 1, 64, 1}},
        DeviceCase{"gusBeforeBlaster",
                   {{"ULTRASND", "240,1,1,5,7"}, {"BLASTER", "A220 I5 D1 H5 T6"}},
                   "GRAVIS UltraSound",
                   {44100, 2, 65536, 2}},
        DeviceCase{"t1", {{"BLASTER", "A220 I7 D1 T1"}}, "Sound Blaster v1.0 or clone", {22050, 1, 256, 1}},
        DeviceCase{"t2", {{"BLASTER", "A220 I7 D1 T2"}}, "Sound Blaster v1.5", {22050, 1, 256, 1}},
        DeviceCase{"t3", {{"BLASTER", "A220 I7 D1 T3"}}, "Sound Blaster v2.0", {44100, 1, 256, 1}},
        DeviceCase{"t4", {{"BLASTER", "A220 I5 D1 T4"}}, "Sound Blaster Pro", {22050, 2, 256, 1}},
        DeviceCase{"t5", {{"BLASTER", "A240 I5 D3 T5"}}, "Sound Blaster Pro", {22050, 2, 256, 1}},
        DeviceCase{"t6", {{"BLASTER", "A220 I5 D1 H5 P330 T6"}}, "Sound Blaster 16", {44100, 2, 65536, 1}},
        DeviceCase{"noTypeHigh", {{"BLASTER", "A220 I5 D1 H7"}}, "Sound Blaster 16", {44100, 2, 65536, 1}},
        DeviceCase{"noType", {{"BLASTER", "A220 I5 D1"}}, "Sound Blaster v1.0 or clone", {22050, 1, 256, 1}},
        DeviceCase{"empty", {{"BLASTER", ""}}, "Sound Blaster v1.0 or clone", {22050, 1, 256, 1}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SoundKitBinding, SongWithoutSignatureReportsAndExitsWithOne) {
  VirtualPlatform platform;
  // The vector is a copy, so damaging it leaves the embedded song intact for the other tests. It
  // is declared before the binding and therefore outlives it.
  std::vector<uint8_t> song = test::bytesOf(embedded::song_uslm());
  song[1] = 'X';
  kit::SoundKitBinding binding(platform, song);
  binding.initMusic();
  // initMusic accepts the damaged song and prints its device line as usual; the signature matters
  // only in startMusic. Remembering the length here lets the check below compare just the text
  // added by the failure.
  const size_t lines = platform.console().size();
  try {
    binding.startMusic();
    FAIL() << "startMusic returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(1, e.code);
  }
  EXPECT_EQ("USM player Error: It's not an USM file.", platform.console().substr(lines));
  EXPECT_EQ(nullptr, platform.audioSource());
}

TEST(SoundKitBinding, KitWithoutItsBufferReportsAndExitsWithOne) {
  VirtualPlatform platform;
  // One byte short is the smallest shortfall that must make the allocation fail.
  platform.setAllocationLimit(kit::dmaBufferBytes - 1);
  kit::SoundKitBinding binding(platform, embedded::song_uslm());
  try {
    binding.initMusic();
    FAIL() << "initMusic returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(1, e.code);
  }
  // The error stands alone on the console, so the buffer has to be requested before the device
  // line is printed.
  EXPECT_EQ("Can't allocate DMA buffer.", platform.console());
}

TEST(SoundKitBinding, StartWithoutInitialisationIsTheNoDeviceError) {
  VirtualPlatform platform;
  kit::SoundKitBinding binding(platform, embedded::song_uslm());
  EXPECT_THROW(binding.startMusic(), ProgramExit);
  // Without initMusic there is no device line either, so the error is the entire console text. It
  // is the text of code 0x301 in the table of KitErrorText.
  EXPECT_EQ("Sound System Error: No device selected.", platform.console());
}

// Decoding the differences twice would turn the samples into noise.
TEST(SoundKitBinding, RestartPreparesTheSongOnlyOnce) {
  VirtualPlatform platform;
  kit::SoundKitBinding binding(platform, embedded::song_uslm());
  binding.initMusic();
  binding.startMusic();
  binding.stopMusic();
  binding.startMusic();
  EXPECT_EQ(1, binding.song().preparations);
  // The count alone would miss damage done in some other way, so the song is also rebuilt after
  // the second start and compared byte for byte with the XM file.
  EXPECT_EQ(test::bytesOf(embedded::song_xm()), binding.song().rebuildXm());
  binding.stopMusic();
}

TEST(SoundKitBinding, StartsTheSongAtTheOffset) {
  VirtualPlatform platform;
  kit::SoundKitBinding binding(platform, embedded::song_uslm());
  // The offset is set before startMusic, which creates the player already standing at that time.
  binding.startOffsetSeconds = 95.5;
  binding.initMusic();
  binding.startMusic();
  ASSERT_NE(nullptr, binding.player());
  // libopenmpt seeks to the start of a row; a row there lasts about 0.08 s.
  EXPECT_NEAR(95.5, binding.player()->positionSeconds(), 0.085);
  binding.stopMusic();
}

// The high byte of a code picks the class and the low byte the message within it: 0x301 and 0x302
// share "Sound System Error", while 0x301 and 0x401 share only the number 01 and have different
// messages. Code 0 has a text of its own without a class.
TEST(KitErrorText, ClassThenMessage) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  for (const Case& c : {Case{0, "Error code is 0 !"}, Case{0x301, "Sound System Error: No device selected."},
                        Case{0x302, "Sound System Error: Sound output already started."},
                        Case{0x401, "Output device Error: Initialisation failure."},
                        Case{0x501, "USM player Error: It's not an USM file."}})
    EXPECT_EQ(c.text, kit::errorText(c.code)) << std::hex << c.code;
}

}  // namespace
}  // namespace orvane
