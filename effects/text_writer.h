// The credit-line font and the writer that adds it as light onto a frame.
//
// buildFontGlyphs (start-up) turns the BIOS ROM's 8x8 character set of codes
// 0..127 into 128 cells of 32x32 intensity bytes in fontGlyphs (cell c at byte
// 1,024 c, row-major, 0 = no light, 255 = full): each glyph doubled to 16x16
// at cell rows and columns 8..23, then one smoothing pass over all cells as a
// single image 32 bytes wide that softens the strokes and leaves a one-pixel
// halo. drawText adds the 20x20 window at cell row and column 4 of each
// character, intensity >> 4 as grey, onto the Pixel565 image at textTarget,
// and moves textX on by 18 per byte.
//
// Reads the ROM segment of romSelector (offset FA6Eh) and fontGlyphs; writes
// fontGlyphs once, then only the target image.
#pragma once

#include <cstdint>

#include "base/pixel565.h"

namespace orvane {

class Platform;
struct Buffers;

constexpr int glyphCellSize = 32;
constexpr int glyphCellBytes = glyphCellSize * glyphCellSize;
constexpr int glyphCells = 128;
constexpr int glyphWindowOrigin = 4;
constexpr int glyphWindowSize = 20;
constexpr int32_t textAdvance = 18;

struct TextWriter {
  TextWriter(Buffers& buffers, Platform& platform, const uint16_t& romSelector)
      : buffers(buffers), platform(platform), romSelector(romSelector) {}

  void buildFontGlyphs();
  // `text` ends with a zero byte. Bytes 128..255 have no cell: they draw
  // nothing but still advance textX, like a space.
  void drawText(const char* text);

  int32_t textX = 0;
  int32_t textY = 0;
  int32_t textPitch = 0;
  Pixel565* textTarget = nullptr;
  // Rows of the target image. Character windows are clipped to textRows rows
  // and textPitch columns, so a line placed near an edge cannot write past it.
  int32_t textRows = 200;

  Buffers& buffers;
  Platform& platform;
  const uint16_t& romSelector;
};

}  // namespace orvane
