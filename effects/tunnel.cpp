/*
 * Draws tunnels by table lookup: for each pixel, precomputed depth and angle bytes choose a texel
 * and a shade byte darkens it. The two build methods fill the tables and must run before any
 * drawing. The centred tunnel reads the screen-sized planes, the window reads a part of the large
 * table in place, and the merged tunnel first combines two or three views of that table into
 * tunnelMap. All of them pack their sources into a TunnelRows and end in the same row renderer,
 * which writes the back buffer.
 */
#include "effects/tunnel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/exact.h"
#include "base/pixel565.h"
#include "effects/tunnel_loops.h"
#include "frame/buffers.h"
#include "platform/platform.h"

namespace orvane {

namespace {

// The five progress dots of the tunnel tables, printed by DOS after "Wait.".
constexpr char progressDot[] = ".$";

// 128/pi and 1.4 as the single-precision values the tables were made with;
// the float 128/pi is 1.6e-6 low, which moves a few rounded angles.
constexpr float angleScale = 40.7436637878418f;
constexpr float largeShadeDivisor = 1.4f;
// Radii up to 20, after the divisor, get shade 0, which makes a core of even darkness around the
// centre.
constexpr int shadeOffset = 20;

struct PlaneGeometry {
  uint32_t width, height;
  int32_t centreX, centreY;
};

// Coordinates are widened to signed 64 bits before subtracting; in unsigned arithmetic a pixel
// right of or below the centre would wrap to a huge distance.
int64_t distanceSquared(const PlaneGeometry& g, uint32_t x, uint32_t y) {
  const int64_t dx = g.centreX - static_cast<int64_t>(x);
  const int64_t dy = g.centreY - static_cast<int64_t>(y);
  return dx * dx + dy * dy;
}

void buildDepthPlane(const PlaneGeometry& g, double k, uint8_t* plane) {
  for (uint32_t y = 0; y < g.height; ++y) {
    for (uint32_t x = 0; x < g.width; ++x) {
      const int64_t d2 = distanceSquared(g, x, y);
      // The centre itself has distance 0 and takes depth 0 instead of a division by zero.
      // Elsewhere only the low byte is kept, so the texture repeats towards the middle: with k =
      // 4000, radius 10 gives 400, stored as 144.
      const int32_t depth = d2 == 0 ? 0 : roundToInt32(k / std::sqrt(static_cast<double>(d2)));
      plane[y * g.width + x] = static_cast<uint8_t>(depth);
    }
  }
}

void buildAnglePlane(const PlaneGeometry& g, uint8_t* plane) {
  for (uint32_t y = 0; y < g.height; ++y) {
    for (uint32_t x = 0; x < g.width; ++x) {
      // x == centre gives +0, so straight above is atan2(+0, negative) = +pi.
      const double a = std::atan2(static_cast<double>(static_cast<int32_t>(x) - g.centreX),
                                  static_cast<double>(static_cast<int32_t>(y) - g.centreY));
      // With dx as the first argument, straight down is 128, right 192 and left 64. Straight up
      // gives 128 + 128 = 256, stored as 0, which meets the small values on the other side without
      // a seam.
      const int32_t angle = 128 + roundToInt32(static_cast<double>(angleScale) * a);
      plane[y * g.width + x] = static_cast<uint8_t>(angle);
    }
  }
}

void buildShadePlane(const PlaneGeometry& g, double divisor, uint8_t* plane) {
  for (uint32_t y = 0; y < g.height; ++y) {
    for (uint32_t x = 0; x < g.width; ++x) {
      const double radius = std::sqrt(static_cast<double>(distanceSquared(g, x, y))) / divisor;
      const int32_t shade = std::max(0, roundToInt32(radius) - shadeOffset);
      // Above 255 only in the far corners of the large table, which no
      // window shows.
      plane[y * g.width + x] = static_cast<uint8_t>(shade);
    }
  }
}

// Darkening grows towards the centre: with limit 31, shade 0 subtracts 15 and shade 20 subtracts
// 5. The comparison also keeps the unsigned limit - shade from wrapping.
inline Pixel565 shadeTexel(Pixel565 p, uint32_t shade, uint32_t limit) {
  return shade > limit ? p : subGrey565(p, static_cast<int>((limit - shade) >> 1));
}

// Both parts are masked because callers pass a plane byte plus a shift, which can exceed 255; the
// texture wraps instead of leaving the page.
inline uint32_t texelIndex(uint32_t row, uint32_t column) { return (row & 0xFF) << 8 | (column & 0xFF); }

inline uint32_t pixelPair(Pixel565 left, Pixel565 right) { return left | static_cast<uint32_t>(right) << 16; }

// The table position a screen pixel reads for one centre: (320 + x + dx,
// 100 + y + dy); the amplitudes keep it inside the 960x400 table.
inline uint32_t tablePosition(uint32_t x, uint32_t y, CentreOffset o) {
  // With no offset, pixel (160, 100) reads the table's centre (480, 200). Vertically there is no
  // slack: offsets of -100 and 100 reach table rows 0 and 399, so a larger amplitude needs a
  // taller table.
  return static_cast<uint32_t>((100 + static_cast<int32_t>(y) + o.y) * 960 + 320 + static_cast<int32_t>(x) +
                               o.x);
}

// The plain loops or their SSE2 twins (there are no AVX2 ones: the AVX2 form
// runs the SSE2 loops).
void renderRows([[maybe_unused]] LoopForm loops, const TunnelRows& rows, bool blend, Pixel565* frame) {
#if defined(__SSE2__)
  if (loops != LoopForm::plain) {
    renderTunnelRowsSse2(rows, blend, frame);
    return;
  }
#endif
  renderTunnelRows(rows, blend, frame);
}

void mergeMap([[maybe_unused]] LoopForm loops, const uint8_t* table, const CentreOffset* centres,
              size_t count, uint8_t* map) {
#if defined(__SSE2__)
  if (loops != LoopForm::plain) {
    mergeTunnelMapSse2(table, centres, count, map);
    return;
  }
#endif
  mergeTunnelMap(table, centres, count, map);
}

// Screen offsets of the wandering centres; the second and third are stored
// negated because their positions are read as (320 + x - x2, 100 + y - y2).
CentreOffset firstCentre(double t) {
  // At t = 0 the three offsets are (0, 100), (108, -54) and (61, -88); a positive x offset moves
  // that centre left on the screen.
  return {roundToInt32(128.0 * std::sin(t / 30.0)), roundToInt32(100.0 * std::cos(t / 20.0))};
}
CentreOffset secondCentre(double t) {
  return {-roundToInt32(-128.0 * std::sin(t / 15.0 + 1.0)), -roundToInt32(100.0 * std::cos(t / 15.0 + 1.0))};
}
CentreOffset thirdCentre(double t) {
  return {-roundToInt32(-128.0 * std::sin(t / 30.0 + 0.5)), -roundToInt32(100.0 * std::cos(t / 30.0 + 0.5))};
}

// Two horizontally adjacent pixels per step, stored with one 32-bit write.
template <bool blend>
void renderPairs(const TunnelRows& rows, Pixel565* frame) {
  auto* out = reinterpret_cast<uint8_t*>(frame);
  for (uint32_t y = 0; y < Tunnel::planeHeight; ++y) {
    // The stride lets one loop read both the compact 320-byte rows of a map and a window inside
    // the 960-byte rows of the table.
    const uint8_t* rowPlane = rows.rowPlane + y * rows.stride;
    const uint8_t* columnPlane = rows.columnPlane + y * rows.stride;
    const uint8_t* shadePlane = rows.shadePlane + y * rows.stride;
    uint8_t* row = out + 640 * y;
    for (uint32_t x = 0; x < Tunnel::planeWidth; x += 2) {
      const Pixel565 left =
          shadeTexel(rows.page[texelIndex(rowPlane[x] + rows.rowShift, columnPlane[x] + rows.columnShift)],
                     shadePlane[x], rows.limit);
      const Pixel565 right = shadeTexel(
          rows.page[texelIndex(rowPlane[x + 1] + rows.rowShift, columnPlane[x + 1] + rows.columnShift)],
          shadePlane[x + 1], rows.limit);
      uint32_t pair = pixelPair(left, right);
      // Blending averages with the pixels already in the frame, so it needs a finished picture
      // there beforehand.
      if constexpr (blend) pair = averagePixelPair565(pair, load32(row + 2 * x));
      store32(row + 2 * x, pair);
    }
  }
}
}  // namespace

void renderTunnelRows(const TunnelRows& rows, bool blend, Pixel565* frame) {
  if (blend)
    renderPairs<true>(rows, frame);
  else
    renderPairs<false>(rows, frame);
}

// count is 2 or 3.
void mergeTunnelMap(const uint8_t* table, const CentreOffset* centres, size_t count, uint8_t* map) {
  const uint8_t* depth = table;
  const uint8_t* angle = table + Tunnel::tableBytes;
  const uint8_t* shade = table + 2 * Tunnel::tableBytes;
  uint8_t* mapDepth = map;
  uint8_t* mapAngle = map + Tunnel::planeBytes;
  uint8_t* mapShade = map + 2 * Tunnel::planeBytes;
  for (uint32_t y = 0; y < Tunnel::planeHeight; ++y) {
    // Room for three centres, so a larger count would overrun it.
    uint32_t rowStart[3];
    for (size_t c = 0; c < count; ++c) rowStart[c] = tablePosition(0, y, centres[c]);
    for (uint32_t x = 0; x < Tunnel::planeWidth; ++x) {
      uint32_t depthSum = 0, angleSum = 0;
      uint8_t nearest = 255;
      for (size_t c = 0; c < count; ++c) {
        const uint32_t p = rowStart[c] + x;
        depthSum += depth[p];
        angleSum += angle[p];
        nearest = std::min(nearest, shade[p]);
      }
      const uint32_t i = y * Tunnel::planeWidth + x;
      // Sums are kept modulo 256, matching the wrap of the page: depths 200 and 100 store 44. The
      // shade is the smallest of the centres' values, so each tunnel keeps its dark core in the
      // merged picture.
      mapDepth[i] = static_cast<uint8_t>(depthSum);
      mapAngle[i] = static_cast<uint8_t>(angleSum);
      mapShade[i] = nearest;
    }
  }
}

// Planes are stored as depth, angle, shade, planeBytes apart; the drawing code finds them by these
// offsets.
void Tunnel::buildTunnelPlanes() {
  const PlaneGeometry g{planeWidth, planeHeight, 160, 100};
  buildDepthPlane(g, 4000.0, buffers.tunnelPlanes);
  platform.print(progressDot);
  buildAnglePlane(g, buffers.tunnelPlanes + planeBytes);
  platform.print(progressDot);
  buildShadePlane(g, 1.0, buffers.tunnelPlanes + 2 * planeBytes);
  platform.print(progressDot);
}

// Same plane order as the small tables, tableBytes apart. Two dots here and three in
// buildTunnelPlanes make up the five.
void Tunnel::buildTunnelTable() {
  const PlaneGeometry g{tableWidth, tableHeight, 480, 200};
  buildDepthPlane(g, 4500.0, buffers.tunnelTable);
  platform.print(progressDot);
  buildAnglePlane(g, buffers.tunnelTable + tableBytes);
  buildShadePlane(g, static_cast<double>(largeShadeDivisor), buffers.tunnelTable + 2 * tableBytes);
  platform.print(progressDot);
}

void Tunnel::drawCentredTunnel() {
  const uint32_t t = clock.showTime;
  const uint8_t* planes = buffers.tunnelPlanes;
  // The angle plane is listed before the depth plane, as in renderWindow; drawMergedTunnel lists
  // depth first, so its texture lies with the axes exchanged.
  const TunnelRows rows{planes + planeBytes,
                        planes,
                        planes + 2 * planeBytes,
                        planeWidth,
                        static_cast<uint8_t>(t >> 1),
                        static_cast<uint8_t>(t),
                        buffers.pageA(centredTunnelPage),
                        tunnelShadeLimit & 0xFF};
  renderRows(loops, rows, false, buffers.backBuffer);
}

void Tunnel::drawMergedTunnel() {
  const uint32_t t = clock.showTime;
  // The shifts are members because renderWindow uses them too: a window drawn later moves with the
  // values left here. Both wrap as bytes, so t = 200 gives a row shift of 144.
  tunnelRowShift = static_cast<uint8_t>(2 * t);
  tunnelColumnShift = static_cast<uint8_t>(t);
  // Any other mode leaves tunnelMap alone, and the last merged map is drawn again with the new
  // shifts.
  if (tunnelMergeMode == 0) {
    mergeTwoTunnels();
  } else if (tunnelMergeMode == 1) {
    mergeThreeTunnels();
  }
  const uint8_t* map = buffers.tunnelMap;
  const TunnelRows rows{map,
                        map + planeBytes,
                        map + 2 * planeBytes,
                        planeWidth,
                        tunnelRowShift,
                        tunnelColumnShift,
                        buffers.pageA(tunnelPage),
                        tunnelShadeLimit & 0xFF};
  renderRows(loops, rows, false, buffers.backBuffer);
}

void Tunnel::mergeTwoTunnels() {
  const double t = clock.showTime;
  const CentreOffset centres[2] = {firstCentre(t), secondCentre(t)};
  mergeMap(loops, buffers.tunnelTable, centres, std::size(centres), buffers.tunnelMap);
}

void Tunnel::mergeThreeTunnels() {
  const double t = clock.showTime;
  const CentreOffset centres[3] = {firstCentre(t), secondCentre(t), thirdCentre(t)};
  mergeMap(loops, buffers.tunnelTable, centres, std::size(centres), buffers.tunnelMap);
}

void Tunnel::renderWindow(bool blend) {
  // Outside these ranges the window would read past tunnelTable; the show
  // stays well inside them, so clamping changes nothing it draws.
  const int32_t centreX = std::clamp<int32_t>(windowCentreX, 160, 800);
  const int32_t centreY = std::clamp<int32_t>(windowCentreY, 100, 300);
  // Top left corner of the window, with the requested centre landing on pixel (160, 100). Centre
  // (480, 200) gives 100 * 960 + 320 = 96,320; the extreme (800, 300) ends exactly at column 959,
  // row 399.
  const uint32_t start = static_cast<uint32_t>((centreY - 100) * 960 + centreX - 160);
  const uint8_t* depth = buffers.tunnelTable + start;
  const TunnelRows rows{depth + tableBytes,
                        depth,
                        depth + 2 * tableBytes,
                        tableWidth,
                        tunnelRowShift,
                        tunnelColumnShift,
                        buffers.pageA(tunnelPage),
                        tunnelShadeLimit & 0xFF};
  renderRows(loops, rows, blend, buffers.backBuffer);
}

void Tunnel::drawTunnelWindow() { renderWindow(false); }

void Tunnel::blendTunnelWindow() { renderWindow(true); }

}  // namespace orvane
