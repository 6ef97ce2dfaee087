// The six embedded objects and the current object.
//
// loadAllObjects turns each embedded ObjectFile (data/object-N.bin) into an
// ObjectRecord of its own block, with y negated; prepareObjectNormals gives
// the four meshes per-vertex normals, using tunnelMap as scratch (12 bytes per
// face). activateObject makes one record current: the transforms, the face
// set-up and the vertex sprites all read the current* variables.
#pragma once

#include <array>
#include <cstdint>

#include "engine3d/object_types.h"

namespace orvane {

class Platform;
struct Buffers;

inline constexpr char objectNotLoadedText[] =
    "3d object error: Trying activate (in code) not loaded object!\r\n$";

constexpr int objectSlotCount = 6;
enum ObjectSlot : int {
  starfishObject = 0,
  dolphinObject = 1,
  hexRingObject = 2,
  twinRingObject = 3,
  starRingObject = 4,
  letteringObject = 5,
};

struct ObjectTable {
  ObjectTable(Platform& platform, Buffers& buffers) : platform(platform), buffers(buffers) {}

  void loadObject(const uint8_t* file, ObjectRecord*& slot);
  void loadAllObjects();
  void activateObject(ObjectRecord* record);
  void computeVertexNormals(int32_t divisor, uint8_t* scratch);
  void prepareObjectNormals();

  std::array<ObjectRecord*, objectSlotCount> objectSlots{};
  uint16_t currentVertexCount = 0;
  uint16_t currentFaceCount = 0;
  ObjectVertex* currentVertices = nullptr;
  ObjectFace* currentFaces = nullptr;
  VertexNormal* currentNormals = nullptr;

  Platform& platform;
  Buffers& buffers;
};

// The embedded ObjectFile of a slot (the point objects' files are followed by
// bytes that belong to no record; the loader never reads them).
const uint8_t* embeddedObjectFile(int slot);

}  // namespace orvane
