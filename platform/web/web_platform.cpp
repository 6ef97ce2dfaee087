#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
void orvane_web_yield();
void orvane_web_exit(int code);
int orvane_web_start_audio(int sampleRate, int channels);
int orvane_web_audio_frames_wanted();
void orvane_web_audio_push(const int16_t* interleaved, int frames);
void orvane_web_stop_audio();
void orvane_web_pause_audio(int paused);
void orvane_web_shown_frame(double seconds, int scene, int paused, double seekTarget, double endSeconds);
}

namespace orvane {

namespace {

// The most the page is handed at once; it asks for what keeps the worklet
// about a tenth of a second ahead.
constexpr int audioChunkFrames = 4096;
// A seek that plays from the start still lets the page draw and take keys
// this often (ms).
constexpr double seekYieldMs = 100.0;
// What the snapshots may take of each display refresh (ms): while the show
// plays on the wall clock; on the virtual clock, which the page's tests use
// to reach late frames fast, next to nothing; and while it is paused, when
// the refresh has nothing else to do.
constexpr double playingIdleMs = 6.0;
constexpr double virtualIdleMs = 1.0;
constexpr double pausedIdleMs = 12.0;

// The platform of this run, for the page's calls into the program: the
// exports below have only their arguments, and one page runs one program.
WebPlatform* activePlatform = nullptr;

}  // namespace

WebPlatform::WebPlatform(WebSettings settings)
    : PlayerHost(virtualFps, !settings.virtualClock, settings.startAtSeconds),
      settings_(settings),
      startMs_(orvane_web_now_ms()) {
  // The page's key events stand in for the extender's keyboard handler.
  orvane_web_take_keyboard();
  activePlatform = this;
}

WebPlatform::~WebPlatform() {
  if (activePlatform == this) activePlatform = nullptr;
  stopAudio();
}

double WebPlatform::nowMs() { return orvane_web_now_ms(); }

uint64_t WebPlatform::wallNs() const {
  const double elapsedMs = std::max(0.0, orvane_web_now_ms() - startMs_);
  return static_cast<uint64_t>(std::llround(elapsedMs * 1e6));
}

uint8_t WebPlatform::readKeyboardPort() { return static_cast<uint8_t>(orvane_web_last_scan_code()); }

void WebPlatform::print(const char* text) {
  if (quiet_) return;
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
  quiet_ = false;
  if (pc().setVesaMode(mode) != vesaStatusSuccess) return vesaStatusFailed;
  // The show started again for a seek: the picture it had stays up meanwhile.
  if (graphicsMode_) return vesaStatusSuccess;
  if (!orvane_web_set_graphics(1)) return vesaStatusFailed;
  graphicsMode_ = true;
  return vesaStatusSuccess;
}

void WebPlatform::setTextMode() {
  if (!graphicsMode_) return;
  // The frame the loop presented last is in video memory, but a display
  // shows it only at the next retrace, which the end of the show never
  // waits for: it is drawn for one refresh before the screen turns to text.
  orvane_web_present(pc().videoMemory(), static_cast<double>(clock_.retraces()) - 1);
  orvane_web_wait_frame();
  graphicsMode_ = false;
  orvane_web_set_graphics(0);
}

void WebPlatform::doIdleWork() {
  if (!idleWork_) return;
  idleWork_(transport_.paused() ? pausedIdleMs : settings_.virtualClock ? virtualIdleMs : playingIdleMs);
}

void WebPlatform::waitForRetrace() {
  const bool wasSeeking = clock_.seeking();
  const bool landed = clock_.retrace();
  throwIfSeek();
  if (wasSeeking) {
    // The seek's frame is copied to video memory after the last of these
    // retraces and shown at the next one.
    if (landed) {
      leaveSeek();
    } else if (orvane_web_now_ms() - lastYieldMs_ >= seekYieldMs) {
      orvane_web_yield();
      lastYieldMs_ = orvane_web_now_ms();
      throwIfSeek();
    }
    return;
  }
  feedAudio();
  // The canvas gets what is on the screen now, as a display would show it
  // during this refresh: the frame that the loop presented one turn ago
  // (frame retraces - 2; none yet at the first retrace). The page answers
  // whether to give the browser its turn: at every display refresh on the
  // wall clock, every few milliseconds on the virtual one.
  if (orvane_web_present(pc().videoMemory(), static_cast<double>(clock_.retraces()) - 2)) {
    doIdleWork();
    orvane_web_wait_frame();
    lastYieldMs_ = orvane_web_now_ms();
  }
  feedAudio();
  throwIfSeek();
  if (transport_.paused()) holdWhilePaused();
}

// Holds the show in waitForRetrace while paused, until resumed, stepped,
// ended by ESC or sent elsewhere by a seek.
void WebPlatform::holdWhilePaused() {
  while (transport_.paused()) {
    doIdleWork();
    orvane_web_wait_frame();
    lastYieldMs_ = orvane_web_now_ms();
    throwIfSeek();
    // Paused, the show reads no port: ESC ends it when it reads it next.
    if (readKeyboardPort() == escScanCode) return;
    if (transport_.takeStep()) {
      clock_.step();
      return;
    }
  }
}

void WebPlatform::leaveSeek() {
  endSeek();
  // The song was started for the target's second while the frames up to it
  // were computed; its output opens now, when the target's frame is shown.
  if (audioSource_ && audioChannels_ == 0) {
    const AudioFormat format = audioFormat_;
    AudioSource& source = *audioSource_;
    audioSource_ = nullptr;
    startAudio(format, source);
  }
  updateAudioPause();
  tellShownFrame();
}

void WebPlatform::pressPlayerKey(PlayerKey key) {
  if (pressKey(key)) updateAudioPause();
  tellShownFrame();
}

void WebPlatform::seekTo(double seconds) { transport_.seekTo(seconds); }

void WebPlatform::noteShownFrame(const ShownFrame& frame) {
  if (!presenting()) return;
  PlayerHost::noteShownFrame(frame);
  tellShownFrame();
}

void WebPlatform::tellShownFrame() {
  const double target = transport_.seekTarget().value_or(-1.0);
  orvane_web_shown_frame(shown_.seconds, shown_.scene, transport_.paused() ? 1 : 0, target, transport_.end());
}

void WebPlatform::reportExit(int code) { orvane_web_exit(code); }

const char* WebPlatform::environment(const char* name) { return std::getenv(name); }

bool WebPlatform::startAudio(const AudioFormat& format, AudioSource& source) {
  stopAudio();
  if (format.channels != 1 && format.channels != 2) return false;
  audioSource_ = &source;
  audioFormat_ = format;
  // Opened when the seek's target frame is shown (leaveSeek).
  if (clock_.seeking()) return true;
  if (!orvane_web_start_audio(format.sampleRate, format.channels)) {
    audioSource_ = nullptr;
    return false;
  }
  audioChannels_ = format.channels;
  audioBuffer_.assign(static_cast<size_t>(audioChunkFrames) * format.channels, 0);
  updateAudioPause();
  feedAudio();
  return true;
}

void WebPlatform::updateAudioPause() {
  if (audioChannels_ != 0) orvane_web_pause_audio(transport_.paused() ? 1 : 0);
}

void WebPlatform::feedAudio() {
  if (!audioSource_ || audioChannels_ == 0) return;
  int wanted = orvane_web_audio_frames_wanted();
  while (wanted > 0) {
    const int frames = std::min(wanted, audioChunkFrames);
    audioSource_->renderAudio(audioBuffer_.data(), static_cast<size_t>(frames));
    // Muted, the song still moves on, so unmuting finds it where the picture is.
    if (transport_.muted()) {
      std::memset(audioBuffer_.data(), 0, static_cast<size_t>(frames) * audioChannels_ * sizeof(int16_t));
    }
    orvane_web_audio_push(audioBuffer_.data(), frames);
    wanted -= frames;
  }
}

void WebPlatform::stopAudio() {
  if (!audioSource_) return;
  audioSource_ = nullptr;
  if (audioChannels_ == 0) return;
  audioChannels_ = 0;
  orvane_web_stop_audio();
}

}  // namespace orvane

// The page's player controls (Module._orvane_player_key, _orvane_player_seek).
extern "C" {

EMSCRIPTEN_KEEPALIVE void orvane_player_key(int key) {
  if (!orvane::activePlatform || key < 0 || key > static_cast<int>(orvane::PlayerKey::mute)) return;
  orvane::activePlatform->pressPlayerKey(static_cast<orvane::PlayerKey>(key));
}

EMSCRIPTEN_KEEPALIVE void orvane_player_seek(double seconds) {
  if (orvane::activePlatform) orvane::activePlatform->seekTo(seconds);
}

EMSCRIPTEN_KEEPALIVE double orvane_player_snapshot_seconds() {
  return orvane::activePlatform ? orvane::activePlatform->snapshotSeconds() : -1.0;
}
}
