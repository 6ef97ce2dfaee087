// Plays the show on a platform with the viewer's controls (pause, step,
// seek, mute).
//
// A seek puts the show back to the latest snapshot at or before the target's
// frame (its state and the platform's clock), computes the frames from there
// to the target on the platform's virtual clock, unseen, and starts the music
// again at the target: the frames that follow are those of --start-at TARGET.
// Without such a snapshot (none given, or none made that far yet) the seek
// is the --start-at path taken again: a fresh Show and music binding, the
// start-up with its console lines not printed twice, every frame before the
// target computed. Nothing of a run survives into the next but the platform
// (window, transport, keyboard port).
#pragma once

#include <cstdint>
#include <functional>

#include "app/cli/program.h"
#include "app/cli/show_length.h"
#include "app/player/snapshot_store.h"
#include "platform/player_transport.h"
#include "show/show.h"

namespace orvane {

// The frame a Show has just presented, as the viewer's title shows it.
ShownFrame shownFrameOf(const Show& show);

// Returns the exit code of the run that ended the show.
struct PlayerHooks {
  // Sees each frame the viewer sees (none while a seek recomputes).
  std::function<void(const Show&)> framePresented;
  // Made at the platform's frame rate; without them every seek plays from the start.
  const SnapshotStore* snapshots = nullptr;
  // Where each seek goes, as its target frame at the snapshots' rate, before it
  // computes (the window's builders fill the part there first).
  std::function<void(uint64_t targetFrame)> seeking;
  // Once, after the first start-up's preparation, before the screen changes
  // (the page builds its snapshot run's tables there, while "Wait." shows).
  std::function<void()> afterPrepare;
};
int runPlayerSession(Platform& platform, PlayerPlatform& player, Build build, const MusicFactory& makeMusic,
                     double startAt, const PlayerHooks& hooks = {});

}  // namespace orvane
