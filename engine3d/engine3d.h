// The 3D engine as one value: the object table, the transforms, the face
// set-up and the rasteriser, with the mode flags they share, wired to each
// other inside. The show, the engine tests and the benchmarks build this one
// value, so no caller wires the modules itself.
//
// It reads the buffers, the frame ring's row tables and the show time from
// below; nothing in it reads anything above.
#pragma once

#include "base/show_time.h"
#include "engine3d/face_modes.h"
#include "engine3d/face_setup.h"
#include "engine3d/object_table.h"
#include "engine3d/rasteriser.h"
#include "engine3d/transform.h"

namespace orvane {

class Platform;
struct Buffers;
struct FrameRing;

struct Engine3d {
  Engine3d(Platform& platform, Buffers& buffers, const FrameRing& ring, const ShowTime& clock)
      : objects(platform, buffers),
        transform(objects, clock, modes),
        rasteriser(buffers, ring, modes),
        faces(objects, transform, rasteriser, modes) {}
  Engine3d(const Engine3d&) = delete;
  Engine3d& operator=(const Engine3d&) = delete;

  FaceModes modes;
  ObjectTable objects;
  Transform transform;
  Rasteriser rasteriser;
  FaceSetup faces;
};

}  // namespace orvane
