/*
 * Appends XM structures to one buffer in the order of the calls and patches nothing afterwards, so
 * header must come first and its counts must match what the caller then writes.
 */
#include "music/xm_image.h"

#include <string_view>

namespace orvane {

namespace {
void padded(XmImageWriter& w, std::span<const uint8_t> text, size_t width) {
  for (size_t i = 0; i < width; ++i) w.u8(i < text.size() ? text[i] : ' ');
}
}  // namespace

void XmImageWriter::header(const XmHeaderFields& f) {
  constexpr std::string_view id = "Extended Module: ";
  for (char c : id) u8(static_cast<uint8_t>(c));
  padded(*this, f.title, 20);
  u8(0x1A);
  padded(*this, f.tracker, 20);
  u16(0x0104);
  // The size counts from this field itself: 4 + 8 x 2 + 256 = 276.
  u32(276);
  u16(f.songLength);
  u16(f.restart);
  u16(f.channels);
  u16(f.patterns);
  u16(f.instruments);
  u16(f.flags);
  u16(f.speed);
  u16(f.bpm);
  for (size_t i = 0; i < 256; ++i) u8(i < f.songLength ? f.orders[i] : 0);
}

void XmImageWriter::sampleData(std::span<const uint8_t> pcm, bool sixteenBit) {
  if (sixteenBit) {
    uint16_t previous = 0;
    for (size_t k = 0; k + 1 < pcm.size(); k += 2) {
      const uint16_t v = readLe16(pcm.data() + k);
      u16(static_cast<uint16_t>(v - previous));
      previous = v;
    }
    return;
  }
  uint8_t previous = 0;
  for (uint8_t v : pcm) {
    // The difference wraps modulo 256: 10 followed by 4 is stored as 250.
    u8(static_cast<uint8_t>(v - previous));
    previous = v;
  }
}

}  // namespace orvane
