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
