/*
 * Runs a show on a VirtualPlatform and hands its frames to one sink. The callback set on the show
 * runs at each presented frame: it looks for a stop signal, pulls the sound due by that retrace,
 * then passes the picture on. Exceptions carry the show's exit, a signal or a failed sink out of
 * the show. The sink is then ended, and its report decides the closing line and the exit code;
 * only a start-up-only run that exits early skips this.
 */
#include "app/export/virtual_run.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/cli/show_length.h"
#include "app/cli/sound_choice.h"
#include "app/cli/stop_signal.h"
#include "app/export/console_echo.h"
#include "app/export/progress_line.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"

namespace orvane {

uint64_t lastFrameWithin(double to, int fps) {
  // The product is rounded, so its floor can miss the right frame; the loops settle k with the
  // same division that gives a frame its seconds. For to = 0.5 at 70 fps k starts at 35: 35 / 70
  // is within, 36 / 70 is not, so 35 stays. An infinite `to` has no last frame and must not get
  // here.
  auto k = static_cast<uint64_t>(std::max(0.0, std::floor(to * fps)));
  while (k > 0 && static_cast<double>(k) / fps > to) --k;
  while (static_cast<double>(k + 1) / fps <= to) ++k;
  return k;
}

double toWithinShow(double to, Build build) {
  // A `to` equal to the show's length also becomes infinite, so no ESC is scripted for it.
  return to < showLengthSeconds(build) ? to : std::numeric_limits<double>::infinity();
}

VirtualRunSettings commandLineRun(const Options& options, Build build) {
  VirtualRunSettings run;
  run.fps = options.fps;
  run.from = options.from;
  run.to = options.to;
  run.progress = isatty(STDERR_FILENO) == 1;
  const SoundChoice sound = runSoundChoice(options.sound, hostSoundEnvironment(), build);
  run.environment = sound.environment;
  run.soundOutput = sound.output;
  return run;
}

namespace {

// Thrown by the frame callback to leave the show from within, with the signal for the closing line
// and the exit code.
struct RunStop {
  int signal;
};

// The show's console on ours; console text first clears the progress line,
// and what reaches stdout moves it down.
class ConsoleRelay {
 public:
  ConsoleRelay(VirtualPlatform& platform, ProgressLine& progress) : progress_(progress) {
    platform.echoConsole(
        [this](const std::string& s) {
          progress_.clear();
          progress_.sawStdout(out_.write(s));
        },
        [this](const std::string& s) {
          progress_.clear();
          err_.write(s);
        });
  }

 private:
  ProgressLine& progress_;
  ConsoleEcho out_{stdout};
  ConsoleEcho err_{stderr};
};

// The device frames due by the current retrace, as the card would have
// consumed them, handed on in blocks.
class SoundPull {
 public:
  SoundPull(VirtualPlatform& platform, int fps) : platform_(platform), fps_(static_cast<uint64_t>(fps)) {}

  void pull(FrameSink& sink) {
    AudioSource* source = platform_.audioSource();
    if (!source) return;
    const AudioFormat format = platform_.audioFormat();
    // Counted from the start of the run, not added up per frame, so rounding never builds up:
    // 22,050 Hz at 60 fps makes 367 frames due after one retrace and 735 after two.
    const uint64_t due = platform_.retraces() * static_cast<uint64_t>(format.sampleRate) / fps_;
    constexpr size_t chunk = 4096;
    buffer_.resize(chunk * static_cast<size_t>(format.channels));
    while (pulled_ < due) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(chunk, due - pulled_));
      source->renderAudio(buffer_.data(), n);
      pulled_ += n;
      sink.sound({buffer_.data(), n, format});
    }
  }

 private:
  VirtualPlatform& platform_;
  uint64_t fps_;
  uint64_t pulled_ = 0;
  std::vector<int16_t> buffer_;
};

}  // namespace

