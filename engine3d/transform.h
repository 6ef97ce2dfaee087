// The object and look-at transforms, the vertex wobble and the projection.
//
// rotationMatrix holds 32-bit floats; points are row vectors, p' = p M with
// M = Z Y X (each product stored as floats), times objectScale unless
// normalsPass is 1. Products and sums run in double and are rounded ties to
// even into signed 16-bit fields (out of range gives -32768). View space looks
// along -z: a point is in front when z + depthOffset < 0. The projection has a
// focal length of 256 pixels; screenVertices keep the depth without
// depthOffset. Reads the current object (ObjectTable) and showTime (wobble);
// writes viewVertices, viewNormals and screenVertices.
#pragma once

#include <array>
#include <cstdint>

#include "base/show_time.h"
#include "engine3d/face_modes.h"
#include "engine3d/object_types.h"

namespace orvane {

struct ObjectTable;

constexpr int workingVertices = 1000;

enum class PassKind { vertex, normal };

struct Transform {
  Transform(ObjectTable& objects, const ShowTime& clock, const FaceModes& modes)
      : objects(objects), clock(clock), modes(modes) {}

  void buildRotationMatrix();
  void rotatePass(const Vector16* source, Vector16* destination, uint16_t count);
  void translateRotatePass(const Vector16* source, Vector16* destination, uint16_t count, PassKind kind);
  void wobbleVertices();
  void transformObject();
  void transformLookAt();
  void projectVertices();

  float rotXSin = 0.0f, rotXCos = 1.0f;
  float rotYSin = 0.0f, rotYCos = 1.0f;
  float rotZSin = 0.0f, rotZCos = 1.0f;
  float objectScale = 1.0f;
  uint8_t wobbleEnabled = 0;
  int16_t cameraX = 0, cameraY = 0, cameraZ = 0;
  int16_t targetX = 0, targetY = 0, targetZ = 0;
  int32_t depthOffset = 0;
  int16_t screenCentreX = 160;
  int16_t screenCentreY = 100;
  uint8_t normalsPass = 0;

  std::array<std::array<float, 3>, 3> rotationMatrix{};
  std::array<ObjectVertex, workingVertices> viewVertices{};
  std::array<VertexNormal, workingVertices> viewNormals{};
  std::array<ScreenVertex, workingVertices> screenVertices{};

  ObjectTable& objects;
  const ShowTime& clock;
  const FaceModes& modes;  // envMapMode: transformObject turns the normals too

 private:
  void applyMatrix(Vector16* entries, uint16_t count) const;
};

}  // namespace orvane
