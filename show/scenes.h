// The twelve scenes of the show and the building blocks they share.
//
// Each scene draws one complete frame into backBuffer as a function of the
// show time t (and, in scenes 6 and 7, an entry clock): an opaque background
// first (tunnel or rotozoom, because the ring slot still holds a frame from
// eight frames ago), then clearDepth, then one object as textured triangles or
// vertex sprites, credit lines in scene 1, and last the ghost trail (not in
// scenes 7 and 8). A scene only sets the input variables of the modules it
// calls, just before the call; those keep their values afterwards, and a few
// scenes rely on what an earlier one left (objectScale, normalsPass, the entry
// clocks), which the scene code says where it happens.
//
// Arithmetic: t is taken as a double exactly, trigonometry in radians and
// double precision, every real-to-integer conversion rounds ties to even,
// "t mod 256" is the low byte of t, and 0.8 and pi/2 are float constants.
#pragma once

#include <cstdint>

#include "engine3d/object_table.h"

namespace orvane {

struct Show;

// The single-precision pi/2 of the tilted spin; its cosine is about -4.4e-8,
// not 0, and that is the value the X and Z sine slots receive.
inline constexpr float singleHalfPi = 1.57079637f;
inline constexpr float spinScale = 0.8f;

struct Scenes {
  explicit Scenes(Show& show) : show(show) {}

  void scene1();
  void scene2();
  void scene3();
  void scene4();
  void scene5();
  void scene6();
  void scene7();
  void scene8();
  void scene9();
  void scene10();
  void scene11();
  void scene12();

  // --- shared building blocks ---
  // The show time of this frame as a real.
  double t() const;
  // Sets the window tunnel inputs; the caller then draws or blends it.
  void tunnelWindowLayer(uint8_t page, uint32_t limit, double p, double q);
  // Opaque windows always wander with p = 20, q = 30; blended ones 30, 10.
  void opaqueTunnelWindow(uint8_t page, uint32_t limit);
  void blendedTunnelWindow(uint8_t page, uint32_t limit);
  void spinAngles();
  void tiltedSpinAngles();
  void spinObjectPass(ObjectSlot slot, bool wobble);
  void orbitObjectPass(ObjectSlot slot, bool wobble);
  void spritePass(ObjectSlot slot, int32_t sizeBias);
  // The merged tunnel of scenes 3 and 8, darkened up to shade 30.
  void mergedTunnelLayer(uint16_t mergeMode, uint8_t page);
  // The ring scenes: spin angles, a scale breathing between 0.5 and 1.5,
  // then the sprite pass.
  void breathingRingPass(ObjectSlot slot, int32_t sizeBias);
  void bumpSetUp();
  void setModes(uint8_t envMap, uint8_t addTexture, uint8_t bump);
  void sceneEnd();

  Show& show;
};

}  // namespace orvane
