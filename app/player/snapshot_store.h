// The snapshots a player seeks by: the show's state (show/show_state.h) and
// its platform's clock at frames of a run on the virtual clock, kept packed
// with DEFLATE (a state is 1.4 MB, most of it the eight frames of the ring).
//
// One thread may add while others look up: a builder fills the store ahead
// of the viewer, the player takes the latest snapshot at or before a seek's
// target frame and computes on from there.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/platform_clock.h"

namespace orvane {

struct Snapshot {
  uint64_t frame = 0;  // the turn of the frame loop it was taken at (= retraces so far)
  ClockState clock;
  size_t stateBytes = 0;
  // The packed state, in memory `owner` keeps: the snapshot's own, or the
  // whole grid file it was read from, which its snapshots share.
  std::span<const uint8_t> packed;
  std::shared_ptr<const void> owner;
};

class SnapshotStore {
 public:
  // Snapshots of a run at `fps`; only a platform at the same rate can use
  // them. `packLevel` is libdeflate's: 1, the fastest, while a show plays; a
  // grid made once by the build packs at 12, a sixth smaller.
  explicit SnapshotStore(uint32_t fps, int packLevel = 1) : fps_(fps), packLevel_(packLevel) {}

  uint32_t fps() const { return fps_; }

  void add(uint64_t frame, const ClockState& clock, std::span<const uint8_t> state);
  // One packed already (read from a grid file); replaces one at its frame.
  void add(std::shared_ptr<const Snapshot> snapshot);
  // The latest snapshot at or before `frame`; null when there is none.
  std::shared_ptr<const Snapshot> atOrBefore(uint64_t frame) const;
  // The show state it holds. Throws std::runtime_error if the bytes do not unpack.
  static std::vector<uint8_t> unpack(const Snapshot& snapshot);

  size_t count() const;
  size_t packedBytes() const;
  size_t stateBytes() const;
  // The frame of the latest snapshot, 0 when there is none.
  uint64_t lastFrame() const;
  // Drops the one at `frame`, if any.
  void remove(uint64_t frame);
  // Whether there is one at exactly `frame`.
  bool has(uint64_t frame) const;
  // Every snapshot, in frame order.
  std::vector<std::shared_ptr<const Snapshot>> all() const;

 private:
  uint32_t fps_;
  int packLevel_;
  mutable std::mutex mutex_;
  std::map<uint64_t, std::shared_ptr<const Snapshot>> byFrame_;
  size_t packedBytes_ = 0;
  size_t stateBytes_ = 0;
};

}  // namespace orvane
