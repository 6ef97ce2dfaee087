/*
 * Renders a module through libopenmpt as floats and turns them into 16-bit samples with the step
 * size of the chosen device. load creates the module, seekSeconds moves within it, and renderAudio
 * pulls it forward chunk by chunk through the scratch buffer. Without a module, seeking does
 * nothing and rendering gives silence.
 */
#include "music/song_player.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "base/exact.h"

namespace orvane {

SongPlayer::SongPlayer(const OutputProfile& profile, std::span<float> scratch)
    : profile_(profile), scratch_(scratch) {}

// Defined here because the unique_ptr needs the complete openmpt::module to delete it.
SongPlayer::~SongPlayer() = default;

bool SongPlayer::load(std::span<const uint8_t> xm) {
  std::ostringstream log;
  try {
    module_ = std::make_unique<openmpt::module>(xm.data(), xm.size(), log,
                                                std::map<std::string, std::string>{{"play.at_end", "stop"}});
  } catch (const openmpt::exception&) {
    module_.reset();
    return false;
  }
  module_->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, profile_.interpolation);
  return true;
}

void SongPlayer::seekSeconds(double seconds) {
  if (module_ && seconds > 0) module_->set_position_seconds(seconds);
}

double SongPlayer::positionSeconds() const { return module_ ? module_->get_position_seconds() : 0.0; }

void SongPlayer::renderAudio(int16_t* out, size_t frames) {
  const size_t channels = static_cast<size_t>(profile_.channels);
  const size_t chunkFrames = scratch_.size() / channels;
  const double half = profile_.levels / 2.0;
  const double step = 65536.0 / profile_.levels;
  while (frames > 0) {
    const size_t want = std::min(frames, chunkFrames);
    size_t got = 0;
    if (module_ && want > 0) {
      got = channels == 2 ? module_->read_interleaved_stereo(profile_.sampleRate, want, scratch_.data())
                          : module_->read(profile_.sampleRate, want, scratch_.data());
    }
    for (size_t i = 0; i < got * channels; ++i) {
      // With 256 levels half is 128 and step 256: 0.5 becomes level 64 and sample 16384, while 1.0
      // is held at level 127 and gives 32512.
      const double level = std::clamp(roundEven(scratch_[i] * half), -half, half - 1.0);
      out[i] = static_cast<int16_t>(level * step);
    }
    std::fill(out + got * channels, out + want * channels, int16_t{0});
    // A scratch buffer too small for one frame would keep the loop from advancing, so the rest is
    // silenced at once.
    if (want == 0) {
      std::fill(out, out + frames * channels, int16_t{0});
      return;
    }
    out += want * channels;
    frames -= want;
  }
}

}  // namespace orvane
