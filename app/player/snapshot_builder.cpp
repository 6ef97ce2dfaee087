#include "app/player/snapshot_builder.h"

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
}

bool SnapshotBuilder::advance(uint64_t frames) {
  startUp();
  for (uint64_t i = 0; i < frames && !finished_; ++i) {
    const uint64_t frame = platform_.retraces();
    if (frame % gridFrames_ == 0) snapshotHere();
    try {
      show_->showFrame();
    } catch (const ProgramExit&) {
      finished_ = true;
    }
  }
  return !finished_;
}

void SnapshotBuilder::snapshotHere() {
  const uint64_t frame = platform_.retraces();
  if (!store_.has(frame)) store_.add(frame, platform_.clockState(), writeShowState(*show_));
}

std::vector<uint8_t> SnapshotBuilder::state() const { return writeShowState(*show_); }

uint32_t SnapshotBuilder::startupDigest() const { return orvane::startupDigest(*show_); }

}  // namespace orvane
