// Scenes 4, 5, 7, 9 and 10: an object spinning about its own origin in front
// of a fixed camera, over rotozoom or tunnel-window backgrounds.
#include <cmath>

#include "base/exact.h"
#include "show/scenes.h"
#include "show/show.h"

namespace orvane {

namespace {

// Scene 7: the starfish until this entry-clock value, then the dolphin; each
// slides off the bottom of the screen during its last stretch.
constexpr uint32_t starfishEnd = 375;
constexpr uint32_t starfishSlideStart = 300;
constexpr uint32_t dolphinSlideStart = 675;
constexpr int16_t normalCentreY = 100;

// 256 sin or cos of the angle, rounded, plus a constant, all in 16 bits.
uint16_t zoomOf(double wave, int base) { return wrapU16(int64_t{roundToInt16(256.0 * wave)} + base); }

// (clock - start) * 2 + 100 in 16-bit arithmetic on the clock's low 16 bits.
int16_t slideCentreY(uint32_t clock, uint32_t start) {
  return wrap16((int64_t{static_cast<uint16_t>(clock)} - start) * 2 + normalCentreY);
}

}  // namespace

void Scenes::scene4() {
  Rotozoom& rz = show.rotozoom;
  const uint32_t now = show.clock.showTime;
  rz.rotozoomTarget = show.buffers.backBuffer;
  rz.rotozoomPage = show.buffers.pageA(0);
  rz.rotozoomZoom = zoomOf(std::sin(t() / 10.0), 300);
  rz.rotozoomAngle = static_cast<uint8_t>(now);
  rz.rotozoomColumnShift = static_cast<uint8_t>(8u * now);
  rz.rotozoomAdditive = 0;
  rz.drawRotozoom();
  show.effects.clearDepth();

  spinAngles();
  show.engine.transform.objectScale = spinScale;
  Rasteriser& r = show.engine.rasteriser;
  r.addTexture = show.buffers.pageB(0);
  r.spanTexture = show.buffers.pageA(1);
  setModes(1, 1, 0);
  spinObjectPass(starfishObject, false);
  sceneEnd();
}

void Scenes::scene5() {
  opaqueTunnelWindow(3, 30);
  blendedTunnelWindow(4, 30);
  show.effects.clearDepth();

  spinAngles();
  show.engine.transform.objectScale = static_cast<float>(std::fabs(std::sin(t() / 20.0)) / 3.0 + 0.25);
  Rasteriser& r = show.engine.rasteriser;
  r.spanTexture = show.buffers.pageA(1);
  r.addTexture = show.buffers.pageB(6);
  setModes(1, 1, 0);
  // Its normals pass leaves normalsPass at 1, which makes scene 6 draw at
  // scale 1.
  spinObjectPass(starRingObject, false);
  sceneEnd();
  // Restarted every frame, so scene 6 can time its camera from its own start.
  show.clock.restartEntryClockB();
}

// No objectScale of its own: it draws at the 1.0 scene 6's orbit pass left.
// No ghost trail either.
void Scenes::scene7() {
  opaqueTunnelWindow(4, 30);
  blendedTunnelWindow(2, 30);
  show.effects.clearDepth();

  const uint32_t clockA = show.clock.entryClockA;
  Transform& tf = show.engine.transform;
  Rasteriser& r = show.engine.rasteriser;
  if (clockA <= starfishEnd) {
    if (clockA > starfishSlideStart) tf.screenCentreY = slideCentreY(clockA, starfishSlideStart);
    spinAngles();
    r.spanTexture = show.buffers.pageA(1);
    bumpSetUp();
    setModes(1, 0, 1);
    spinObjectPass(starfishObject, false);
  } else {
    if (clockA > dolphinSlideStart) tf.screenCentreY = slideCentreY(clockA, dolphinSlideStart);
    tiltedSpinAngles();
    r.spanTexture = show.buffers.pageA(0);
    bumpSetUp();
    setModes(1, 0, 1);
    spinObjectPass(dolphinObject, true);
  }
  tf.screenCentreY = normalCentreY;
}

void Scenes::scene9() {
  Rotozoom& rz = show.rotozoom;
  const uint32_t now = show.clock.showTime;
  rz.rotozoomTarget = show.buffers.backBuffer;
  rz.rotozoomPage = show.buffers.pageB(6);
  rz.rotozoomZoom = zoomOf(std::sin(t() / 10.0), 500);
  rz.rotozoomAngle = static_cast<uint8_t>(now);
  rz.rotozoomColumnShift = static_cast<uint8_t>(8u * now);
  rz.rotozoomAdditive = 0;
  rz.drawRotozoom();

  rz.rotozoomPage = show.buffers.pageB(0);
  rz.rotozoomZoom = zoomOf(std::cos(t() / 40.0), 500);
  rz.rotozoomAngle = static_cast<uint8_t>(0u - now);
  rz.rotozoomColumnShift = static_cast<uint8_t>(0u - 8u * now);
  rz.rotozoomAdditive = 1;
  rz.drawRotozoom();
  show.effects.clearDepth();

  spinAngles();
  // Scene 10 keeps drawing at whatever this frame leaves here.
  show.engine.transform.objectScale = static_cast<float>(std::fabs(std::sin(t() / 8.0)) / 2.0 + 0.25);
  show.engine.rasteriser.spanTexture = show.buffers.pageB(7);
  setModes(1, 0, 0);
  spinObjectPass(starfishObject, false);
  sceneEnd();
}

// No objectScale of its own: the dolphin keeps the scale of scene 9's last
// frame for the whole scene.
void Scenes::scene10() {
  opaqueTunnelWindow(4, 30);
  blendedTunnelWindow(3, 30);
  show.effects.clearDepth();

  tiltedSpinAngles();
  show.engine.rasteriser.spanTexture = show.buffers.pageA(1);
  bumpSetUp();
  setModes(1, 0, 1);
  spinObjectPass(dolphinObject, true);
  sceneEnd();
}

}  // namespace orvane
