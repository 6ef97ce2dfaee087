#include "app/web/web_program.h"

#include <string_view>

#include "platform/web/web_platform.h"
#include "show/show.h"

namespace orvane {

int runWebShow(int argc, char** argv, Build build, const MusicFactory& makeMusic) {
  WebSettings settings;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--virtual-clock") settings.virtualClock = true;
  }
  WebPlatform platform(settings);
  int code = 0;
  {
    auto music = makeMusic(platform);
    Show show(platform, *music, build);
    try {
      show.startUp();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
  }
  platform.reportExit(code);
  return code;
}

}  // namespace orvane
