/*
 * Exports the show as a video file by playing it on a VirtualPlatform, whose retraces serve as the
 * clock. videoSettingsFor checks the options; runVideoExport then runs the show, and after each
 * presented frame VideoWriter copies the screen and pulls the sound due. OrderedWorkers passes
 * these copies to scalers on several workers and on to the encoder. The output grows under a
 * partial name and takes its final one only when complete, so a failed export leaves no
 * half-written file under the name asked for.
 */
#include "app/video_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/capture.h"

extern "C" {
#include <libavutil/log.h>
}

#include "app/ordered_workers.h"
#include "app/progress_line.h"
#include "platform/pc/console_utf8.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"

namespace orvane {

namespace {

// Owns copies of picture and sound, because the show goes on drawing in video memory while a
// worker scales this frame.
struct FrameJob {
  int64_t index = 0;
  std::vector<uint8_t> frame;
  std::vector<int16_t> sound;  // the device's frames for this picture's time
};

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

struct ScaledFrame {
  int64_t index = 0;
  std::unique_ptr<AVFrame, FrameFree> picture;
  std::vector<int16_t> sound;
};

// Show seconds at showEndTime, the length of a whole run.
double showSeconds() { return static_cast<double>(showEndTime) / 2.0 * 65536.0 / 1193182.0; }

// Returns the converted text, which the caller passes to the progress line as what stdout has just
// received.
std::string writeConsole(std::FILE* stream, const std::string& bytes) {
  const std::string text = consoleUtf8(bytes);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  return text;
}

// Takes the show's frames on one side and feeds the encoder on the other. finish() is called once,
// after the last framePresented(): it drains the pipeline and then drops it, so no frame can
// follow.
class VideoWriter {
 public:
  VideoWriter(const VideoSettings& settings, VirtualPlatform& platform, const std::string& partial)
      : settings_(settings),
        platform_(platform),
        progress_(settings.progress, std::min(settings.to, showSeconds()) - settings.from),
        encoder_(partial, encoderSettings(settings)) {
    // hardware_concurrency() may return 0 when the count is unknown; the maximum keeps at least
    // one worker.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int workers = settings.threads > 0 ? settings.threads : cores;
    for (int i = 0; i < workers; ++i)
      scalers_.push_back(std::make_unique<SharpScaler>(settings.geometry, settings.format.pictureFormat));
    // Made last, once the scalers exist: the first function picks its scaler by worker number, so
    // no two workers share one. The second hands results to the encoder.
    pipeline_ = std::make_unique<OrderedWorkers<FrameJob, ScaledFrame>>(
        workers, static_cast<size_t>(2 * workers + 2),
        [this](FrameJob& job, int worker) {
          ScaledFrame out;
          out.index = job.index;
          out.picture.reset(encoder_.newPicture());
          scalers_[static_cast<size_t>(worker)]->scale(job.frame.data(), out.picture.get());
          out.sound = std::move(job.sound);
          return out;
        },
        [this](ScaledFrame& done) {
          if (!done.sound.empty()) {
            // The vector counts single samples, the encoder frames: 1260 samples in stereo are 630
            // frames.
            encoder_.writeSound(done.sound.data(), done.sound.size() / static_cast<size_t>(deviceChannels_),
                                deviceRate_, deviceChannels_);
          }
          // release() ends the unique_ptr's ownership, so freeing the picture is now up to the
          // encoder.
          encoder_.writePicture(done.picture.release(), done.index);
        });
  }

  void framePresented() {
    const uint64_t k = frames_++;
    // Pulled for frames outside the range too, so the source keeps pace with the show; sound from
    // before the start is dropped here, not written late.
    std::vector<int16_t> sound = pullSound();
    const double s = static_cast<double>(k) / settings_.fps;
    if (s >= settings_.from && s <= settings_.to) {
      FrameJob job;
      // Numbered from the first frame in range, so the video starts at 0: from 2 s at 70 fps, show
      // frame 140 gets index 0.
      job.index = written_++;
      const uint8_t* screen = platform_.videoMemory();
      job.frame.assign(screen, screen + VirtualPlatform::presentedBytes);
      job.sound = std::move(sound);
      pipeline_->submit(std::move(job));
    }
    progress_.update(frames_, static_cast<double>(platform_.retraces()) / settings_.fps);
  }

  // Returns false when no frame lay within from..to.
  bool finish() {
    progress_.clear();
    // Must come before the encoder is finished, since waiting frames still have to reach it.
    pipeline_->finish();
    pipeline_.reset();
    if (written_ == 0) return false;
    // The sound's length follows from the pictures', and adding half of fps rounds to the nearest
    // sample. Were the rate 48,000, one frame at 70 fps would give 686, where plain division gives
    // 685.
    const int64_t samples = (written_ * videoSampleRate + settings_.fps / 2) / settings_.fps;
    encoder_.finish(samples);
    return true;
  }

  void clearProgress() { progress_.clear(); }
  void sawStdout(const std::string& utf8) { progress_.sawStdout(utf8); }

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
    deviceRate_ = format.sampleRate;
    deviceChannels_ = format.channels;
    // Computed from the total, not frame by frame, so rounding never adds up. At 22,050 Hz and 60
    // fps the totals 367, 735 and 1102 make pulls of 367, 368 and 367.
    const uint64_t due = platform_.retraces() * static_cast<uint64_t>(format.sampleRate) / settings_.fps;
    if (due <= pulled_) return sound;
    sound.resize(static_cast<size_t>(due - pulled_) * static_cast<size_t>(format.channels));
    source->renderAudio(sound.data(), static_cast<size_t>(due - pulled_));
    pulled_ = due;
    return sound;
  }

