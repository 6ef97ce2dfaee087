// The head of an ObjectFile, the 3D engine's embedded object format, read and
// written in one place (the engine's loader, the asset dump's OBJ export and
// the object generator all go through it).
//
// Bytes 0..24 hold the ASCII signature (never checked), 25..26 the number of
// vertex records minus one, 27..28 the number of face records minus one, and
// 29..30 a reserved word (1 in every embedded file, never read); all numbers
// little-endian. The vertex records (x, y, z, signed 16-bit) start at byte
// 31, the face records (three unsigned 16-bit indices) follow them, each
// record six bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/little_endian.h"

namespace orvane {

inline constexpr std::string_view objectSignature = "Zelkaran's 3d file format";
constexpr size_t objectHeaderBytes = 31;
constexpr size_t objectFileRecordBytes = 6;

struct ObjectHeader {
  uint16_t vertexCount;  // the file's field plus one, with 16-bit wrap-around
  uint16_t faceCount;

  size_t vertexRecordsAt() const { return objectHeaderBytes; }
  size_t faceRecordsAt() const { return objectHeaderBytes + objectFileRecordBytes * vertexCount; }
  // The bytes the header describes; embedded files may carry more after them.
  size_t fileBytes() const { return faceRecordsAt() + objectFileRecordBytes * faceCount; }
};

inline ObjectHeader readObjectHeader(const uint8_t* file) {
  return {static_cast<uint16_t>(readLe16(file + 25) + 1), static_cast<uint16_t>(readLe16(file + 27) + 1)};
}

// Appends a header for `vertexCount` and `faceCount` records (each 1..65,536).
inline void appendObjectHeader(std::vector<uint8_t>& out, uint32_t vertexCount, uint32_t faceCount) {
  out.reserve(out.size() + objectHeaderBytes);
  out.insert(out.end(), objectSignature.begin(), objectSignature.end());
  appendLe16(out, static_cast<uint16_t>(vertexCount - 1));
  appendLe16(out, static_cast<uint16_t>(faceCount - 1));
  appendLe16(out, 1);
}

}  // namespace orvane
