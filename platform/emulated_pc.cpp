/*
 * Answers BIOS, VESA and extender calls from ordinary host memory. The ROM can be read only
 * between createRomDescriptor and freeDescriptor, which share one live flag. A mode set clears
 * both banks but leaves the window position as it was.
 */
#include "platform/emulated_pc.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orvane {

static_assert(presentedBytes <= EmulatedPc::videoMemoryBytes);

EmulatedPc::EmulatedPc() : rom_(makeRomSegment()), video_(videoMemoryBytes, 0) {}

uint16_t EmulatedPc::createRomDescriptor(uint32_t base, uint32_t) {
  romSelectorLive_ = base == romSegmentBase;
  return romSelectorLive_ ? romSelector : 0;
}

void EmulatedPc::freeDescriptor(uint16_t selector) {
  if (selector == romSelector) romSelectorLive_ = false;
}

const uint8_t* EmulatedPc::romSegment(uint16_t selector) const {
  return selector == romSelector && romSelectorLive_ ? rom_.data() : nullptr;
}

uint8_t* EmulatedPc::allocate(uint32_t size) {
  // The first test catches a limit lowered below what was already granted, where the subtraction
  // would wrap to a huge allowance.
  if (allocated_ > allocationLimit_ || size > allocationLimit_ - allocated_) return nullptr;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block) return nullptr;
  std::memset(block.get(), 0xA5, size);
  allocated_ += size;
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

uint16_t EmulatedPc::setVesaMode(uint16_t mode) {
  if (mode != vesaModeHiColor320x200) return vesaStatusFailed;
  std::fill(video_.begin(), video_.end(), 0);
  return vesaStatusSuccess;
}

void EmulatedPc::setWindowPosition(uint16_t window, uint16_t position) {
  // 131072 / 65536 gives 2, so only positions 0 and 1 move the window.
  if (window == 0 && position < videoMemoryBytes / videoWindowBytes) windowPosition_ = position;
}

}  // namespace orvane
