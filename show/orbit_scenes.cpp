// Scenes 1, 2, 6 and 12: a camera flying round an object at the origin.
#include <cmath>

#include "base/exact.h"
#include "show/credit_lines.h"
#include "show/scenes.h"
#include "show/show.h"

namespace orvane {

namespace {

// Below this entry-clock value scene 6's camera runs at a quarter of its
// speed; at the first frame above it the camera time jumps to full speed.
constexpr uint32_t slowCameraEnd = 190;

}  // namespace

void Scenes::scene1() {
  Tunnel& tunnel = show.tunnel;
  tunnel.centredTunnelPage = 2;
  tunnel.tunnelShadeLimit = 70;
  tunnel.drawCentredTunnel();
  show.effects.clearDepth();

  Transform& tf = show.engine.transform;
  tf.cameraX = roundToInt16(3500.0 * std::sin(t() / 80.0));
  tf.cameraZ = roundToInt16(3500.0 * std::cos(t() / 40.0));
  tf.cameraY = 0;
  show.engine.rasteriser.spanTexture = show.buffers.pageB(6);
  setModes(1, 0, 0);
  orbitObjectPass(dolphinObject, true);

  const uint32_t now = show.clock.showTime;
  TextWriter& text = show.text;
  for (const CreditLine& line : creditLines) {
    if (!line.shownAt(now)) continue;
    text.textX = line.x;
    text.textY = line.y;
    text.textPitch = 320;
    text.textTarget = show.buffers.backBuffer;
    text.drawText(line.text);
  }
  sceneEnd();
}

void Scenes::scene2() {
  opaqueTunnelWindow(4, 60);
  show.effects.clearDepth();

  Transform& tf = show.engine.transform;
  tf.cameraX = roundToInt16(3500.0 * std::sin(t() / 20.0));
  tf.cameraZ = roundToInt16(3500.0 * std::cos(t() / 20.0));
  tf.cameraY = roundToInt16(2500.0 * std::sin(t() / 10.0));
  show.engine.rasteriser.spanTexture = show.buffers.pageB(6);
  setModes(1, 0, 0);
  orbitObjectPass(starfishObject, false);
  sceneEnd();
}

// Drawn at scale 1 whatever objectScale holds: scene 5's last normals pass
// left normalsPass at 1, and the look-at transform skips the scale then.
void Scenes::scene6() {
  opaqueTunnelWindow(2, 60);
  show.effects.clearDepth();

  const uint32_t clockB = show.clock.entryClockB;
  const double u = static_cast<double>(clockB <= slowCameraEnd ? clockB / 4 : clockB);
  Transform& tf = show.engine.transform;
  tf.cameraX = roundToInt16(3500.0 * std::sin(u / 40.0));
  tf.cameraZ = roundToInt16(3500.0 * std::cos(u / 20.0));
  tf.cameraY = roundToInt16(3500.0 * std::cos(u / 20.0));
  Rasteriser& r = show.engine.rasteriser;
  r.spanTexture = show.buffers.pageA(0);
  r.addTexture = show.buffers.pageB(0);
  setModes(1, 1, 0);
  orbitObjectPass(dolphinObject, true);
  sceneEnd();
  // Restarted every frame, so scene 7 finds a clock that began with it.
  show.clock.restartEntryClockA();
}

// The scale set here is read by this frame's transform because scene 11's
// sprite passes left normalsPass at 0.
void Scenes::scene12() {
  opaqueTunnelWindow(3, 60);
  show.effects.clearDepth();

  Transform& tf = show.engine.transform;
  tf.objectScale = static_cast<float>(std::fabs(std::sin(t() / 20.0)) / 2.0 + 0.5);
  tf.cameraX = roundToInt16(3500.0 * std::sin(t() / 20.0));
  tf.cameraZ = roundToInt16(3500.0 * std::cos(t() / 20.0));
  tf.cameraY = roundToInt16(1500.0 * std::sin(t() / 10.0));
  Rasteriser& r = show.engine.rasteriser;
  r.addTexture = show.buffers.pageB(0);
  r.spanTexture = show.buffers.pageA(0);
  setModes(1, 1, 0);
  orbitObjectPass(letteringObject, false);
  sceneEnd();
}

}  // namespace orvane
