// What the processor offers beyond the build's baseline, for the few loops
// that have a form for it. Fixed for the life of the process.
#pragma once

namespace orvane {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVANE_HAS_AVX2_LOOPS 1
inline bool cpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace orvane

#if defined(ORVANE_HAS_AVX2_LOOPS)
#include <immintrin.h>

#include <cstdint>

namespace orvane::avx2 {

// Entries of a 65,536-entry table (texels, scale 2, or bytes, scale 1) for
// eight indices 0..65535, each widened to a 32-bit lane with its entry in the
// low part. The gather reads 32-bit words, so for the last entries of the
// table it would read bytes behind it, which belong to no table; those lanes
// are left out of the gather and read one by one.
template <int scale>
__attribute__((target("avx2"))) inline __m256i gatherEntries(const void* table, __m256i indices) {
  static_assert(scale == 1 || scale == 2);
  const __m256i lastWhole = _mm256_set1_epi32(scale == 2 ? 65534 : 65532);
  const __m256i behind = _mm256_cmpgt_epi32(indices, lastWhole);
  const __m256i inside = _mm256_xor_si256(behind, _mm256_set1_epi32(-1));
  __m256i words = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), static_cast<const int*>(table), indices,
                                              inside, scale);
  if (!_mm256_testz_si256(behind, behind)) {
    alignas(32) int32_t at[8], got[8], late[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), indices);
    _mm256_store_si256(reinterpret_cast<__m256i*>(got), words);
    _mm256_store_si256(reinterpret_cast<__m256i*>(late), behind);
    for (int j = 0; j < 8; ++j) {
      if (!late[j]) continue;
      if constexpr (scale == 2)
        got[j] = static_cast<const uint16_t*>(table)[at[j]];
      else
        got[j] = static_cast<const uint8_t*>(table)[at[j]];
    }
    words = _mm256_load_si256(reinterpret_cast<const __m256i*>(got));
  }
  return words;
}

}  // namespace orvane::avx2
#endif
