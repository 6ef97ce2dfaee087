// RGB565 to 8-bit RGB by bit replication (r5 -> r5 r5[4..2], g6 -> g6 g6[5..4]),
// the widening every picture file of the program uses.
//
// One 65,536-entry table (256 KB, built once on first use, read-only after)
// replaces the shifts per channel: the capture and the video export widen
// millions of pixels a second, and a table look-up beats three shift-or pairs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// The widened pixel as one word whose bytes in memory are R, G, B, 0.
uint32_t widenedRgb0(uint16_t pixel);

// `count` little-endian RGB565 pixels to R,G,B byte triples.
void widenRowRgb(const uint8_t* pixels565, size_t count, uint8_t* rgb);

// `count` little-endian RGB565 pixels to R,G,B,0 words, each repeated
// `repeat` times side by side (nearest-neighbour widening by a whole factor).
void widenRowRgb0(const uint8_t* pixels565, size_t count, int repeat, uint32_t* rgb0);

}  // namespace orvane
