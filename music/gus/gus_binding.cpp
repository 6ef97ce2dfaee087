/*
 * Connects the embedded MXM song to the platform's audio output. initMusic must run before
 * startMusic, which plays nothing while either of its two results is 0.
 */
#include "music/gus/gus_binding.h"

#include "data/embedded.h"
#include "music/ultrasnd_port.h"

namespace orvane {

std::unique_ptr<MusicBinding> makeGusBinding(Platform& platform) {
  return std::make_unique<gus::GusBinding>(platform, embedded::song_mxm());
}

namespace gus {

namespace {
constexpr size_t scratchFloats = 4096;
}

GusBinding::GusBinding(Platform& platform, std::span<const uint8_t> song)
    : platform_(platform), song_(song), scratch_(scratchFloats), player_(gusOutput, scratch_) {}

void GusBinding::initMusic() {
  port_ = ultrasndPort(platform_.environment("ULTRASND"));
  initResult_ = song_.initialise();
}

void GusBinding::startMusic() {
  platform_.setTimerDoubled(true);
  playing_ = true;
  // The timer is already doubled and playing_ set before these early returns, so stopMusic undoes
  // the doubling after a silent run too.
  if (port_ == 0 || initResult_ == 0) return;
  if (!player_.load(song_.rebuildXm())) return;
  player_.seekSeconds(startOffsetSeconds);
  platform_.startAudio({gusOutput.sampleRate, gusOutput.channels}, player_);
}

void GusBinding::stopMusic() {
  if (!playing_) return;
  platform_.stopAudio();
  platform_.setTimerDoubled(false);
  playing_ = false;
}

}  // namespace gus
}  // namespace orvane
