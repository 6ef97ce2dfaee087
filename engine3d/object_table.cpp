/*
 * Copies the embedded object files into allocated records and computes a smoothed normal for the
 * vertices of four of them. Loading has to come first, because activation ends in an error message
 * for an empty slot. Activation copies no arrays: it points the current* fields into the chosen
 * record, and the normal computation then works on whatever those fields name.
 */
#include "engine3d/object_table.h"

#include <cmath>
#include <cstring>

#include "base/exact.h"
#include "data/embedded.h"
#include "frame/buffers.h"
#include "platform/platform.h"

namespace orvane {

const uint8_t* embeddedObjectFile(int slot) {
  switch (slot) {
    case starfishObject:
      return embedded::object_0_bin().data();
    case dolphinObject:
      return embedded::object_1_bin().data();
    case hexRingObject:
      return embedded::object_2_bin().data();
    case twinRingObject:
      return embedded::object_3_bin().data();
    case starRingObject:
      return embedded::object_4_bin().data();
    // Slot 5 arrives here, and so would a number outside the table.
    default:
      return embedded::object_5_bin().data();
  }
}

// The block has to hold the head, the vertices, the faces and the normals added later: 6 + 12 *
// vertices + 6 * faces bytes, within objectRecordBytes. 1000 vertices and 2000 faces take 24006.
void ObjectTable::loadObject(const uint8_t* file, ObjectRecord*& slot) {
  uint8_t* block = platform.allocate(objectRecordBytes);
  if (!block) platform.messageAndExit(notEnoughMemoryText);
  auto* record = reinterpret_cast<ObjectRecord*>(block);
  slot = record;
  const ObjectHeader header = readObjectHeader(file);
  // faces() and normals() locate their arrays from these counts, so set both before calling
  // either.
  record->vertexCount = header.vertexCount;
  record->faceCount = header.faceCount;
  record->loaded = objectLoadedMarker;
  // Vertices and faces lie back to back in file and record alike, so one copy moves both.
  std::memcpy(record->vertices(), file + header.vertexRecordsAt(),
              header.fileBytes() - header.vertexRecordsAt());
  ObjectVertex* v = record->vertices();
  // Negated in 32 bits and wrapped back: 100 becomes -100, while -32768 stays as it is because
  // +32768 has no 16-bit form.
  for (uint16_t i = 0; i < record->vertexCount; ++i) v[i].y = wrap16(-int32_t{v[i].y});
}

void ObjectTable::loadAllObjects() {
  for (int slot = 0; slot < objectSlotCount; ++slot) loadObject(embeddedObjectFile(slot), objectSlots[slot]);
}

void ObjectTable::activateObject(ObjectRecord* record) {
  // An empty slot holds no record at all; it counts as not loaded.
  if (!record || record->loaded != objectLoadedMarker) platform.messageAndExit(objectNotLoadedText);
  currentVertexCount = record->vertexCount;
  currentFaceCount = record->faceCount;
  currentVertices = record->vertices();
  currentFaces = record->faces();
  currentNormals = record->normals();
}

// Works in two passes: one vector per face into scratch, then for each vertex the average over the
// faces that use it, scaled to length 16384. It needs an active object and 12 scratch bytes per
// face.
void ObjectTable::computeVertexNormals(int32_t divisor, uint8_t* scratch) {
  for (uint16_t i = 0; i < currentVertexCount; ++i) currentNormals[i] = {0, 0, 0};

  // Face vectors, three signed 32-bit values per face. The vertices are first
  // divided down so that the products stay inside 32 bits.
  for (uint16_t f = 0; f < currentFaceCount; ++f) {
    const ObjectFace& face = currentFaces[f];
    const ObjectVertex& p1 = currentVertices[face.a];
    const ObjectVertex& p2 = currentVertices[face.b];
    const ObjectVertex& p3 = currentVertices[face.c];
    const int64_t x1 = p1.x / divisor, y1 = p1.y / divisor, z1 = p1.z / divisor;
    const int64_t x2 = p2.x / divisor, y2 = p2.y / divisor, z2 = p2.z / divisor;
    const int64_t x3 = p3.x / divisor, y3 = p3.y / divisor, z3 = p3.z / divisor;
    // Cross product of the edges from p1 to p3 and from p1 to p2, with z negated; y is negated on
    // storing, which completes the turn into the normal frame. After division, corners (0,0,0),
    // (1,0,0), (0,1,0) give (0,0,1).
    const int32_t nx = wrap32((y3 - y1) * (z2 - z1) - (y2 - y1) * (z3 - z1));
    const int32_t ny = wrap32((x2 - x1) * (z3 - z1) - (x3 - x1) * (z2 - z1));
    const int32_t nz = wrap32((y3 - y1) * (x2 - x1) - (y2 - y1) * (x3 - x1));
    uint8_t* out = scratch + 12 * size_t{f};
    store32(out, static_cast<uint32_t>(nx));
    store32(out + 4, static_cast<uint32_t>(ny));
    store32(out + 8, static_cast<uint32_t>(nz));
  }

  for (uint16_t i = 0; i < currentVertexCount; ++i) {
    int32_t sx = 0, sy = 0, sz = 0, count = 0;
    for (uint16_t f = 0; f < currentFaceCount; ++f) {
      const ObjectFace& face = currentFaces[f];
      if (face.a != i && face.b != i && face.c != i) continue;
      const uint8_t* in = scratch + 12 * size_t{f};
      sx = wrap32(int64_t{sx} + static_cast<int32_t>(load32(in)));
      sy = wrap32(int64_t{sy} + static_cast<int32_t>(load32(in + 4)));
      sz = wrap32(int64_t{sz} + static_cast<int32_t>(load32(in + 8)));
      ++count;
    }
    // A vertex used by no face keeps the zero normal set at the start: dividing by 1 leaves length
    // 0, which is skipped below.
    if (count == 0) count = 1;
    const int32_t ax = sx / count, ay = sy / count, az = sz / count;
    const double lengthSquared = double(ax) * ax + double(ay) * ay + double(az) * az;
    const int32_t length = roundToInt32(std::sqrt(lengthSquared));
    if (length == 0) continue;
    // Scaling before the integer division keeps the fraction: an average of (0,3,4) has length 5
    // and is stored as (0,-9830,13107).
    const int32_t qx = wrap32(int64_t{ax} * 16384) / length;
    const int32_t qy = wrap32(int64_t{ay} * 16384) / length;
    const int32_t qz = wrap32(int64_t{az} * 16384) / length;
    currentNormals[i] = {wrap16(qx), wrap16(-int64_t{qy}), wrap16(qz)};
  }
}

void ObjectTable::prepareObjectNormals() {
  for (int slot : {starRingObject, letteringObject, starfishObject, dolphinObject}) {
    // Activation must precede the computation, which reads only the current* fields. Scratch is
    // reused for each object, and the last one, dolphinObject, stays current afterwards.
    activateObject(objectSlots[slot]);
    computeVertexNormals(5, buffers.tunnelMap);
  }
}

}  // namespace orvane
