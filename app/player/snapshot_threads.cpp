/*
 * Fills the store from several builders at once. Each thread starts a builder, then takes part
 * after part, plays it to its end, stores a snapshot there and reports it done, until no part is
 * left or stop_ is set. Thread 0 alone offers the start state to addGrid before it opens the parts
 * with begin().
 */
#include "app/player/snapshot_threads.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace orvane {

// The test for more than one core keeps an unknown count of 0 from wrapping round: 0 and 1 give 1,
// 4 gives 3, 16 gives 4.
size_t snapshotThreadCount(unsigned cores) { return std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, 4); }

SnapshotThreads::SnapshotThreads(SnapshotThreadSettings settings, SnapshotStore& store)
    : settings_(std::move(settings)), store_(store), parts_(store, settings_.partFrames, settings_.endFrame) {
  parts_.viewerAt(settings_.viewerFrame);
  const size_t count = std::max<size_t>(settings_.threads, 1);
  threads_.reserve(count);
  for (size_t i = 0; i < count; ++i) threads_.emplace_back([this, i] { run(i); });
}

SnapshotThreads::~SnapshotThreads() {
  stop_ = true;
  parts_.stop();
  for (std::thread& thread : threads_) thread.join();
}

void SnapshotThreads::wait() {
  for (std::thread& thread : threads_) thread.join();
  // Emptied so that the destructor does not join the same threads again, which would throw.
  threads_.clear();
}

void SnapshotThreads::run(size_t index) {
  // Whatever happens to the first builder, the others do not wait for a grid.
  struct Begin {
    SnapshotParts& parts;
    bool first;
    ~Begin() {
      if (first) parts.begin();
    }
  } begin{parts_, index == 0};
  try {
    SnapshotBuilder builder(settings_.build, settings_.makeMusic, settings_.environment, store_,
                            settings_.spacing);
    builder.startUp();
    if (index == 0) {
      if (settings_.addGrid && !builder.finished()) {
        const std::vector<uint8_t> first = builder.state();
        settings_.addGrid({first, builder.startupDigest()});
      }
      parts_.begin();
    }
    std::optional<size_t> last;
    bool atStart = true;
    while (!stop_) {
      const std::optional<size_t> part = parts_.take(atStart && !builder.finished());
      if (!part) break;
      const uint64_t first = *part * parts_.partFrames();
      const size_t viewer = parts_.viewerPart();
      builder.setSpacing(*part == viewer || *part == viewer + 1 ? settings_.denseSpacing : settings_.spacing);
      // A builder that has just filled the part before goes on where it is.
      if (!(last && *last + 1 == *part) && !(atStart && *part == 0)) {
        // Anywhere else the builder loads a stored snapshot, and the loop below plays from there
        // to the part's end.
        builder.resumeFrom(*store_.atOrBefore(first));
      }
      atStart = false;
      while (!stop_ && builder.frame() < first + parts_.partFrames() && builder.advance(1)) {
      }
      if (stop_) break;
      if (!builder.finished()) builder.snapshotHere();
      // Reported only after the snapshot is stored, since the next part may start from it.
      parts_.done(*part, builder.finished());
      last = *part;
    }
  } catch (const std::exception& error) {
    // Seeks still work without snapshots, by playing from the start.
    std::fprintf(stderr, "%s: no snapshots for seeking (%s)\n", programName(settings_.build), error.what());
  }
}

}  // namespace orvane
