// The sound-kit build's music: the Useless Sound System's operations, in
// their order, over libopenmpt.
//
// initMusic: kit initialisation (its "DMA buffer", the float mix buffer, from
// the platform's allocator), device detection from the environment (GUS at
// the "ULTRASND" port if it is 210h..250h, else a Sound Blaster described by
// "BLASTER", else the PC speaker), then the banner and the device line.
// startMusic: module preparation of the USLM song (once), song start (the
// signature check, the XM image rebuilt from the container, the player
// started at startOffsetSeconds). stopMusic: song stop.
// Every failure prints the kit's text and ends the program with exit code 1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "music/music_binding.h"
#include "music/song_player.h"
#include "music/uslm_song.h"
#include "platform/platform.h"

namespace orvane {

std::unique_ptr<MusicBinding> makeSoundKitBinding(Platform& platform);

namespace kit {

enum class Device {
  gus,
  soundBlaster10,
  soundBlaster15,
  soundBlaster20,
  soundBlasterPro,
  soundBlaster16,
  speaker
};

struct DeviceChoice {
  Device device;
  // The kit's device-name variable: the name, NUL, "$".
  const char* nameText;
  OutputProfile output;
};

// Detection in the kit's order: GUS, Sound Blaster, speaker.
DeviceChoice detectDevice(Platform& platform);

// The kit's text for an error code (class text, then the message).
std::string errorText(uint32_t code);

constexpr uint32_t errorNoDevice = 0x301, errorAlreadyStarted = 0x302, errorNotUsm = 0x501;
constexpr uint32_t dmaBufferBytes = 16384;

class SoundKitBinding : public MusicBinding {
 public:
  SoundKitBinding(Platform& platform, std::span<const uint8_t> song);

  void initMusic() override;
  void startMusic() override;
  void stopMusic() override;

  const UslmSong& song() const { return song_; }
  const SongPlayer* player() const { return player_.get(); }

 private:
  // 0 on success, else the kit's error code.
  uint32_t songStart();

  Platform& platform_;
  UslmSong song_;
  std::optional<DeviceChoice> device_;
  std::unique_ptr<SongPlayer> player_;
  bool prepared_ = false;
  bool playing_ = false;
};

}  // namespace kit
}  // namespace orvane
