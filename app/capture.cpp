#include "app/capture.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/audio_resampler.h"
#include "app/console_echo.h"
#include "app/output_file.h"
#include "app/png_image.h"
#include "app/show_length.h"
#include "app/stop_signal.h"
#include "app/wav_file.h"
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

// The progress line lives on stderr. When stdout is the same terminal and its
// last line is unfinished ("Wait....."), the progress goes on the line below
// and clearing it puts the cursor back where the console text left it.
class Progress {
 public:
  explicit Progress(bool enabled)
      : enabled_(enabled),
        sharesTerminal_(isatty(STDOUT_FILENO) == 1),
        start_(std::chrono::steady_clock::now()) {}

  void update(uint64_t frames, double virtualSeconds) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    if (!shown_ && sharesTerminal_ && stdoutColumn_ > 0) {
      std::fputc('\n', stderr);
      movedDown_ = true;
    }
    const double wall = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r%llu frames, %.2f s of show, %.1fx real time\x1b[K",
                 static_cast<unsigned long long>(frames), virtualSeconds,
                 wall > 0.0 ? virtualSeconds / wall : 0.0);
    std::fflush(stderr);
    shown_ = true;
  }

  void clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    if (movedDown_) {
      std::fputs("\x1b[A", stderr);
      if (stdoutColumn_ > 0) std::fprintf(stderr, "\x1b[%uC", stdoutColumn_);
      movedDown_ = false;
    }
    std::fflush(stderr);
    shown_ = false;
  }

  // Follows the cursor column of what was echoed to stdout (UTF-8 text).
  void sawStdout(const std::string& utf8) {
    for (const char c : utf8) {
      if (c == '\r' || c == '\n') {
        stdoutColumn_ = 0;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++stdoutColumn_;
      }
    }
  }

 private:
  bool enabled_;
  bool sharesTerminal_;
  bool shown_ = false;
  bool movedDown_ = false;
  unsigned stdoutColumn_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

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

// A frame is whole when its PNG, its audio and its line of frames.tsv are all
// on disk. The writer keeps the sizes at the last whole frame, and an early
// end (a signal, a failed write) leaves every file cut back to them.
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
    tsvWhole_ = tsv_.size();
  }

  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  void framePresented() {
    const uint64_t k = frames_;
    const uint8_t* screen = platform_.videoMemory();
    const auto crc = static_cast<uint32_t>(crc32(0L, screen, presentedBytes));
    if (!settings_.noFrames && within(k, settings_.fps, settings_.from, settings_.to)) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(k));
      std::string error;
      if (!writePng565(settings_.dir + name, screen, 320, 200, 640, &error)) throw CaptureFailure{error};
      pngOfFrame_ = settings_.dir + name;
    }
    pullAudio();
    char line[96];
    const int length = std::snprintf(
        line, sizeof line, "%llu\t%.6f\t%u\t%u\t%08x\n", static_cast<unsigned long long>(k),
        static_cast<double>(k) / settings_.fps, show_.clock.frameTick, show_.clock.showTime, crc);
    if (!tsv_.write({reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(length)}))
      throw CaptureFailure{tsv_.error()};
    // From here frame k is whole.
    frames_ = k + 1;
    tsvWhole_ = tsv_.size();
    pngOfFrame_.clear();
    if (wav_.isOpen()) {
      wavWhole_ = wav_.framesWritten();
      if (!wav_.writeHeader()) throw CaptureFailure{wav_.error()};
    }
    progress_.update(frames_, static_cast<double>(platform_.retraces()) / settings_.fps);
    if (const int signal = signals_.received()) throw CaptureStop{signal};
  }

  // Cuts every file back to the last whole frame and gives each its final
  // name. The first error, or empty.
  std::string finish() {
    progress_.clear();
    if (!pngOfFrame_.empty()) std::remove(pngOfFrame_.c_str());
    pngOfFrame_.clear();
    std::string error;
    if (wav_.isOpen()) {
      wav_.keepFrames(wavWhole_);
      if (!wav_.finish()) error = wav_.error();
    }
    if (!tsv_.truncate(tsvWhole_) || !tsv_.commit()) {
      if (error.empty()) error = tsv_.error();
      tsv_.discard();
    }
    return error;
  }

  uint64_t wholeFrames() const { return frames_; }
  void clearProgress() { progress_.clear(); }
  void sawStdout(const std::string& utf8) { progress_.sawStdout(utf8); }

 private:
  // The device frames due by the current virtual second, as the sound
  // device would have consumed them.
  void pullAudio() {
    AudioSource* source = platform_.audioSource();
    if (!source) return;
    const AudioFormat format = platform_.audioFormat();
    if (!resampler_) {
      resampler_.emplace(format.sampleRate, format.channels, settings_.from, settings_.to);
      if (!wav_.open(settings_.dir + "/audio.wav")) throw CaptureFailure{wav_.error()};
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
      if (!wav_.append(output_.data(), output_.size() / 2)) throw CaptureFailure{wav_.error()};
    }
  }

  const CaptureSettings& settings_;
  VirtualPlatform& platform_;
  Show& show_;
  const StopSignals& signals_;
  Progress progress_;
  OutputFile tsv_;
  uint64_t tsvWhole_ = 0;
  uint64_t frames_ = 0;
  std::string pngOfFrame_;  // already written for the frame in progress
  std::optional<AudioResampler> resampler_;
  WavFile wav_;
  uint64_t wavWhole_ = 0;
  uint64_t pulled_ = 0;
  std::vector<int16_t> deviceBuffer_;
  std::vector<int16_t> output_;
};

}  // namespace

