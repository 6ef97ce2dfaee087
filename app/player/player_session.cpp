#include "app/player/player_session.h"

#include <memory>
#include <optional>

#include "show/show_state.h"
#include "show/timeline.h"

namespace orvane {

ShownFrame shownFrameOf(const Show& show) {
  ShownFrame frame;
  frame.seconds = showSeconds(show.clock.showTime);
  if (const SceneRow* row = findSceneRow(show.clock.showTime)) {
    frame.scene = static_cast<int>(row - sceneTable.data()) + 1;
  }
  return frame;
}

namespace {

// Puts a show in its frame loop back to `snapshot` for a seek to `seconds`
// and plays on; returns the next seek, or ends the program.
std::optional<double> seekBySnapshot(Show& show, MusicBinding& music, PlayerPlatform& player,
                                     const Snapshot& snapshot, double seconds) {
  // The song stops pulling before the clock under it changes; the GUS
  // player's timer doubling is part of the clock restored.
  music.stopMusic();
  show.platform.stopAudio();
  player.resumeAt(seconds, snapshot.clock);
  restoreShowState(show, SnapshotStore::unpack(snapshot));
  music.startOffsetSeconds = seconds;
  try {
    music.startMusic();
    show.continueShow();
  } catch (const SeekRequest& request) {
    return request.seconds;
  }
}

}  // namespace

int runPlayerSession(Platform& platform, PlayerPlatform& player, Build build, const MusicFactory& makeMusic,
                     double startAt, const PlayerHooks& hooks) {
  player.transport().setEnd(showSeconds(showEndTime));
  double at = startAt;
  bool first = true;
  for (;;) {
    std::optional<double> seek;
    {
      std::unique_ptr<MusicBinding> music = makeMusic(platform);
      music->startOffsetSeconds = at;
      Show show(platform, *music, build);
      show.onFramePresented = [&] {
        player.noteShownFrame(shownFrameOf(show));
        if (hooks.framePresented && player.presenting()) hooks.framePresented(show);
      };
      try {
        show.prepare();
        if (first && hooks.afterPrepare) hooks.afterPrepare();
        first = false;
        show.enterShow();
      } catch (const ProgramExit& exit) {
        return exit.code;
      } catch (const SeekRequest& request) {
        seek = request.seconds;
      }
      try {
        // A seek only comes from a retrace, so the show is in its frame loop.
        while (hooks.snapshots) {
          const uint64_t targetFrame = seekEndRetrace(*seek, hooks.snapshots->fps()) - 1;
          if (hooks.seeking) hooks.seeking(targetFrame);
          const std::shared_ptr<const Snapshot> snapshot = hooks.snapshots->atOrBefore(targetFrame);
          if (!snapshot) break;
          seek = seekBySnapshot(show, *music, player, *snapshot, *seek);
        }
      } catch (const ProgramExit& exit) {
        return exit.code;
      }
      // The music must stop pulling before its binding goes.
      platform.stopAudio();
    }
    at = *seek;
    player.restartAt(at);
  }
}

}  // namespace orvane