int runOnVirtualClock(const VirtualRunSettings& requested, Build build, const MusicFactory& makeMusic,
                      FrameSink& sink) {
  const StopSignals signals;
  VirtualRunSettings settings = requested;
  const double showLength = showLengthSeconds(build);
  settings.to = toWithinShow(settings.to, build);
  const int fps = settings.fps;

  VirtualPlatform platform(static_cast<uint32_t>(fps));
  for (const auto& [variable, value] : settings.environment) platform.setEnvironment(variable, value);
  platform.setAudioOutput(settings.soundOutput);
  // `to` may be infinite by now; the show's length then gives the progress line a finite end.
  ProgressLine progress(settings.progress, std::min(settings.to, showLength));
  std::optional<ConsoleRelay> console;
  if (settings.echoConsole) console.emplace(platform, progress);
  if (std::isfinite(settings.to)) {
    // Frame k is presented after retrace k + 1; ESC from then on ends the show right after it.
    platform.scriptKey(lastFrameWithin(settings.to, fps) + 1, escScanCode);
  }

  auto music = makeMusic(platform);
  Show show(platform, *music, build);
  SoundPull sound(platform, fps);
  uint64_t frames = 0;
  show.onFramePresented = [&] {
    // Looked at before the frame is counted or its sound pulled, so a stop adds nothing of this
    // frame to the sink.
    if (const int signal = signals.received()) throw RunStop{signal};
    const uint64_t k = frames++;
    sound.pull(sink);
    PresentedFrame frame;
    frame.index = k;
    frame.seconds = static_cast<double>(k) / fps;
    frame.inRange = frame.seconds >= settings.from && frame.seconds <= settings.to;
    frame.picture = platform.videoMemory();
    frame.show = &show;
    sink.picture(frame);
    progress.update(frames, static_cast<double>(platform.retraces()) / fps);
  };

  int code = 0;
  int stoppedBy = 0;
  std::string failure;
  try {
    if (settings.startUpOnly) {
      show.prepare();
    } else {
      show.startUp();
    }
  } catch (const ProgramExit& exit) {
    // A start-up that failed before anything was made leaves nothing to dump.
    if (settings.startUpOnly) return exit.code;
    // In a full run an exit is no reason to return yet: the sink still has to be ended below.
    code = exit.code;
  } catch (const RunStop& stop) {
    stoppedBy = stop.signal;
  } catch (const SinkFailure& f) {
    failure = f.what();
  }
  // The callback throws types that nothing below catches, so it must not run again while the sink
  // ends or endShow() finishes the console.
  show.onFramePresented = nullptr;
  progress.clear();

  const SinkReport report = sink.end({show, !failure.empty(), stoppedBy, signals});
  // The failure that broke off the run wins over one reported while ending.
  if (failure.empty()) failure = report.failure;
  // A signal during the end text still marks the run as interrupted.
  if (!stoppedBy) stoppedBy = signals.received();
  const char* name = programName(build);
  // A failure outranks a signal: with both, the exit code is 1.
  if (!failure.empty()) {
    if (report.extent.empty()) {
      std::fprintf(stderr, "%s: %s\n", name, failure.c_str());
    } else {
      std::fprintf(stderr, "%s: %s; %s keeps %s\n", name, failure.c_str(), settings.output.c_str(),
                   report.extent.c_str());
    }
    return 1;
  }
  if (stoppedBy) {
    if (report.extent.empty()) {
      std::fprintf(stderr, "%s: stopped by %s; %s not written\n", name, signalName(stoppedBy).c_str(),
                   settings.output.c_str());
    } else {
      std::fprintf(stderr, "%s: stopped by %s; %s holds %s\n", name, signalName(stoppedBy).c_str(),
                   settings.output.c_str(), report.extent.c_str());
    }
    return exitCodeFor(stoppedBy);
  }
  if (settings.startUpOnly) {
    // The console ends as after a show, through the show's own end.
    try {
      show.endShow();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
  }
  return code;
}

}  // namespace orvane
