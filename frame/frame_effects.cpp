#include "frame/frame_effects.h"

#include "base/exact.h"
#include "base/pixel565.h"
#include "frame/buffers.h"
#include "frame/frame_ring.h"

namespace orvane {

namespace {
constexpr uint32_t frameWords = frameBytes / 4;

int ghostSourceSlot(const FrameRing& ring, uint32_t showTime, uint32_t ghostDelay) {
  // Below ghostDelay the target wraps to a huge value, so the previous slot
  // always qualifies: the first frames mix in the black of the fresh ring.
  const uint32_t target = showTime - ghostDelay;
  for (int back = 1; back < ringSlots; ++back) {
    const int k = (ring.ringSlot - back) & (ringSlots - 1);
    if (ring.frameStamps[k] < target) return k;
  }
  return (ring.ringSlot + 1) & (ringSlots - 1);
}
}  // namespace

void FrameEffects::blendGhost() {
  const auto* source =
      reinterpret_cast<const uint8_t*>(ring.slot(ghostSourceSlot(ring, clock.showTime, ghostDelay)));
  auto* target = reinterpret_cast<uint8_t*>(buffers.backBuffer);
  for (uint32_t w = 0; w < frameWords; ++w) {
    store32(target + 4 * w, averagePixelPair565(load32(source + 4 * w), load32(target + 4 * w)));
  }
}

void FrameEffects::applyFlashCues() {
  for (const uint32_t cue : flashCueTimes) {
    uint32_t d = clock.showTime - cue;
    if (d > flashCueLength) continue;  // also every time before the cue, where d wraps
    if (d > flashCueLength / 2) d = flashCueLength - d;
    flashLevel = 2 * d;
    flashFrame();
  }
}

void FrameEffects::flashFrame() {
  Pixel565* frame = buffers.backBuffer;
  const int level = static_cast<int>(flashLevel);
  for (uint32_t p = 0; p < framePixels; ++p) frame[p] = addGrey565(frame[p], level);
}

void FrameEffects::clearDepth() {
  auto* depth = reinterpret_cast<uint8_t*>(buffers.depthBuffer);
  for (uint32_t w = 0; w < frameWords; ++w) store32(depth + 4 * w, 0x80008000u);
}

}  // namespace orvane
