#include "platform/virtual/virtual_platform.h"

#include "platform/dos_text.h"

namespace orvane {

VirtualPlatform::VirtualPlatform(uint32_t fps) : PlayerHost(fps, false) {}

VirtualPlatform::~VirtualPlatform() = default;

void VirtualPlatform::printError(const char* text) {
  const std::string bytes = dosText(text);
  errorConsole_ += bytes;
  if (echoErr_) echoErr_(bytes);
}

void VirtualPlatform::print(const char* text) {
  if (quiet_) return;
  const std::string bytes = dosText(text);
  console_ += bytes;
  if (echoOut_) echoOut_(bytes);
}

uint16_t VirtualPlatform::setVesaMode(uint16_t mode) {
  if (!modeSupported_) return vesaStatusFailed;
  const uint16_t status = pc().setVesaMode(mode);
  if (status == vesaStatusSuccess) graphicsMode_ = true;
  quiet_ = false;
  return status;
}

void VirtualPlatform::nextRefresh() {
  ++refreshes_;
  const auto [first, last] = playerKeys_.equal_range(refreshes_);
  for (auto it = first; it != last; ++it) pressKey(it->second);
  const auto [from, to] = playerSeeks_.equal_range(refreshes_);
  for (auto it = from; it != to; ++it) transport_.seekTo(it->second);
  throwIfSeek();
}

// A refresh per call, more while paused; the clock moves one retrace per call.
void VirtualPlatform::waitForRetrace() {
  const bool wasSeeking = clock_.seeking();
  if (clock_.retrace()) endSeek();
  nextRefresh();
  // Until the seek's frame is in video memory nothing is shown, so nothing
  // can be held either.
  if (wasSeeking) return;
  while (transport_.paused() && !transport_.takeStep()) {
    // No key left to end the pause: the viewer has gone, as if the window closed.
    if (playerKeys_.upper_bound(refreshes_) == playerKeys_.end() &&
        playerSeeks_.upper_bound(refreshes_) == playerSeeks_.end()) {
      abandoned_ = true;
      return;
    }
    if (onHeldRefresh_) onHeldRefresh_();
    nextRefresh();
  }
}

// The settings a test made before the run hold for the runs a seek starts.
void VirtualPlatform::resetPc() {
  lastTick_ = 0;
  const uint8_t systemType = pc().systemType();
  pc() = EmulatedPc();
  pc().setSystemType(systemType);
  pc().setAllocationLimit(allocationLimit_);
  graphicsMode_ = false;
}

uint8_t VirtualPlatform::readKeyboardPort() {
  if (abandoned_) return escScanCode;
  auto it = keys_.upper_bound(clock_.retraces());
  if (it == keys_.begin()) return 0;
  return std::prev(it)->second;
}

uint32_t VirtualPlatform::readTickCount() {
  lastTick_ = tickOverride_ ? tickOverride_(clock_.retraces()) : clock_.ticks(0);
  return lastTick_;
}

const char* VirtualPlatform::environment(const char* name) {
  auto it = env_.find(name);
  return it == env_.end() ? nullptr : it->second.c_str();
}

bool VirtualPlatform::startAudio(const AudioFormat& format, AudioSource& source) {
  if (!audioOutput_) return false;
  audioFormat_ = format;
  audioSource_ = &source;
  return true;
}

}  // namespace orvane
