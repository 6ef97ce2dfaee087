#include "app/player/player_session.h"

#include <memory>
#include <optional>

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

int runPlayerSession(Platform& platform, PlayerPlatform& player, Build build, const MusicFactory& makeMusic,
                     double startAt, const std::function<void(const Show&)>& framePresented) {
  player.transport().setEnd(showSeconds(showEndTime));
  double at = startAt;
  for (;;) {
    std::optional<double> seek;
    {
      std::unique_ptr<MusicBinding> music = makeMusic(platform);
      music->startOffsetSeconds = at;
      Show show(platform, *music, build);
      show.onFramePresented = [&] {
        player.noteShownFrame(shownFrameOf(show));
        if (framePresented && player.presenting()) framePresented(show);
      };
      try {
        show.startUp();
      } catch (const ProgramExit& exit) {
        return exit.code;
      } catch (const SeekRequest& request) {
        // The music must stop pulling before its binding goes.
        platform.stopAudio();
        seek = request.seconds;
      }
    }
    at = *seek;
    player.restartAt(at);
  }
}

}  // namespace orvane
