// The one loop of the runs on the virtual clock (capture, video export, asset
// dump, the whole-show test): the show on a VirtualPlatform at `fps` frames a
// virtual second, its frames handed to a FrameSink, and the line that ends it.
//
// Set up alike for every sink: the sound card of the run's environment; the
// show's console echoed to ours (UTF-8) without tearing the progress line;
// a `to` past the show's end taken as the whole show, and a finite one as ESC
// held from the retrace after the last frame within it, so the show ends
// through its own end text right after that frame. Stop signals (StopSignals)
// are looked at before each frame: the frames handed on so far stay, the
// rest are not computed.
//
// The exit code is the show's own; 1 when the sink failed, with the line
// "<program>: <failure>; <output> keeps <extent>"; 128 + the signal that
// stopped it, with "<program>: stopped by SIGxxx; <output> holds <extent>".
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "app/cli/options.h"
#include "app/cli/program.h"
#include "app/export/frame_sink.h"

namespace orvane {

// The last frame index k with k / fps <= to (k >= 0).
uint64_t lastFrameWithin(double to, int fps);

// The --to a run works with: past its end the show has no frame, so such a
// `to` is the whole show (infinite), never turned into a frame count or a
// sample count that could not hold it.
double toWithinShow(double to, Build build);

struct VirtualRunSettings {
  int fps = 70;
  double from = 0.0;
  double to = std::numeric_limits<double>::infinity();
  bool progress = false;     // the in-place progress line on stderr
  bool echoConsole = true;   // false: the console stays in the platform
  bool startUpOnly = false;  // the start-up's preparation, no frame (Show::prepare)
  SoundEnvironment environment;
  bool soundOutput = true;  // false: the machine has no sound output (--sound none)
  std::string output;       // the directory or file that the closing line names
};

// A run as the command line asks for it: its fps and range, the progress line
// when stderr is a terminal, the sound card of --sound or else the host's.
VirtualRunSettings commandLineRun(const Options& options, Build build);

int runOnVirtualClock(const VirtualRunSettings& settings, Build build, const MusicFactory& makeMusic,
                      FrameSink& sink);

}  // namespace orvane
