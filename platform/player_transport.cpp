/*
 * Turns the viewer's keys into state the host polls: pause, mute, a count of steps and one pending
 * seek. takeStep and takeSeek hand each request over once.
 */
#include "platform/player_transport.h"

#include <algorithm>
#include <cmath>

namespace orvane {

void PlayerTransport::press(PlayerKey key, const ShownFrame& shown) {
  // A seek still pending or under way is the starting point, so quick repeated presses add up
  // instead of restarting from the frame shown.
  const double from = pendingSeek_.value_or(seekTarget_.value_or(shown.seconds));
  switch (key) {
    case PlayerKey::pause:
      paused_ = !paused_;
      // Steps not yet taken are dropped, or they would run at the next pause.
      steps_ = 0;
      break;
    case PlayerKey::step:
      if (paused_) ++steps_;
      break;
    case PlayerKey::seekBack:
      pendingSeek_ = std::max(0.0, from - seekStepSeconds);
      break;
    case PlayerKey::seekForward:
      pendingSeek_ = std::min(end_, from + seekStepSeconds);
      break;
    case PlayerKey::seekHome:
      pendingSeek_ = 0.0;
      break;
    case PlayerKey::mute:
      muted_ = !muted_;
      break;
  }
}

void PlayerTransport::seekTo(double seconds) {
  // NaN is no moment at all; the clamp would let it through.
  if (std::isnan(seconds)) return;
  pendingSeek_ = std::clamp(seconds, 0.0, end_);
}

bool PlayerTransport::takeStep() {
  if (steps_ == 0) return false;
  --steps_;
  return true;
}

std::optional<double> PlayerTransport::takeSeek() {
  const std::optional<double> seek = pendingSeek_;
  pendingSeek_.reset();
  return seek;
}

uint64_t seekEndRetrace(double seconds, uint32_t fps) {
  // The small margin keeps a product just above a whole number from rounding up a frame. For 2 s
  // at 60 fps this gives 120, so the seek ends at retrace 121; 0 s ends at retrace 1.
  const double frame = std::ceil(seconds * fps - 1e-6);
  return static_cast<uint64_t>(std::max(0.0, frame)) + 1;
}

}  // namespace orvane
