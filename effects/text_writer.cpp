#include "effects/text_writer.h"

#include <cstring>

#include "base/exact.h"
#include "frame/buffers.h"
#include "platform/platform.h"
#include "platform/platform.h"

namespace orvane {

void TextWriter::buildFontGlyphs() {
  uint8_t* const cells = buffers.fontGlyphs;
  constexpr int imageBytes = glyphCells * glyphCellBytes;
  std::memset(cells, 0, imageBytes);

  const uint8_t* const font = platform.romSegment(romSelector) + romFontOffset;
  for (int c = 0; c < glyphCells; ++c) {
    uint8_t* const cell = cells + c * glyphCellBytes;
    for (int r = 0; r < 8; ++r) {
      const uint8_t f = font[8 * c + r];
      for (int j = 7; j >= 0; --j) {
        if (!(f & (1u << j))) continue;
        const int row = 8 + 2 * r;
        const int col = 8 + 2 * (7 - j);
        cell[row * glyphCellSize + col] = 255;
        cell[row * glyphCellSize + col + 1] = 255;
        cell[(row + 1) * glyphCellSize + col] = 255;
        cell[(row + 1) * glyphCellSize + col + 1] = 255;
      }
    }
  }

  // In place and in increasing byte order: the left and upper neighbours are
  // already smoothed, the right and lower ones not yet. That asymmetry is
  // what gives the font its lopsided glow, so it must not become a two-buffer
  // filter. Neighbours run along the linear position, across cell rows.
  for (int p = glyphCellSize; p < imageBytes - glyphCellSize; ++p) {
    int v = (cells[p - 1] + cells[p + 1] + cells[p - glyphCellSize] + cells[p + glyphCellSize]) >> 2;
    if (v <= 15) v = 0;
    cells[p] = static_cast<uint8_t>(v);
  }
}

void TextWriter::drawText(const char* text) {
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
    if (*s < glyphCells) {
      const uint8_t* const window =
          buffers.fontGlyphs + *s * glyphCellBytes + glyphWindowOrigin * glyphCellSize + glyphWindowOrigin;
      for (int r = 0; r < glyphWindowSize; ++r) {
        const int64_t y = int64_t{textY} + r;
        if (y < 0 || y >= textRows) continue;
        Pixel565* const row = textTarget + y * textPitch;
        for (int col = 0; col < glyphWindowSize; ++col) {
          const int64_t x = int64_t{textX} + col;
          if (x < 0 || x >= textPitch) continue;
          const uint8_t g = window[r * glyphCellSize + col];
          if (g != 0) row[x] = addGrey565(row[x], g >> 4);
        }
      }
    }
    textX = wrap32(int64_t{textX} + textAdvance);
  }
}

}  // namespace orvane
