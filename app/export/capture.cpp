#include "app/export/capture.h"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/cli/show_length.h"
#include "app/export/ordered_workers.h"
#include "app/export/progress_line.h"
#include "app/export/stop_signal.h"
#include "app/export/virtual_run.h"
#include "app/formats/audio_resampler.h"
#include "app/formats/output_file.h"
#include "app/formats/png_image.h"
#include "app/formats/wav_file.h"
#include "base/frame_size.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"

namespace orvane {

namespace {

struct CaptureFailure {
  std::string what;
};

struct CaptureStop {
  int signal;
};

bool within(uint64_t k, int fps, double from, double to) {
  const double s = static_cast<double>(k) / fps;
  return s >= from && s <= to;
}

// The names a capture writes into DIR, which it clears of an earlier
// capture's files first so that DIR holds one consistent capture.
bool isCaptureFileName(const std::string& name) {
  if (name == "frames.tsv" || name == "audio.wav") return true;
  // frame-NNNNNN.png
  if (name.size() != 16 || name.compare(0, 6, "frame-") != 0 || name.compare(12, 4, ".png") != 0)
    return false;
  return std::all_of(name.begin() + 6, name.begin() + 12, [](char c) { return c >= '0' && c <= '9'; });
}

void removeEarlierCapture(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> earlier;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string finalName;
    if (isCaptureFileName(name) || (isTemporaryName(name, &finalName) && isCaptureFileName(finalName)))
      earlier.push_back(it->path());
  }
  if (ec) throw CaptureFailure{fileError("read", dir, ec.value())};
  // A symlink among them goes itself; what it points to stays untouched.
  for (const fs::path& path : earlier) {
    if (!fs::remove(path, ec) && ec) throw CaptureFailure{fileError("remove", path.string(), ec.value())};
  }
}

// The WebAssembly programs are built without shared memory (the page's must
// not need it, and the node ones share its libraries), so a thread cannot be
// started there; the PNGs are then written on the show's thread.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool threadsAvailable = false;
#else
constexpr bool threadsAvailable = true;
#endif

// A frame is whole when its PNG, its audio and its line of frames.tsv are all
// on disk. The writer keeps the sizes at the last whole frame, and an early
// end (a signal, a failed write) leaves every file cut back to them.
//
// The show's thread writes the line and the sound at once, and hands the
// PNG to worker threads (libpng takes most of a capture's time otherwise);
// frames become whole in order, as their PNGs are done, on the sink thread.
class CaptureWriter {
 public:
  CaptureWriter(const CaptureSettings& settings, VirtualPlatform& platform, Show& show,
                const StopSignals& signals)
      : settings_(settings),
        platform_(platform),
        show_(show),
        signals_(signals),
        progress_(settings.progress) {
    removeEarlierCapture(settings.dir);
    static constexpr char header[] = "frame\tseconds\ttick\tshowTime\tcrc32\n";
    if (!tsv_.create(settings.dir + "/frames.tsv") ||
        !tsv_.write({reinterpret_cast<const uint8_t*>(header), sizeof header - 1}))
      throw CaptureFailure{tsv_.error()};
    whole_.tsvBytes = tsv_.size();
    const int workers =
        threadsAvailable ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 0;
    pngs_.emplace(
        workers, static_cast<size_t>(2 * workers + 2),
        [](FrameJob& job, int) {
          FrameDone done{job.frame, job.mark, {}};
          if (!job.pixels.empty())
            writePng565(job.path, job.pixels.data(), static_cast<int>(frameWidth),
                        static_cast<int>(frameHeight), static_cast<int>(framePitch), &done.error);
          return done;
        },
        [this](FrameDone& done) {
          // In frame order, so the first failure reported is the earliest frame's.
          if (!done.error.empty()) throw CaptureFailure{done.error};
          std::lock_guard lock(wholeMutex_);
          whole_ = done.mark;
          whole_.frames = done.frame + 1;
        });
  }

  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  void framePresented() {
    const uint64_t k = frames_++;
    const uint8_t* screen = platform_.videoMemory();
    const auto crc = static_cast<uint32_t>(libdeflate_crc32(0, screen, presentedBytes));
    FrameJob job;
    job.frame = k;
    if (!settings_.noFrames && within(k, settings_.fps, settings_.from, settings_.to)) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(k));
      job.path = settings_.dir + name;
      job.pixels.assign(screen, screen + presentedBytes);
      pngPaths_.emplace_back(k, job.path);
    }
    pullAudio();
    char line[96];
    const int length = std::snprintf(
        line, sizeof line, "%llu\t%.6f\t%u\t%u\t%08x\n", static_cast<unsigned long long>(k),
        static_cast<double>(k) / settings_.fps, show_.clock.frameTick, show_.clock.showTime, crc);
    if (!tsv_.write({reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(length)}))
      throw CaptureFailure{earliestFailure(tsv_.error())};
    job.mark.tsvBytes = tsv_.size();
    if (wav_.isOpen()) {
      job.mark.wavFrames = wav_.framesWritten();
      if (!wav_.writeHeader()) throw CaptureFailure{earliestFailure(wav_.error())};
    }
    pngs_->submit(std::move(job));
    progress_.update(frames_, static_cast<double>(platform_.retraces()) / settings_.fps);
    if (const int signal = signals_.received()) throw CaptureStop{signal};
  }

  // Waits for the PNGs under way, cuts every file back to the last whole
  // frame and gives each its final name. The first error, or empty.
  std::string finish() {
    progress_.clear();
    std::string error;
    try {
      pngs_->finish();
    } catch (const CaptureFailure& failure) {
      error = failure.what;
    }
    pngs_.reset();
    // PNGs of frames after a failed one may have been finished meanwhile.
    for (const auto& [frame, path] : pngPaths_)
      if (frame >= whole_.frames) std::remove(path.c_str());
    pngPaths_.clear();
    if (wav_.isOpen()) {
      wav_.keepFrames(whole_.wavFrames);
      if (!wav_.finish() && error.empty()) error = wav_.error();
    }
    if (!tsv_.truncate(whole_.tsvBytes) || !tsv_.commit()) {
      if (error.empty()) error = tsv_.error();
      tsv_.discard();
    }
    return error;
  }

  uint64_t wholeFrames() {
    std::lock_guard lock(wholeMutex_);
    return whole_.frames;
  }
  ProgressLine& progress() { return progress_; }

 private:
  // A failed write of this frame, unless a PNG of an earlier one failed too:
  // the run names the first frame that could not be written.
  std::string earliestFailure(const std::string& error) {
    try {
      pngs_->finish();
    } catch (const CaptureFailure& earlier) {
      return earlier.what;
    }
    return error;
  }

  // Where the files end once a frame is whole.
  struct Mark {
    uint64_t frames = 0;
    uint64_t tsvBytes = 0;
    uint64_t wavFrames = 0;
  };
  struct FrameJob {
    uint64_t frame = 0;
    Mark mark;
    std::string path;
    std::vector<uint8_t> pixels;  // empty: no PNG for this frame
  };
  struct FrameDone {
    uint64_t frame = 0;
    Mark mark;
    std::string error;
  };

  // The device frames due by the current virtual second, as the sound
  // device would have consumed them.
  void pullAudio() {
    AudioSource* source = platform_.audioSource();
    if (!source) return;
    const AudioFormat format = platform_.audioFormat();
    if (!resampler_) {
      resampler_.emplace(format.sampleRate, format.channels, settings_.from, settings_.to);
      if (!wav_.open(settings_.dir + "/audio.wav")) throw CaptureFailure{earliestFailure(wav_.error())};
    }
    const uint64_t due = platform_.retraces() * static_cast<uint64_t>(format.sampleRate) / settings_.fps;
    constexpr size_t chunk = 4096;
    deviceBuffer_.resize(chunk * static_cast<size_t>(format.channels));
    while (pulled_ < due) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(chunk, due - pulled_));
      source->renderAudio(deviceBuffer_.data(), n);
      pulled_ += n;
      output_.clear();
      resampler_->push(deviceBuffer_.data(), n, output_);
      if (!wav_.append(output_.data(), output_.size() / 2))
        throw CaptureFailure{earliestFailure(wav_.error())};
    }
  }

  const CaptureSettings& settings_;
  VirtualPlatform& platform_;
  Show& show_;
  const StopSignals& signals_;
  ProgressLine progress_;
  OutputFile tsv_;
  uint64_t frames_ = 0;  // handed on
  std::mutex wholeMutex_;
  Mark whole_;
  std::vector<std::pair<uint64_t, std::string>> pngPaths_;
  std::optional<AudioResampler> resampler_;
  WavFile wav_;
  uint64_t pulled_ = 0;
  std::vector<int16_t> deviceBuffer_;
  std::vector<int16_t> output_;
  // Last, so its threads stop before anything they use goes.
  std::optional<OrderedWorkers<FrameJob, FrameDone>> pngs_;
};

}  // namespace

