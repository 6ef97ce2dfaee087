// The browser: a canvas, the page's keys, an AudioWorklet and performance.now().
//
// The show's loop runs as written: waitForRetrace suspends the WebAssembly
// (Asyncify) until the next requestAnimationFrame, after the page has drawn
// video memory into its canvas, and resumes there. Everything of the page
// (canvas, keys, audio context, text panel) lives in web_host.js, reached
// through web_platform.js; this class keeps the clock and the audio source,
// and the emulated PC answers the rest (PcPlatform).
//
// Clock: TickClock over time since construction, in 1/70 ns units as on the
// SDL platform. With `virtualClock` each retrace adds exactly 1/70 s instead,
// as on the virtual platform, so frame k is the stored capture's frame k; the
// retrace then waits for no display refresh either (only a short yield to the
// page now and then), which is how the page tests reach late frames quickly.
//
// Sound: the WebAssembly runs on the page's thread and the worklet on the
// audio thread, so at each retrace the source renders what the worklet will
// need next (the song up to the audio clock plus a lead) and the page posts it
// over; the worklet plays each sample at its own place on the audio clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc_platform.h"
#include "platform/tick_clock.h"

namespace orvane {

struct WebSettings {
  bool virtualClock = false;
};

class WebPlatform : public PcPlatform {
 public:
  explicit WebPlatform(WebSettings settings);
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  void print(const char* text) override;
  uint16_t setVesaMode(uint16_t mode) override;
  void setTextMode() override;
  void waitForRetrace() override;
  uint8_t readKeyboardPort() override;
  uint32_t readTickCount() override { return clock_.ticksAt(clockUnits()); }
  const char* environment(const char* name) override;
  void setTimerDoubled(bool doubled) override { clock_.setDoubled(doubled, clockUnits()); }
  bool startAudio(const AudioFormat& format, AudioSource& source) override;
  void stopAudio() override;

  // The program has ended with `code` (the end text, or a failure, is in the
  // text panel): the page offers to play again.
  void reportExit(int code);

 protected:
  void restoreStartupMode() override { setTextMode(); }
  void printError(const char* text) override;

 private:
  uint64_t wallNs() const;
  uint64_t clockUnits();
  void feedAudio();

  WebSettings settings_;
  double startMs_;
  TickClock clock_;
  uint64_t retraces_ = 0;
  uint64_t lastUnits_ = 0;
  bool graphicsMode_ = false;

  AudioSource* audioSource_ = nullptr;
  int audioChannels_ = 0;
  std::vector<int16_t> audioBuffer_;
};

}  // namespace orvane
