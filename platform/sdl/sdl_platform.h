// The real machine: an SDL2 window, the keyboard, the sound output and the
// wall clock. The only code of the program that includes SDL.
//
// Video memory is 131,072 bytes behind the emulated 64 KB bank window; its
// first 128,000 bytes (320x200 Pixel565) are what the window shows. Each
// waitForRetrace pumps the window's events, uploads video memory and
// presents: with vsync the present waits for the display, else the call
// sleeps to the next 1/70 s boundary. Ticks come from the PlatformClock over
// time since construction.
//
// Seeking (--start-at S): until the first retrace at or after virtual second
// S the clock is virtual (each retrace adds 1/70 s, nothing is shown or
// waited for, the sound output stays paused); from then on it follows the
// wall clock from the count reached. While paused or seeking, a seek bar is
// drawn over the picture in the window (never into video memory).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/picture/crt_filter.h"
#include "base/picture/picture_geometry.h"
#include "platform/platform.h"
#include "platform/player_host.h"

namespace orvane {

constexpr int maxVolumePercent = 100;
constexpr int volumeStepPercent = 10;

// Samples scaled to `percent` of their level (0..100), rounded toward zero.
void scaleVolume(int16_t* samples, size_t count, int percent);

struct SdlSettings {
  std::string programName = "orvane";  // for the platform's own stderr lines
  int scale = 0;                       // window of scale x 320x240; 0: about 3x, fitted to the display
  bool fullscreen = false;
  bool squarePixels = false;
  ScaleFilter filter = ScaleFilter::sharp;  // F cycles through the four
  float crtCurvature = defaultCrtCurvature;
  bool integer = false;  // whole scale factors only (picture_geometry.h)
  int display = 0;       // the monitor the window opens on, from 0
  double startAtSeconds = 0.0;
  int volume = maxVolumePercent;  // the music's level in percent; + and - change it
  // Where scenes begin, in show seconds: marked on the seek bar.
  std::vector<double> sceneMarks;
  // The sound card's variables (BLASTER, ULTRASND) the show sees in place of
  // the process environment; unset: the process environment, as on DOS.
  std::optional<std::map<std::string, std::string>> environment;
  bool audioOutput = true;  // false: no sound output, by the user's choice
  // F12: the last presented 320x200 Pixel565 frame, 640 bytes per row, and
  // whether the window showed it through the crt filter.
  std::function<void(const uint8_t* frame, bool crt)> saveScreenshot;
  // Asked at every retrace: true ends the show as ESC does. When set, SDL
  // installs no signal handlers of its own (the caller's see the signals).
  std::function<bool()> stopRequested;
};

// What the sound thread's callback reads; written only while no device is open.
struct SdlAudioTarget {
  AudioSource* source = nullptr;
  int channels = 0;
  std::atomic<bool> muted{false};  // the viewer's M, changed while the device plays
  std::atomic<int> volume{100};    // percent, changed while the device plays
};

// Set-1 scan code of an SDL scancode (press form), 0 for keys without one.
uint8_t setOneScanCode(int sdlScancode);

class SdlPlatform : public PlayerHost {
 public:
  // The rate of the virtual clock of its seeks: mode 010Eh's refresh.
  static constexpr uint32_t virtualFps = 70;

  explicit SdlPlatform(SdlSettings settings);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  void print(const char* text) override;
  uint16_t setVesaMode(uint16_t mode) override;
  void setTextMode() override { closeWindow(); }
  void waitForRetrace() override;
  uint8_t readKeyboardPort() override;
  uint32_t readTickCount() override;
  const char* environment(const char* name) override;
  void setTimerDoubled(bool doubled) override;
  bool startAudio(const AudioFormat& format, AudioSource& source) override;
  void stopAudio() override;

  // The viewer's + and -: the music's level moves by stepPercent within 0..100.
  void changeVolume(int stepPercent);
  int volumePercent() const { return audioTarget_->volume.load(std::memory_order_relaxed); }

 protected:
  void restoreStartupMode() override { closeWindow(); }
  void printError(const char* text) override;
  uint64_t wallNs() const override;
  void seekShown() override { updateTitle(); }

 private:
  struct Window;

  void leaveSeek();
  void pumpEvents();
  void pressPlayerKey(PlayerKey key);
  void updateAudioPause();
  void updateTitle();
  void showSeekProgress();
  void drawSeekBar();
  double seekProgress() const;
  void holdWhilePaused();
  bool drawPicture(bool upload, int outW, int outH);
  void nextFilter();
  void present();
  void sleepToNextRetrace();
  void closeWindow();

  SdlSettings settings_;
  uint64_t startCounter_;
  uint64_t counterHz_;

  // A console stream that failed (a closed pipe): the show goes on without it.
  bool stdoutBroken_ = false;
  bool stderrBroken_ = false;
  bool audioFailureReported_ = false;
  uint64_t lastProgressNs_ = 0;

  std::unique_ptr<Window> window_;

  uint8_t lastScanCode_ = 0;
  bool quit_ = false;
  std::vector<int> swallowed_;  // keys whose release must not reach the port either
  bool screenshotWanted_ = false;
  bool crtTooSmallSaid_ = false;  // since crt was last chosen

  uint32_t audioDevice_ = 0;
  std::unique_ptr<SdlAudioTarget> audioTarget_;
};

}  // namespace orvane