int runCapture(const CaptureSettings& requested, Build build, const MusicFactory& makeMusic) {
  const StopSignals signals;
  const char* name = programName(build);
  CaptureSettings settings = requested;
  // Past its end the show has no frame: such a --to is the whole show, and is
  // never turned into a frame count that could not hold it.
  if (!(settings.to < showLengthSeconds(build))) settings.to = std::numeric_limits<double>::infinity();

  VirtualPlatform platform(static_cast<uint32_t>(settings.fps));
  VirtualRun run(platform, settings.environment, settings.to, settings.fps);

  auto music = makeMusic(platform);
  Show show(platform, *music, build);
  int code = 0;
  std::string failure;
  int stoppedBy = 0;
  std::optional<CaptureWriter> capture;
  try {
    capture.emplace(settings, platform, show, signals);
    run.progress = &capture->progress();
    show.onFramePresented = [&capture] { capture->framePresented(); };
    show.startUp();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const CaptureFailure& f) {
    failure = f.what;
  } catch (const CaptureStop& stop) {
    stoppedBy = stop.signal;
  }
  run.progress = nullptr;
  show.onFramePresented = nullptr;
  if (!capture) {
    std::fprintf(stderr, "%s: %s\n", name, failure.c_str());
    return 1;
  }
  const std::string finishFailure = capture->finish();
  if (failure.empty()) failure = finishFailure;
  // A signal during the end text still marks the run as interrupted.
  if (!stoppedBy) stoppedBy = signals.received();
  char extent[96];
  std::snprintf(extent, sizeof extent, "the first %llu frames (%.2f s of the show)",
                static_cast<unsigned long long>(capture->wholeFrames()),
                static_cast<double>(capture->wholeFrames()) / settings.fps);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s; %s keeps %s\n", name, failure.c_str(), settings.dir.c_str(), extent);
    return 1;
  }
  if (stoppedBy) {
    std::fprintf(stderr, "%s: stopped by %s; %s holds %s\n", name, signalName(stoppedBy).c_str(),
                 settings.dir.c_str(), extent);
    return exitCodeFor(stoppedBy);
  }
  return code;
}

int writeCapture(const Options& options, Build build, const MusicFactory& makeMusic) {
  CaptureSettings capture;
  capture.dir = options.captureDir;
  capture.fps = options.fps;
  capture.from = options.from;
  capture.to = options.to;
  capture.noFrames = options.noFrames;
  capture.progress = isatty(STDERR_FILENO) == 1;
  capture.environment = hostSoundEnvironment();
  return runCapture(capture, build, makeMusic);
}

}  // namespace orvane
