#include "app/export/video_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/cli/show_length.h"
#include "app/export/stop_signal.h"
#include "app/export/virtual_run.h"
#include "app/formats/output_file.h"
#include "base/echoed_text.h"

extern "C" {
#include <libavutil/log.h>
}

#include "app/export/ordered_workers.h"
#include "app/export/progress_line.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"

namespace orvane {

namespace {

struct FrameJob {
  int64_t index = 0;
  std::vector<uint8_t> frame;
  std::vector<int16_t> sound;  // the device's frames for this picture's time
  AudioFormat soundFormat{0, 1};
};

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

struct ScaledFrame {
  int64_t index = 0;
  std::unique_ptr<AVFrame, FrameFree> picture;
  std::vector<int16_t> sound;
  AudioFormat soundFormat{0, 1};
};

struct VideoStop {
  int signal;
};

class VideoWriter {
 public:
  VideoWriter(const VideoSettings& settings, VirtualPlatform& platform, const std::string& partial,
              double showLength, const StopSignals& signals)
      : settings_(settings),
        platform_(platform),
        signals_(signals),
        progress_(settings.progress, std::min(settings.to, showLength)),
        encoder_(partial, encoderSettings(settings)) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int workers = settings.threads > 0 ? settings.threads : cores;
    for (int i = 0; i < workers; ++i)
      scalers_.push_back(std::make_unique<SharpScaler>(settings.geometry, settings.format.pictureFormat,
                                                       settings.crtCurvature));
    pipeline_ = std::make_unique<OrderedWorkers<FrameJob, ScaledFrame>>(
        workers, static_cast<size_t>(2 * workers + 2),
        [this](FrameJob& job, int worker) {
          ScaledFrame out;
          out.index = job.index;
          out.picture.reset(encoder_.newPicture());
          scalers_[static_cast<size_t>(worker)]->scale(job.frame.data(), out.picture.get());
          out.sound = std::move(job.sound);
          out.soundFormat = job.soundFormat;
          return out;
        },
        [this](ScaledFrame& done) {
          if (!done.sound.empty()) {
            const AudioFormat& f = done.soundFormat;
            encoder_.writeSound(done.sound.data(), done.sound.size() / static_cast<size_t>(f.channels),
                                f.sampleRate, f.channels);
          }
          encoder_.writePicture(done.picture.release(), done.index);
        });
  }

  // A stop signal ends the video at the frame before this one's sound and
  // picture were handed on, so both streams keep the same length.
  void framePresented() {
    if (const int signal = signals_.received()) throw VideoStop{signal};
    const uint64_t k = frames_++;
    std::vector<int16_t> sound = pullSound();
    const double s = static_cast<double>(k) / settings_.fps;
    if (s >= settings_.from && s <= settings_.to) {
      FrameJob job;
      job.index = written_++;
      const uint8_t* screen = platform_.videoMemory();
      job.frame.assign(screen, screen + presentedBytes);
      job.sound = std::move(sound);
      job.soundFormat = soundFormat_;
      pipeline_->submit(std::move(job));
    }
    progress_.update(frames_, static_cast<double>(platform_.retraces()) / settings_.fps);
  }

  // Ends both streams after the frames handed on so far; false when there were none.
  bool finish() {
    progress_.clear();
    pipeline_->finish();
    pipeline_.reset();
    if (written_ == 0) return false;
    const int64_t samples = (written_ * videoSampleRate + settings_.fps / 2) / settings_.fps;
    encoder_.finish(samples);
    return true;
  }

  int64_t framesWritten() const { return written_; }

  ProgressLine& progress() { return progress_; }

 private:
  static VideoEncoderSettings encoderSettings(const VideoSettings& s) {
    VideoEncoderSettings e;
    e.format = s.format;
    e.geometry = s.geometry;
    e.fps = s.fps;
    e.crf = s.crf;
    e.threads = s.threads;
    return e;
  }

  // The device frames due by the current retrace, as the card would have
  // consumed them: frame k's call brings the sound of k / fps .. (k + 1) / fps.
  std::vector<int16_t> pullSound() {
    std::vector<int16_t> sound;
    AudioSource* source = platform_.audioSource();
    if (!source) return sound;
    const AudioFormat format = platform_.audioFormat();
    soundFormat_ = format;
    const uint64_t due = platform_.retraces() * static_cast<uint64_t>(format.sampleRate) / settings_.fps;
    if (due <= pulled_) return sound;
    sound.resize(static_cast<size_t>(due - pulled_) * static_cast<size_t>(format.channels));
    source->renderAudio(sound.data(), static_cast<size_t>(due - pulled_));
    pulled_ = due;
    return sound;
  }

