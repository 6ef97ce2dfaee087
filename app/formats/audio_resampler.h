// The device's samples of a capture, turned into the 44,100 Hz stereo of audio.wav.
//
// Input frame j of the device (rate R, 1 or 2 channels) sounds at virtual
// second j / R. Output frame n sounds at from + n / 44,100 and is the linear
// interpolation between the two input frames around R x (from + n / 44,100);
// mono is duplicated to both channels. Output stops before second `to`.
// Frames are produced as soon as both neighbours have arrived, so what is
// kept in between is at most a few input frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace orvane {

class AudioResampler {
 public:
  AudioResampler(int inputRate, int inputChannels, double fromSeconds,
                 double toSeconds = std::numeric_limits<double>::infinity());

  // Appends `count` interleaved input frames; output frames (interleaved
  // stereo) that became computable are appended to `out`.
  void push(const int16_t* frames, size_t count, std::vector<int16_t>& out);

  uint64_t outputFrames() const { return nextOutput_; }

 private:
  double inputPosition(uint64_t n) const;

  int rate_;
  int channels_;
  double fromFrames_;  // from x R: input position of output frame 0
  uint64_t outputLimit_;
  uint64_t historyStart_ = 0;  // input index of history_[0]
  uint64_t inputEnd_ = 0;
  std::vector<int16_t> history_;  // stereo pairs from historyStart_ on
  uint64_t nextOutput_ = 0;
};

}  // namespace orvane
