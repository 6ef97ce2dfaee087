// Whole-frame effects shared by every scene: the ghost trail, the flash cues
// and the depth clear.
//
// blendGhost mixes the newest ring slot whose stamp lies strictly more than
// ghostDelay show-time units back (or, failing that, the oldest slot) 50/50
// into backBuffer. applyFlashCues brightens the frame by flashLevel (0..30,
// grey steps of addGrey565) during the 31 units after each cue time.
// clearDepth sets every depthBuffer entry to -32768, farther than any depth
// the span fillers write.
//
// Reads: the ring slots, frameStamps, ringSlot, showTime. Writes: backBuffer
// (exactly one frame, 128,000 bytes) and depthBuffer. Owns no buffer.
#pragma once

#include <array>
#include <cstdint>

#include "base/loop_form.h"
#include "base/show_time.h"

namespace orvane {

struct Buffers;
struct FrameRing;

struct FrameEffects {
  FrameEffects(Buffers& buffers, const FrameRing& ring, const ShowTime& clock)
      : buffers(buffers), ring(ring), clock(clock) {}

  static constexpr std::array<uint32_t, 6> flashCueTimes{5530, 5715, 5900, 3482, 3670, 3857};
  static constexpr uint32_t flashCueLength = 30;

  void blendGhost();
  void applyFlashCues();
  void flashFrame();
  void clearDepth();

  uint32_t ghostDelay = 0;  // show-time units
  uint32_t flashLevel = 0;

  // Which twin of the per-pixel loops runs; the same pixels either way.
  LoopForm loops = bestLoopForm();

  Buffers& buffers;
  const FrameRing& ring;
  const ShowTime& clock;
};

}  // namespace orvane
