#include "app/export/capture.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/export/ordered_workers.h"
#include "app/export/virtual_run.h"
#include "app/formats/audio_resampler.h"
#include "app/formats/output_file.h"
#include "app/formats/png_image.h"
#include "app/formats/wav_file.h"
#include "base/echoed_text.h"
#include "base/frame_size.h"
#include "show/show.h"

namespace orvane {

namespace {

// The names a capture writes into DIR, which it clears of an earlier
// capture's files first so that DIR holds one consistent capture.
bool isCaptureFileName(const std::string& name) {
  if (name == "frames.tsv" || name == "audio.wav") return true;
  // frame-NNNNNN.png
  if (name.size() != 16 || name.compare(0, 6, "frame-") != 0 || name.compare(12, 4, ".png") != 0)
    return false;
  return std::all_of(name.begin() + 6, name.begin() + 12, [](char c) { return c >= '0' && c <= '9'; });
}

void removeEarlierCapture(const std::string& dir, const char* programName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> earlier;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string finalName;
    if (isCaptureFileName(name) || (isTemporaryName(name, &finalName) && isCaptureFileName(finalName)))
      earlier.push_back(it->path());
  }
  if (ec) throw SinkFailure(fileError("read", dir, ec.value()));
  // The directory may be the user's own, with files that only look like ours.
  if (!earlier.empty()) {
    std::fprintf(stderr, "%s: removing %zu files of an earlier capture from %s\n", programName,
                 earlier.size(), echoedText(dir).c_str());
    std::fflush(stderr);
  }
  // A symlink among them goes itself; what it points to stays untouched.
  for (const fs::path& path : earlier) {
    if (!fs::remove(path, ec) && ec) throw SinkFailure(fileError("remove", path.string(), ec.value()));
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
// on disk. The sink keeps the sizes at the last whole frame, and an early
// end (a signal, a failed write) leaves every file cut back to them.
//
// The show's thread writes the line and the sound at once, and hands the
// PNG to worker threads (libpng takes most of a capture's time otherwise);
// frames become whole in order, as their PNGs are done, on the sink thread.
class CaptureSink : public FrameSink {
 public:
  CaptureSink(const CaptureSettings& settings, const char* programName) : settings_(settings) {
    removeEarlierCapture(settings.dir, programName);
    static constexpr char header[] = "frame\tseconds\ttick\tshowTime\tcrc32\n";
    if (!tsv_.create(settings.dir + "/frames.tsv") ||
        !tsv_.write({reinterpret_cast<const uint8_t*>(header), sizeof header - 1}))
      throw SinkFailure(tsv_.error());
    whole_.tsvBytes = tsv_.size();
    const int workers =
        threadsAvailable ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 0;
    pngs_.emplace(
        workers, static_cast<size_t>(2 * workers + 2),
        [](FrameJob& job, int) {
          FrameDone done{job.frame, job.mark, {}};
          if (!job.pixels.empty())
            writePng565(job.path, job.pixels.data(), frameWidth, frameHeight, 2 * frameWidth, &done.error);
          return done;
        },
        [this](FrameDone& done) {
          // In frame order, so the first failure reported is the earliest frame's.
          if (!done.error.empty()) throw SinkFailure(done.error);
          std::lock_guard lock(wholeMutex_);
          whole_ = done.mark;
          whole_.frames = done.frame + 1;
        });
  }

  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  // The device's sound goes to audio.wav at once, resampled, cut to from..to.
  void sound(const SoundBlock& block) override {
    if (!resampler_) {
      resampler_.emplace(block.format.sampleRate, block.format.channels, settings_.from, settings_.to);
      if (!wav_.open(settings_.dir + "/audio.wav")) throw SinkFailure(earliestFailure(wav_.error()));
    }
    output_.clear();
    resampler_->push(block.samples, block.frames, output_);
    if (!wav_.append(output_.data(), output_.size() / 2)) throw SinkFailure(earliestFailure(wav_.error()));
  }

  void picture(const PresentedFrame& frame) override {
    const uint64_t k = frame.index;
    // The music starts before the first frame. A run with no sound by then
    // (orvane-gus without ULTRASND) stays silent, as the original did, and its
    // audio.wav is that silence, as long as the frames: frame k is shown after
    // retrace k + 1.
    if (k == 0 && !resampler_) silent_ = true;
    if (silent_) soundSilence((k + 1) * captureSampleRate / static_cast<uint64_t>(settings_.fps));
    const auto crc = static_cast<uint32_t>(libdeflate_crc32(0, frame.picture, presentedBytes));
    FrameJob job;
    job.frame = k;
    if (!settings_.noFrames && frame.inRange) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(k));
      job.path = settings_.dir + name;
      job.pixels.assign(frame.picture, frame.picture + presentedBytes);
      pngPaths_.emplace_back(k, job.path);
    }
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "%llu\t%.6f\t%u\t%u\t%08x\n", static_cast<unsigned long long>(k),
                      frame.seconds, frame.show->clock.frameTick, frame.show->clock.showTime, crc);
    if (!tsv_.write({reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(length)}))
      throw SinkFailure(earliestFailure(tsv_.error()));
    job.mark.tsvBytes = tsv_.size();
    if (wav_.isOpen()) {
      job.mark.wavFrames = wav_.framesWritten();
      if (!wav_.writeHeader()) throw SinkFailure(earliestFailure(wav_.error()));
    }
    pngs_->submit(std::move(job));
  }

