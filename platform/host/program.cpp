/*
 * Runs the show's start-up on a virtual platform, echoes its console to the process's own streams
 * and returns the code a ProgramExit carries.
 */
#include "platform/host/program.h"

#include <cstdio>

#include "platform/virtual/virtual_platform.h"
#include "show/show.h"

namespace orvane {

int runProgram(int, char**, Build build, const MusicFactory& makeMusic) {
  VirtualPlatform platform;
  platform.echoConsole(
      [](const std::string& s) {
        // Written by length, so NUL bytes in a text get through.
        std::fwrite(s.data(), 1, s.size(), stdout);
        std::fflush(stdout);
      },
      [](const std::string& s) { std::fwrite(s.data(), 1, s.size(), stderr); });
  auto music = makeMusic(platform);
  Show show(platform, *music, build);
  try {
    show.startUp();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace orvane
