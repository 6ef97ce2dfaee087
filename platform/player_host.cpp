#include "platform/player_host.h"

namespace orvane {

PlayerHost::PlayerHost(uint32_t fps, bool wallAfterSeek, double startAtSeconds)
    : clock_(fps, wallAfterSeek, startAtSeconds) {
  if (clock_.seeking()) transport_.seekStarted(startAtSeconds);
}

void PlayerHost::restartAt(double seconds) {
  // The sound source belongs to the run being abandoned.
  stopAudio();
  resetPc();
  clock_.restartAt(seconds);
  transport_.seekStarted(seconds);
  quiet_ = true;
  seekShown();
}

void PlayerHost::resumeAt(double seconds, const ClockState& clock) {
  stopAudio();
  clock_.resumeFrom(clock, seconds);
  transport_.seekStarted(seconds);
  seekShown();
}

bool PlayerHost::pressKey(PlayerKey key) {
  const bool wasPaused = transport_.paused();
  transport_.press(key, shown_);
  if (transport_.paused() == wasPaused) return false;
  // While seeking the clock is virtual; the pause takes hold when the seek ends.
  if (transport_.paused()) {
    clock_.pause();
  } else {
    clock_.resume(wallNs());
  }
  return true;
}

void PlayerHost::throwIfSeek() {
  if (const auto seek = transport_.takeSeek()) throw SeekRequest{*seek};
}

void PlayerHost::endSeek() {
  clock_.leaveSeek(wallNs(), transport_.paused());
  transport_.seekEnded();
}

}  // namespace orvane
