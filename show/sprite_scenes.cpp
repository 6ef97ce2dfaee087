// Scenes 3, 8 and 11: point rings drawn as glowing vertex sprites.
#include "show/scenes.h"
#include "show/show.h"

namespace orvane {

namespace {
constexpr int32_t hexRingBias = 15000;
constexpr int32_t twinRingBias = 13000;
}  // namespace

void Scenes::scene3() {
  mergedTunnelLayer(0, 3);
  show.effects.clearDepth();
  breathingRingPass(hexRingObject, hexRingBias);
  sceneEnd();
}

// No ghost trail in this scene.
void Scenes::scene8() {
  mergedTunnelLayer(1, 2);
  show.effects.clearDepth();
  breathingRingPass(twinRingObject, twinRingBias);
}

void Scenes::scene11() {
  opaqueTunnelWindow(4, 60);
  show.effects.clearDepth();
  breathingRingPass(twinRingObject, twinRingBias);
  sceneEnd();
}

}  // namespace orvane
