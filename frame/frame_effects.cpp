#include "frame/frame_effects.h"

#include "base/exact.h"
#include "base/pixel565.h"
#include "frame/buffers.h"
#include "frame/frame_effects_loops.h"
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

void flashPixels(Pixel565* pixels, uint32_t count, int level) {
  for (uint32_t p = 0; p < count; ++p) pixels[p] = addGrey565(pixels[p], level);
}

void FrameEffects::flashFrame() {
  const int level = static_cast<int>(flashLevel);
#if defined(__SSE2__)
  // The cues only make levels 0..30; the vector form holds up to 31. There
  // is no AVX2 flash: the AVX2 form runs the SSE2 one.
  if (loops != LoopForm::plain && flashLevel <= 31) {
    flashPixelsSse2(buffers.backBuffer, framePixels, level);
    return;
  }
#endif
  flashPixels(buffers.backBuffer, framePixels, level);
}

void FrameEffects::clearDepth() {
  auto* depth = reinterpret_cast<uint8_t*>(buffers.depthBuffer);
  for (uint32_t w = 0; w < frameWords; ++w) store32(depth + 4 * w, 0x80008000u);
}

}  // namespace orvane
