// A song of a ramp that raises a signal once a given number of device frames
// were played, as if it came from outside at that moment of the frame loop:
// lets a test stop a capture or an export at a known frame, in-process.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>

#include "app/cli/program.h"
#include "music/music_binding.h"
#include "platform/platform.h"

namespace orvane::testing_support {

class SignallingSource : public AudioSource {
 public:
  SignallingSource(uint64_t raiseAfter, int signal) : raiseAfter_(raiseAfter), signal_(signal) {}
  void renderAudio(int16_t* out, size_t frames) override {
    for (size_t i = 0; i < frames; ++i) out[i] = static_cast<int16_t>(played_++ % 20000);
    if (signal_ && played_ >= raiseAfter_) {
      std::raise(signal_);
      signal_ = 0;
    }
  }

 private:
  uint64_t raiseAfter_;
  int signal_;
  uint64_t played_ = 0;
};

class SignallingBinding : public MusicBinding {
 public:
  SignallingBinding(Platform& platform, uint64_t raiseAfter, int signal, int signalAtStart = 0)
      : platform_(platform), source_(raiseAfter, signal), signalAtStart_(signalAtStart) {}
  // During the start-up, before the first frame.
  void initMusic() override {
    if (signalAtStart_) std::raise(signalAtStart_);
  }
  void startMusic() override { platform_.startAudio({22050, 1}, source_); }
  void stopMusic() override { platform_.stopAudio(); }

 private:
  Platform& platform_;
  SignallingSource source_;
  int signalAtStart_;
};

// Signal 0 plays the ramp and raises nothing.
inline MusicFactory signalling(uint64_t raiseAfter, int signal) {
  return [=](Platform& p) -> std::unique_ptr<MusicBinding> {
    return std::make_unique<SignallingBinding>(p, raiseAfter, signal);
  };
}

// Raises the signal during the start-up: the run is stopped before its first frame.
inline MusicFactory signallingAtStart(int signal) {
  return [=](Platform& p) -> std::unique_ptr<MusicBinding> {
    return std::make_unique<SignallingBinding>(p, 0, 0, signal);
  };
}

}  // namespace orvane::testing_support
