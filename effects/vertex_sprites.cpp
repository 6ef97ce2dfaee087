#include "effects/vertex_sprites.h"

#include <algorithm>

#include "base/exact.h"
#include "effects/vertex_sprites_loops.h"
#include "engine3d/object_table.h"
#include "engine3d/transform.h"
#include "frame/buffers.h"
#include "frame/frame_ring.h"

namespace orvane {

void VertexSprites::drawVertexSprites() {
  // With fewer than two records there is no sprite to draw; the count minus
  // one would otherwise run the loop over the whole 16-bit range.
  if (objects.currentVertexCount < 2) return;
  const int32_t n = objects.currentVertexCount - 1;
  for (int32_t i = 0; i < n; ++i) {
    const ScreenVertex& v = transform.screenVertices[i];
    const int32_t h = sar(wrap32(int64_t{v.depth} + spriteSizeBias), 8);
    const Pixel565* page = buffers.pageB((n - i) % 6);
    drawSprite(v.x - h, v.y - h, v.x + h, v.y + h, v.depth, page);
  }
}

void VertexSprites::drawSprite(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t d,
                               const Pixel565* page) {
  if (y1 <= 1 || y0 > 199 || x1 <= 1 || x0 > 319) return;
  const int64_t w = int64_t{x1} - x0;
  const int64_t hgt = int64_t{y1} - y0;
  // A square narrower than two pixels would divide by zero or need a step of
  // a whole page; the show never makes one, and it draws nothing.
  if (w < 2 || hgt < 2) return;
  const uint32_t du = static_cast<uint16_t>(65536 / w);
  const uint32_t dv = static_cast<uint16_t>(65536 / hgt);

  const int32_t top = std::max(y0, 0), bottom = std::min(y1, 200);
  const int32_t leftCol = std::max(x0, 0), rightCol = std::min(x1, 320);
  const SpriteRows sprite{buffers.backBuffer,
                          buffers.depthBuffer,
                          page,
                          ring.frameRowOffsets.data(),
                          ring.textureRowOffsets.data(),
                          top,
                          bottom,
                          leftCol,
                          rightCol - leftCol,
                          static_cast<uint32_t>(du * uint64_t(std::max(0, -x0)) >> 8),
                          du,
                          static_cast<uint16_t>(dv * uint64_t(std::max(0, -y0))),
                          static_cast<uint16_t>(dv),
                          d};
  switch (loops) {
#if defined(ORVANE_HAS_AVX2_LOOPS)
    case LoopForm::avx2:
      addSpriteRowsAvx2(sprite);
      return;
#endif
#if defined(__SSE2__)
    case LoopForm::sse2:
      addSpriteRowsSse2(sprite);
      return;
#endif
    default:
      addSpriteRows(sprite);
  }
}

void addSpriteRows(const SpriteRows& s) {
  uint16_t rowAcc = s.rowAccumulator;
  for (int32_t y = s.top; y < s.bottom; ++y) {
    const uint32_t rowStart = s.frameRowOffsets[y] / 2 + s.leftColumn;
    Pixel565* pixels = s.frame + rowStart;
    const int16_t* depths = s.depths + rowStart;
    const Pixel565* texRow = s.page + s.textureRowOffsets[rowAcc >> 8] / 2 + s.c0;
    uint32_t colAcc = 0;
    for (int32_t k = 0; k < s.width; ++k) {
      // Texel 0 is transparent: adding it changes nothing.
      if (depths[k] < s.depth) pixels[k] = addPixels565(pixels[k], texRow[colAcc >> 8]);
      colAcc += s.du;
    }
    rowAcc = static_cast<uint16_t>(rowAcc + s.dv);
  }
}

}  // namespace orvane
