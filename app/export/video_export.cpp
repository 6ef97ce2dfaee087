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
#include <libavutil/imgutils.h>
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

// What the frames between the show and the encoder may take.
constexpr int64_t pipelineBytes = int64_t{256} << 20;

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
    // Scaled frames wait for their turn at the encoder, each as large as the
    // frame: at the largest sizes a core count of them would take gigabytes
    // and buy nothing, since the encoder is then the slow part.
    const int64_t frameBytes = av_image_get_buffer_size(settings.format.pictureFormat,
                                                        settings.geometry.width, settings.geometry.height, 1);
    const int fitting =
        static_cast<int>(std::max<int64_t>(2, pipelineBytes / std::max<int64_t>(1, frameBytes)));
    const int workers = std::min(settings.threads > 0 ? settings.threads : cores, fitting / 2);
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
      // Stopped before its first frame, the run says so itself; no range is to blame.
      if (!how.stoppedBy)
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
    e.preset = s.preset;
    e.threads = s.threads;
    e.zlibLevel = s.zlibLevel;
    e.crtLook = s.crtCurvature.has_value();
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

// What the file will hold, before the show's own console lines: the frames
// are exactly the original's only at its 70 Hz, because the ghost trails
// copy earlier frames and which frames exist depends on the rate.
void tellWhatIsWritten(const VideoSettings& s, const char* name) {
  const VideoGeometry& g = s.geometry;
  if (s.fps == 70) {
    std::fprintf(stderr, "%s: writing %s: %dx%d at 70 fps, the original's own frames\n", name,
                 echoedText(s.path).c_str(), g.width, g.height);
  } else {
    std::fprintf(stderr,
                 "%s: writing %s: %dx%d at %d fps; the ghost trails differ from the original's 70 Hz "
                 "frames (--fps 70 gives those)\n",
                 name, echoedText(s.path).c_str(), g.width, g.height, s.fps);
  }
  if (!s.soundNote.empty()) std::fprintf(stderr, "%s: %s\n", name, s.soundNote.c_str());
  std::fflush(stderr);
}

// A run killed with SIGKILL cannot remove its temporary file; the next
// export of the same name does.
void removeStaleTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string wanted = target.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string finalName;
    const std::string name = it->path().filename().string();
    if (isTemporaryName(name, &finalName) && finalName == wanted) {
      std::error_code ignored;  // one that cannot go is no reason to stop
      fs::remove(it->path(), ignored);
    }
  }
}

// The sink, the settings it reads and the file it writes, kept together.
class OwnedVideoSink : public FrameSink {
 public:
  explicit OwnedVideoSink(const VideoSettings& settings) : settings_(settings) {
    settings_.output = settings_.path;
    av_log_set_level(AV_LOG_ERROR);
    removeStaleTemporaries(settings_.path);
    if (!file_.create(settings_.path)) throw SinkFailure(file_.error());
    try {
      sink_.emplace(settings_, file_);
    } catch (const std::exception& failure) {
      throw SinkFailure("cannot write " + settings_.path + ": " + failure.what());
    }
  }
  void sound(const SoundBlock& block) override { sink_->sound(block); }
  void picture(const PresentedFrame& frame) override { sink_->picture(frame); }
  SinkReport end(const RunEnd& how) override { return sink_->end(how); }

 private:
  VideoSettings settings_;
  OutputFile file_;
  std::optional<VideoSink> sink_;
};

}  // namespace

std::variant<VideoSettings, std::string> videoSettingsFor(const Options& options, Build build) {
  VideoSettings settings;
  settings.path = options.videoFile;
  const VideoSize& size = options.videoSize;
  const bool native = size.native || (!size.given && nativeOnlyFormat(options.videoFile));
  auto format = videoFormatFor(options.videoFile, native);
  if (const auto* problem = std::get_if<std::string>(&format)) return *problem;
  settings.format = std::get<VideoFormat>(format);
  if (!options.preset.empty()) {
    const std::vector<std::string> names = presetsFor(settings.format);
    if (names.empty()) {
      return std::string("the ") + settings.format.extension +
             " export has one speed: --preset applies to .mp4 and .webm";
    }
    if (std::find(names.begin(), names.end(), options.preset) == names.end()) {
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
      return std::string("--preset for ") + settings.format.extension + " is one of " + list + ", not '" +
             echoedText(options.preset) + "'";
    }
    settings.preset = options.preset;
  }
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
  settings.geometry = native            ? nativeGeometry()
                      : size.width == 0 ? geometryForHeight(size.height)
                                        : fittedGeometry(size.width, size.height);
  if (options.filter == "crt") {
    if (crtHasRoom(settings.geometry.pictureWidth, settings.geometry.pictureHeight)) {
      settings.crtCurvature = options.crtCurvature;
    } else {
      settings.crtTooSmall = true;
    }
  }
  static_cast<VirtualRunSettings&>(settings) = commandLineRun(options, build);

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

std::unique_ptr<FrameSink> makeVideoSink(const VideoSettings& settings) {
  return std::make_unique<OwnedVideoSink>(settings);
}

int runVideoExport(const VideoSettings& requested, Build build, const MusicFactory& makeMusic) {
  VideoSettings settings = requested;
  settings.output = settings.path;
  const char* name = programName(build);
  // The encoders' informational chatter is not the show's console.
  av_log_set_level(AV_LOG_ERROR);
  if (settings.crtTooSmall) std::fprintf(stderr, "%s: %s\n", name, crtTooSmallText());
  removeStaleTemporaries(settings.path);
  // A target that cannot be created is bad input, as an unwritable --capture
  // directory is: nothing has run yet.
  OutputFile file;
  if (!file.create(settings.path)) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", name, file.error().c_str(), name);
    return badInputExitCode;
  }
  std::optional<VideoSink> video;
  try {
    video.emplace(settings, file);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", name, settings.path.c_str(), failure.what());
    return 1;
  }
  tellWhatIsWritten(settings, name);
  return runOnVirtualClock(settings, build, makeMusic, *video);
}

}  // namespace orvane
