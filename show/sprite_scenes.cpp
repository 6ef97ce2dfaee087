// Scenes 3, 8 and 11: point rings drawn as glowing vertex sprites.
#include <cmath>

#include "show/scenes.h"
#include "show/show.h"

namespace orvane {

namespace {
constexpr int hexRingSlot = 2;
constexpr int twinRingSlot = 3;
constexpr int32_t hexRingBias = 15000;
constexpr int32_t twinRingBias = 13000;
}  // namespace

void Scenes::scene3() {
  Tunnel& tunnel = show.tunnel;
  tunnel.tunnelMergeMode = 0;
  tunnel.tunnelShadeLimit = 30;
  tunnel.tunnelPage = 3;
  tunnel.drawMergedTunnel();
  show.effects.clearDepth();

  spinAngles();
  show.transform.objectScale = static_cast<float>(std::fabs(std::sin(t() / 20.0)) + 0.5);
  spritePass(hexRingSlot, hexRingBias);
  sceneEnd();
}

// No ghost trail in this scene.
void Scenes::scene8() {
  Tunnel& tunnel = show.tunnel;
  tunnel.tunnelMergeMode = 1;
  tunnel.tunnelShadeLimit = 30;
  tunnel.tunnelPage = 2;
  tunnel.drawMergedTunnel();
  show.effects.clearDepth();

  spinAngles();
  show.transform.objectScale = static_cast<float>(std::fabs(std::sin(t() / 20.0)) + 0.5);
  spritePass(twinRingSlot, twinRingBias);
}

void Scenes::scene11() {
  opaqueTunnelWindow(4, 60);
  show.effects.clearDepth();

  spinAngles();
  show.transform.objectScale = static_cast<float>(std::fabs(std::sin(t() / 20.0)) + 0.5);
  spritePass(twinRingSlot, twinRingBias);
  sceneEnd();
}

}  // namespace orvane
