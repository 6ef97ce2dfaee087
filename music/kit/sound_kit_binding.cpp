/*
 * Picks an output profile from the environment, then plays the song's rebuilt XM image through a
 * player made for that profile. initMusic must come first, since it creates both the device choice
 * and the player. startMusic prepares the song and starts it, and stopMusic clears the flag that
 * blocks a second start. Failures to start travel as numeric codes from songStart to startMusic,
 * which prints their text and exits.
 */
#include "music/kit/sound_kit_binding.h"

#include <cstdlib>
#include <cstring>

#include "data/embedded.h"
#include "music/ultrasnd_port.h"

namespace orvane {

std::unique_ptr<MusicBinding> makeSoundKitBinding(Platform& platform) {
  return std::make_unique<kit::SoundKitBinding>(platform, embedded::song_uslm());
}

namespace kit {

namespace {

constexpr char bannerText[] = "    \xFE Useless Player v1.0 By Brannok/Useless\r\n    \xFE $";
constexpr char deviceText[] = "Device: $";
constexpr char lineEnd[] = "\r\n$";
constexpr char dmaFailureText[] = "Can't allocate DMA buffer.$";

constexpr OutputProfile gusOutput{44100, 2, 65536, 2};
constexpr OutputProfile sb16Output{44100, 2, 65536, 1};
constexpr OutputProfile sbProOutput{22050, 2, 256, 1};
constexpr OutputProfile sb20Output{44100, 1, 256, 1};
constexpr OutputProfile sb10Output{22050, 1, 256, 1};
constexpr OutputProfile speakerOutput{18939, 1, 64, 1};

// The BLASTER letter's value, or -1 when the letter is absent.
long blasterField(const char* value, char letter, int base) {
  for (const char* p = value; *p; ++p) {
    const bool start = p == value || *(p - 1) == ' ';
    // A letter counts only at the start of the value or after a space, in upper or lower case. In
    // "A220 I5 T6" the search for T yields 6; a letter with no number after it yields 0, not -1.
    if (start && (*p == letter || *p == letter + ('a' - 'A'))) return std::strtol(p + 1, nullptr, base);
  }
  return -1;
}

DeviceChoice soundBlaster(const char* blaster) {
  long type = blasterField(blaster, 'T', 10);
  // A missing or out-of-range T is settled by H: "H5" without T gives type 6, and neither letter
  // gives type 1.
  if (type < 1 || type > 6) type = blasterField(blaster, 'H', 10) >= 0 ? 6 : 1;
  switch (type) {
    case 2:
      return {Device::soundBlaster15, "Sound Blaster v1.5\0$", sb10Output};
    case 3:
      return {Device::soundBlaster20, "Sound Blaster v2.0\0$", sb20Output};
    case 4:
    case 5:
      return {Device::soundBlasterPro, "Sound Blaster Pro\0$", sbProOutput};
    case 6:
      return {Device::soundBlaster16, "Sound Blaster 16\0$", sb16Output};
    default:
      return {Device::soundBlaster10, "Sound Blaster v1.0 or clone\0$", sb10Output};
  }
}

}  // namespace

DeviceChoice detectDevice(Platform& platform) {
  const uint16_t port = ultrasndPort(platform.environment("ULTRASND"));
  // The match is exact on steps of 0x10, so 0x220 selects this device while 0x260 falls through to
  // the BLASTER check.
  for (uint16_t probe = 0x210; probe <= 0x250; probe += 0x10)
    if (port == probe) return {Device::gus, "GRAVIS UltraSound\0$", gusOutput};
  if (const char* blaster = platform.environment("BLASTER")) return soundBlaster(blaster);
  return {Device::speaker, "Internal Speaker\0$", speakerOutput};
}

std::string errorText(uint32_t code) {
  if (code == 0) return "Error code is 0 !";
  static const char* const classes[] = {
      "Memory Error: ",       "Timer Error: ",         "File Error: ",
      "Sound System Error: ", "Output device Error: ", "USM player Error: "};
  struct Message {
    uint32_t code;
    const char* text;
  };
  static const Message messages[] = {{errorNoDevice, "No device selected."},
                                     {errorAlreadyStarted, "Sound output already started."},
                                     // A Sound Blaster that does not answer when output starts;
                                     // the emulated one always answers, so only the report knows it.
                                     {0x401, "Initialisation failure."},
                                     {errorNotUsm, "It's not an USM file."}};
  std::string text;
  // The high byte selects the class: 0x501 >> 8 is 5, giving "USM player Error: " before the
  // message. A code missing from the table yields its class text alone.
  if ((code >> 8) < std::size(classes)) text = classes[code >> 8];
  for (const Message& m : messages)
    if (m.code == code) text += m.text;
  return text;
}

SoundKitBinding::SoundKitBinding(Platform& platform, std::span<const uint8_t> song)
    : platform_(platform), song_(song) {}

void SoundKitBinding::initMusic() {
  uint8_t* dma = platform_.allocate(dmaBufferBytes);
  if (!dma) {
    platform_.print(dmaFailureText);
    // The kit left with code 0, reporting the failure as success.
    platform_.exitProgram(1);
  }
  const DeviceChoice choice = detectDevice(platform_);
  device_ = choice;
  // The platform's block becomes the mix buffer, 16384 / 4 = 4096 floats. The span does not own
  // it.
  player_ = std::make_unique<SongPlayer>(
      choice.output, std::span<float>(reinterpret_cast<float*>(dma), dmaBufferBytes / sizeof(float)));
  platform_.print(bannerText);
  platform_.print(deviceText);
  platform_.print(choice.nameText);
  platform_.print(lineEnd);
}

uint32_t SoundKitBinding::songStart() {
  if (!device_ || !player_) return errorNoDevice;
  if (playing_) return errorAlreadyStarted;
  // A song that fails to load returns the same code as one without the signature. playing_ is set
  // only after both checks pass.
  if (!song_.hasSignature()) return errorNotUsm;
  if (!player_->load(song_.rebuildXm())) return errorNotUsm;
  player_->seekSeconds(startOffsetSeconds);
  playing_ = true;
  // A host without sound output still plays the show, silently; the
  // platform reports that itself.
  platform_.startAudio({player_->profile().sampleRate, player_->profile().channels}, *player_);
  return 0;
}

void SoundKitBinding::startMusic() {
  // prepared_ survives stopMusic, so a restart runs songStart again without preparing the song
  // twice.
  if (!prepared_) {
    song_.prepareSong();
    prepared_ = true;
  }
  if (const uint32_t code = songStart()) {
    const std::string text = errorText(code) + "$";
    platform_.print(text.c_str());
    // The kit left with code 0 here too.
    platform_.exitProgram(1);
  }
}

void SoundKitBinding::stopMusic() {
  if (!playing_) return;
  platform_.stopAudio();
  playing_ = false;
}

}  // namespace kit
}  // namespace orvane
