#include <cmath>

#include "base/exact.h"
#include "show/scenes.h"
#include "show/show.h"

namespace orvane {

namespace {
constexpr uint32_t sceneGhostDelay = 10;
constexpr int32_t spinDepthOffset = -3000;
constexpr int32_t orbitDepthOffset = 100;
constexpr int32_t spriteDepthOffset = -6000;
}  // namespace

double Scenes::t() const { return static_cast<double>(show.clock.showTime); }

void Scenes::tunnelWindowLayer(uint8_t page, uint32_t limit, double p, double q) {
  Tunnel& tunnel = show.tunnel;
  tunnel.tunnelPage = page;
  tunnel.tunnelShadeLimit = limit;
  tunnel.windowCentreX = roundToInt32(150.0 * std::sin(t() / p)) + 480;
  tunnel.windowCentreY = roundToInt32(100.0 * std::cos(t() / q)) + 200;
  tunnel.tunnelRowShift = static_cast<uint8_t>(show.clock.showTime);
  tunnel.tunnelColumnShift = static_cast<uint8_t>(show.clock.showTime);
}

void Scenes::opaqueTunnelWindow(uint8_t page, uint32_t limit) {
  tunnelWindowLayer(page, limit, 20.0, 30.0);
  show.tunnel.drawTunnelWindow();
}

void Scenes::blendedTunnelWindow(uint8_t page, uint32_t limit) {
  tunnelWindowLayer(page, limit, 30.0, 10.0);
  show.tunnel.blendTunnelWindow();
}

// The cosine goes into each sine slot and the sine into each cosine slot:
// the matrix builder takes the slots as they are, and this is the spin the
// show was made with.
void Scenes::spinAngles() {
  const double a = t() / 50.0;
  const float c = static_cast<float>(std::cos(a));
  const float s = static_cast<float>(std::sin(a));
  Transform& tf = show.engine.transform;
  tf.rotXSin = c;
  tf.rotXCos = s;
  tf.rotYSin = c;
  tf.rotYCos = s;
  tf.rotZSin = c;
  tf.rotZCos = s;
}

void Scenes::tiltedSpinAngles() {
  const double fixed = static_cast<double>(singleHalfPi);
  const double a = t() / 50.0;
  Transform& tf = show.engine.transform;
  tf.rotXSin = static_cast<float>(std::cos(fixed));
  tf.rotXCos = static_cast<float>(std::sin(fixed));
  tf.rotYSin = static_cast<float>(std::cos(a));
  tf.rotYCos = static_cast<float>(std::sin(a));
  tf.rotZSin = static_cast<float>(std::cos(fixed));
  tf.rotZCos = static_cast<float>(std::sin(fixed));
}

void Scenes::spinObjectPass(ObjectSlot slot, bool wobble) {
  Transform& tf = show.engine.transform;
  if (wobble) tf.wobbleEnabled = 1;
  show.engine.objects.activateObject(show.engine.objects.objectSlots[slot]);
  tf.transformObject();
  tf.depthOffset = spinDepthOffset;
  tf.projectVertices();
  show.engine.faces.drawObject();
  if (wobble) tf.wobbleEnabled = 0;
}

void Scenes::orbitObjectPass(ObjectSlot slot, bool wobble) {
  Transform& tf = show.engine.transform;
  if (wobble) tf.wobbleEnabled = 1;
  show.engine.objects.activateObject(show.engine.objects.objectSlots[slot]);
  tf.transformLookAt();
  tf.depthOffset = orbitDepthOffset;
  // Only after the transform that reads it: every orbit frame is drawn at the
  // scale the previous frame or scene left, and scene 12 relies on that.
  tf.objectScale = 1.0f;
  tf.projectVertices();
  show.engine.faces.drawObject();
  if (wobble) tf.wobbleEnabled = 0;
}

void Scenes::spritePass(ObjectSlot slot, int32_t sizeBias) {
  // All modes off, so transformObject turns only the points; this also leaves
  // normalsPass at 0 for the scene that follows.
  setModes(0, 0, 0);
  show.sprites.spriteSizeBias = sizeBias;
  Transform& tf = show.engine.transform;
  show.engine.objects.activateObject(show.engine.objects.objectSlots[slot]);
  tf.transformObject();
  tf.depthOffset = spriteDepthOffset;
  tf.projectVertices();
  show.sprites.drawVertexSprites();
}

void Scenes::mergedTunnelLayer(uint16_t mergeMode, uint8_t page) {
  Tunnel& tunnel = show.tunnel;
  tunnel.tunnelMergeMode = mergeMode;
  tunnel.tunnelShadeLimit = 30;
  tunnel.tunnelPage = page;
  tunnel.drawMergedTunnel();
}

void Scenes::breathingRingPass(ObjectSlot slot, int32_t sizeBias) {
  spinAngles();
  show.engine.transform.objectScale = static_cast<float>(std::fabs(std::sin(t() / 20.0)) + 0.5);
  spritePass(slot, sizeBias);
}

void Scenes::bumpSetUp() {
  Rasteriser& r = show.engine.rasteriser;
  r.bumpXTable = show.buffers.bumpMap;
  r.bumpYTable = show.buffers.bumpMap + texturePagePixels;
  r.lightTable = show.buffers.intensityMap;
}

void Scenes::setModes(uint8_t envMap, uint8_t addTexture, uint8_t bump) {
  show.engine.modes.envMapMode = envMap;
  show.engine.modes.addTextureMode = addTexture;
  show.engine.modes.bumpMode = bump;
}

void Scenes::sceneEnd() {
  show.effects.ghostDelay = sceneGhostDelay;
  show.effects.blendGhost();
}

}  // namespace orvane
