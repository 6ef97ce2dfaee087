/*
 * Draws a triangle as horizontal spans, walking from its top corner to its bottom one. The corners
 * are sorted by row, then two edges step down together, one along the full height and one that
 * changes at the middle corner. Each row's edge values go to the filler chosen by the face modes,
 * which clips the span, derives per-pixel steps and runs a plain or AVX2 loop over the colour and
 * depth buffers. A stop result travels back up to end the triangle once it passes the bottom of
 * the screen.
 */
#include "engine3d/rasteriser.h"

#include <utility>

#include "base/exact.h"
#include "engine3d/span_fill_loops.h"
#include "frame/buffers.h"
#include "frame/frame_ring.h"

namespace orvane {

namespace {

// Change per row in 24.8 fixed point, truncated toward zero: from 10 to 20 over 4 rows is 2560 / 4
// = 640, or 2.5 per row. An edge of no height gets 0, which avoids the division; no rows are drawn
// along it.
inline int32_t slope(int32_t q0, int32_t q1, int32_t dy) {
  if (dy == 0) return 0;
  return wrap32((int64_t{q1} - q0) * 256) / dy;
}

// n must not be 0; setUpSpan drops empty spans before it calls this.
inline int32_t spanStep(int32_t start, int32_t end, int32_t n) { return wrap32(int64_t{end} - start) / n; }

// State of one triangle side at the current row, or, from slopes(), the amount each quantity
// changes per row. Both use 24.8 fixed point, so advance() is a plain wrapping sum.
struct Edge {
  int32_t x, z, af, as, bf, bs;
  static Edge at(const TriangleCorner& c) {
    return {wrap32(int64_t{c.x} * 256),  wrap32(int64_t{c.z} * 256),  wrap32(int64_t{c.af} * 256),
            wrap32(int64_t{c.as} * 256), wrap32(int64_t{c.bf} * 256), wrap32(int64_t{c.bs} * 256)};
  }
  static Edge slopes(const TriangleCorner& p, const TriangleCorner& q, bool withB) {
    const int32_t dy = wrap32(int64_t{q.y} - p.y);
    return {slope(p.x, q.x, dy),
            slope(p.z, q.z, dy),
            slope(p.af, q.af, dy),
            slope(p.as, q.as, dy),
            withB ? slope(p.bf, q.bf, dy) : 0,
            withB ? slope(p.bs, q.bs, dy) : 0};
  }
  void advance(const Edge& s) {
    x = add32(x, s.x);
    z = add32(z, s.z);
    af = add32(af, s.af);
    as = add32(as, s.as);
    bf = add32(bf, s.bf);
    bs = add32(bs, s.bs);
  }
  SpanEnd end() const { return {z, af, as, bf, bs}; }
};

// Clipping of a span against the screen; false when nothing is to be drawn.
// The steps spread the whole start..end range over the visible pixels.
struct Span {
  int32_t left, n;
  SpanEnd value, step;
};

enum class SpanState { draw, skip, stop };

// Expects left <= right, which drawTriangle ensures by swapping; otherwise n could be negative.
// right is exclusive, so clamping it to 320 makes 319 the last column.
SpanState setUpSpan(int32_t row, int32_t left, int32_t right, const SpanEnd& start, const SpanEnd& end,
                    Span& span) {
  // Rows only increase within a triangle, so passing the bottom ends it, while a row above the
  // screen is merely skipped because later ones may be visible.
  if (row >= 200) return SpanState::stop;
  if (row < 0) return SpanState::skip;
  if (left >= 320) return SpanState::skip;
  if (right >= 320) right = 320;
  if (right < 0) return SpanState::skip;
  if (left < 0) left = 0;
  const int32_t n = right - left;
  if (n == 0) return SpanState::skip;
  span.left = left;
  span.n = n;
  // The start value is not moved when left is clipped: for columns -40 to 80 with z rising by 80,
  // n is 80 and z steps by 1.0 from column 0.
  span.value = start;
  span.step = {spanStep(start.z, end.z, n), spanStep(start.af, end.af, n), spanStep(start.as, end.as, n),
               spanStep(start.bf, end.bf, n), spanStep(start.bs, end.bs, n)};
  return SpanState::draw;
}

SpanTextures texturesOf(const Rasteriser& r) {
  return {r.spanTexture, r.addTexture, r.bumpXTable, r.bumpYTable, r.lightTable};
}

using SpanFiller = void (*)(const SpanWalk&, const SpanTextures&);

// The span walk the three fillers share: clipping, then every pixel of the
// visible part depth-tested by `plain`, the filler the twin tests hold the
// vector loops against; spans long enough go to the AVX2 twin `wide` when
// that form runs. Returns the stop flag.
template <SpanFiller plain, SpanFiller wide>
bool fillSpan(const Rasteriser& r, int32_t row, int32_t left, int32_t right, const SpanEnd& start,
              const SpanEnd& end) {
  Span s;
  const SpanState state = setUpSpan(row, left, right, start, end, s);
  if (state != SpanState::draw) return state == SpanState::stop;
  // Formed only after clipping, since row must lie within 0..199 to index the offsets. The one
  // index serves both buffers, keeping each pixel paired with its depth.
  const uint32_t base = r.ring.frameRowOffsets[row] / 2 + s.left;
  const SpanWalk walk{r.buffers.backBuffer + base, r.buffers.depthBuffer + base, s.n, s.value, s.step};
#if defined(ORVANE_HAS_AVX2_LOOPS)
  if (r.loops == LoopForm::avx2 && s.n >= minimumVectorSpan) {
    wide(walk, texturesOf(r));
    return false;
  }
#endif
  plain(walk, texturesOf(r));
  return false;
}

}  // namespace

// Starts at pixel 0 with the span's first values. The AVX2 twin enters the same walkSpan for its
// leftover pixels: of 21 it handles 16 and leaves 5.
void fillTexturedPixels(const SpanWalk& span, const SpanTextures& t) {
  walkSpan(span, 0, span.value, [&t](const SpanEnd& v) { return span_colour::textured(t, v); });
}

void fillAdditivePixels(const SpanWalk& span, const SpanTextures& t) {
  walkSpan(span, 0, span.value, [&t](const SpanEnd& v) { return span_colour::additive(t, v); });
}

// Pair A picks the texel and its bump offsets; pair B plus those offsets picks the light value,
// which is added to the colour channels and clamped.
void fillBumpPixels(const SpanWalk& span, const SpanTextures& t) {
  walkSpan(span, 0, span.value, [&t](const SpanEnd& v) { return span_colour::bump(t, v); });
}

#if defined(ORVANE_HAS_AVX2_LOOPS)
#define ORVANE_WIDE_FILL(name) name##Avx2
#else
// Never called: without AVX2 loops there is no wide form to take.
#define ORVANE_WIDE_FILL(name) name
#endif

bool Rasteriser::fillSpanTextured(int32_t row, int32_t left, int32_t right, const SpanEnd& start,
                                  const SpanEnd& end) {
  return fillSpan<fillTexturedPixels, ORVANE_WIDE_FILL(fillTexturedPixels)>(*this, row, left, right, start,
                                                                            end);
}

bool Rasteriser::fillSpanAdditive(int32_t row, int32_t left, int32_t right, const SpanEnd& start,
                                  const SpanEnd& end) {
  return fillSpan<fillAdditivePixels, ORVANE_WIDE_FILL(fillAdditivePixels)>(*this, row, left, right, start,
                                                                            end);
}

bool Rasteriser::fillSpanBump(int32_t row, int32_t left, int32_t right, const SpanEnd& start,
                              const SpanEnd& end) {
  return fillSpan<fillBumpPixels, ORVANE_WIDE_FILL(fillBumpPixels)>(*this, row, left, right, start, end);
}

#undef ORVANE_WIDE_FILL

void Rasteriser::drawTriangle(const TriangleCorner& c1, const TriangleCorner& c2, const TriangleCorner& c3) {
  auto outsideX = [](const TriangleCorner& c) { return c.x < 0 || c.x > 319; };
  auto outsideY = [](const TriangleCorner& c) { return c.y < 0 || c.y > 199; };
  // Whole-triangle rejection looks at corners only: three corners outside in
  // X reject even a triangle whose corners lie on both sides of the screen.
  if (outsideX(c1) && outsideX(c2) && outsideX(c3)) return;
  if (outsideY(c1) && outsideY(c2) && outsideY(c3)) return;

  const TriangleCorner* p1 = &c1;
  const TriangleCorner* p2 = &c2;
  const TriangleCorner* p3 = &c3;
  // Three exchanges sort by row: the first two bring the lowest corner on screen into p3, the last
  // orders the other two. Rows 50, 20, 90 become 20, 50, 90.
  if (p1->y >= p3->y) std::swap(p1, p3);
  if (p2->y >= p3->y) std::swap(p2, p3);
  if (p1->y >= p2->y) std::swap(p1, p2);

  using Filler = bool (Rasteriser::*)(int32_t, int32_t, int32_t, const SpanEnd&, const SpanEnd&);
  Filler fill = &Rasteriser::fillSpanTextured;
  // Bump mode wins when both modes are 1.
  if (modes.bumpMode == 1)
    fill = &Rasteriser::fillSpanBump;
  else if (modes.addTextureMode == 1)
    fill = &Rasteriser::fillSpanAdditive;
  // The textured filler never reads pair B, so its slopes are left at 0 and their divisions saved.
  const bool withB = fill != &Rasteriser::fillSpanTextured;

  const Edge s12 = Edge::slopes(*p1, *p2, withB);
  const Edge s13 = Edge::slopes(*p1, *p3, withB);
  const Edge s23 = Edge::slopes(*p2, *p3, withB);
  Edge longSide = Edge::at(*p1);
  Edge shortSide = longSide;
  int16_t row = wrap16(p1->y);

  // Each half counts its rows in 8 bits: h rows draw h mod 256, or 256 when h
  // is a non-zero multiple of 256.
  auto half = [&](int32_t h, const Edge& shortSlope) {
    // Must return before the loop: a count of 0 would wrap on the first decrement and draw 256
    // rows. A flat top or bottom edge takes this path.
    if (h == 0) return false;
    uint8_t rows = static_cast<uint8_t>(h);
    do {
      int16_t left = wrap16(sar(shortSide.x, 8));
      int16_t right = wrap16(sar(longSide.x, 8));
      SpanEnd start = shortSide.end();
      SpanEnd end = longSide.end();
      // The short side may lie on either side of the long one. Only this row's copies are
      // exchanged, values along with columns; the edges themselves go on stepping unswapped.
      if (left > right) {
        std::swap(left, right);
        std::swap(start, end);
      }
      if ((this->*fill)(row, left, right, start, end)) return true;
      shortSide.advance(shortSlope);
      longSide.advance(s13);
      row = wrap16(int32_t{row} + 1);
    } while (--rows != 0);
    return false;
  };

  // Rows 20, 50, 90 give 30 rows here, 20..49, and 40 below, 50..89; the bottom corner's own row
  // is not drawn. A stop here skips the second half.
  if (half(wrap32(int64_t{p2->y} - p1->y), s12)) return;
  // The short side restarts exactly at the middle corner, while longSide and row carry on from
  // where the first half left them.
  shortSide = Edge::at(*p2);
  half(wrap32(int64_t{p3->y} - p2->y), s23);
}

}  // namespace orvane
