// The browser: a canvas, the page's keys, an AudioWorklet and performance.now().
//
// The show's loop runs as written: waitForRetrace suspends the WebAssembly
// (Asyncify) until the next requestAnimationFrame, after the page has drawn
// video memory into its canvas, and resumes there. Everything of the page
// (canvas, keys, audio context, text panel, the player's controls) lives in
// web_host.js, reached through web_platform.js; this class keeps the clock,
// the viewer's transport and the audio source, and the emulated PC answers
// the rest (PcPlatform).
//
// Clock: the PlatformClock over time since construction, as on the SDL
// platform, virtual while a seek (or --start-at) computes its frames. With
// `virtualClock` each retrace adds exactly 1/70 s for good, as on the virtual
// platform, so frame k is the stored capture's frame k; the retrace then
// waits for no display refresh either (only a short yield to the page now and
// then), which is how the page tests reach late frames quickly.
//
// The player: the page calls the exports orvane_player_key (the window's
// keys, by PlayerKey index) and orvane_player_seek (a second of the show)
// between frames; they act at the next retrace. orvane_player_snapshot_seconds
// tells how far seeks are already instant (-1: not yet anywhere), as a video
// player shows what it has buffered. After each presented frame,
// and whenever the pause or a seek starts or ends, the page's
// host.shownFrame(seconds, scene, paused, seekTarget, endSeconds) hears of it.
// Paused, the audio context is suspended, so the song waits with the picture.
//
// Sound: the WebAssembly runs on the page's thread and the worklet on the
// audio thread, so at each retrace the source renders what the worklet will
// need next (the song up to the audio clock plus a lead) and the page posts it
// over; the worklet plays each sample at its own place on the audio clock.
// Muted, the song is rendered on and handed over as silence.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/player_host.h"

namespace orvane {

struct WebSettings {
  bool virtualClock = false;
  double startAtSeconds = 0.0;
};

class WebPlatform : public PlayerHost {
 public:
  static constexpr uint32_t virtualFps = 70;

  explicit WebPlatform(WebSettings settings);
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  void print(const char* text) override;
  uint16_t setVesaMode(uint16_t mode) override;
  void setTextMode() override;
  void waitForRetrace() override;
  uint8_t readKeyboardPort() override;
  uint32_t readTickCount() override { return clock_.ticks(wallNs()); }
  const char* environment(const char* name) override;
  void setTimerDoubled(bool doubled) override { clock_.setDoubled(doubled, wallNs()); }
  bool startAudio(const AudioFormat& format, AudioSource& source) override;
  void stopAudio() override;

  // --- PlayerPlatform ---
  void noteShownFrame(const ShownFrame& frame) override;

  // The page's player keys and seek bar (the exports hand them over).
  void pressPlayerKey(PlayerKey key);
  void seekTo(double seconds);
  // How far seeks are instant: the second of the latest snapshot, which the
  // program sets as its snapshots are made (orvane_player_snapshot_seconds).
  void setSnapshotSeconds(double seconds) { snapshotSeconds_ = seconds; }
  double snapshotSeconds() const { return snapshotSeconds_; }

  // The page's clock (performance.now()), in ms.
  static double nowMs();

  // Work done while the page waits for its next frame, for at most about
  // `budgetMs` (the snapshots of the player are made there).
  void setIdleWork(std::function<void(double budgetMs)> work) { idleWork_ = std::move(work); }

  // The program has ended with `code` (the end text, or a failure, is in the
  // text panel): the page offers to play again.
  void reportExit(int code);

 protected:
  void restoreStartupMode() override { setTextMode(); }
  void printError(const char* text) override;
  uint64_t wallNs() const override;
  void seekShown() override { tellShownFrame(); }

 private:
  void feedAudio();
  void leaveSeek();
  void holdWhilePaused();
  void doIdleWork();
  void updateAudioPause();
  void tellShownFrame();

  WebSettings settings_;
  double startMs_;
  bool graphicsMode_ = false;
  double lastYieldMs_ = 0.0;

  std::function<void(double)> idleWork_;
  double snapshotSeconds_ = -1.0;

  AudioSource* audioSource_ = nullptr;
  AudioFormat audioFormat_{0, 0};
  int audioChannels_ = 0;  // 0 while no output is open
  std::vector<int16_t> audioBuffer_;
};

}  // namespace orvane
