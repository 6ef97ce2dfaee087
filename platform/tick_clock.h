// The BIOS tick count of a host platform, as a function of elapsed time.
//
// The count is floor(elapsed x 1,193,182 / 65,536): the PC timer's rate.
// While the GUS player has doubled the timer the count runs twice as fast
// from the moment of doubling; switching back keeps the count reached, so it
// never goes backwards. Time is an integer count of `unitsPerSecond` units
// (retraces of the virtual clock, nanoseconds of the wall clock), so the
// count is exact integer arithmetic.
#pragma once

#include <cstdint>

namespace orvane {

__extension__ typedef unsigned __int128 TickProduct;

class TickClock {
 public:
  static constexpr uint64_t timerHz = 1193182;
  static constexpr uint64_t countsPerTick = 65536;

  explicit TickClock(uint64_t unitsPerSecond) : unitsPerSecond_(unitsPerSecond) {}

  uint32_t ticksAt(uint64_t units) const {
    const TickProduct counts = static_cast<TickProduct>(units - segmentStart_) * rateFactor_ * timerHz;
    const auto ticks =
        static_cast<uint64_t>(counts / (static_cast<TickProduct>(countsPerTick) * unitsPerSecond_));
    return static_cast<uint32_t>(segmentTicks_ + ticks);
  }

  void setDoubled(bool doubled, uint64_t nowUnits) {
    const uint32_t factor = doubled ? 2 : 1;
    if (factor == rateFactor_) return;
    segmentTicks_ = ticksAt(nowUnits);
    segmentStart_ = nowUnits;
    rateFactor_ = factor;
  }

  bool doubled() const { return rateFactor_ == 2; }

  // The count's bookkeeping, so a snapshot of a run can carry it to another
  // clock of the same units.
  struct State {
    uint64_t segmentStart = 0;
    uint64_t segmentTicks = 0;
    uint32_t rateFactor = 1;
    bool operator==(const State&) const = default;
  };
  State state() const { return {segmentStart_, segmentTicks_, rateFactor_}; }
  void restore(const State& state) {
    segmentStart_ = state.segmentStart;
    segmentTicks_ = state.segmentTicks;
    rateFactor_ = state.rateFactor;
  }

 private:
  uint64_t unitsPerSecond_;
  uint64_t segmentStart_ = 0;
  uint64_t segmentTicks_ = 0;
  uint32_t rateFactor_ = 1;
};

}  // namespace orvane
