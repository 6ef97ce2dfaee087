/*
 * Runs one SnapshotBuilder on a background thread, a frame per step, until it has no more to do or
 * the owner is destroyed. The builder writes into the caller's store by reference, so the store
 * must outlive this object.
 */
#include "app/player/snapshot_thread.h"

#include <cstdio>
#include <exception>

namespace orvane {

SnapshotThread::SnapshotThread(Build build, MusicFactory makeMusic, SoundEnvironment environment,
                               SnapshotStore& store, uint64_t gridFrames)
    : thread_([this, build, makeMusic = std::move(makeMusic), environment = std::move(environment), &store,
               gridFrames] {
        try {
          SnapshotBuilder builder(build, makeMusic, environment, store, gridFrames);
          while (!stop_.load(std::memory_order_relaxed) && builder.advance(1)) {
          }
        } catch (const std::exception& error) {
          // Seeks still work without snapshots, by playing from the start.
          std::fprintf(stderr, "%s: no snapshots for seeking (%s)\n", programName(build), error.what());
        }
      }) {}

SnapshotThread::~SnapshotThread() {
  // Set before the join, as the loop reads the flag between two frames; without it the join would
  // last until the builder ran out.
  stop_ = true;
  thread_.join();
}

}  // namespace orvane
