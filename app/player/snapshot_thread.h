// A SnapshotBuilder on a thread of its own: the window's snapshots are made
// at full speed beside the show (the whole show in a few seconds on one
// core), the nearest ones first since it starts from the beginning.
#pragma once

#include <atomic>
#include <thread>

#include "app/player/snapshot_builder.h"

namespace orvane {

class SnapshotThread {
 public:
  SnapshotThread(Build build, MusicFactory makeMusic, SoundEnvironment environment, SnapshotStore& store,
                 uint64_t gridFrames);
  // Stops the builder within a frame and waits for it.
  ~SnapshotThread();
  SnapshotThread(const SnapshotThread&) = delete;
  SnapshotThread& operator=(const SnapshotThread&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace orvane
