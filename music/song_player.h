// Plays an XM image through libopenmpt into the platform's audio output, with
// the character of one sound device: its rate, channel count, sample width
// (8-bit devices and the 64-level speaker are quantised inside the 16-bit
// samples handed out) and the resampling its mixer did.
//
// renderAudio runs on the platform's audio thread, for any buffer size. It
// touches only the module and the scratch buffer it was given at start-up;
// the show starts it (load, then startAudio) and stops it (stopAudio), and
// shares nothing else with it. After the end of the song it gives silence.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace openmpt {
class module;
}

namespace orvane {

struct OutputProfile {
  int sampleRate;
  int channels;       // 1 or 2
  int levels;         // distinct output levels: 65,536, 256 or 64
  int interpolation;  // libopenmpt filter taps: 1 none, 2 linear, 4 cubic, 8 sinc
};

class SongPlayer : public AudioSource {
 public:
  // `scratch` holds the float mix between libopenmpt and the output; it must
  // outlive the player.
  SongPlayer(const OutputProfile& profile, std::span<float> scratch);
  ~SongPlayer() override;

  // Loads the image; false when libopenmpt rejects it.
  bool load(std::span<const uint8_t> xm);
  void seekSeconds(double seconds);
  bool loaded() const { return module_ != nullptr; }
  const OutputProfile& profile() const { return profile_; }
  double positionSeconds() const;

  void renderAudio(int16_t* interleaved, size_t frames) override;

 private:
  OutputProfile profile_;
  std::span<float> scratch_;
  std::unique_ptr<openmpt::module> module_;
};

}  // namespace orvane
