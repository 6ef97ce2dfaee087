// The program's entry: command line, choice of platform, and the exit code.
//
// Without options the show plays on the SDL platform. --capture and
// --dump-assets run it on the virtual platform instead. Bad input ends with
// one line on stderr and exit code 2 before anything starts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "music/music_binding.h"
#include "platform/platform.h"
#include "show/build.h"

namespace orvane {

using MusicFactory = std::function<std::unique_ptr<MusicBinding>(Platform&)>;

// The variables by which DOS users described their sound card.
using SoundEnvironment = std::map<std::string, std::string>;

// "BLASTER" and "ULTRASND" as the host environment sets them, for the runs on
// the virtual platform (capture, asset dump): their sound is the card's too.
SoundEnvironment hostSoundEnvironment();

constexpr int badInputExitCode = 2;

const char* programName(Build build);

int runProgram(int argc, char** argv, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
