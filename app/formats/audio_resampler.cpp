/*
 * Resamples a stream that arrives in pieces of any size. Each push adds its frames to a stereo
 * history, writes every output frame whose neighbours are now there, and drops the history that
 * later output cannot reach. Positions are absolute input indices, so the result does not depend
 * on how the input was cut up.
 */
#include "app/formats/audio_resampler.h"

#include <cmath>

#include "app/formats/wav_file.h"
#include "base/exact.h"

namespace orvane {

AudioResampler::AudioResampler(int inputRate, int inputChannels, double fromSeconds, double toSeconds)
    : rate_(inputRate), channels_(inputChannels), fromFrames_(fromSeconds * inputRate) {
  // Rounded up because frame n counts while n lies before the span's end: a span of 2.5 output
  // frames takes n = 0, 1 and 2. A negative span gives no output, an infinite one no limit.
  const double span = (toSeconds - fromSeconds) * captureSampleRate;
  outputLimit_ = std::isfinite(span) ? static_cast<uint64_t>(std::ceil(std::max(span, 0.0)))
                                     : std::numeric_limits<uint64_t>::max();
}

double AudioResampler::inputPosition(uint64_t n) const {
  // Integer product first: exact for R = 44,100 and for every rate at n = 0.
  return fromFrames_ + static_cast<double>(n * static_cast<uint64_t>(rate_)) / captureSampleRate;
}

void AudioResampler::push(const int16_t* frames, size_t count, std::vector<int16_t>& out) {
  for (size_t j = 0; j < count; ++j) {
    const int16_t left = frames[j * channels_];
    const int16_t right = channels_ == 2 ? frames[j * channels_ + 1] : left;
    history_.push_back(left);
    history_.push_back(right);
  }
  inputEnd_ += count;

  while (nextOutput_ < outputLimit_) {
    const double p = inputPosition(nextOutput_);
    const double whole = std::floor(p);
    const auto i = static_cast<uint64_t>(whole);
    // The weight of the later neighbour. At 22,050 Hz from second 0, output frame 1 lies at 0.5,
    // so inputs 100 and 200 give 150.
    const double fraction = p - whole;
    // Frame i + 1 is needed unless the position falls exactly on frame i.
    if (i + (fraction > 0.0 ? 1 : 0) >= inputEnd_) break;
    if (i < historyStart_) break;  // cannot happen: positions only grow
    const size_t at = static_cast<size_t>(i - historyStart_) * 2;
    for (int c = 0; c < 2; ++c) {
      const double a = history_[at + c];
      const double b = fraction > 0.0 ? history_[at + 2 + c] : a;
      out.push_back(static_cast<int16_t>(roundEven(a + (b - a) * fraction)));
    }
    ++nextOutput_;
  }

  // Drop what no later output frame can reach.
  const double next = inputPosition(nextOutput_);
  const uint64_t keepFrom = next > 0.0 ? static_cast<uint64_t>(std::floor(next)) : 0;
  if (keepFrom > historyStart_) {
    // While `from` is still ahead, keepFrom lies past the input so far; the cap then empties the
    // history and leaves historyStart_ at inputEnd_, the index of the next frame pushed.
    const uint64_t drop = std::min<uint64_t>(keepFrom - historyStart_, inputEnd_ - historyStart_);
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop * 2));
    historyStart_ += drop;
  }
}

}  // namespace orvane
