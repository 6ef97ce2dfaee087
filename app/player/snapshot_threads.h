// The window's snapshot builders, each on a thread of its own beside the
// show: they fill the show part by part (SnapshotParts), the viewer's part
// first, from the points of the build's grid when there is one, so a seek
// anywhere soon after the window opens finds a snapshot near its target.
// Without a grid only the first part can start, and each part's end starts
// the next: one builder's run from the beginning, as many parts at once as
// have their start.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/player/snapshot_builder.h"
#include "app/player/snapshot_grid.h"
#include "app/player/snapshot_parts.h"

namespace orvane {

struct SnapshotThreadSettings {
  Build build = Build::soundKit;
  MusicFactory makeMusic;
  SoundEnvironment environment;
  uint64_t spacing = 70;  // frames between two snapshots
  // Where the viewer is and the part ahead, filled while it is there: the
  // seeks most likely, a little way on or back, compute half as far.
  uint64_t denseSpacing = 70;
  uint64_t partFrames = 700;  // a part, a grid step
  uint64_t endFrame = 0;      // the show's last
  size_t threads = 1;
  uint64_t viewerFrame = 0;  // where the viewer starts
  // Called once on the first builder's thread with the show's own identity
  // at frame 0, before any builder takes a part: adds the grid to the store
  // (whose reader checks it against that identity).
  std::function<void(const GridIdentity& own)> addGrid;
};

class SnapshotThreads {
 public:
  SnapshotThreads(SnapshotThreadSettings settings, SnapshotStore& store);
  // Stops the builders within a frame and waits for them.
  ~SnapshotThreads();
  SnapshotThreads(const SnapshotThreads&) = delete;
  SnapshotThreads& operator=(const SnapshotThreads&) = delete;

  void viewerAt(uint64_t frame) { parts_.viewerAt(frame); }
  // Waits until the grid is in the store or refused (a seek just after the
  // window opens waits a moment for it rather than play from the start).
  void waitForGrid() { parts_.waitBegun(); }
  // Waits until every part is filled (or the builders stopped for an error).
  void wait();

 private:
  void run(size_t index);

  SnapshotThreadSettings settings_;
  SnapshotStore& store_;
  SnapshotParts parts_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// How many builders a machine of `cores` runs beside the show (which keeps one
// core): at least one, at most four.
size_t snapshotThreadCount(unsigned cores);

}  // namespace orvane
