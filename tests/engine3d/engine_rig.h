// A 3D engine on a virtual platform, wired as the show wires it, for tests
// that run one engine operation and look at the bytes it leaves.
#pragma once

#include <cstdint>
#include <string>

#include "effects/vertex_sprites.h"
#include "engine3d/engine3d.h"
#include "frame/buffers.h"
#include "frame/frame_ring.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show_clock.h"

namespace orvane::testing {

struct EngineRig {
  EngineRig() {
    buffers.allocateBuffers();
    ring.buildRowTables();
    clearFrame(0);
    clearDepth();
  }

  void clearFrame(Pixel565 colour) {
    for (uint32_t i = 0; i < framePixels; ++i) buffers.backBuffer[i] = colour;
  }
  void clearDepth() {
    for (uint32_t i = 0; i < framePixels; ++i) buffers.depthBuffer[i] = -32768;
  }
  Pixel565 pixel(int x, int y) const { return buffers.backBuffer[320 * y + x]; }
  int16_t depth(int x, int y) const { return buffers.depthBuffer[320 * y + x]; }
  // CRC-32 (zlib) of the frame being drawn.
  uint32_t frameCrc() const;
  // The frame as a PNG, channels widened by bit replication.
  void writePng(const std::string& path) const;

  VirtualPlatform platform;
  ShowClock clock{platform, Build::soundKit};
  Buffers buffers{platform};
  FrameRing ring{buffers, clock, platform};
  Engine3d engine{platform, buffers, ring, clock};
  VertexSprites sprites{engine.objects, engine.transform, buffers, ring};
};

// Fills a texture page: texel (row, column) = f(row, column).
template <typename F>
void fillPage(Pixel565* page, F f) {
  for (int row = 0; row < 256; ++row)
    for (int column = 0; column < 256; ++column) page[row * 256 + column] = f(row, column);
}

}  // namespace orvane::testing
