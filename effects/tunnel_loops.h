// The per-pixel loops of the tunnel, plain and vector, apart from Tunnel so
// that the tests can hold the two against each other. The plain loops are the
// reference; the build uses the vector ones where the target has SSE2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/pixel565.h"

namespace orvane {

// 320x200 pixels from three byte planes whose rows lie `stride` bytes apart:
// texel (rowPlane + rowShift, columnPlane + columnShift) of page, darkened by
// the shade rule with limit (0..255); averaged with the frame when blending.
struct TunnelRows {
  const uint8_t* rowPlane;
  const uint8_t* columnPlane;
  const uint8_t* shadePlane;
  uint32_t stride;
  uint8_t rowShift, columnShift;
  const Pixel565* page;
  uint32_t limit;
};

// Screen offset of one wandering centre of the merged tunnel: screen pixel
// (x, y) reads tunnelTable position (320 + x + dx, 100 + y + dy).
struct CentreOffset {
  int32_t x, y;
};

void renderTunnelRows(const TunnelRows& rows, bool blend, Pixel565* frame);
// tunnelMap's three planes from two or three centres of tunnelTable.
void mergeTunnelMap(const uint8_t* table, const CentreOffset* centres, size_t count, uint8_t* map);

#if defined(__SSE2__)
void renderTunnelRowsSse2(const TunnelRows& rows, bool blend, Pixel565* frame);
void mergeTunnelMapSse2(const uint8_t* table, const CentreOffset* centres, size_t count, uint8_t* map);
#endif

}  // namespace orvane
