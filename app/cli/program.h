// The program's entry: command line, choice of mode, and the exit code.
//
// Without options the show plays in a window. --capture, --video and
// --dump-assets run it on the virtual clock instead. Bad input ends with one
// line on stderr and exit code 2 before anything starts.
//
// The modes live in the rooms above this one (app/player, app/export), so
// this file never calls them by name: each main hands runProgram the modes
// its build has, as it hands it the music binding.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "music/music_binding.h"
#include "platform/platform.h"
#include "show/build.h"

namespace orvane {

struct Options;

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

// One way of playing the show, given the checked command line; returns the
// exit code.
using ModeRunner = int (*)(const Options& options, Build build, const MusicFactory& makeMusic);

// The modes of one program. A null one is a mode its build has not got (no
// window under node, no video export without FFmpeg): asking for it is bad
// input, said in one line.
struct Modes {
  ModeRunner window = nullptr;
  ModeRunner capture = nullptr;
  ModeRunner video = nullptr;
  ModeRunner assetDump = nullptr;
};

int runProgram(int argc, char** argv, Build build, const MusicFactory& makeMusic, const Modes& modes);

}  // namespace orvane
