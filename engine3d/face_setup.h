// Per-vertex texture coordinates and the face loop of drawObject.
//
// planarCoords come from the object-space vertices (16-bit, wrapping):
// first = (x >> 1) + (z >> 2), second = (y >> 1) + (z >> 2). envCoords come
// from viewNormals: a component of -16384..16383 maps onto 0..255 (first from
// ny, second from nx). The mode flags (only the value 1 counts) pick the pairs
// and, in the rasteriser, the span filler. Faces are drawn in file order with
// no sorting and no culling; the depth buffer hides what lies behind.
#pragma once

#include <array>
#include <cstdint>

#include "engine3d/face_modes.h"
#include "engine3d/transform.h"

namespace orvane {

struct ObjectTable;
struct Rasteriser;

struct PlanarPair {
  int16_t first, second;
};
struct EnvPair {
  uint16_t first, second;
};

struct FaceSetup {
  FaceSetup(ObjectTable& objects, Transform& transform, Rasteriser& rasteriser, const FaceModes& modes)
      : objects(objects), transform(transform), rasteriser(rasteriser), modes(modes) {}

  void computePlanarCoords();
  void computeEnvCoords();
  void drawObject();

  std::array<PlanarPair, workingVertices> planarCoords{};
  std::array<EnvPair, workingVertices> envCoords{};

  ObjectTable& objects;
  Transform& transform;
  Rasteriser& rasteriser;
  const FaceModes& modes;
};

}  // namespace orvane
