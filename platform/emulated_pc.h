// The parts of the PC that every platform emulates the same way: the BIOS ROM
// behind its selector, the VESA mode set and the banked video memory behind
// the 64 KB window at A0000h, the extender's allocator and the system type.
//
// A platform owns one EmulatedPc and hands these calls of the Platform
// interface to it; what is left in the platform is what differs between
// hosts (the window, the clock, the keys, the sound).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/rom_image.h"

namespace orvane {

class EmulatedPc {
 public:
  // Two banks: the 128,000 bytes of mode 010Eh do not fit one 64 KB window.
  static constexpr uint32_t videoMemoryBytes = 2 * videoWindowBytes;
  // The value the extender happens to give the ROM descriptor; the show only
  // passes it back.
  static constexpr uint16_t romSelector = 0x0048;

  EmulatedPc();

  // --- DOS extender ---
  // Only the BIOS ROM segment at F0000h can be mapped; any other base gets the
  // null selector.
  uint16_t createRomDescriptor(uint32_t base, uint32_t limitPages);
  void freeDescriptor(uint16_t selector);
  // nullptr unless `selector` is the live ROM selector.
  const uint8_t* romSegment(uint16_t selector) const;
  uint8_t systemType() const { return systemType_; }
  void setSystemType(uint8_t type) { systemType_ = type; }
  // A block for the whole run, filled with a fixed pattern (fresh memory is
  // not zero on the real machine either, and a fixed pattern keeps a run
  // reproducible even if something read before writing). nullptr once the
  // bytes granted would exceed the limit, or when the host has no memory.
  uint8_t* allocate(uint32_t size);
  void setAllocationLimit(uint64_t bytes) { allocationLimit_ = bytes; }
  uint64_t bytesAllocated() const { return allocated_; }

  // --- VESA BIOS ---
  // The answer of function 4F02h: mode 010Eh exists and its set clears video
  // memory; every other mode fails.
  uint16_t setVesaMode(uint16_t mode);
  // Function 4F05h: window A shows bank `position`; a bank beyond video
  // memory, or a window other than A, leaves the window where it was.
  void setWindowPosition(uint16_t window, uint16_t position);
  uint8_t* videoWindow() { return video_.data() + videoWindowBytes * windowPosition_; }
  uint16_t windowPosition() const { return windowPosition_; }
  // All of video memory; the first presentedBytes are the screen.
  const uint8_t* videoMemory() const { return video_.data(); }

 private:
  RomSegment rom_;
  bool romSelectorLive_ = false;
  uint8_t systemType_ = 0;
  std::vector<uint8_t> video_;
  uint16_t windowPosition_ = 0;
  uint64_t allocationLimit_ = UINT64_MAX;
  uint64_t allocated_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

}  // namespace orvane
