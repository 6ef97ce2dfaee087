#include "platform/web/web_platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/console_utf8.h"
#include "platform/dos_text.h"

// The page's side, in web_platform.js.
extern "C" {
double orvane_web_now_ms();
void orvane_web_take_keyboard();
int orvane_web_last_scan_code();
void orvane_web_print(const char* utf8, int length, int error);
int orvane_web_set_graphics(int on);
int orvane_web_present(const uint8_t* screen, double frame);
void orvane_web_wait_frame();
void orvane_web_exit(int code);
int orvane_web_start_audio(int sampleRate, int channels);
int orvane_web_audio_frames_wanted();
void orvane_web_audio_push(const int16_t* interleaved, int frames);
void orvane_web_stop_audio();
}

namespace orvane {

namespace {

constexpr uint64_t retraceHz = 70;
constexpr uint64_t nsPerSecond = 1000000000;
// Clock units are 1/70 ns: one virtual retrace is exactly 10^9 units and one
// nanosecond of the wall clock exactly 70.
constexpr uint64_t unitsPerRetrace = nsPerSecond;
constexpr uint64_t unitsPerNs = retraceHz;
// The most the page is handed at once; it asks for what keeps the worklet
// about a tenth of a second ahead.
constexpr int audioChunkFrames = 4096;

}  // namespace

WebPlatform::WebPlatform(WebSettings settings)
    : settings_(settings), startMs_(orvane_web_now_ms()), clock_(retraceHz * nsPerSecond) {
  // The page's key events stand in for the extender's keyboard handler.
  orvane_web_take_keyboard();
}

WebPlatform::~WebPlatform() { stopAudio(); }

uint64_t WebPlatform::wallNs() const {
  const double elapsedMs = std::max(0.0, orvane_web_now_ms() - startMs_);
  return static_cast<uint64_t>(std::llround(elapsedMs * 1e6));
}

uint64_t WebPlatform::clockUnits() {
  const uint64_t units = settings_.virtualClock ? retraces_ * unitsPerRetrace : wallNs() * unitsPerNs;
  // performance.now() never goes back, but its rounding may repeat a value.
  lastUnits_ = std::max(lastUnits_, units);
  return lastUnits_;
}

uint8_t WebPlatform::readKeyboardPort() { return static_cast<uint8_t>(orvane_web_last_scan_code()); }

void WebPlatform::print(const char* text) {
  const std::string bytes = consoleUtf8(dosText(text));
  orvane_web_print(bytes.data(), static_cast<int>(bytes.size()), 0);
  // The start-up prints its progress dots between long computations: let the
  // page show each one as it comes.
  orvane_web_wait_frame();
}

void WebPlatform::printError(const char* text) {
  const std::string bytes = consoleUtf8(dosText(text));
  orvane_web_print(bytes.data(), static_cast<int>(bytes.size()), 1);
}

uint16_t WebPlatform::setVesaMode(uint16_t mode) {
  if (pc().setVesaMode(mode) != vesaStatusSuccess) return vesaStatusFailed;
  if (!orvane_web_set_graphics(1)) return vesaStatusFailed;
  graphicsMode_ = true;
  return vesaStatusSuccess;
}

void WebPlatform::setTextMode() {
  if (!graphicsMode_) return;
  // The frame the loop presented last is in video memory, but a display
  // shows it only at the next retrace, which the end of the show never
  // waits for: it is drawn for one refresh before the screen turns to text.
  orvane_web_present(pc().videoMemory(), static_cast<double>(retraces_) - 1);
  orvane_web_wait_frame();
  graphicsMode_ = false;
  orvane_web_set_graphics(0);
}

void WebPlatform::waitForRetrace() {
  ++retraces_;
  feedAudio();
  // The canvas gets what is on the screen now, as a display would show it
  // during this refresh: the frame that the loop presented one turn ago
  // (frame retraces - 2; none yet at the first retrace). The page answers
  // whether to give the browser its turn: at every display refresh on the
  // wall clock, every few milliseconds on the virtual one.
  if (orvane_web_present(pc().videoMemory(), static_cast<double>(retraces_) - 2)) orvane_web_wait_frame();
  feedAudio();
}

void WebPlatform::reportExit(int code) { orvane_web_exit(code); }

const char* WebPlatform::environment(const char* name) { return std::getenv(name); }

bool WebPlatform::startAudio(const AudioFormat& format, AudioSource& source) {
  stopAudio();
  if (format.channels != 1 && format.channels != 2) return false;
  if (!orvane_web_start_audio(format.sampleRate, format.channels)) return false;
  audioSource_ = &source;
  audioChannels_ = format.channels;
  audioBuffer_.assign(static_cast<size_t>(audioChunkFrames) * format.channels, 0);
  feedAudio();
  return true;
}

void WebPlatform::feedAudio() {
  if (!audioSource_) return;
  int wanted = orvane_web_audio_frames_wanted();
  while (wanted > 0) {
    const int frames = std::min(wanted, audioChunkFrames);
    audioSource_->renderAudio(audioBuffer_.data(), static_cast<size_t>(frames));
    orvane_web_audio_push(audioBuffer_.data(), frames);
    wanted -= frames;
  }
}

void WebPlatform::stopAudio() {
  if (!audioSource_) return;
  audioSource_ = nullptr;
  orvane_web_stop_audio();
}

}  // namespace orvane
