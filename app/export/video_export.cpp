#include "app/export/video_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/export/virtual_run.h"
#include "app/formats/output_file.h"
#include "base/echoed_text.h"

extern "C" {
#include <libavutil/log.h>
}

#include "app/export/ordered_workers.h"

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

// The show's thread copies each frame in range out with the sound played
// since the one before; scaling runs on worker threads, encoding behind one
// sink thread. A stop ends the video at the last frame handed on, so both
// streams keep the same length.
class VideoSink : public FrameSink {
 public:
  VideoSink(const VideoSettings& settings, OutputFile& file)
      : settings_(settings), file_(file), encoder_(file.temporaryPath(), encoderSettings(settings)) {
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

  // Frame k's call brings the sound of k / fps .. (k + 1) / fps.
  void sound(const SoundBlock& block) override {
    sound_.insert(sound_.end(), block.samples,
                  block.samples + block.frames * static_cast<size_t>(block.format.channels));
    soundFormat_ = block.format;
  }

  void picture(const PresentedFrame& frame) override {
    if (frame.inRange) {
      FrameJob job;
      job.index = written_++;
      job.frame.assign(frame.picture, frame.picture + presentedBytes);
      job.sound = std::move(sound_);
      job.soundFormat = soundFormat_;
      failOnError([&] { pipeline_->submit(std::move(job)); });
    }
    sound_.clear();
  }

  // Ends both streams after the frames handed on so far and names the file;
  // a failed or empty video is removed.
  SinkReport end(const RunEnd& how) override {
    SinkReport report;
    try {
      failOnError([&] {
        pipeline_->finish();
        pipeline_.reset();
        if (how.failed || written_ == 0) return;
        const int64_t samples = (written_ * videoSampleRate + settings_.fps / 2) / settings_.fps;
        encoder_.finish(samples);
      });
    } catch (const SinkFailure& failure) {
      report.failure = failure.what();
      return report;
    }
    if (how.failed) return report;
    if (written_ == 0) {
      report.failure = "no frame of the show lies within --from..--to; " + settings_.path + " not written";
      return report;
    }
    if (!file_.commit()) {
      report.failure = file_.error();
      return report;
    }
    char extent[96];
    std::snprintf(extent, sizeof extent, "the first %lld frames (%.2f s of the show)",
                  static_cast<long long>(written_), static_cast<double>(written_) / settings_.fps);
    report.extent = extent;
    return report;
  }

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

  // What the libraries or the disk refused, said as this file's failure.
  template <class F>
  void failOnError(F&& f) {
    try {
      f();
    } catch (const std::exception& failure) {
      throw SinkFailure("cannot write " + settings_.path + ": " + failure.what());
    }
  }

  const VideoSettings& settings_;
  OutputFile& file_;
  VideoEncoder encoder_;
  std::vector<std::unique_ptr<SharpScaler>> scalers_;
  std::unique_ptr<OrderedWorkers<FrameJob, ScaledFrame>> pipeline_;
  int64_t written_ = 0;
  std::vector<int16_t> sound_;
  AudioFormat soundFormat_{0, 1};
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
  static_cast<VirtualRunSettings&>(settings) = commandLineRun(options);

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
  VideoSettings settings = requested;
  settings.output = settings.path;
  const char* name = programName(build);
  // The encoders' informational chatter is not the show's console.
  av_log_set_level(AV_LOG_ERROR);
  if (settings.crtTooSmall) std::fprintf(stderr, "%s: %s\n", name, crtTooSmallText());
  OutputFile file;
  if (!file.create(settings.path)) {
    std::fprintf(stderr, "%s: %s\n", name, file.error().c_str());
    return 1;
  }
  std::optional<VideoSink> video;
  try {
    video.emplace(settings, file);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", name, settings.path.c_str(), failure.what());
    return 1;
  }
  return runOnVirtualClock(settings, build, makeMusic, *video);
}

}  // namespace orvane
