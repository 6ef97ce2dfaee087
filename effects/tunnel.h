// The textured tube: polar tables built at start-up, rendered per frame.
//
// Each table set holds three byte planes, row-major:
//   depth = round(K / radius) mod 256      (distance along the tube)
//   angle = 128 + round(angle * 128/pi)    (around the axis; 0 straight above
//           mod 256                          the centre, 128 below, 192 right)
//   shade = max(0, radius' - 20)           (closeness to the vanishing point)
// tunnelPlanes: 320x200 around (160, 100), K 4000, radius' = round(radius).
// tunnelTable:  960x400 around (480, 200), K 4500, radius' = round(radius / 1.4).
// tunnelMap:    320x200, rebuilt per frame by the merge builders: sums of two
//               or three tunnelTable windows' depth and angle, minimum shade.
// Planes lie at +0 (depth), +plane size (angle), +2 x plane size (shade).
//
// Renderers fetch texels of texturePagesA page centredTunnelPage or
// tunnelPage at index row * 256 + column and darken pixels whose shade is at
// most the low byte L of tunnelShadeLimit by subGrey565((L - shade) >> 1).
// All write the whole backBuffer; blendTunnelWindow averages with it.
// Time input: showTime (t), in show-time units.
#pragma once

#include <cstdint>

#include "base/loop_form.h"
#include "base/show_time.h"

namespace orvane {

class Platform;
struct Buffers;

struct Tunnel {
  Tunnel(Buffers& buffers, const ShowTime& clock, Platform& platform)
      : buffers(buffers), clock(clock), platform(platform) {}

  static constexpr uint32_t planeWidth = 320, planeHeight = 200, planeBytes = 64000;
  static constexpr uint32_t tableWidth = 960, tableHeight = 400, tableBytes = 384000;

  void buildTunnelPlanes();
  void buildTunnelTable();
  void drawCentredTunnel();
  void drawMergedTunnel();
  void mergeTwoTunnels();
  void mergeThreeTunnels();
  void drawTunnelWindow();
  void blendTunnelWindow();

  uint8_t centredTunnelPage = 0;
  uint8_t tunnelPage = 0;
  uint32_t tunnelShadeLimit = 0;
  uint16_t tunnelMergeMode = 0;  // 0 two centres, 1 three, else redraw tunnelMap
  uint8_t tunnelRowShift = 0;
  uint8_t tunnelColumnShift = 0;
  int32_t windowCentreX = 0;  // tunnelTable column at screen column 160
  int32_t windowCentreY = 0;  // tunnelTable row at screen row 100

  // Which twin of the per-pixel loops runs; the same pixels either way.
  LoopForm loops = bestLoopForm();

  Buffers& buffers;
  const ShowTime& clock;
  Platform& platform;

 private:
  void renderWindow(bool blend);
};

}  // namespace orvane
