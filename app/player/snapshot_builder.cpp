#include "app/player/snapshot_builder.h"

#include "app/player/frame_cost.h"
#include "app/player/snapshot_grid.h"
#include "show/show.h"
#include "show/show_state.h"

namespace orvane {

SnapshotBuilder::SnapshotBuilder(Build build, const MusicFactory& makeMusic,
                                 const SoundEnvironment& environment, SnapshotStore& store,
                                 uint64_t gridFrames)
    : store_(store), gridFrames_(gridFrames > 0 ? gridFrames : 1), platform_(store.fps()) {
  for (const auto& [name, value] : environment) platform_.setEnvironment(name, value);
  music_ = makeMusic(platform_);
  show_ = std::make_unique<Show>(platform_, *music_, build);
}

// The show goes before the binding it holds a reference to.
SnapshotBuilder::~SnapshotBuilder() { show_.reset(); }

void SnapshotBuilder::startUp() {
  if (started_) return;
  started_ = true;
  try {
    show_->prepare();
    show_->openShow();
    show_->startFrames();
  } catch (const ProgramExit&) {
    finished_ = true;
  }
}

void SnapshotBuilder::resumeFrom(const Snapshot& snapshot) {
  startUp();
  if (!show_->ring.ringBase) return;  // the start-up failed
  // After the end too: the state restored is all a frame reads.
  finished_ = false;
  platform_.resumeAt(static_cast<double>(snapshot.frame) / store_.fps(), snapshot.clock);
  restoreShowState(*show_, SnapshotStore::unpack(snapshot));
  spentUs_ = 0;
  lastCostUs_ = 0;
}

bool SnapshotBuilder::advance(uint64_t frames) {
  startUp();
  for (uint64_t i = 0; i < frames && !finished_; ++i) {
    const uint64_t frame = platform_.retraces();
    // By cost: the next frame is taken to cost what the last did (a scene
    // change moves a point by a frame at most).
    const bool anchor = anchorFrames_ > 0 && frame % anchorFrames_ == 0;
    const bool due = costBudgetUs_ > 0 ? frame == 0 || anchor || spentUs_ + lastCostUs_ > costBudgetUs_
                                       : frame % gridFrames_ == 0;
    if (due) snapshotHere();
    try {
      show_->showFrame();
    } catch (const ProgramExit&) {
      finished_ = true;
    }
    lastCostUs_ = frameCostUs(show_->clock.showTime);
    spentUs_ += lastCostUs_;
  }
  return !finished_;
}

void SnapshotBuilder::snapshotHere() {
  spentUs_ = 0;
  const uint64_t frame = platform_.retraces();
  if (!store_.has(frame)) store_.add(frame, platform_.clockState(), writeShowState(*show_));
}

std::vector<uint8_t> SnapshotBuilder::state() const { return writeShowState(*show_); }

uint32_t SnapshotBuilder::startupDigest() const { return orvane::startupDigest(*show_); }

}  // namespace orvane