  // Held by reference, so the caller's settings must outlive the writer.
  const VideoSettings& settings_;
  VirtualPlatform& platform_;
  ProgressLine progress_;
  VideoEncoder encoder_;
  std::vector<std::unique_ptr<SharpScaler>> scalers_;
  // Declared after encoder_ and scalers_ and so destroyed before them, as its functions use both.
  std::unique_ptr<OrderedWorkers<FrameJob, ScaledFrame>> pipeline_;
  // Counts each presented frame and gives the show time; written_ counts only those in range.
  uint64_t frames_ = 0;
  int64_t written_ = 0;
  uint64_t pulled_ = 0;
  int deviceRate_ = 0;
  int deviceChannels_ = 1;
};

}  // namespace

// Returns the settings or a message for the user, and finds bad input before the show is run. The
// threads, progress and environment fields keep their defaults here.
std::variant<VideoSettings, std::string> videoSettingsFor(const Options& options) {
  VideoSettings settings;
  settings.path = options.videoFile;
  auto format = videoFormatFor(options.videoFile);
  if (const auto* problem = std::get_if<std::string>(&format)) return *problem;
  settings.format = std::get<VideoFormat>(format);
  // A negative crf means none was given, and a negative defaultCrf marks a lossless format, where
  // the option is refused rather than ignored.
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
  // Native size comes first; a width of 0 means only the height was given, and anything else is a
  // box to fit into.
  settings.geometry = size.native       ? nativeGeometry()
                      : size.width == 0 ? geometryForHeight(size.height)
                                        : fittedGeometry(size.width, size.height);
  settings.fps = options.fps;
  settings.from = options.from;
  settings.to = options.to;

  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(options.videoFile, ec)) return "cannot write '" + options.videoFile + "': a directory";
  const fs::path parent = fs::path(options.videoFile).parent_path();
  // A bare name such as out.mp4 has an empty parent and goes to the current directory. A missing
  // directory is refused, not created.
  if (!parent.empty() && !fs::is_directory(parent, ec)) {
    return "cannot write '" + options.videoFile + "': no directory '" + parent.string() + "'";
  }
  return settings;
}

// Staying in the same directory keeps the final rename within one file system. The new ending does
// no harm, as the encoder is told the format in its settings.
std::string partialVideoPath(const std::string& path) { return path + ".part"; }

int runVideoExport(const VideoSettings& settings, Build build, const MusicFactory& makeMusic) {
  const char* name = programName(build);
  // The encoders' informational chatter is not the show's console.
  av_log_set_level(AV_LOG_ERROR);
  const std::string partial = partialVideoPath(settings.path);
  VirtualPlatform platform(static_cast<uint32_t>(settings.fps));
  for (const auto& [variable, value] : settings.environment) platform.setEnvironment(variable, value);
  // Set only while the VideoWriter can take calls. The console functions below outlast it and may
  // run before or after, so they test the pointer each time.
  VideoWriter* writer = nullptr;
  platform.echoConsole(
      [&writer](const std::string& s) {
        if (writer) writer->clearProgress();
        const std::string text = writeConsole(stdout, s);
        if (writer) writer->sawStdout(text);
      },
      [&writer](const std::string& s) {
        if (writer) writer->clearProgress();
        writeConsole(stderr, s);
      });
  // An infinite end scripts no key, and the show runs to its own end.
  if (std::isfinite(settings.to)) {
    // Frame k is presented after retrace k + 1; ESC from then on ends the show right after it.
    platform.scriptKey(lastFrameWithin(settings.to, settings.fps) + 1, escScanCode);
  }

  auto music = makeMusic(platform);
  Show show(platform, *music, build);
  int code = 0;
  std::error_code ignored;
  try {
    VideoWriter video(settings, platform, partial);
    writer = &video;
    show.onFramePresented = [&video] { video.framePresented(); };
    try {
      // The whole show plays inside this call. ProgramExit is caught right here so that the frames
      // made so far are still finished into a file, with the show's exit code kept for the end.
      show.startUp();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    writer = nullptr;
    if (!video.finish()) {
      std::filesystem::remove(partial, ignored);
      std::fprintf(stderr, "%s: no frame of the show lies within --from..--to; %s not written\n", name,
                   settings.path.c_str());
      return 1;
    }
  } catch (const std::exception& failure) {
    // The writer is already destroyed when control gets here, so the pointer must not be used
    // again.
    writer = nullptr;
    std::filesystem::remove(partial, ignored);
    std::fprintf(stderr, "%s: %s: %s\n", name, settings.path.c_str(), failure.what());
    return 1;
  }
  std::error_code renamed;
  // Done after the block above has destroyed the encoder. Until this moment an older file of the
  // same name is untouched.
  std::filesystem::rename(partial, settings.path, renamed);
  if (renamed) {
    std::filesystem::remove(partial, ignored);
    std::fprintf(stderr, "%s: cannot write %s: %s\n", name, settings.path.c_str(), renamed.message().c_str());
    return 1;
  }
  return code;
}

}  // namespace orvane
