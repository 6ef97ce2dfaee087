// The clock every host platform keeps: retraces, the tick count and the
// viewer's pause, in one place.
//
// Time is counted in units of 1/fps ns: one retrace of the virtual clock is
// exactly 10^9 units and one nanosecond of the wall clock exactly fps units,
// so both kinds of time are exact integers and a run can change from one to
// the other without rounding. The clock is in one of three phases:
// - virtual: each retrace adds 1/fps s (the virtual platform always; a host
//   while it computes the frames before a seek target, unseen);
// - wall: the host's elapsed time, carrying on from the count the clock had
//   when it took over;
// - frozen: paused, standing at the last instant read; a step moves it one
//   retrace interval.
// Readings never go backwards. The host hands in its wall time in ns where a
// reading may need it; the clock itself calls nothing.
#pragma once

#include <cstdint>

#include "platform/tick_clock.h"

namespace orvane {

// What a snapshot of a run on the virtual clock carries of its platform: the
// retraces so far and the tick count's bookkeeping.
struct ClockState {
  uint64_t retraces = 0;
  TickClock::State ticks;
  bool operator==(const ClockState&) const = default;
};

class PlatformClock {
 public:
  static constexpr uint64_t nsPerSecond = 1000000000;
  static constexpr uint64_t unitsPerRetrace = nsPerSecond;

  enum class Phase { virtualTime, wallTime, frozen };

  // `wallAfterSeek`: false keeps a host on the virtual clock for good (the
  // virtual platform; the page's tests, which compare its frames with a
  // capture's). A run that starts at `startAtSeconds` 0 is on the wall clock
  // from the start, start-up included; a later one seeks to it.
  PlatformClock(uint32_t fps, bool wallAfterSeek, double startAtSeconds = 0.0);

  uint32_t fps() const { return fps_; }
  Phase phase() const { return phase_; }
  uint64_t retraces() const { return retraces_; }
  bool seeking() const { return retraces_ < seekEndRetrace_; }
  uint64_t seekStartRetrace() const { return seekStartRetrace_; }
  uint64_t seekEndRetrace() const { return seekEndRetrace_; }

  // A retrace has come; true when it is the one after which the seek's
  // target frame is in video memory. The host then calls leaveSeek.
  bool retrace() { return ++retraces_ == seekEndRetrace_; }
  // From the count reached, on the wall clock (frozen if `paused`); a clock
  // that stays virtual stays.
  void leaveSeek(uint64_t nowNs, bool paused);

  // The BIOS tick count now.
  uint32_t ticks(uint64_t nowNs) { return tickClock_.ticksAt(units(nowNs)); }
  void setDoubled(bool doubled, uint64_t nowNs) { tickClock_.setDoubled(doubled, units(nowNs)); }
  bool doubled() const { return tickClock_.doubled(); }

  // The viewer's pause and step (wall and frozen phases only; while seeking
  // the pause takes hold when the seek ends).
  void pause();
  void resume(uint64_t nowNs);
  void step() { frozenUnits_ += unitsPerRetrace; }

  // A run from the start up to a seek target `seconds`: back to 0, virtual
  // until the target's frame is in video memory.
  void restartAt(double seconds);
  // A run that goes on from a snapshot's clock up to `seconds`.
  void resumeFrom(const ClockState& state, double seconds);
  ClockState state() const { return {retraces_, tickClock_.state()}; }

 private:
  uint64_t units(uint64_t nowNs);

  uint32_t fps_;
  bool wallAfterSeek_;
  Phase phase_ = Phase::virtualTime;
  TickClock tickClock_;
  uint64_t retraces_ = 0;
  uint64_t seekStartRetrace_ = 0;
  uint64_t seekEndRetrace_ = 0;
  uint64_t wallBaseUnits_ = 0;  // the clock when the wall clock took over
  uint64_t wallBaseNs_ = 0;
  uint64_t frozenUnits_ = 0;
  uint64_t lastUnits_ = 0;
};

}  // namespace orvane
