// Per-frame costs of the 3D engine, the vertex sprites and the rotozoom, at
// poses the scenes use. Texture pages hold simple patterns; the figures are
// read next to the 128,000-byte frame copy measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>

#include "effects/rotozoom.h"
#include "effects/vertex_sprites.h"
#include "engine3d/engine3d.h"
#include "frame/buffers.h"
#include "frame/frame_ring.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show_clock.h"

namespace orvane {
namespace {

// Times object drawing, vertex sprites and the rotozoom, each case on a fresh EngineBench whose
// constructor makes the buffers, row tables, objects and test textures. An object case sets
// textures and modes, activates the object, transforms it, sets depthOffset, projects the vertices
// and then draws. The two DrawObject cases and the sprite case do all but the drawing once, before
// timing; the orbit pass repeats the chain from activation on in every iteration.
struct EngineBench {
  EngineBench() {
    buffers.allocateBuffers();
    ring.buildRowTables();
    // The objects have to be loaded before their normals can be prepared.
    engine.objects.loadAllObjects();
    engine.objects.prepareObjectNormals();
    for (int k = 0; k < 6; ++k)
      for (uint32_t i = 0; i < texturePagePixels; ++i) {
        // The product wraps at 32 bits and its top 16 bits become the pixel, so neighbours differ
        // widely: i = 0 gives 0 and i = 1 gives 40503.
        buffers.pageA(k)[i] = static_cast<Pixel565>(i * 2654435761u >> 16);
        // Lit where bit 3 or bit 11 of i is set: pixels 0 to 7 are black, 8 to 15 lit.
        buffers.pageB(k)[i] = (i & 0x0808) ? makePixel565(4, 8, 4) : 0;
      }
    clearDepth();
  }
  void clearDepth() {
    // The lowest signed 16-bit value, written to every pixel so that no depth from an earlier draw
    // remains.
    for (uint32_t i = 0; i < framePixels; ++i) buffers.depthBuffer[i] = -32768;
  }
  // The spin angles: the cosine goes into the sine slot.
  void spin(double t) {
    // The angle is t / 50 radians. With the slots swapped the pair still has unit length, so it is
    // a rotation by 90 degrees minus that angle. For t = 2100 the angle is 42, the sine slot gets
    // about -0.400 and the cosine slot about -0.917.
    const float c = static_cast<float>(std::cos(t / 50)), s = static_cast<float>(std::sin(t / 50));
    Transform& tf = engine.transform;
    tf.rotXSin = c, tf.rotXCos = s;
    tf.rotYSin = c, tf.rotYCos = s;
    tf.rotZSin = c, tf.rotZCos = s;
  }

