// The committed song files, for the music tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/little_endian.h"
#include "data/embedded.h"

namespace orvane::test {

inline std::vector<uint8_t> bytesOf(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return readLe32(b.data() + at); }
inline uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return readLe16(b.data() + at); }

}  // namespace orvane::test