uint64_t lastFrameWithin(double to, int fps) {
  auto k = static_cast<uint64_t>(std::max(0.0, std::floor(to * fps)));
  while (k > 0 && static_cast<double>(k) / fps > to) --k;
  while (static_cast<double>(k + 1) / fps <= to) ++k;
  return k;
}

int runCapture(const CaptureSettings& requested, Build build, const MusicFactory& makeMusic) {
  const StopSignals signals;
  const char* name = programName(build);
  CaptureSettings settings = requested;
  // Past its end the show has no frame: such a --to is the whole show, and is
  // never turned into a frame count that could not hold it.
  if (!(settings.to < showLengthSeconds(build))) settings.to = std::numeric_limits<double>::infinity();

  VirtualPlatform platform(static_cast<uint32_t>(settings.fps));
  for (const auto& [variable, value] : settings.environment) platform.setEnvironment(variable, value);
  CaptureWriter* writer = nullptr;
  ConsoleEcho out(stdout);
  ConsoleEcho err(stderr);
  platform.echoConsole(
      [&](const std::string& s) {
        if (writer) writer->clearProgress();
        const std::string text = out.write(s);
        if (writer) writer->sawStdout(text);
      },
      [&](const std::string& s) {
        if (writer) writer->clearProgress();
        err.write(s);
      });
  if (std::isfinite(settings.to)) {
    // Frame k is presented after retrace k + 1; ESC from then on ends the show right after it.
    platform.scriptKey(lastFrameWithin(settings.to, settings.fps) + 1, escScanCode);
  }

  auto music = makeMusic(platform);
  Show show(platform, *music, build);
  int code = 0;
  std::string failure;
  int stoppedBy = 0;
  std::optional<CaptureWriter> capture;
  try {
    capture.emplace(settings, platform, show, signals);
    writer = &*capture;
    show.onFramePresented = [&capture] { capture->framePresented(); };
    show.startUp();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const CaptureFailure& f) {
    failure = f.what;
  } catch (const CaptureStop& stop) {
    stoppedBy = stop.signal;
  }
  writer = nullptr;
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

}  // namespace orvane
