// The program's entry: command line, choice of platform, and the exit code.
#pragma once

#include <functional>
#include <memory>

#include "music/music_binding.h"
#include "platform/platform.h"
#include "show/build.h"

namespace orvane {

using MusicFactory = std::function<std::unique_ptr<MusicBinding>(Platform&)>;

int runProgram(int argc, char** argv, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
