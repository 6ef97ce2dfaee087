// A Platform on the emulated PC: the calls every host answers the same way
// (the keyboard take-over, the ROM selector, the system type, the allocator,
// the video window) go to one EmulatedPc. An implementation derives from this
// and adds only what its host does differently: the mode set's window, the
// console, the clock and retrace, the keys, the environment and the sound.
#pragma once

#include <cstdint>

#include "platform/emulated_pc.h"
#include "platform/platform.h"

namespace orvane {

class PcPlatform : public Platform {
 public:
  // The host's key events stand in for the extender's keyboard handler from
  // the start: there is nothing to take over.
  void takeOverKeyboard() override {}
  uint16_t createRomDescriptor(uint32_t base, uint32_t limitPages) override {
    return pc_.createRomDescriptor(base, limitPages);
  }
  void freeDescriptor(uint16_t selector) override { pc_.freeDescriptor(selector); }
  const uint8_t* romSegment(uint16_t selector) override { return pc_.romSegment(selector); }
  uint8_t systemType() override { return pc_.systemType(); }
  uint8_t* allocate(uint32_t size) override { return pc_.allocate(size); }
  void setWindowPosition(uint16_t window, uint16_t position) override {
    pc_.setWindowPosition(window, position);
  }
  uint8_t* videoWindow() override { return pc_.videoWindow(); }

 protected:
  EmulatedPc& pc() { return pc_; }
  const EmulatedPc& pc() const { return pc_; }

 private:
  EmulatedPc pc_;
};

}  // namespace orvane