  // Waits for the PNGs under way, cuts every file back to the last whole
  // frame and gives each its final name.
  SinkReport end(const RunEnd&) override {
    SinkReport report;
    try {
      pngs_->finish();
    } catch (const SinkFailure& failure) {
      report.failure = failure.what();
    }
    pngs_.reset();
    // PNGs of frames after a failed one may have been finished meanwhile.
    for (const auto& [frame, path] : pngPaths_)
      if (frame >= whole_.frames) std::remove(path.c_str());
    pngPaths_.clear();
    if (wav_.isOpen()) {
      wav_.keepFrames(whole_.wavFrames);
      if (!wav_.finish() && report.failure.empty()) report.failure = wav_.error();
    }
    if (!tsv_.truncate(whole_.tsvBytes) || !tsv_.commit()) {
      if (report.failure.empty()) report.failure = tsv_.error();
      tsv_.discard();
    }
    char extent[96];
    std::snprintf(extent, sizeof extent, "the first %llu frames (%.2f s of the show)",
                  static_cast<unsigned long long>(whole_.frames),
                  static_cast<double>(whole_.frames) / settings_.fps);
    report.extent = extent;
    return report;
  }

 private:
  // A failed write of this frame, unless a PNG of an earlier one failed too:
  // the run names the first frame that could not be written.
  std::string earliestFailure(const std::string& error) {
    try {
      pngs_->finish();
    } catch (const SinkFailure& earlier) {
      return earlier.what();
    }
    return error;
  }

  // Silence at 44,100 Hz up to device frame `due`, as a card would have played it.
  void soundSilence(uint64_t due) {
    constexpr size_t chunk = 4096;
    silence_.resize(chunk);
    while (silencePlayed_ < due) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(chunk, due - silencePlayed_));
      sound({silence_.data(), n, AudioFormat{captureSampleRate, 1}});
      silencePlayed_ += n;
    }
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

  const CaptureSettings& settings_;
  OutputFile tsv_;
  std::mutex wholeMutex_;
  Mark whole_;
  std::vector<std::pair<uint64_t, std::string>> pngPaths_;
  std::optional<AudioResampler> resampler_;
  bool silent_ = false;  // no sound came before the first frame
  std::vector<int16_t> silence_;
  uint64_t silencePlayed_ = 0;
  WavFile wav_;
  std::vector<int16_t> output_;
  // Last, so its threads stop before anything they use goes.
  std::optional<OrderedWorkers<FrameJob, FrameDone>> pngs_;
};

// The sink and the settings it reads, kept together.
class OwnedCaptureSink : public FrameSink {
 public:
  OwnedCaptureSink(const CaptureSettings& settings, Build build)
      : settings_(settings), sink_(settings_, programName(build)) {}
  void sound(const SoundBlock& block) override { sink_.sound(block); }
  void picture(const PresentedFrame& frame) override { sink_.picture(frame); }
  SinkReport end(const RunEnd& how) override { return sink_.end(how); }

 private:
  CaptureSettings settings_;
  CaptureSink sink_;
};

}  // namespace

std::unique_ptr<FrameSink> makeCaptureSink(const CaptureSettings& requested, Build build) {
  CaptureSettings settings = requested;
  settings.to = toWithinShow(settings.to, build);
  return std::make_unique<OwnedCaptureSink>(settings, build);
}

int runCapture(const CaptureSettings& requested, Build build, const MusicFactory& makeMusic) {
  CaptureSettings settings = requested;
  settings.to = toWithinShow(settings.to, build);
  std::optional<CaptureSink> capture;
  try {
    capture.emplace(settings, programName(build));
  } catch (const SinkFailure& failure) {
    std::fprintf(stderr, "%s: %s\n", programName(build), failure.what());
    return 1;
  }
  settings.output = settings.dir;
  return runOnVirtualClock(settings, build, makeMusic, *capture);
}

int writeCapture(const Options& options, Build build, const MusicFactory& makeMusic) {
  CaptureSettings capture;
  static_cast<VirtualRunSettings&>(capture) = commandLineRun(options, build);
  capture.dir = options.captureDir;
  capture.noFrames = options.noFrames;
  return runCapture(capture, build, makeMusic);
}

}  // namespace orvane
