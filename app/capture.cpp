#include "app/capture.h"

#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/audio_resampler.h"
#include "app/png_image.h"
#include "app/wav_file.h"
#include "platform/pc/console_utf8.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"

namespace orvane {

namespace {

struct CaptureFailure {
  std::string what;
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

class CaptureWriter {
 public:
  CaptureWriter(const CaptureSettings& settings, VirtualPlatform& platform, Show& show)
      : settings_(settings), platform_(platform), show_(show), progress_(settings.progress) {
    const std::string path = settings.dir + "/frames.tsv";
    tsv_ = std::fopen(path.c_str(), "wb");
    if (!tsv_) throw CaptureFailure{"cannot write " + path};
    std::fputs("frame\tseconds\ttick\tshowTime\tcrc32\n", tsv_);
  }

  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  ~CaptureWriter() {
    if (tsv_) std::fclose(tsv_);
  }

  void framePresented() {
    const uint64_t k = frames_++;
    const uint8_t* screen = platform_.videoMemory();
    const auto crc = static_cast<uint32_t>(crc32(0L, screen, presentedBytes));
    std::fprintf(tsv_, "%llu\t%.6f\t%u\t%u\t%08x\n", static_cast<unsigned long long>(k),
                 static_cast<double>(k) / settings_.fps, show_.clock.frameTick, show_.clock.showTime, crc);
    if (!settings_.noFrames && within(k, settings_.fps, settings_.from, settings_.to)) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(k));
      const std::string path = settings_.dir + name;
      if (!writePng565(path, screen, 320, 200, 640)) throw CaptureFailure{"cannot write " + path};
    }
    pullAudio();
    progress_.update(frames_, static_cast<double>(platform_.retraces()) / settings_.fps);
  }

  // The sizes of audio.wav and any error of the buffered files.
  void finish() {
    progress_.clear();
    if (wav_.isOpen() && !wav_.finish()) throw CaptureFailure{"cannot write " + settings_.dir + "/audio.wav"};
    const bool ok = std::fclose(tsv_) == 0;
    tsv_ = nullptr;
    if (!ok) throw CaptureFailure{"cannot write " + settings_.dir + "/frames.tsv"};
  }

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
      const std::string path = settings_.dir + "/audio.wav";
      if (!wav_.open(path)) throw CaptureFailure{"cannot write " + path};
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
      if (!wav_.append(output_.data(), output_.size() / 2)) {
        throw CaptureFailure{"cannot write " + settings_.dir + "/audio.wav"};
      }
    }
  }

  const CaptureSettings& settings_;
  VirtualPlatform& platform_;
  Show& show_;
  Progress progress_;
  std::FILE* tsv_ = nullptr;
  uint64_t frames_ = 0;
  std::optional<AudioResampler> resampler_;
  WavFile wav_;
  uint64_t pulled_ = 0;
  std::vector<int16_t> deviceBuffer_;
  std::vector<int16_t> output_;
};

std::string writeConsole(std::FILE* stream, const std::string& bytes) {
  const std::string text = consoleUtf8(bytes);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  return text;
}

}  // namespace

uint64_t lastFrameWithin(double to, int fps) {
  auto k = static_cast<uint64_t>(std::max(0.0, std::floor(to * fps)));
  while (k > 0 && static_cast<double>(k) / fps > to) --k;
  while (static_cast<double>(k + 1) / fps <= to) ++k;
  return k;
}

int runCapture(const CaptureSettings& settings, Build build, const MusicFactory& makeMusic) {
  VirtualPlatform platform(static_cast<uint32_t>(settings.fps));
  for (const auto& [name, value] : settings.environment) platform.setEnvironment(name, value);
  CaptureWriter* writer = nullptr;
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
  if (std::isfinite(settings.to)) {
    // Frame k is presented after retrace k + 1; ESC from then on ends the show right after it.
    platform.scriptKey(lastFrameWithin(settings.to, settings.fps) + 1, escScanCode);
  }

  auto music = makeMusic(platform);
  Show show(platform, *music, build);
  int code = 0;
  try {
    CaptureWriter capture(settings, platform, show);
    writer = &capture;
    show.onFramePresented = [&capture] { capture.framePresented(); };
    try {
      show.startUp();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    writer = nullptr;
    capture.finish();
  } catch (const CaptureFailure& failure) {
    writer = nullptr;
    std::fprintf(stderr, "%s: %s\n", build == Build::gus ? "orvane-gus" : "orvane", failure.what.c_str());
    return 1;
  }
  return code;
}

}  // namespace orvane
