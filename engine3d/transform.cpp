#include "engine3d/transform.h"

#include <cmath>
#include <cstring>

#include "base/exact.h"
#include "engine3d/object_table.h"

namespace orvane {

namespace {

using Matrix = std::array<std::array<float, 3>, 3>;

// a * b with every entry rounded to a float, as the original stored them.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i][j] = static_cast<float>(double(a[i][0]) * b[0][j] + double(a[i][1]) * b[1][j] +
                                   double(a[i][2]) * b[2][j]);
  return r;
}

}  // namespace

void Transform::buildRotationMatrix() {
  const float s1 = rotXSin, c1 = rotXCos, s2 = rotYSin, c2 = rotYCos, s3 = rotZSin, c3 = rotZCos;
  const Matrix x{{{1, 0, 0}, {0, c1, s1}, {0, -s1, c1}}};
  const Matrix y{{{c2, 0, -s2}, {0, 1, 0}, {s2, 0, c2}}};
  const Matrix z{{{c3, s3, 0}, {-s3, c3, 0}, {0, 0, 1}}};
  Matrix m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  m = multiply(x, m);
  m = multiply(y, m);
  m = multiply(z, m);
  if (normalsPass != 1)
    for (auto& row : m)
      for (float& e : row) e = static_cast<float>(double(e) * objectScale);
  rotationMatrix = m;
}

void Transform::applyMatrix(Vector16* entries, uint16_t count) const {
  const auto& m = rotationMatrix;
  for (uint16_t i = 0; i < count; ++i) {
    const double x = entries[i].x, y = entries[i].y, z = entries[i].z;
    entries[i].x = roundToInt16(m[0][0] * x + m[1][0] * y + m[2][0] * z);
    entries[i].y = roundToInt16(m[0][1] * x + m[1][1] * y + m[2][1] * z);
    entries[i].z = roundToInt16(m[0][2] * x + m[1][2] * y + m[2][2] * z);
  }
}

void Transform::rotatePass(const Vector16* source, Vector16* destination, uint16_t count) {
  std::memcpy(destination, source, 6 * size_t{count});
  if (wobbleEnabled == 1) wobbleVertices();
  buildRotationMatrix();
  applyMatrix(destination, count);
}

void Transform::translateRotatePass(const Vector16* source, Vector16* destination, uint16_t count,
                                    PassKind kind) {
  std::memcpy(destination, source, 6 * size_t{count});
  if (wobbleEnabled == 1) wobbleVertices();
  // The normal frame has y and z negated, so the same move changes sign there.
  const int32_t ty = kind == PassKind::vertex ? -int32_t{cameraY} : cameraY;
  const int32_t tz = kind == PassKind::vertex ? -int32_t{cameraZ} : cameraZ;
  for (uint16_t i = 0; i < count; ++i) {
    destination[i].x = wrap16(int32_t{destination[i].x} + cameraX);
    destination[i].y = wrap16(int32_t{destination[i].y} + ty);
    destination[i].z = wrap16(int32_t{destination[i].z} + tz);
  }
  buildRotationMatrix();
  applyMatrix(destination, count);
}

void Transform::wobbleVertices() {
  const int16_t w = roundToInt16(128.0 * std::sin(double(clock.showTime) / 10.0));
  for (uint16_t i = 0; i < objects.currentVertexCount; ++i) {
    ObjectVertex& v = viewVertices[i];
    int32_t b = sar(v.x, 4);
    if (b < 0) b = -b;
    const int16_t p = wrap16(int32_t{w} * b);
    v.y = wrap16(int32_t{v.y} + sar(p, 6));
  }
}

void Transform::transformObject() {
  normalsPass = 0;
  rotatePass(objects.currentVertices, viewVertices.data(), objects.currentVertexCount);
  if (modes.envMapMode == 1) {
    // The normals live half a turn about X from the vertices; negating these
    // two sines turns them by the same rotation as the vertices.
    rotYSin = rotYSin * -1.0f;
    rotZSin = rotZSin * -1.0f;
    normalsPass = 1;
    rotatePass(objects.currentNormals, viewNormals.data(), objects.currentVertexCount);
  }
}

void Transform::transformLookAt() {
  auto nonZero = [](int16_t v) { return v == 0 ? int16_t{1} : v; };
  const int16_t dx = nonZero(wrap16(int32_t{cameraX} - targetX));
  const int16_t dy = nonZero(wrap16(int32_t{cameraY} - targetY));
  const int16_t dz = nonZero(wrap16(int32_t{cameraZ} - targetZ));
  // The original kept these on the x87 stack, in its 80-bit extended format,
  // and rounded only the sines and cosines it stored into the float slots;
  // long double is that format on x86, so the angles round as they did there
  // before each value is narrowed. (Where long double is IEEE quad, as in
  // WebAssembly, the angles are more exact still; the node captures are held
  // to the same goldens.)
  const long double r = std::sqrt((long double)dx * dx + (long double)dz * dz);
  const long double yaw = std::atan2((long double)dx, (long double)dz);
  const long double pitch = std::atan2((long double)dy, r);
  rotYSin = static_cast<float>(std::sin(yaw));
  rotYCos = static_cast<float>(std::cos(yaw));
  rotXSin = static_cast<float>(std::sin(pitch));
  rotXCos = static_cast<float>(std::cos(pitch));
  rotZSin = 0.0f;
  rotZCos = 1.0f;
  // normalsPass is left as the last object transform set it: it decides
  // whether objectScale reaches these two passes.
  translateRotatePass(objects.currentVertices, viewVertices.data(), objects.currentVertexCount,
                      PassKind::vertex);
  rotYSin = -rotYSin;
  translateRotatePass(objects.currentNormals, viewNormals.data(), objects.currentVertexCount,
                      PassKind::normal);
}

void Transform::projectVertices() {
  for (uint16_t i = 0; i < objects.currentVertexCount; ++i) {
    const ObjectVertex& v = viewVertices[i];
    const int32_t d = wrap32(int64_t{v.z} + depthOffset);
    // On or behind the camera plane: the entry keeps what it held.
    if (d >= 0) continue;
    const int32_t qx = (int32_t{v.x} * 256) / d;
    const int32_t qy = (int32_t{v.y} * 256) / d;
    ScreenVertex& s = screenVertices[i];
    s.x = wrap16(int32_t{wrap16(qx)} + screenCentreX);
    s.y = wrap16(int32_t{wrap16(qy)} + screenCentreY);
    if (s.x >= 0 && s.x <= 319 && s.y >= 0 && s.y <= 199) s.depth = v.z;
  }
}

}  // namespace orvane
