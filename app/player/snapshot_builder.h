// Makes the snapshots a player seeks by: the show played on a private
// virtual platform, unseen and unheard, with a snapshot taken every
// `gridFrames` frames (or placed by cost). It is advanced in slices (a few frames between the
// page's frames, or all at once on a thread of its own), so whoever drives it
// decides when the work is done.
//
// The run is the viewer's show as --capture would play it: the same build
// and binding (the GUS player doubles the timer), the host's sound
// environment, the platform's frame rate.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/cli/program.h"
#include "app/player/snapshot_store.h"
#include "platform/virtual/virtual_platform.h"
#include "show/build.h"

namespace orvane {

struct Show;

class SnapshotBuilder {
 public:
  SnapshotBuilder(Build build, const MusicFactory& makeMusic, const SoundEnvironment& environment,
                  SnapshotStore& store, uint64_t gridFrames);
  ~SnapshotBuilder();
  SnapshotBuilder(const SnapshotBuilder&) = delete;
  SnapshotBuilder& operator=(const SnapshotBuilder&) = delete;

  // The show's start-up (tables, textures, font, objects); the first call of
  // advance does it if nobody has.
  void startUp();
  // Computes up to `frames` more frames; false once the show has ended (or
  // its start-up failed), when there is nothing left to do. A grid frame the
  // store has a snapshot of already (a point of a grid read in, or one made
  // by another builder) is not packed again: every run of a build gives the
  // same state there.
  bool advance(uint64_t frames);
  // A snapshot of the frame it is at, whatever the spacing (unless the store
  // has one there): where one builder's part ends, the next part starts.
  void snapshotHere();
  // The show's state at the frame it is at (after startUp, at frame 0, the
  // one a grid must have been made from).
  std::vector<uint8_t> state() const;
  // The CRC-32 of its start-up's blocks (see startupDigest).
  uint32_t startupDigest() const;
  bool finished() const { return finished_; }
  // Goes on from `snapshot` (one of this build and rate, from any run, also
  // once the show has ended): the frames after it are those of the run it
  // came from, so a builder can fill in between the points of a coarse grid
  // wherever the viewer is.
  void resumeFrom(const Snapshot& snapshot);
  // Snapshots every `gridFrames` frames from now on.
  void setSpacing(uint64_t gridFrames) {
    gridFrames_ = gridFrames > 0 ? gridFrames : 1;
    costBudgetUs_ = 0;
    anchorFrames_ = 0;
  }
  // Snapshots placed by cost from now on (see frameCostUs): the next one
  // where the frames since the last would cost more than `budgetUs`, so a
  // seek computes about as long anywhere; a heavy scene gets its points
  // closer together than a light one. Given `anchorFrames`, also one at
  // every multiple of it, the cost counted afresh from there: the points of
  // a coarser grid that a finer one placed by cost is to fill in between.
  void setCostBudget(uint64_t budgetUs, uint64_t anchorFrames = 0) {
    costBudgetUs_ = budgetUs > 0 ? budgetUs : 1;
    anchorFrames_ = anchorFrames;
  }
  // The next frame it will compute.
  uint64_t frame() const { return platform_.retraces(); }

 private:
  SnapshotStore& store_;
  uint64_t gridFrames_;
  uint64_t costBudgetUs_ = 0;  // 0: by `gridFrames_`
  uint64_t anchorFrames_ = 0;  // by cost: also every so many frames (0: none)
  uint64_t spentUs_ = 0;       // the frames' cost since the last snapshot
  uint64_t lastCostUs_ = 0;    // the last frame's, the next one's estimate
  VirtualPlatform platform_;
  std::unique_ptr<MusicBinding> music_;
  std::unique_ptr<Show> show_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace orvane
