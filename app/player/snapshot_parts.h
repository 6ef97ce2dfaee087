// Which part of the show the window's snapshot builders fill next. The show
// is cut into parts of equal length; a builder takes a part with a snapshot
// at its first frame or after the previous part's (a grid point, or the end
// of a part done) and makes the snapshots from there up to the next part's
// first frame. The part the
// viewer is in goes first, then those ahead of it in order, then those
// behind it, nearest first: a seek is most often a little way on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "app/player/snapshot_store.h"

namespace orvane {

// Of the parts that can be taken (`open`), the one to fill first for a viewer
// in part `viewer`; none when none is open.
std::optional<size_t> nextPart(const std::vector<bool>& open, size_t viewer);

class SnapshotParts {
 public:
  // Parts of `partFrames` frames up to `endFrame`, the show's last, filled
  // into `store`.
  SnapshotParts(const SnapshotStore& store, uint64_t partFrames, uint64_t endFrame);

  uint64_t partFrames() const { return partFrames_; }
  // Where the viewer is, or where a seek is going.
  void viewerAt(uint64_t frame);
  size_t viewerPart();
  // Waits for a part a builder can start, and takes it: one with a snapshot
  // in the frames after the previous part's first up to its own, or part 0 for a builder still at the show's
  // start
  // (`atStart`). None once every part is done or taken for good, or stop()
  // was called.
  std::optional<size_t> take(bool atStart);
  // The part taken is filled; `showEnded` if the show ended in it (there is
  // no part after it). Wakes the builders that wait for its end snapshot.
  void done(size_t part, bool showEnded);
  // Builders waiting go; the next take() returns none.
  void stop();
  // Lets take() hand out parts (the grid, if any, is in the store): before,
  // it waits.
  void begin();
  // Waits until begin() or stop() was called.
  void waitBegun();

 private:
  std::optional<size_t> openPart(bool atStart) const;

  const SnapshotStore& store_;
  uint64_t partFrames_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> taken_;  // taken or done
  size_t parts_;             // past the show's end, none
  size_t viewerPart_ = 0;
  bool begun_ = false;
  bool stopped_ = false;
};

}  // namespace orvane
