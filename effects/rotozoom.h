// A texture page turned by rotozoomAngle (256 units a turn) and scaled by
// rotozoomZoom (1/256 texel per screen pixel) over the whole 320x200 frame.
//
// Texture coordinates are unsigned 16-bit 8.8 numbers, modulo 65,536, so the
// page repeats without end. Copy mode writes every pixel; additive mode
// (rotozoomAdditive = 1) adds non-black texels with saturation. Reads
// rotozoomPage; writes rotozoomTarget (320 pixels a row, no gaps).
#pragma once

#include <cstdint>

#include "base/loop_form.h"
#include "base/pixel565.h"

namespace orvane {

struct Rotozoom {
  void drawRotozoom();

  Pixel565* rotozoomTarget = nullptr;
  const Pixel565* rotozoomPage = nullptr;
  uint8_t rotozoomAngle = 0;
  uint16_t rotozoomZoom = 256;
  uint8_t rotozoomColumnShift = 0;
  uint8_t rotozoomAdditive = 0;

  // Which twin of the per-pixel loops runs; the same pixels either way.
  LoopForm loops = bestLoopForm();
};

}  // namespace orvane