  const VideoSettings& settings_;
  VirtualPlatform& platform_;
  const StopSignals& signals_;
  ProgressLine progress_;
  VideoEncoder encoder_;
  std::vector<std::unique_ptr<SharpScaler>> scalers_;
  std::unique_ptr<OrderedWorkers<FrameJob, ScaledFrame>> pipeline_;
  uint64_t frames_ = 0;
  int64_t written_ = 0;
  uint64_t pulled_ = 0;
  AudioFormat soundFormat_{0, 1};  // the show's thread's own
};

}  // namespace

std::variant<VideoSettings, std::string> videoSettingsFor(const Options& options) {
  VideoSettings settings;
  settings.path = options.videoFile;
  auto format = videoFormatFor(options.videoFile);
  if (const auto* problem = std::get_if<std::string>(&format)) return *problem;
  settings.format = std::get<VideoFormat>(format);
  if (options.crf >= 0) {
    if (settings.format.defaultCrf < 0) {
      return std::string("the ") + settings.format.extension +
             " export is lossless: --crf and --quality apply to .mp4 and .webm";
    }
    if (options.crf > settings.format.maxCrf) {
      return std::string("--crf for ") + settings.format.extension + " goes from 0 to " +
             std::to_string(settings.format.maxCrf) + ", not " + std::to_string(options.crf);
    }
    settings.crf = options.crf;
  }
  const VideoSize& size = options.videoSize;
  settings.geometry = size.native       ? nativeGeometry()
                      : size.width == 0 ? geometryForHeight(size.height)
                                        : fittedGeometry(size.width, size.height);
  if (options.filter == "crt") {
    if (crtHasRoom(settings.geometry.pictureWidth, settings.geometry.pictureHeight)) {
      settings.crtCurvature = options.crtCurvature;
    } else {
      settings.crtTooSmall = true;
    }
  }
  settings.fps = options.fps;
  settings.from = options.from;
  settings.to = options.to;

  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(options.videoFile, ec))
    return "cannot write '" + echoedText(options.videoFile) + "': a directory";
  const fs::path parent = fs::path(options.videoFile).parent_path();
  if (!parent.empty() && !fs::is_directory(parent, ec)) {
    return "cannot write '" + echoedText(options.videoFile) + "': no directory '" +
           echoedText(parent.string()) + "'";
  }
  return settings;
}

int runVideoExport(const VideoSettings& requested, Build build, const MusicFactory& makeMusic) {
  const StopSignals signals;
  const char* name = programName(build);
  // The encoders' informational chatter is not the show's console.
  av_log_set_level(AV_LOG_ERROR);
  VideoSettings settings = requested;
  const double showLength = showLengthSeconds(build);
  if (!(settings.to < showLength)) settings.to = std::numeric_limits<double>::infinity();

  if (settings.crtTooSmall) std::fprintf(stderr, "%s: %s\n", name, crtTooSmallText());
  VirtualPlatform platform(static_cast<uint32_t>(settings.fps));
  VirtualRun run(platform, settings.environment, settings.to, settings.fps);

  OutputFile file;
  if (!file.create(settings.path)) {
    std::fprintf(stderr, "%s: %s\n", name, file.error().c_str());
    return 1;
  }
  auto music = makeMusic(platform);
  Show show(platform, *music, build);
  int code = 0;
  int stoppedBy = 0;
  int64_t frames = 0;
  try {
    std::optional<VideoWriter> video;
    video.emplace(settings, platform, file.temporaryPath(), showLength, signals);
    run.progress = &video->progress();
    show.onFramePresented = [&video] { video->framePresented(); };
    try {
      show.startUp();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    } catch (const VideoStop& stop) {
      stoppedBy = stop.signal;
    }
    run.progress = nullptr;
    show.onFramePresented = nullptr;
    if (!video->finish()) {
      std::fprintf(stderr, "%s: no frame of the show lies within --from..--to; %s not written\n", name,
                   settings.path.c_str());
      return stoppedBy ? exitCodeFor(stoppedBy) : 1;
    }
    frames = video->framesWritten();
  } catch (const std::exception& failure) {
    run.progress = nullptr;
    show.onFramePresented = nullptr;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", name, settings.path.c_str(), failure.what());
    return 1;
  }
  if (!file.commit()) {
    std::fprintf(stderr, "%s: %s\n", name, file.error().c_str());
    return 1;
  }
  if (!stoppedBy) stoppedBy = signals.received();
  if (stoppedBy) {
    std::fprintf(stderr, "%s: stopped by %s; %s holds the first %lld frames (%.2f s)\n", name,
                 signalName(stoppedBy).c_str(), settings.path.c_str(), static_cast<long long>(frames),
                 static_cast<double>(frames) / settings.fps);
    return exitCodeFor(stoppedBy);
  }
  return code;
}

}  // namespace orvane
