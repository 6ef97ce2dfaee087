#include "frame/frame_ring.h"

#include <cstring>

#include "frame/buffers.h"
#include "platform/platform.h"

namespace orvane {

namespace {
// A frame is byte for byte the screen of mode 010Eh, written in two window
// positions: all of the first, 62,464 bytes of the second.
static_assert(frameBytes == presentedBytes);
constexpr uint32_t firstWindowBytes = videoWindowBytes;
constexpr uint32_t secondWindowBytes = frameBytes - firstWindowBytes;
}  // namespace

void FrameRing::buildRowTables() {
  for (uint32_t y = 0; y < frameRowOffsets.size(); ++y) frameRowOffsets[y] = 640 * y;
  for (uint32_t i = 0; i < textureRowOffsets.size(); ++i) textureRowOffsets[i] = 512 * i;
}

void FrameRing::resetRing() {
  std::memset(buffers.backBuffer, 0, static_cast<size_t>(frameBytes) * ringSlots);
  ringBase = buffers.backBuffer;
}

void FrameRing::presentFrame() {
  const auto* frame = reinterpret_cast<const uint8_t*>(buffers.backBuffer);
  platform.setWindowPosition(0, 0);
  std::memcpy(platform.videoWindow(), frame, firstWindowBytes);
  platform.setWindowPosition(0, 1);
  std::memcpy(platform.videoWindow(), frame + firstWindowBytes, secondWindowBytes);

  frameStamps[ringSlot] = clock.showTime;
  ++ringSlot;
  buffers.backBuffer += 64000;
  if (ringSlot == ringSlots) {
    ringSlot = 0;
    buffers.backBuffer = ringBase;
  }
}

}  // namespace orvane
