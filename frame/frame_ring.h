// The ring of eight frames and its copy to the screen.
//
// Slot k is the FrameBuffer at byte 128,000 k of the backBuffer block; the
// last 640 bytes belong to no slot. While slot s is drawn, slots s-1 .. s-7
// (mod 8) hold the seven frames presented before it, newest first, which is
// what the ghost trail reads. presentFrame copies the frame through the 64 KB
// VESA window in two parts (the split falls inside row 102), stamps the slot
// with the frame's showTime and moves backBuffer on.
#pragma once

#include <array>
#include <cstdint>

#include "base/pixel565.h"
#include "base/show_time.h"

namespace orvane {

class Platform;
struct Buffers;

constexpr int ringSlots = 8;

struct FrameRing {
  FrameRing(Buffers& buffers, const ShowTime& clock, Platform& platform)
      : buffers(buffers), clock(clock), platform(platform) {}

  void buildRowTables();
  void resetRing();
  void presentFrame();

  Pixel565* slot(int k) const { return ringBase + k * 64000; }

  Pixel565* ringBase = nullptr;
  uint8_t ringSlot = 0;
  std::array<uint32_t, ringSlots> frameStamps{};
  std::array<uint32_t, 200> frameRowOffsets{};    // bytes to row y of a frame or the depth buffer
  std::array<uint32_t, 256> textureRowOffsets{};  // bytes to row v of a texture page

  Buffers& buffers;
  const ShowTime& clock;
  Platform& platform;
};

}  // namespace orvane
