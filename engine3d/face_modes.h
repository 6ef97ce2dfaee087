// The mode flags of the face set-up, in one place.
//
// A scene sets all three before it draws a mesh. Three modules read them: the
// object transform (envMapMode: turn the normals too), the face set-up (which
// coordinate pairs each corner takes) and the rasteriser (which span filler).
// Only the value 1 counts; addTextureMode wins over bumpMode, bumpMode over
// envMapMode. The 3D engine owns the one copy; each reader keeps a const
// reference.
#pragma once

#include <cstdint>

namespace orvane {

struct FaceModes {
  uint8_t envMapMode = 0;
  uint8_t addTextureMode = 0;
  uint8_t bumpMode = 0;
};

}  // namespace orvane
