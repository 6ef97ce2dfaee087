// Exact arithmetic shared by every module.
//
// The show was computed on a 386 with an x87 unit: reals round to nearest,
// ties to even; 16-bit quantities wrap; signed shifts are arithmetic. These
// helpers say each of those things once, so no module relies on signed
// overflow or on the optimiser's idea of rounding. Build flags forbid
// -ffast-math and FMA contraction, so float results match at any -O level.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the show's buffers are little-endian byte images");

namespace orvane {

// Nearest integer, ties to even (the x87 default rounding mode).
inline double roundEven(double v) { return std::nearbyint(v); }

// A rounded real stored into a signed 16-bit field. Out-of-range values give
// -32768, the x87 "integer indefinite" that its 16-bit store produces.
inline int16_t roundToInt16(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= -32768.0 && r <= 32767.0)) return INT16_MIN;
  return static_cast<int16_t>(r);
}

// A rounded real stored into a signed 32-bit field (same indefinite rule).
inline int32_t roundToInt32(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// Low 16 bits as a signed value (modular, well defined since C++20).
inline int16_t wrap16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline uint16_t wrapU16(int64_t v) { return static_cast<uint16_t>(v); }

// 32-bit two's-complement arithmetic without signed overflow.
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Arithmetic right shift of a signed value (defined for negatives since C++20).
constexpr int32_t sar(int32_t v, int n) { return v >> n; }

// Unaligned 32-bit access to byte buffers that also hold 16-bit pixels: the
// two-pixel forms of the renderers go through these so that no pointer is
// reinterpreted across types.
inline uint32_t load32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace orvane
