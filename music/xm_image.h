// Writing an XM image (FastTracker 2 module, version 1.04) back out of a
// container: both containers keep XM's instrument headers and its packed
// rows (the GUS player's with the empty cells masked out), so a rebuild is
// the fixed XM framing around them plus the sample data turned back into
// XM's per-sample differences.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/little_endian.h"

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
  void u16(unsigned v) { appendLe16(out_, static_cast<uint16_t>(v)); }
  void u32(uint32_t v) { appendLe32(out_, v); }
  // PCM (8-bit frames, or 16-bit little-endian frames) as XM differences.
  void sampleData(std::span<const uint8_t> pcm, bool sixteenBit);
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace orvane
