/*
 * Builds a ROM segment from the embedded font.
 */
#include "platform/rom_image.h"

#include <algorithm>

#include "data/embedded.h"

namespace orvane {

RomSegment makeRomSegment() {
  RomSegment rom;
  rom.fill(0xFF);
  const auto font = embedded::font_8x8_bin();
  // A longer font is cut to romFontBytes; a shorter one leaves FFh after it.
  std::copy_n(font.begin(), std::min<size_t>(font.size(), romFontBytes), rom.begin() + romFontOffset);
  return rom;
}

}  // namespace orvane
