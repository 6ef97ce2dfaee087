// --capture DIR: the whole show on the virtual clock, written out.
//
// The show runs on the virtual clock (runOnVirtualClock) at `fps` frames per
// virtual second, with its console echoed to the real stdout and stderr.
// Every frame is computed; for each presented frame k the sink adds a line to frames.tsv (k, k/fps,
// the tick count the frame's clocks read, its showTime, the CRC-32 of the 128,000
// presented bytes), a frame-NNNNNN.png when k/fps lies within from..to, and the
// audio up to that retrace to audio.wav (44,100 Hz stereo, sample 0 at `from`).
// A finite `to` ends the show after the last frame inside it, by ESC, so the
// end text and exit code are the show's own; a `to` past the show's end is
// the whole show.
//
// DIR is first cleared of an earlier capture's files. Every file is written
// under a temporary name (OutputFile) and named when finished. A stop signal
// (StopSignals) ends the run after the frame it came in, a failed write at the
// frame it failed in; either way every file is cut back to the last whole
// frame, given its final name, and one line on stderr says how far it got.
#pragma once

#include <memory>
#include <string>

#include "app/cli/options.h"
#include "app/cli/program.h"
#include "app/export/frame_sink.h"
#include "app/export/virtual_run.h"

namespace orvane {

// The run's fps, from, to, progress line and sound card, and where it writes.
struct CaptureSettings : VirtualRunSettings {
  std::string dir;
  bool noFrames = false;
};

// The capture's sink with its own copy of the settings (`to` taken within the
// show), for one run that feeds it beside other sinks: a range written both as
// a capture and as videos from the same frames. Throws SinkFailure when DIR
// cannot be written.
std::unique_ptr<FrameSink> makeCaptureSink(const CaptureSettings& settings, Build build);

// The exit code of the show; 1 when a file could not be written; 128 + the
// signal that stopped it.
int runCapture(const CaptureSettings& settings, Build build, const MusicFactory& makeMusic);

// The --capture mode: the command line's settings, the host's sound card.
int writeCapture(const Options& options, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
