#include "platform/virtual/virtual_platform.h"

#include <cstring>
#include <new>

#include "platform/pc/dos_text.h"

namespace orvane {

namespace {
constexpr uint16_t romSelectorValue = 0x0048;
}

VirtualPlatform::VirtualPlatform(uint32_t fps)
    : fps_(fps), clock_(fps), video_(videoMemoryBytes, 0), rom_(makeRomSegment()) {}

VirtualPlatform::~VirtualPlatform() = default;

uint16_t VirtualPlatform::createRomDescriptor(uint32_t base, uint32_t) {
  romSelectorLive_ = base == romSegmentBase;
  return romSelectorLive_ ? romSelectorValue : 0;
}

void VirtualPlatform::freeDescriptor(uint16_t selector) {
  if (selector == romSelectorValue) romSelectorLive_ = false;
}

const uint8_t* VirtualPlatform::romSegment(uint16_t selector) {
  return selector == romSelectorValue && romSelectorLive_ ? rom_.data() : nullptr;
}

uint8_t* VirtualPlatform::allocate(uint32_t size) {
  if (size > allocationLimit_ - allocated_ || allocated_ > allocationLimit_) return nullptr;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block) return nullptr;
  // Fresh blocks are not zero on the real machine either; a fixed pattern
  // keeps a run reproducible even if something read before writing.
  std::memset(block.get(), 0xA5, size);
  allocated_ += size;
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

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
  if (!modeSupported_ || mode != vesaModeHiColor320x200) return 0x014F;
  graphicsMode_ = true;
  return 0x004F;
}

void VirtualPlatform::setWindowPosition(uint16_t window, uint16_t position) {
  if (window == 0 && position < videoMemoryBytes / 65536) windowPosition_ = position;
}

uint8_t* VirtualPlatform::videoWindow() { return video_.data() + 65536u * windowPosition_; }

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
