/*
 * Works out texture coordinates once per vertex of the current object, then builds each face's
 * three corners by index and passes them to the rasteriser. Screen positions and normals are read
 * from the transform as they stand, so it must have run for this object first.
 */
#include "engine3d/face_setup.h"

#include "base/exact.h"
#include "engine3d/object_table.h"
#include "engine3d/rasteriser.h"

namespace orvane {

void FaceSetup::computePlanarCoords() {
  for (uint16_t i = 0; i < objects.currentVertexCount; ++i) {
    const ObjectVertex& v = objects.currentVertices[i];
    // The shift rounds down: x 100, y -40, z -6 give q = -2 and the pair (48, -22).
    const int32_t q = sar(v.z, 2);
    planarCoords[i] = {wrap16(sar(v.x, 1) + q), wrap16(sar(v.y, 1) + q)};
  }
}

void FaceSetup::computeEnvCoords() {
  for (uint16_t i = 0; i < objects.currentVertexCount; ++i) {
    const VertexNormal& n = transform.viewNormals[i];
    // A component of 16384 gives 128 + 128 = 256, which the mask wraps to 0.
    envCoords[i] = {static_cast<uint16_t>((sar(n.y, 7) + 128) & 255),
                    static_cast<uint16_t>((sar(n.x, 7) + 128) & 255)};
  }
}

void FaceSetup::drawObject() {
  enum class Pairs { planar, env, envPlanar, planarEnv };
  Pairs pairs = Pairs::planar;
  if (modes.addTextureMode == 1)
    pairs = Pairs::envPlanar;
  else if (modes.bumpMode == 1)
    pairs = Pairs::planarEnv;
  else if (modes.envMapMode == 1)
    pairs = Pairs::env;

  if (pairs == Pairs::envPlanar || pairs == Pairs::planarEnv) {
    computePlanarCoords();
    computeEnvCoords();
  } else if (pairs == Pairs::env) {
    computeEnvCoords();
  } else {
    computePlanarCoords();
  }

  auto corner = [&](uint16_t index) {
    const ScreenVertex& s = transform.screenVertices[index];
    const PlanarPair& p = planarCoords[index];
    // Either pair may be left over from an earlier object; the switch copies only what was
    // computed for this one.
    const EnvPair& e = envCoords[index];
    TriangleCorner c{s.x, s.y, s.depth, 0, 0, 0, 0};
    switch (pairs) {
      case Pairs::planar:
        c.af = p.first, c.as = p.second;
        break;
      case Pairs::env:
        c.af = e.first, c.as = e.second;
        break;
      case Pairs::envPlanar:
        c.af = e.first, c.as = e.second, c.bf = p.first, c.bs = p.second;
        break;
      case Pairs::planarEnv:
        c.af = p.first, c.as = p.second, c.bf = e.first, c.bs = e.second;
        break;
    }
    return c;
  };

  for (uint16_t f = 0; f < objects.currentFaceCount; ++f) {
    const ObjectFace& face = objects.currentFaces[f];
    rasteriser.drawTriangle(corner(face.a), corner(face.b), corner(face.c));
  }
}

}  // namespace orvane
