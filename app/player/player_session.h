// Plays the show on a platform with the viewer's controls (pause, step,
// seek, mute), starting it again from the beginning for every seek.
//
// A seek is the --start-at path taken again: a fresh Show and music binding,
// the start-up with its console lines not printed twice, then the frames
// before the target computed on the platform's virtual clock, unseen, and the
// music started at the target. Nothing of a run survives into the next but
// the platform (window, transport, keyboard port).
#pragma once

#include <cstdint>
#include <functional>

#include "app/cli/program.h"
#include "app/cli/show_length.h"
#include "platform/player_transport.h"
#include "show/show.h"

namespace orvane {

// The frame a Show has just presented, as the viewer's title shows it.
ShownFrame shownFrameOf(const Show& show);

// Returns the exit code of the run that ended the show. `framePresented`, if
// set, sees each frame the viewer sees (none while a seek recomputes).
int runPlayerSession(Platform& platform, PlayerPlatform& player, Build build, const MusicFactory& makeMusic,
                     double startAt, const std::function<void(const Show&)>& framePresented = {});

}  // namespace orvane
