// Deterministic random contents for the tests that hold a vector loop
// against its plain twin: same seed, same bytes, on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace orvane::testing_support {

template <typename T>
void fillRandom(T* data, size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<T>(random());
}

}  // namespace orvane::testing_support
