// Writing an XM image (FastTracker 2 module, version 1.04) back out of a
// container: both containers keep XM's packed rows and instrument headers,
// so a rebuild is the fixed XM framing around them plus the sample data
// turned back into XM's per-sample differences.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

struct XmHeaderFields {
  std::span<const uint8_t> title;    // up to 20 bytes, written space-padded
  std::span<const uint8_t> tracker;  // up to 20 bytes, written space-padded
  uint16_t songLength, restart, channels, patterns, instruments, flags, speed, bpm;
  std::span<const uint8_t, 256> orders;
};

class XmImageWriter {
 public:
  void header(const XmHeaderFields& f);
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void u8(unsigned v) { out_.push_back(static_cast<uint8_t>(v)); }
  void u16(unsigned v) { u8(v & 0xFF), u8((v >> 8) & 0xFF); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  // PCM (8-bit frames, or 16-bit little-endian frames) as XM differences.
  void sampleData(std::span<const uint8_t> pcm, bool sixteenBit);
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

inline uint32_t readU16(const uint8_t* p) { return p[0] | p[1] << 8; }
inline uint32_t readU32(const uint8_t* p) { return readU16(p) | readU16(p + 2) << 16; }

}  // namespace orvane
