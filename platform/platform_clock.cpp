/*
 * Turns retraces or host nanoseconds into one count, from which the tick count is read. restartAt
 * and resumeFrom put the clock on virtual time with a seek range, leaveSeek hands it to the wall
 * clock or freezes it, and pause and resume switch between those two. Each handover carries the
 * count reached into the next phase's base.
 */
#include "platform/platform_clock.h"

#include <algorithm>

#include "platform/player_transport.h"

namespace orvane {

PlatformClock::PlatformClock(uint32_t fps, bool wallAfterSeek, double startAtSeconds)
    : fps_(fps), wallAfterSeek_(wallAfterSeek), tickClock_(uint64_t{fps} * nsPerSecond) {
  if (startAtSeconds > 0.0) {
    restartAt(startAtSeconds);
  } else if (wallAfterSeek_) {
    phase_ = Phase::wallTime;
  }
}

uint64_t PlatformClock::units(uint64_t nowNs) {
  uint64_t now = 0;
  switch (phase_) {
    case Phase::virtualTime:
      now = retraces_ * unitsPerRetrace;
      break;
    case Phase::wallTime:
      // At 60 fps one wall second adds 60 x 10^9 units, the same as 60 retraces.
      now = wallBaseUnits_ + (nowNs - wallBaseNs_) * fps_;
      break;
    case Phase::frozen:
      now = frozenUnits_;
      break;
  }
  // A wall clock's rounding may repeat a value, never go back.
  lastUnits_ = std::max(lastUnits_, now);
  return lastUnits_;
}

void PlatformClock::leaveSeek(uint64_t nowNs, bool paused) {
  if (!wallAfterSeek_) return;
  wallBaseUnits_ = retraces_ * unitsPerRetrace;
  wallBaseNs_ = nowNs;
  frozenUnits_ = wallBaseUnits_;
  phase_ = paused ? Phase::frozen : Phase::wallTime;
}

void PlatformClock::pause() {
  if (phase_ != Phase::wallTime) return;
  // Frozen at the instant the last frame read, so the show goes on from there.
  frozenUnits_ = lastUnits_;
  phase_ = Phase::frozen;
}

void PlatformClock::resume(uint64_t nowNs) {
  if (phase_ != Phase::frozen) return;
  // The new base includes any steps taken while frozen, and the time spent paused is not counted.
  wallBaseUnits_ = frozenUnits_;
  wallBaseNs_ = nowNs;
  phase_ = Phase::wallTime;
}

void PlatformClock::restartAt(double seconds) {
  tickClock_ = TickClock(uint64_t{fps_} * nsPerSecond);
  retraces_ = 0;
  // Without this the maximum in units() would hold the new run at the old run's last reading.
  lastUnits_ = 0;
  phase_ = Phase::virtualTime;
  seekStartRetrace_ = 0;
  // The qualifier is needed because the member of the same name hides the free function.
  seekEndRetrace_ = orvane::seekEndRetrace(seconds, fps_);
}

void PlatformClock::resumeFrom(const ClockState& state, double seconds) {
  tickClock_.restore(state.ticks);
  retraces_ = state.retraces;
  lastUnits_ = retraces_ * unitsPerRetrace;
  phase_ = Phase::virtualTime;
  seekStartRetrace_ = retraces_;
  seekEndRetrace_ = orvane::seekEndRetrace(seconds, fps_);
}

}  // namespace orvane
