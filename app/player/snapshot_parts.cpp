/*
 * Shares the show's parts among builders under one mutex. Builders wait in take() until begin(),
 * then receive the open part that suits the viewer best. A part opens when the store holds a
 * snapshot near its start, so a part's end snapshot must be in the store before done() wakes the
 * waiting builders to look again.
 */
#include "app/player/snapshot_parts.h"

namespace orvane {

std::optional<size_t> nextPart(const std::vector<bool>& open, size_t viewer) {
  if (open.empty()) return std::nullopt;
  // The viewer can be past the last part, for instance after done() has cut the count; that counts
  // as being in the last one.
  if (viewer >= open.size()) viewer = open.size() - 1;
  for (size_t k = viewer; k < open.size(); ++k) {
    if (open[k]) return k;
  }
  // Tests before it decrements, so the unsigned index cannot wrap: for viewer 2 it tries 1, then
  // 0.
  for (size_t k = viewer; k-- > 0;) {
    if (open[k]) return k;
  }
  return std::nullopt;
}

// The part holding `endFrame` counts too: 700 with parts of 70 gives 11, the last starting at 700.
// A length of 0 becomes 1 to keep the divisions valid.
SnapshotParts::SnapshotParts(const SnapshotStore& store, uint64_t partFrames, uint64_t endFrame)
    : store_(store),
      partFrames_(partFrames > 0 ? partFrames : 1),
      taken_(static_cast<size_t>(endFrame / partFrames_ + 1), false),
      parts_(taken_.size()) {}

// Wakes nobody: the viewer's place changes which open part is chosen, not whether one is open.
void SnapshotParts::viewerAt(uint64_t frame) {
  const std::lock_guard lock(mutex_);
  viewerPart_ = static_cast<size_t>(frame / partFrames_);
}

size_t SnapshotParts::viewerPart() {
  const std::lock_guard lock(mutex_);
  return viewerPart_;
}

// The caller must hold `mutex_`.
std::optional<size_t> SnapshotParts::openPart(bool atStart) const {
  std::vector<bool> open(parts_, false);
  for (size_t k = 0; k < parts_; ++k) {
    // A grid placed by cost has its points anywhere: a part opens with one
    // at its first frame or in the part before it (the builder computes on
    // from there).
    const uint64_t first = k * partFrames_;
    const std::shared_ptr<const Snapshot> start = store_.atOrBefore(first);
    // With parts of 70, part 2 starts at 140 and needs a snapshot at 71 to 140; one at 70 is too
    // early. Adding instead of subtracting avoids going below zero for part 0.
    const bool started = start && start->frame + partFrames_ > first;
    open[k] = !taken_[k] && ((k == 0 && atStart) || started);
  }
  return nextPart(open, viewerPart_);
}

std::optional<size_t> SnapshotParts::take(bool atStart) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopped_) return std::nullopt;
    if (!begun_) {
      changed_.wait(lock);
      continue;
    }
    if (const std::optional<size_t> part = openPart(atStart)) {
      // Marked under the same lock as the choice, so two builders cannot get the same part.
      taken_[*part] = true;
      return part;
    }
    // Nothing open: done, or every part left waits for one being filled.
    bool left = false;
    for (size_t k = 0; k < parts_; ++k) left = left || !taken_[k];
    if (!left) return std::nullopt;
    changed_.wait(lock);
  }
}

void SnapshotParts::done(size_t part, bool showEnded) {
  {
    const std::lock_guard lock(mutex_);
    // The count only shrinks and `taken_` keeps its length, so part numbers already handed out
    // stay valid. Parts past the end no longer keep take() waiting.
    if (showEnded && part + 1 < parts_) parts_ = part + 1;
  }
  changed_.notify_all();
}

void SnapshotParts::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

void SnapshotParts::waitBegun() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return begun_ || stopped_; });
}

void SnapshotParts::begin() {
  {
    const std::lock_guard lock(mutex_);
    begun_ = true;
  }
  changed_.notify_all();
}

}  // namespace orvane
