#include "platform/virtual/virtual_platform.h"

#include "platform/pc/dos_text.h"

namespace orvane {

VirtualPlatform::VirtualPlatform(uint32_t fps) : fps_(fps), clock_(fps) {}

VirtualPlatform::~VirtualPlatform() = default;

void VirtualPlatform::printError(const char* text) {
  const std::string bytes = dosText(text);
  errorConsole_ += bytes;
  if (echoErr_) echoErr_(bytes);
}

void VirtualPlatform::print(const char* text) {
  const std::string bytes = dosText(text);
  console_ += bytes;
  if (echoOut_) echoOut_(bytes);
}

uint16_t VirtualPlatform::setVesaMode(uint16_t mode) {
  if (!modeSupported_) return vesaStatusFailed;
  const uint16_t status = pc().setVesaMode(mode);
  if (status == vesaStatusSuccess) graphicsMode_ = true;
  return status;
}

void VirtualPlatform::waitForRetrace() { ++retraces_; }

uint8_t VirtualPlatform::readKeyboardPort() {
  auto it = keys_.upper_bound(retraces_);
  if (it == keys_.begin()) return 0;
  return std::prev(it)->second;
}

uint32_t VirtualPlatform::readTickCount() {
  lastTick_ = tickOverride_ ? tickOverride_(retraces_) : clock_.ticksAt(retraces_);
  return lastTick_;
}

const char* VirtualPlatform::environment(const char* name) {
  auto it = env_.find(name);
  return it == env_.end() ? nullptr : it->second.c_str();
}

bool VirtualPlatform::startAudio(const AudioFormat& format, AudioSource& source) {
  audioFormat_ = format;
  audioSource_ = &source;
  return true;
}

}  // namespace orvane