  VirtualPlatform platform;
  // From here each member is constructed from ones declared above it, so the declaration order
  // matters.
  ShowClock clock{platform, Build::soundKit};
  Buffers buffers{platform};
  FrameRing ring{buffers, clock, platform};
  Engine3d engine{platform, buffers, ring, clock};
  VertexSprites sprites{engine.objects, engine.transform, buffers, ring};
  Rotozoom rotozoom;
};

// Scene 1 at t = 600: the dolphin orbited, env-mapped and wobbling.
void BM_DrawObjectDolphinOrbit(benchmark::State& state) {
  EngineBench e;
  const double t = 600;
  e.clock.showTime = 600;
  // At t = 600 this is 3500 * sin(7.5) = 3283, and cameraZ is 3500 * cos(15) = -2659. Both stay
  // within 3500 either way, so the int16_t cast cannot overflow.
  e.engine.transform.cameraX = static_cast<int16_t>(std::nearbyint(3500 * std::sin(t / 80)));
  e.engine.transform.cameraZ = static_cast<int16_t>(std::nearbyint(3500 * std::cos(t / 40)));
  e.engine.rasteriser.spanTexture = e.buffers.pageB(0);
  e.engine.modes.envMapMode = 1;
  e.engine.transform.wobbleEnabled = 1;
  e.engine.objects.activateObject(e.engine.objects.objectSlots[dolphinObject]);
  e.engine.transform.transformLookAt();
  e.engine.transform.depthOffset = 100;
  e.engine.transform.projectVertices();
  for (auto _ : state) {
    // Gives every draw the same empty depth buffer instead of the one its predecessor filled. The
    // clear is inside the timing, so its cost is part of the figure.
    e.clearDepth();
    e.engine.faces.drawObject();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawObjectDolphinOrbit);

// Scene 4 at t = 2100: the starfish spinning, two textures added.
void BM_DrawObjectStarfishSpin(benchmark::State& state) {
  EngineBench e;
  e.spin(2100);
  e.engine.transform.objectScale = 0.8f;
  e.engine.rasteriser.addTexture = e.buffers.pageB(0);
  e.engine.rasteriser.spanTexture = e.buffers.pageA(1);
  e.engine.modes.envMapMode = 1;
  e.engine.modes.addTextureMode = 1;
  e.engine.objects.activateObject(e.engine.objects.objectSlots[starfishObject]);
  e.engine.transform.transformObject();
  e.engine.transform.depthOffset = -3000;
  e.engine.transform.projectVertices();
  for (auto _ : state) {
    e.clearDepth();
    e.engine.faces.drawObject();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawObjectStarfishSpin);

// A whole orbit object pass: transform, projection and drawing.
void BM_OrbitPassDolphin(benchmark::State& state) {
  EngineBench e;
  e.engine.rasteriser.spanTexture = e.buffers.pageB(0);
  e.engine.modes.envMapMode = 1;
  e.engine.transform.wobbleEnabled = 1;
  uint32_t t = 0;
  for (auto _ : state) {
    e.clock.showTime = t;
    e.engine.transform.cameraX = static_cast<int16_t>(std::nearbyint(3500 * std::sin(t / 80.0)));
    e.engine.transform.cameraZ = static_cast<int16_t>(std::nearbyint(3500 * std::cos(t / 40.0)));
    e.clearDepth();
    e.engine.objects.activateObject(e.engine.objects.objectSlots[dolphinObject]);
    e.engine.transform.transformLookAt();
    e.engine.transform.depthOffset = 100;
    e.engine.transform.projectVertices();
    e.engine.faces.drawObject();
    // Runs t through 0 to 1249, about 34 s of show time, so the result averages many camera
    // positions instead of one pose.
    t = (t + 1) % 1250;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OrbitPassDolphin);

// Scene 8: the twin ring as flares.
void BM_DrawVertexSpritesTwinRing(benchmark::State& state) {
  EngineBench e;
  e.spin(4200);
  e.sprites.spriteSizeBias = 13000;
  e.engine.objects.activateObject(e.engine.objects.objectSlots[twinRingObject]);
  e.engine.transform.transformObject();
  e.engine.transform.depthOffset = -6000;
  e.engine.transform.projectVertices();
  // Transform and projection are already done, and this loop clears nothing between draws.
  for (auto _ : state) {
    e.sprites.drawVertexSprites();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawVertexSpritesTwinRing);

void rotozoomCase(benchmark::State& state, uint8_t additive) {
  EngineBench e;
  e.rotozoom.rotozoomTarget = e.buffers.backBuffer;
  e.rotozoom.rotozoomPage = additive ? e.buffers.pageB(0) : e.buffers.pageA(0);
  e.rotozoom.rotozoomAdditive = additive;
  e.rotozoom.rotozoomZoom = 400;
  uint8_t angle = 0;
  for (auto _ : state) {
    // The 8-bit angle wraps from 255 to 0, so a long run averages over all 256 values and not one
    // favourable direction through the texture.
    e.rotozoom.rotozoomAngle = angle++;
    e.rotozoom.drawRotozoom();
    benchmark::ClobberMemory();
  }
}
void BM_DrawRotozoomCopy(benchmark::State& state) { rotozoomCase(state, 0); }
void BM_DrawRotozoomAdditive(benchmark::State& state) { rotozoomCase(state, 1); }
BENCHMARK(BM_DrawRotozoomCopy);
BENCHMARK(BM_DrawRotozoomAdditive);

}  // namespace
}  // namespace orvane
