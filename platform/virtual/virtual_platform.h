// A machine without a window: time is virtual, the screen lives in memory.
//
// Virtual seconds s start at 0 and stand still during start-up; each
// waitForRetrace adds exactly 1/fps. The tick count is the timer's count at
// s (TickClock), so frame k of the show reads its clocks at s = k / fps.
// Keys are scripted by retrace number, allocation can be limited, the system
// type and environment are settable, and everything printed is kept (and
// optionally echoed) so tests can compare console bytes.
//
// Used by the tests, by --capture and by --dump-assets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/player_host.h"

namespace orvane {

class VirtualPlatform : public PlayerHost {
 public:
  explicit VirtualPlatform(uint32_t fps = 70);
  ~VirtualPlatform() override;

  // --- settings a test or the capture sets before the run ---
  // Allocations fail once the bytes granted would exceed this.
  void setAllocationLimit(uint64_t bytes) {
    allocationLimit_ = bytes;
    pc().setAllocationLimit(bytes);
  }
  void setSystemType(uint8_t type) { pc().setSystemType(type); }
  void setEnvironment(const std::string& name, const std::string& value) { env_[name] = value; }
  void clearEnvironment(const std::string& name) { env_.erase(name); }
  // false: the machine has no sound output, and startAudio says so.
  void setAudioOutput(bool present) { audioOutput_ = present; }
  // From retrace number `retrace` on, port 60h holds `scanCode`.
  void scriptKey(uint64_t retrace, uint8_t scanCode) { keys_[retrace] = scanCode; }
  // At display refresh `refresh` (counted from 1 over every run, paused
  // refreshes included) the viewer presses `key`, or seeks to a second.
  void scriptPlayerKey(uint64_t refresh, PlayerKey key) { playerKeys_.emplace(refresh, key); }
  void scriptPlayerSeek(uint64_t refresh, double seconds) { playerSeeks_.emplace(refresh, seconds); }
  // A pause with no scripted key after it ends the show as a closed window would.
  // Called at each refresh that a pause holds, with the held picture in video memory.
  void onHeldRefresh(std::function<void()> hook) { onHeldRefresh_ = std::move(hook); }
  // Makes setVesaMode fail (a video BIOS without mode 010Eh).
  void setModeSupported(bool supported) { modeSupported_ = supported; }
  // A tick count to return instead of the clock model (midnight wrap tests).
  void overrideTicks(std::function<uint32_t(uint64_t retraces)> ticks) { tickOverride_ = std::move(ticks); }
  // Where printed text also goes (stdout / stderr of a capture run).
  void echoConsole(std::function<void(const std::string&)> out, std::function<void(const std::string&)> err) {
    echoOut_ = std::move(out);
    echoErr_ = std::move(err);
  }

  // --- what the run left ---
  const std::string& console() const { return console_; }            // print, raw bytes
  const std::string& errorConsole() const { return errorConsole_; }  // messageAndExit
  const uint8_t* videoMemory() const { return pc().videoMemory(); }
  uint64_t retraces() const { return clock_.retraces(); }
  uint32_t fps() const { return clock_.fps(); }
  ClockState clockState() const { return clock_.state(); }
  uint32_t lastTickRead() const { return lastTick_; }
  bool inGraphicsMode() const { return graphicsMode_; }
  bool timerDoubled() const { return clock_.doubled(); }
  uint64_t bytesAllocated() const { return pc().bytesAllocated(); }
  uint16_t windowPosition() const { return pc().windowPosition(); }
  AudioSource* audioSource() const { return audioSource_; }
  const AudioFormat& audioFormat() const { return audioFormat_; }
  uint64_t refreshes() const { return refreshes_; }
  // The sound output stands still while paused and while a seek recomputes.
  bool audioPaused() const { return transport_.paused() || !presenting(); }
  const ShownFrame& shownFrame() const { return shown_; }

  // --- Platform ---
  void print(const char* text) override;
  uint16_t setVesaMode(uint16_t mode) override;
  void setTextMode() override { graphicsMode_ = false; }
  void waitForRetrace() override;
  uint8_t readKeyboardPort() override;
  uint32_t readTickCount() override;
  const char* environment(const char* name) override;
  void setTimerDoubled(bool doubled) override { clock_.setDoubled(doubled, 0); }
  bool startAudio(const AudioFormat& format, AudioSource& source) override;
  void stopAudio() override { audioSource_ = nullptr; }

 protected:
  void restoreStartupMode() override { graphicsMode_ = false; }
  void printError(const char* text) override;
  // The clock is virtual for good: no wall time is ever read.
  uint64_t wallNs() const override { return 0; }
  void resetPc() override;

 private:
  void nextRefresh();

  uint32_t lastTick_ = 0;
  std::function<uint32_t(uint64_t)> tickOverride_;
  std::map<uint64_t, uint8_t> keys_;
  std::map<std::string, std::string> env_;
  bool modeSupported_ = true;
  bool graphicsMode_ = false;
  std::string console_;
  std::string errorConsole_;
  std::function<void(const std::string&)> echoOut_;
  std::function<void(const std::string&)> echoErr_;
  AudioSource* audioSource_ = nullptr;
  bool audioOutput_ = true;
  AudioFormat audioFormat_{0, 0};
  uint64_t allocationLimit_ = UINT64_MAX;

  std::multimap<uint64_t, PlayerKey> playerKeys_;
  std::multimap<uint64_t, double> playerSeeks_;
  std::function<void()> onHeldRefresh_;
  uint64_t refreshes_ = 0;
  bool abandoned_ = false;  // paused with no scripted key left to resume
};

}  // namespace orvane
