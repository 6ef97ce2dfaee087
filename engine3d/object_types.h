// The record types of the 3D engine.
//
// Model and view coordinates are signed 16-bit units. A VertexNormal is a
// unit vector scaled to 16384 (14 fraction bits) held in the normal frame: the
// vertex frame turned half a turn about X, i.e. with y and z negated. An
// ObjectRecord is the head of one 60,000-byte block from the platform's
// allocator; its vertex, face and normal arrays follow it in the same block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/object_header.h"

namespace orvane {

struct Vector16 {
  int16_t x, y, z;
};
using ObjectVertex = Vector16;
using VertexNormal = Vector16;

struct ObjectFace {
  uint16_t a, b, c;
};

struct ScreenVertex {
  int16_t x, y, depth;
};

// The file's records are copied straight into ObjectRecords.
static_assert(sizeof(Vector16) == objectFileRecordBytes && sizeof(ObjectFace) == objectFileRecordBytes);
static_assert(sizeof(ScreenVertex) == 6);

constexpr uint32_t objectRecordBytes = 60000;
constexpr uint8_t objectLoadedMarker = 0xFE;

struct ObjectRecord {
  uint16_t vertexCount;
  uint16_t faceCount;
  uint8_t loaded;
  uint8_t unused;

  // The arrays sit right behind the head, in file order, then the normals.
  ObjectVertex* vertices() { return reinterpret_cast<ObjectVertex*>(this + 1); }
  ObjectFace* faces() { return reinterpret_cast<ObjectFace*>(vertices() + vertexCount); }
  VertexNormal* normals() { return reinterpret_cast<VertexNormal*>(faces() + faceCount); }
};

static_assert(sizeof(ObjectRecord) == 6);

}  // namespace orvane
