// --video FILE: the show on the virtual clock, written as one video file.
//
// The show runs on the virtual clock (runOnVirtualClock) at `fps` frames per
// virtual second, as for --capture, its console echoed to the real stdout and stderr. Every
// frame is computed; frame k (shown at virtual second k / fps) becomes video
// frame k - k0 when k / fps lies within from..to, k0 being the first such
// frame. Its sound is what the device played from virtual second k0 / fps
// on, resampled to 48 kHz, exactly round(frames x 48,000 / fps) samples, so
// the two streams start together and end together.
//
// The show's thread only copies each frame out; scaling runs on worker
// threads, encoding on the encoder's own threads behind one sink thread.
// The file is written under a temporary name (OutputFile) and renamed to
// FILE once complete; a failed write removes it. A stop signal ends both
// streams at the last whole frame and keeps that shorter, complete video,
// with exit code 128 + the signal. So FILE is never a file a player cannot open.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/cli/options.h"
#include "app/cli/program.h"
#include "app/export/frame_sink.h"
#include "app/export/virtual_run.h"
#include "app/formats/sharp_scale.h"
#include "app/formats/video_encoder.h"

namespace orvane {

// The run's fps (60 unless told), from, to, progress line and sound card,
// and what it writes.
struct VideoSettings : VirtualRunSettings {
  VideoSettings() { fps = defaultVideoFps; }
  std::string path;
  VideoFormat format{};
  VideoGeometry geometry;
  std::optional<float> crtCurvature;  // --filter crt where the picture has room for it
  bool crtTooSmall = false;           // --filter crt that falls back to sharp
  std::optional<int> crf;
  std::string preset;            // empty: the format's default
  int threads = 0;               // 0: one per core
  std::optional<int> zlibLevel;  // the native size's zlib level; empty: the encoder's own
  std::string soundNote;         // the line that says which card plays, when the user did not choose
};

// The settings of a --video command line, or the problem with it (a format
// or codec the libraries lack, a quality the codec does not take, a file
// that cannot be created), as the one line of bad input without program name.
std::variant<VideoSettings, std::string> videoSettingsFor(const Options& options, Build build);

// The export's sink with its own copy of the settings and its file, for one
// run that feeds it beside other sinks: one range written into several
// containers, or as a video and a capture, from the same frames. Throws
// SinkFailure when the file cannot be created or the encoder not opened.
std::unique_ptr<FrameSink> makeVideoSink(const VideoSettings& settings);

// The exit code of the show, or 1 when the file could not be written.
int runVideoExport(const VideoSettings& settings, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
