// The show time that every drawing module reads.
//
// showTime counts half BIOS ticks since the show clock started (about 36.41
// units a second), unsigned 32-bit and modulo 2^32. The show driver's clock
// owns it and updates it once a frame, before any drawing; modules keep a
// const reference and read it where their formulas need it.
#pragma once

#include <cstdint>

namespace orvane {

struct ShowTime {
  uint32_t showTime = 0;
};

}  // namespace orvane
