// Glowing flares on the projected vertices of the current object.
//
// Each vertex but the last (the point rings end with a filler record) gets a
// square of half size (depth + spriteSizeBias) >> 8 pixels that spans a whole
// flare page (B0..B5, counting down from vertex to vertex). Texel steps are
// 8.8 fixed point (256 = one texel per pixel). Texel 0 is transparent; others
// are added with saturation. depthBuffer is only read: a sprite pixel shows
// where the stored depth is below the vertex depth. Reads screenVertices,
// the pages and depthBuffer; adds into backBuffer.
#pragma once

#include <cstdint>

#include "base/loop_form.h"
#include "base/pixel565.h"

namespace orvane {

struct Buffers;
struct FrameRing;
struct ObjectTable;
struct Transform;

struct VertexSprites {
  VertexSprites(const ObjectTable& objects, const Transform& transform, Buffers& buffers,
                const FrameRing& ring)
      : objects(objects), transform(transform), buffers(buffers), ring(ring) {}

  void drawVertexSprites();
  void drawSprite(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t d, const Pixel565* page);

  int32_t spriteSizeBias = 0;

  // Which twin of the per-pixel loops runs; the same pixels either way.
  LoopForm loops = bestLoopForm();

  const ObjectTable& objects;
  const Transform& transform;
  Buffers& buffers;
  const FrameRing& ring;
};

}  // namespace orvane
