// The GUS build's music: the tiny GUS XM player's three operations over
// libopenmpt. Prints nothing.
//
// initMusic: clears the work area, reads the card's port from "ULTRASND"
// (see music/ultrasnd_port.h; 0 = no card) and prepares the MXM song.
// startMusic: the player's timer takes over, so the BIOS tick count runs at
// twice its rate from here on; with a card the XM image rebuilt from the
// song plays as a GUS does (44,100 Hz stereo, linear interpolation) from
// startOffsetSeconds, without one the show runs silently with the same
// timing. stopMusic: the timer back at its rate, output stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "music/music_binding.h"
#include "music/mxm_song.h"
#include "music/song_player.h"
#include "platform/platform.h"

namespace orvane {

std::unique_ptr<MusicBinding> makeGusBinding(Platform& platform);

namespace gus {

constexpr OutputProfile gusOutput{44100, 2, 65536, 2};

class GusBinding : public MusicBinding {
 public:
  GusBinding(Platform& platform, std::span<const uint8_t> song);

  void initMusic() override;
  void startMusic() override;
  void stopMusic() override;

  uint16_t cardPort() const { return port_; }
  int initResult() const { return initResult_; }
  const MxmSong& song() const { return song_; }
  const SongPlayer& player() const { return player_; }

 private:
  Platform& platform_;
  MxmSong song_;
  std::vector<float> scratch_;
  SongPlayer player_;
  uint16_t port_ = 0;
  int initResult_ = 0;
  bool playing_ = false;
};

}  // namespace gus
}  // namespace orvane
