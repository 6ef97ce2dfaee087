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

// The variables by which DOS users described their sound card, and
// ORVANE_LOOPS, the loop form the show runs.
using SoundEnvironment = std::map<std::string, std::string>;

// "BLASTER", "ULTRASND" and "ORVANE_LOOPS" as the host environment sets them,
// for the runs on the virtual platform (capture, asset dump): their sound is
// the card's too, and their loops those the window would run.
SoundEnvironment hostSoundEnvironment();

constexpr int badInputExitCode = 2;

// Why ORVANE_LOOPS cannot be used (an unknown form, or one this build or
// processor cannot run); empty when it is unset or fine.
std::string loopSettingProblem(const char* value);

const char* programName(Build build);

int runProgram(int argc, char** argv, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
